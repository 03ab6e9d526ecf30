// The loader thread and the main thread's side of loading: queues, post-loading, instant
// requests, barriers and cancellation.
#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/ImmediateEnd.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

namespace {
const char* kCategory = "resources";
}

void ResourceManager::loaderThreadBody() try {
    nameThisThread("qor-loader", "on the resource loader's thread");
    QOR_LOG_DEBUG(kCategory, "[Loader]  Thread started.");
    for (;;) {
        LoadingTask* task = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_loadingMutex);
            while (m_loadingList.empty() && !m_stopLoader) {
                QOR_LOG_DEBUG(kCategory, "[Loader]  No work to do, going sleep...");
                m_loaderCondition.wait(lock);
                QOR_LOG_DEBUG(kCategory, "[Loader]  Woke up.");
            }
            if (m_stopLoader) break;
            task = m_loadingList.front();
            m_loadingList.pop_front();
            m_currentTask = task;
        }
        loadTask(task);
        finishTask(task);
    }
    QOR_LOG_DEBUG(kCategory, "[Loader]  Thread finished.");
    m_loaderRunning = false;
    m_postLoadingCondition.notify_all();
} catch (const std::bad_alloc&) {
    // Out of memory beyond what a failed load can say (its row could not be had either): the end
    // is handed to the main thread, which meets it while it waits for a load or at its next turn.
    endForLackOfMemory("");
}

void ResourceManager::loadTask(LoadingTask* task) {
    if (task->resource) {
        Resource* resource = task->resource.get();
        QOR_LOG_DEBUG(kCategory, "[Loader]  Got resource to load: '%s'.", resource->getRelativePath().c_str());
        try {
            resource->load();
        } catch (const std::exception& error) {
            resource->abandonLoad();
            QOR_LOG_ERROR("Loading resource '%s' failed: %s", resource->getRelativePath().c_str(), error.what());
        } catch (...) {
            resource->abandonLoad();
            QOR_LOG_ERROR("Loading resource '%s' failed.", resource->getRelativePath().c_str());
        }
        QOR_LOG_DEBUG(kCategory, "[Loader]  Loaded resource: '%s'.", resource->getRelativePath().c_str());
    } else {
        QOR_LOG_DEBUG(kCategory, "[Loader]  Got dummy task to pass.");
    }
}

void ResourceManager::finishTask(LoadingTask* task) {
    {
        std::lock_guard<std::mutex> lock(m_postLoadingMutex);
        m_postLoadingList.push_back(task);
    }
    m_postLoadingCondition.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_loadingMutex);
        m_currentTask = nullptr;
    }
}

bool ResourceManager::loadNextOnMainThread() {
    QOR_ASSERT(isMainThread());
    // A request made inside a load (a font's page textures) waits its turn in the queue, as it
    // does on the loader thread.
    if (m_mainThreadLoadDepth > 0) return false;
    LoadingTask* task = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_loadingMutex);
        if (m_loadingList.empty() || m_stopLoader) return false;
        task = m_loadingList.front();
        m_loadingList.pop_front();
        m_currentTask = task;
    }
    ++m_mainThreadLoadDepth;
    loadTask(task);
    --m_mainThreadLoadDepth;
    finishTask(task);
    return true;
}

void ResourceManager::scheduleLoading(const Ptr<Resource>& resource, bool instant) {
    if (!resource) return;
    resource->assertValidity();
    if (resource->isReady()) return;
    bool refused = false;
    bool moved = false;
    {
        std::lock_guard<std::mutex> lock(m_loadingMutex);
        if (!resource->m_scheduled) {
            if (m_stopLoader) {
                refused = true;
            } else {
                resource->m_scheduled = true;
                LoadingTask* task = new LoadingTask(resource);
                if (instant)
                    m_loadingList.push_front(task);
                else
                    m_loadingList.push_back(task);
                m_loaderCondition.notify_all();
            }
        } else if (instant) {
            LoadingTask* task = resource->getLoadingTask();
            auto found = std::find(m_loadingList.begin(), m_loadingList.end(), task);
            if (task && found != m_loadingList.end() && found != m_loadingList.begin()) {
                m_loadingList.erase(found);
                m_loadingList.push_front(task);
                moved = true;
            }
        }
    }
    if (refused) {
        QOR_LOG_DEBUG(kCategory, "Loader stopped: resource '%s' is not queued.", resource->getRelativePath().c_str());
        return;
    }
    if (moved)
        QOR_LOG_DEBUG(kCategory, "Moving resource '%s' to instant loading.", resource->getRelativePath().c_str());
    if (instant && !resource->isReady()) waitForInstant(resource);
}

void ResourceManager::waitForInstant(const Ptr<Resource>& resource) {
    const char* path = resource->getRelativePath().c_str();
    if (!isMainThread() || m_mainThreadLoadDepth > 0) {
        // Only the main thread post-loads; a request from the loader thread itself (a font's
        // page textures), from inside a load on the main thread, or from another thread goes to
        // the front and is not waited for.
        QOR_LOG_DEBUG(kCategory, "Instant loading of resource '%s' requested off the main thread: not waiting.", path);
        return;
    }
    QOR_LOG_DEBUG(kCategory, "Waiting for instant loading of resource '%s'.", path);
    // The loader thread opens the file: a frame waiting for its swap is shown before the wait.
    RenderSystem::showPresentedFrameBeforeBlocking();
    while (!resource->isReady()) {
        drainPostLoadingList();
        if (resource->isReady()) break;
        if (!resource->getLoadingTask()) {
            QOR_LOG_ERROR("Instant loading of resource '%s' cannot finish: it has no loading task.", path);
            return;
        }
        // Without a loader thread the queue is worked off here, from its front (where this
        // resource stands) on.
        if (m_loadsOnMainThread && loadNextOnMainThread()) continue;
        if (!m_loaderRunning) {
            drainPostLoadingList();
            if (resource->isReady()) break;
            QOR_LOG_ERROR("Instant loading of resource '%s' cannot finish: the loader has stopped.", path);
            return;
        }
        {
            std::unique_lock<std::mutex> lock(m_postLoadingMutex);
            m_postLoadingCondition.wait_for(lock, std::chrono::milliseconds(100),
                                            [this] { return !m_postLoadingList.empty() || !m_loaderRunning; });
        }
        // A loader that ran out of memory waits for this thread to end the game.
        endIfAnotherThreadAsks();
    }
    QOR_LOG_DEBUG(kCategory, "Resource '%s' instant loading finished.", path);
}

