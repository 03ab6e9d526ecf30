// Script helpers for the resource Lua tests: set the data root and package, request the test
// resource kind, pump post-loading like the frame driver, and drop everything at the end.
#include <vector>

#include "Core/Singleton.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceTestSupport.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {
namespace {

std::vector<Ptr<Resource>>& held() {
    static std::vector<Ptr<Resource>> resources;
    return resources;
}

void setRoot(const std::string& root) { INSTANCE(ResourceManager)->setRootDirectoryPath(root); }
bool setPackage(const std::string& path) { return INSTANCE(ResourceManager)->setPackageFilePath(path, ""); }
void setStorage(const std::string& path) { INSTANCE(ResourceManager)->setStoragePath(path); }

LuaCheckedPtr<Resource> request(const std::string& path, bool instant) {
    ResourceManager* manager = INSTANCE(ResourceManager);
    Ptr<TestResource> resource = manager->getResource<TestResource>(manager->m_textures, path, instant);
    if (resource) held().push_back(resource);
    return LuaCheckedPtr<Resource>(resource.get());
}

void writeData(const std::string& path, const std::string& content) { writeFile(path, content); }

void pump() { INSTANCE(ResourceManager)->processPostLoadingList(); }

void finish() {
    held().clear();
    Singleton<ResourceManager>::destroyInstance();
}

void registerResourceTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestResources")[
        def("setRoot", &setRoot),
        def("setPackage", &setPackage),
        def("setStorage", &setStorage),
        def("request", &request),
        def("pump", &pump),
        def("writeFile", &writeData),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerResourceTestBindings);

}  // namespace
}  // namespace QORTest
