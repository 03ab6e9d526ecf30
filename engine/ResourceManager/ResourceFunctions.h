#pragma once
// The resource manager's script free functions, as engine functions; the script registration
// binds each under the name in its comment. All of them use the existing resource manager
// (created on first use).
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class Entity;
class RenderedObject;
class Resource;

namespace ResourceFunctions {

std::string getStoragePath();                                          // getStoragePath
std::string getRootDirectoryPath();                                    // getRootDirectoryPath
bool savedFileExists(const std::string& name);                         // savedFileExists
bool resourceExists(const std::string& path);                          // resourceExists
std::vector<std::string> getResourceFolderSubfolders(const std::string& path);  // getResourceFolderSubfolders
std::vector<std::string> getResourceFolderFiles(const std::string& path);       // getResourceFolderFiles
std::string getResourceLocalizationTag();                              // getResourceLocalizationTag
void setResourceLocalizationTag(const std::string& tag);               // setResourceLocalizationTag
uint32_t getTextureMemoryUsage();                                      // getTextureMemoryUsage
uint32_t getEntityTexturesMemoryUsage(RenderedObject* ro);             // getEntityTexturesMemoryUsage
uint32_t getEntityTreeTexturesMemoryUsage(Entity* root);               // getEntityTreeTexturesMemoryUsage
Ptr<Notification<void(Resource*)>> getLastResourceLoadedNotification();  // getLastResourceLoadedNotification (nil when idle)
Ptr<Notification<void()>> getLoadingQueueIsEmptyNotification();       // getLoadingQueueIsEmptyNotification

}  // namespace ResourceFunctions
}  // namespace QOREngine
