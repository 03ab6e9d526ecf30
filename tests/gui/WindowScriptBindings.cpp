// Script helpers for the GUI Lua tests: frames, keys and wheel steps as the window's event loop
// delivers them, a window's focus as the window manager sees it, and the scene dropped at the end
// (before the script host goes).
#include <string>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame() { INSTANCE(InputDispatcher)->processFrame(0.016f); }
void windowOpened() { INSTANCE(InputDispatcher)->onWindowOpened(); }
void tap(int key) {
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(key), true, 0);
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(key), false, 0);
}
void wheel(float delta) { INSTANCE(InputDispatcher)->onMouseWheel(delta); }

// "focused <name>, controls <names>, top <name of the layer's top window>, keyboard <name>",
// "-" standing for none.
std::string focusOf(WindowEntity* window) {
    auto name = [](const Entity* entity) { return entity ? entity->getName() : std::string("-"); };
    std::string text = "focused " + name(window->getFocusedControl()) + ", controls";
    for (const ControlEntity* control : window->getControls()) text += " " + name(control);
    text += ", top " + name(window->getLayer() ? window->getLayer()->getActiveWindow() : nullptr);
    return text + ", keyboard " + name(INSTANCE(WindowManager)->getKeyboardFocus());
}

void finish() {
    // Entities release their script values while the Lua state still lives.
    Singleton<EntityManager>::destroyInstance();
    Singleton<WindowManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerWindowTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestWindows")[
        def("frame", &frame),
        def("windowOpened", &windowOpened),
        def("tap", &tap),
        def("wheel", &wheel),
        def("focusOf", &focusOf),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerWindowTestBindings);

}  // namespace
}  // namespace QORTest
