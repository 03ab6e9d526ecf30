// Script helpers for the Lua tests of drawn objects: run frames of the scene (updates,
// handlers, deferred destructions) and drop the scene at the end, before the script host goes.
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame() { INSTANCE(InputDispatcher)->processFrame(0.016f); }

void finish() {
    // Entities release their script values while the Lua state still lives.
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerFrameDriverBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestFrames")[def("frame", &frame), def("finish", &finish)];
}

LuaTestBindings add(&registerFrameDriverBindings);

}  // namespace
}  // namespace QORTest
