// Script helpers for the GUI Lua tests: run frames, press keys and turn the wheel the way the
// window's event loop does, read a window's focus as the window manager sees it, make the
// engine's own objects that scripts meet but do not create themselves (the credits of the game's
// CreateCredits, the console, a message box, the mouse cursor), and drop the scene with the GUI
// singletons at the end (before the script host goes).
#include <string>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "GUI/BuiltInKeyboard.h"
#include "GUI/Console/Console.h"
#include "GUI/Cursor/CursorEntity.h"
#include "GUI/Windows/MessageBox.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/Credits.h"
#include "GameObjects/CreditsContent.h"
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

void key(int code, int character) {
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(code), true, character);
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(code), false, character);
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

// What the console and credits hold: "fallback <name>", "rows <count>".
std::string fallbackOf(const Console& console) {
    const WindowEntity* window = console.getKeyboardFocusFallback();
    return "fallback " + (window ? window->getName() : std::string("-"));
}
std::string creditsRows(const Credits& credits) { return "rows " + std::to_string(credits.getRows().size()); }

LuaCheckedPtr<Credits> credits() { return LuaCheckedPtr<Credits>(CreateCredits()); }
LuaCheckedPtr<Console> console() { return LuaCheckedPtr<Console>(Console::instance()); }
LuaCheckedPtr<WindowEntity> messageBox() {
    return LuaCheckedPtr<WindowEntity>(showMessageBox("Title", "Message", "OK", "Cancel"));
}
LuaCheckedPtr<CursorEntity> mouseCursor() { return LuaCheckedPtr<CursorEntity>(new MouseCursorEntity()); }

void finish() {
    // Entities release their script values while the Lua state still lives; the keyboard goes
    // after the tree, as at the application's shutdown.
    Singleton<EntityManager>::destroyInstance();
    if (Singleton<BuiltInKeyboard>::exists()) Singleton<BuiltInKeyboard>::destroyInstance();
    Singleton<WindowManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerGuiTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestGui")[
        def("frame", &frame),
        def("frame", &frames),
        def("windowOpened", &windowOpened),
        def("key", &key),
        def("wheel", &wheel),
        def("focusOf", &focusOf),
        def("credits", &credits),
        def("fallbackOf", &fallbackOf),
        def("creditsRows", &creditsRows),
        def("console", &console),
        def("messageBox", &messageBox),
        def("mouseCursor", &mouseCursor),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerGuiTestBindings);

}  // namespace
}  // namespace QORTest
