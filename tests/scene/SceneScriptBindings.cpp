// Script helpers for the scene Lua tests: run frames and inject mouse input the way the
// window's event loop does, read an object's mask, and drop the scene at the end (before the script host goes).
#include <string>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "GameObjects/RenderedObject.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame() { INSTANCE(InputDispatcher)->processFrame(0.016f); }
void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
}
void windowOpened() { INSTANCE(InputDispatcher)->onWindowOpened(); }
void moveMouse(float x, float y) { INSTANCE(InputDispatcher)->processMouseMove(x, y); }
void press() { INSTANCE(InputDispatcher)->mouseButton(KeyMouseLeft, true, 1); }
void release() { INSTANCE(InputDispatcher)->mouseButton(KeyMouseLeft, false, 1); }

// The name of the object's mask ("-" for none).
std::string maskOf(const RenderedObject& object) {
    const RenderedObject* mask = object.getMaskObject();
    return mask ? mask->getName() : std::string("-");
}

void finish() {
    // Entities release their script values while the Lua state still lives.
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerSceneTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestScene")[
        def("frame", &frame),
        def("frame", &frames),
        def("windowOpened", &windowOpened),
        def("moveMouse", &moveMouse),
        def("press", &press),
        def("release", &release),
        def("maskOf", &maskOf),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerSceneTestBindings);

}  // namespace
}  // namespace QORTest
