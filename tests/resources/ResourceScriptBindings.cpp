// Script helpers for the resource Lua tests: set the data root and package, request the test
// resource kind, pump post-loading like the frame driver, and drop everything at the end.
#include <filesystem>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceTestSupport.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Utilities/BitmapSave.h"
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

// An opaque RGBA image of the given size.
bool writePng(const std::string& path, int width, int height) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 255);
    return BitmapSave_PNG(pixels.data(), Vector2<int>(width, height), path);
}

// One frame of the frame driver: post-loading, the tree's update and its deferred operations.
void frame() { INSTANCE(InputDispatcher)->processFrame(0.016f); }

void finish() {
    held().clear();
    // Entities release their textures and script values before the managers go.
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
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
        def("writePng", &writePng),
        def("frame", &frame),
        def("writeFile", &writeData),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerResourceTestBindings);

}  // namespace
}  // namespace QORTest
