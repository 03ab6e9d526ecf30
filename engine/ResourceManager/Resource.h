#pragma once
// The base of everything the resource manager loads by path (textures, fonts, shaders...).
//
// A new kind of resource derives from Resource and implements:
//   - a constructor (relative path, full path) passed on to Resource;
//   - load():     decoding, on the loader thread; read the file with openDataStream();
//                 touch nothing but the resource's own fields (no GL, no entity tree);
//   - postLoad(): finishing on the main thread (GPU upload, compiling...); optional.
// It is requested through ResourceManager::getResource<Kind>(cache, path, instant); the
// manager creates it, caches it, queues it on the loader thread, and flags it ready after
// postLoad. Users hold it by Ptr<Kind> at once and learn of readiness through
// setReadinessCallback. A failed load still goes through postLoad and becomes ready; what
// "ready" then holds is the kind's own business.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class DataStream;
class LoadingTask;
class ResourceCache;

class Resource : public RefCounted {
public:
    using ReadinessSlot = std::function<void(Resource*)>;

    Resource(const std::string& relativePath, const std::string& fullPath);
    ~Resource() override;

    // The plain release; when the descriptor asks for it, a queued load whose task holds the
    // last reference is cancelled.
    bool release() override;

    // Called once right after the manager put a new resource into its cache.
    virtual void onRegistered() {}
    // Decodes the data; runs on the loader thread (and on the main thread for a reload).
    virtual void load() = 0;
    // Finishes on the main thread; the resource is flagged ready right after.
    virtual void postLoad() {}
    // Called instead when load() threw (memory that could not be had): drops what the load made
    // so far, so that the resource becomes ready empty and is never drawn half made.
    virtual void abandonLoad() {}

    bool isReady() const { return m_isReady.load(std::memory_order_acquire); }
    // For resources built in place (built-in or empty ones) that need no loading.
    void setReady(bool ready) { m_isReady.store(ready, std::memory_order_release); }

    const std::string& getRelativePath() const { return m_relativePath; }
    const std::string& getFullPath() const { return m_fullPath; }

    // Ready: calls the slot at once and returns an unconnected connection. Loading: the slot
    // is called once on the main thread when the resource becomes ready. Neither (no task, e.g.
    // dropped at shutdown): reported, the slot is not kept, an unconnected connection.
    Connection setReadinessCallback(ReadinessSlot slot);

    LoadingTask* getLoadingTask() const { return m_loadingTask.load(std::memory_order_acquire); }

    // Fired after the GPU content was re-created once it had been ready (context reload).
    Notification<void(Resource*)> onReloaded;

protected:
    // A stream over this resource's file through the resource manager (localized look-up,
    // loose files first, then the package); empty when it is found nowhere.
    Ptr<DataStream> openDataStream() const;

private:
    friend class ResourceCache;
    friend class ResourceManager;
    friend class LoadingTask;

    // Takes a reference only while the count is above zero: a cache never revives a
    // resource whose last reference is gone and whose destructor may be running.
    bool tryRetain();

    std::atomic<bool> m_isReady{false};
    const std::string m_relativePath;
    const std::string m_fullPath;
    std::atomic<LoadingTask*> m_loadingTask{nullptr};
    // The cache that holds it (shared so that it outlives the manager if need be); set by
    // the cache under its mutex.
    std::shared_ptr<ResourceCache> m_cache;
    // Set once its loading was queued; guarded by the manager's loading mutex.
    bool m_scheduled = false;
};

// One queued unit of loader work: a resource to load, or (without one) a barrier.
class LoadingTask {
public:
    explicit LoadingTask(const Ptr<Resource>& resource);
    // Clears the resource's task link, drops the notification's slots (uncalled) and then
    // the reference, which may delete the resource.
    ~LoadingTask();
    LoadingTask(const LoadingTask&) = delete;
    LoadingTask& operator=(const LoadingTask&) = delete;

    Ptr<Resource> resource;
    // Shared so that a holder (a script keeping a barrier's notification) never outlives it.
    Ptr<Notification<void(Resource*)>> notification;
};

}  // namespace QOREngine
