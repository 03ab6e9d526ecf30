/*
 * Forwards script-facing calls to ResourceManager and keeps no state of its own; apart from the
 * two entity texture counts, each goes through INSTANCE.
 */
#include "ResourceManager/ResourceFunctions.h"

#include "ResourceManager/ResourceManager.h"

namespace QOREngine {
namespace ResourceFunctions {

std::string getStoragePath() { return INSTANCE(ResourceManager)->getStoragePath(); }
std::string getRootDirectoryPath() { return INSTANCE(ResourceManager)->getRootDirectoryPath(); }
bool savedFileExists(const std::string& name) { return INSTANCE(ResourceManager)->savedFileExists(name); }
bool resourceExists(const std::string& path) { return INSTANCE(ResourceManager)->resourceItemExists(path); }

std::vector<std::string> getResourceFolderSubfolders(const std::string& path) {
    // The two flags choose what is listed: folders without files here, files without folders in
    // getResourceFolderFiles.
    return INSTANCE(ResourceManager)->getResourceFolderItems(path, true, false);
}

std::vector<std::string> getResourceFolderFiles(const std::string& path) {
    return INSTANCE(ResourceManager)->getResourceFolderItems(path, false, true);
}

std::string getResourceLocalizationTag() { return INSTANCE(ResourceManager)->getLocalizationTag(); }
void setResourceLocalizationTag(const std::string& tag) { INSTANCE(ResourceManager)->setLocalizationTag(tag); }
uint32_t getTextureMemoryUsage() { return INSTANCE(ResourceManager)->getTextureMemoryUsage(); }
// This and the tree variant call static members, so they need no manager instance at this point.
uint32_t getEntityTexturesMemoryUsage(RenderedObject* ro) { return ResourceManager::GetEntityTexturesMemoryUsage(ro); }
uint32_t getEntityTreeTexturesMemoryUsage(Entity* root) { return ResourceManager::GetEntityTreeTexturesMemoryUsage(root); }

Ptr<Notification<void(Resource*)>> getLastResourceLoadedNotification() {
    // While work is pending, each call queues a new barrier behind it and returns that barrier's
    // notification; otherwise the result is empty.
    return INSTANCE(ResourceManager)->getLastResourceLoadedNotification();
}

Ptr<Notification<void()>> getLoadingQueueIsEmptyNotification() {
    // processPostLoadingList fires this on the main thread once it has slots and no work is
    // pending.
    return INSTANCE(ResourceManager)->getLoadingQueueIsEmptyNotification();
}

}  // namespace ResourceFunctions
}  // namespace QOREngine
