/*
 * Links a resource to the two places that know it: the LoadingTask that loads it and the
 * ResourceCache that finds it by full path. The task owns a reference while the resource points
 * back at it without owning; the cache keeps bare pointers, while the resource shares ownership of
 * the cache. Destruction therefore runs in order: the task unlinks itself, drops its reference,
 * and a resource that dies takes its own cache entry out.
 */
#include "ResourceManager/Resource.h"

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/ResourceCache.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

Resource::Resource(const std::string& relativePath, const std::string& fullPath)
    : m_relativePath(relativePath), m_fullPath(fullPath) {}

Resource::~Resource() {
    QOR_ASSERT(m_loadingTask.load() == NULL);
    // The cache is shared with the manager, so leaving it needs no manager at all.
    if (m_cache) m_cache->remove(m_fullPath, this);
}

bool Resource::release() {
    if (RefCounted::release()) return true;
    const QORApplicationDescriptor* descriptor = QORApplicationDescriptor::active();
    if (!descriptor || !descriptor->m_cancelLoadingOnRelease) return false;
    assertValidity();
    LoadingTask* task = getLoadingTask();
    // With one user and a queued task the count is 2; the user's release leaves 1, the task's. A
    // task already being decoded is in neither queue, so cancelLoading leaves it to finish.
    if (getReferencesCount() == 1 && task) {
        // The last reference is the task's own: cancelling destroys the task and this object.
        ResourceManager* manager = ResourceManager::existingInstance();
        if (manager) manager->cancelLoading(task);
    }
    // The cancellation may have deleted this object: no member may be touched from here on.
    return false;
}

// Test and increment share one hold of the mutex: a count of 1 becomes 2, a count of 0 stays 0 and
// is refused.
bool Resource::tryRetain() {
    std::lock_guard<std::mutex> lock(referenceMutex());
    if (m_referencesCount <= 0) return false;
    ++m_referencesCount;
    return true;
}

Connection Resource::setReadinessCallback(ReadinessSlot slot) {
    assertValidity();
    if (!slot) return Connection();
    // A ready resource runs the slot inside this call, before the caller has the connection.
    if (isReady()) {
        QOR_ASSERT(getLoadingTask() == NULL);
        slot(this);
        return Connection();
    }
    LoadingTask* task = getLoadingTask();
    if (!QOR_CHECK(task != NULL)) return Connection();
    return task->notification->add(std::move(slot));
}

Ptr<DataStream> Resource::openDataStream() const {
    ResourceManager* manager = ResourceManager::existingInstance();
    if (!manager) {
        QOR_LOG_ERROR("Resource '%s' cannot be read: the resource manager is gone.", m_relativePath.c_str());
        return Ptr<DataStream>();
    }
    return manager->openDataStream(m_relativePath);
}

// ---------------------------------------------------------------------------------------------

LoadingTask::LoadingTask(const Ptr<Resource>& loaded)
    : resource(loaded), notification(new Notification<void(Resource*)>()) {
    if (resource) resource->m_loadingTask.store(this, std::memory_order_release);
}

LoadingTask::~LoadingTask() {
    if (resource) {
        LoadingTask* expected = this;
        // Clears the link only while it names this task; drainPostLoadingList has already cleared
        // it for a finished one. This must precede resource.reset(), since the resource's
        // destructor asserts that no task is linked.
        resource->m_loadingTask.compare_exchange_strong(expected, nullptr);
    }
    notification->removeAll();
    notification.reset();
    resource.reset();
}

// ---------------------------------------------------------------------------------------------

Ptr<Resource> ResourceCache::retainLocked(Resource* resource) {
    if (!resource || !resource->tryRetain()) return Ptr<Resource>();
    Ptr<Resource> held(resource);        // a second reference...
    // The qualified call bypasses Resource::release and its cancellation, which could re-enter the
    // cache while its mutex is held.
    resource->RefCounted::release();     // ...and the one tryRetain took given back
    return held;
}

Ptr<Resource> ResourceCache::find(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return Ptr<Resource>();
    return retainLocked(found->second);
}

void ResourceCache::insert(const std::string& key, Resource* resource) {
    if (!resource) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    resource->m_cache = shared_from_this();
    m_entries[key] = resource;
}

void ResourceCache::remove(const std::string& key, const Resource* resource) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_entries.find(key);
    // A dying resource may find its key already taken by a newer one, put there by findOrCreate or
    // insert; comparing pointers keeps that entry.
    if (found != m_entries.end() && found->second == resource) m_entries.erase(found);
}

std::vector<Ptr<Resource>> ResourceCache::liveResources() {
    std::vector<Ptr<Resource>> result;
    std::lock_guard<std::mutex> lock(m_mutex);
    result.reserve(m_entries.size());
    for (auto& entry : m_entries) {
        // Entries whose count has reached zero come back empty and are left out, so the result may
        // be shorter than size().
        Ptr<Resource> live = retainLocked(entry.second);
        if (live) result.push_back(std::move(live));
    }
    return result;
}

size_t ResourceCache::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

}  // namespace QOREngine
