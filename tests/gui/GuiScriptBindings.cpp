// Script helpers for the GUI Lua tests: run frames, press keys the way the window's event loop
// does, make the engine's own objects that scripts meet but do not create themselves (the
// credits of the game's CreateCredits, the console, a message box, the mouse cursor), and drop
// the scene with the GUI singletons at the end (before the script host goes).
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "GUI/BuiltInKeyboard.h"
#include "GUI/Console/Console.h"
#include "GUI/Cursor/CursorEntity.h"
#include "GUI/Windows/MessageBox.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/Credits.h"
#include "GameObjects/CreditsContent.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame() { INSTANCE(InputDispatcher)->processFrame(0.016f); }

void key(int code, int character) {
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(code), true, character);
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(code), false, character);
}

LuaCheckedPtr<Credits> credits() { return LuaCheckedPtr<Credits>(CreateCredits()); }
LuaCheckedPtr<Console> console() { return LuaCheckedPtr<Console>(Console::instance()); }
LuaCheckedPtr<WindowEntity> messageBox() {
    return LuaCheckedPtr<WindowEntity>(showMessageBox("Title", "Message", "OK", "Cancel"));
}
LuaCheckedPtr<CursorEntity> mouseCursor() { return LuaCheckedPtr<CursorEntity>(new MouseCursorEntity()); }

void finish() {
    // Entities release their script values while the Lua state still lives.
    if (Singleton<BuiltInKeyboard>::exists()) Singleton<BuiltInKeyboard>::destroyInstance();
    Singleton<EntityManager>::destroyInstance();
    Singleton<WindowManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerGuiTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestGui")[
        def("frame", &frame),
        def("key", &key),
        def("credits", &credits),
        def("console", &console),
        def("messageBox", &messageBox),
        def("mouseCursor", &mouseCursor),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerGuiTestBindings);

}  // namespace
}  // namespace QORTest
