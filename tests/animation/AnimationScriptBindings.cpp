// Script helpers for the animation Lua tests: run frames of a given length and drop the scene at
// the end (before the script host goes).
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame(float dt) { INSTANCE(InputDispatcher)->processFrame(dt); }

void finish() {
    // Entities release their script values while the Lua state still lives.
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerAnimationTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestAnim")[
        def("frame", &frame),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerAnimationTestBindings);

}  // namespace
}  // namespace QORTest
