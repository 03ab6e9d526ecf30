// Script helpers for the video Lua tests: run frames, copy a test clip into the data root, and
// drop the scene at the end (before the script host goes).
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame(float dt) { INSTANCE(InputDispatcher)->processFrame(dt); }

// tests/video/clips/<name> to <data root>/Videos/<name>.
void copyClip(const std::string& name) {
    writeFile(INSTANCE(ResourceManager)->getRootDirectoryPath() + "Videos/" + name,
              readFile(std::string(QOR_TEST_SOURCE_DIR) + "/video/clips/" + name));
}

void finish() {
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerVideoTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestVideo")[
        def("frame", &frame),
        def("copyClip", &copyClip),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerVideoTestBindings);

}  // namespace
}  // namespace QORTest
