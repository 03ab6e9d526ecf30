#pragma once
// A map from full path to live resource that holds no references. Look-ups, inserts and
// erases are serialised by the cache's own mutex, so the loader thread may request resources
// while the main thread does; a look-up only hands out a resource whose count is above zero.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Assert.h"
#include "Core/Pointers/RefCounted.h"
#include "ResourceManager/Resource.h"

namespace QOREngine {

class ResourceCache : public std::enable_shared_from_this<ResourceCache> {
public:
    explicit ResourceCache(std::string name) : m_name(std::move(name)) {}

    const std::string& getName() const { return m_name; }

    // The live resource under the key, or empty.
    Ptr<Resource> find(const std::string& key);

    // The live resource under the key when isKind accepts it; else a new one from create(),
    // registered under the key (replacing an entry of another kind); created tells which.
    template <class Create, class IsKind>
    Ptr<Resource> findOrCreate(const std::string& key, Create create, IsKind isKind, bool& created);

    // Registers a resource built elsewhere (empty textures); replaces whatever the key held.
    void insert(const std::string& key, Resource* resource);
    // Erases the key only while it still names this resource.
    void remove(const std::string& key, const Resource* resource);

    // The live resources, each with a reference, in key order.
    std::vector<Ptr<Resource>> liveResources();
    size_t size() const;

private:
    Ptr<Resource> retainLocked(Resource* resource);

    std::string m_name;
    mutable std::mutex m_mutex;
    std::map<std::string, Resource*> m_entries;
};

template <class Create, class IsKind>
Ptr<Resource> ResourceCache::findOrCreate(const std::string& key, Create create, IsKind isKind, bool& created) {
    created = false;
    Ptr<Resource> other;  // a live resource of another kind, released after the lock
    Ptr<Resource> result;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            Ptr<Resource> live = retainLocked(found->second);
            if (live && isKind(live.get())) return live;
            if (live) {
                reportAssertion("*resource != NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
                other = std::move(live);
            }
        }
        Resource* fresh = create();
        result = Ptr<Resource>(fresh);
        fresh->m_cache = shared_from_this();
        m_entries[key] = fresh;
        created = true;
    }
    return result;
}

}  // namespace QOREngine
