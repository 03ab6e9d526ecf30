// The resource family: the script class "Resource" and the resource manager's free functions.
#include <string>
#include <vector>

#include "Core/Entity/Entity.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/Resource.h"
#include "ResourceManager/ResourceFunctions.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

std::string getRelativePath(Resource& resource) { return resource.getRelativePath(); }
bool isReady(Resource& resource) { return resource.isReady(); }

// Nil when nothing is pending. The notification belongs to a loading task: once that task has
// fired and gone, a script that kept it is refused like any dead object.
LuaCheckedPtr<Notification<void(Resource*)>> getLastResourceLoadedNotification() {
    Ptr<Notification<void(Resource*)>> notification = ResourceFunctions::getLastResourceLoadedNotification();
    return LuaCheckedPtr<Notification<void(Resource*)>>(notification.get());
}

LuaCheckedPtr<Notification<void()>> getLoadingQueueIsEmptyNotification() {
    return LuaCheckedPtr<Notification<void()>>(ResourceFunctions::getLoadingQueueIsEmptyNotification().get());
}

// Script numbers are doubles: the byte count is handed over whole.
double getTextureMemoryUsage() { return static_cast<double>(ResourceFunctions::getTextureMemoryUsage()); }

// A nil or dead object arrives as null: the engine reports the assertion and answers 0.
double getEntityTexturesMemoryUsage(RenderedObject* ro) {
    return static_cast<double>(ResourceFunctions::getEntityTexturesMemoryUsage(ro));
}
double getEntityTreeTexturesMemoryUsage(Entity* root) {
    return static_cast<double>(ResourceFunctions::getEntityTreeTexturesMemoryUsage(root));
}

}  // namespace

void registerResourceBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<Resource, LuaCheckedPtr<Resource>>("Resource")
            .def("getRelativePath", &getRelativePath)
            .def("isReady", &isReady),
        def("getStoragePath", &ResourceFunctions::getStoragePath),
        def("getRootDirectoryPath", &ResourceFunctions::getRootDirectoryPath),
        def("savedFileExists", &ResourceFunctions::savedFileExists),
        def("resourceExists", &ResourceFunctions::resourceExists),
        def("getResourceFolderSubfolders", &ResourceFunctions::getResourceFolderSubfolders),
        def("getResourceFolderFiles", &ResourceFunctions::getResourceFolderFiles),
        def("getResourceLocalizationTag", &ResourceFunctions::getResourceLocalizationTag),
        def("setResourceLocalizationTag", &ResourceFunctions::setResourceLocalizationTag),
        def("getTextureMemoryUsage", &getTextureMemoryUsage),
        def("getEntityTexturesMemoryUsage", &getEntityTexturesMemoryUsage),
        def("getEntityTreeTexturesMemoryUsage", &getEntityTreeTexturesMemoryUsage),
        def("getLastResourceLoadedNotification", &getLastResourceLoadedNotification),
        def("getLoadingQueueIsEmptyNotification", &getLoadingQueueIsEmptyNotification)
    ];
    registerCheckedType<Resource>();
}

}  // namespace QOREngine