bool ResourceManager::loaderHasWork() {
    std::lock_guard<std::mutex> lock(m_loadingMutex);
    return !m_loadingList.empty() || m_currentTask != nullptr;
}

bool ResourceManager::isLoaderStopping() {
    std::lock_guard<std::mutex> lock(m_loadingMutex);
    return m_stopLoader;
}

bool ResourceManager::hasPendingWork() {
    if (loaderHasWork()) return true;
    std::lock_guard<std::mutex> lock(m_postLoadingMutex);
    return !m_postLoadingList.empty();
}

void ResourceManager::processPostLoadingList() {
    if (m_loadsOnMainThread) {
        // The loader's turn taken here: queued loads, in order, for about the time the main
        // thread would have yielded to the loader thread (at least one per frame).
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
        while (loadNextOnMainThread() && std::chrono::steady_clock::now() < end) {
        }
    } else if (loaderHasWork()) {
        RenderSystem::showPresentedFrameBeforeBlocking();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the loader's turn
    }
    drainPostLoadingList();
    if (m_loadingQueueIsEmptyNotification && m_loadingQueueIsEmptyNotification->hasSlots() && !hasPendingWork()) {
        Ptr<Notification<void()>> notification = m_loadingQueueIsEmptyNotification;
        notification->notifyOnce();
    }
}

void ResourceManager::drainPostLoadingList() {
    QOR_ASSERT(isMainThread());
    for (;;) {
        LoadingTask* task = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_postLoadingMutex);
            if (m_postLoadingList.empty()) break;
            task = m_postLoadingList.front();
            m_postLoadingList.pop_front();
        }
        Resource* resource = task->resource.get();
        if (resource) {
            QOR_LOG_DEBUG(kCategory, "Postloading resource: '%s'.", resource->getRelativePath().c_str());
            resource->postLoad();
            resource->setReady(true);
            QOR_LOG_DEBUG(kCategory, "Resource: '%s' is ready.", resource->getRelativePath().c_str());
            LoadingTask* expected = task;
            resource->m_loadingTask.compare_exchange_strong(expected, nullptr);
        }
        if (task->notification->hasSlots()) {
            Ptr<Notification<void(Resource*)>> notification = task->notification;
            notification->notify(resource);
        }
        delete task;
    }
}

void ResourceManager::cancelLoading(LoadingTask* task) {
    if (!task) return;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_loadingMutex);
        auto it = std::find(m_loadingList.begin(), m_loadingList.end(), task);
        if (it != m_loadingList.end()) {
            m_loadingList.erase(it);
            found = true;
        }
    }
    if (!found) {
        std::lock_guard<std::mutex> lock(m_postLoadingMutex);
        auto it = std::find(m_postLoadingList.begin(), m_postLoadingList.end(), task);
        if (it != m_postLoadingList.end()) {
            m_postLoadingList.erase(it);
            found = true;
        }
        if (found && task->resource)
            QOR_LOG_DEBUG(kCategory, "cancelLoading() m_postLoadingList item '%s'",
                          task->resource->getRelativePath().c_str());
    } else if (task->resource) {
        QOR_LOG_DEBUG(kCategory, "cancelLoading() m_loadingList item '%s'", task->resource->getRelativePath().c_str());
    }
    if (!found) return;  // a task being decoded is left to finish
    if (Resource* resource = task->resource.get()) {
        // A later request for a resource that outlived its cancelled task queues it again.
        std::lock_guard<std::mutex> lock(m_loadingMutex);
        resource->m_scheduled = false;
    }
    // No lock is held here: destroying the task may delete its resource, which may cancel
    // tasks of its own.
    delete task;
}

Ptr<Notification<void(Resource*)>> ResourceManager::getLastResourceLoadedNotification() {
    if (!hasPendingWork()) return Ptr<Notification<void(Resource*)>>();
    LoadingTask* barrier = new LoadingTask(Ptr<Resource>());
    Ptr<Notification<void(Resource*)>> notification = barrier->notification;
    bool toPostLoading = false;
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(m_loadingMutex);
        if (m_stopLoader) {
            refused = true;
        } else if (m_loadingList.empty() && !m_currentTask) {
            toPostLoading = true;
        } else {
            m_loadingList.push_back(barrier);
            m_loaderCondition.notify_all();
        }
    }
    if (refused) {
        delete barrier;
        return Ptr<Notification<void(Resource*)>>();
    }
    if (toPostLoading) {
        {
            std::lock_guard<std::mutex> lock(m_postLoadingMutex);
            m_postLoadingList.push_back(barrier);
        }
        m_postLoadingCondition.notify_all();
    }
    return notification;
}

}  // namespace QOREngine
