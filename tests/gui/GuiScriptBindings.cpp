// Script helpers for the GUI Lua tests: run frames, make the window inactive and active again,
// press keys, move the pointer, press its button and turn the wheel the way the window's event
// loop does, read a window's focus as the window manager sees it, make the engine's own objects
// that scripts meet but do not create themselves (the credits of the game's CreateCredits, the
// console with or without its keyboard, a message box, the on-screen keyboard's keys, the mouse
// cursor), see a folder of the game's data, follow the desktop's text input that text fields ask
// for, and drop the scene with the GUI singletons at the end (before the script host goes).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "GUI/BuiltInKeyboard.h"
#include "GUI/ButtonEntity.h"
#include "GUI/Console/Console.h"
#include "GUI/Cursor/CursorEntity.h"
#include "GUI/Windows/MessageBox.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/Credits.h"
#include "GameObjects/CreditsContent.h"
#include "Main/IPlatform.h"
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
// The game's window made active or inactive by the desktop (the pointer's focus let go meanwhile).
void windowActive(bool active) { INSTANCE(InputDispatcher)->processActivation(active); }

void key(int code, int character) {
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(code), true, character);
    INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(code), false, character);
}
// One key down or up alone (a modifier held over other keys).
void keyState(int code, bool pressed) { INSTANCE(InputDispatcher)->processKey(static_cast<QORKey>(code), pressed, 0); }
void wheel(float delta) { INSTANCE(InputDispatcher)->onMouseWheel(delta); }
// The pointer as the window's event loop moves it (screen units) and its left button, with the
// desktop's click count (2 for the second press of a double click).
void mouseMove(float x, float y) { INSTANCE(InputDispatcher)->processMouseMove(Vector2<float>(x, y)); }
void mouseButton(bool pressed, int clicks) {
    INSTANCE(InputDispatcher)->processMouseButton(KeyMouseLeft, pressed, clicks);
}

// "focused <name>, controls <names>, top <name of the layer's top window>, keyboard <name>",
// "-" standing for none.
std::string focusOf(WindowEntity* window) {
    auto name = [](const Entity* entity) { return entity ? entity->getName() : std::string("-"); };
    std::string text = "focused " + name(window->getFocusedControl()) + ", controls";
    for (const ControlEntity* control : window->getControls()) text += " " + name(control);
    text += ", top " + name(window->getLayer() ? window->getLayer()->getActiveWindow() : nullptr);
    return text + ", keyboard " + name(INSTANCE(WindowManager)->getKeyboardFocus());
}

// The chain the keys run down, by names: "layer > window > control", or the top modal window and
// its focused control; "-" when nothing has the keyboard.
std::string keyboardChain() {
    std::string text;
    ControlEntity* at = INSTANCE(WindowManager)->getKeyboardFocus();
    for (int step = 0; at && step < 16; ++step) {
        text += (text.empty() ? "" : " > ") + at->getName();
        if (auto* layer = dynamic_cast<WindowLayerEntity*>(at))
            at = layer->getActiveWindow();
        else if (auto* window = dynamic_cast<WindowEntity*>(at))
            at = window->getFocusedControl();
        else
            at = nullptr;
    }
    return text.empty() ? "-" : text;
}

// A platform that only follows the desktop's text input (the virtual keyboard a text field asks
// for while it has the keys, and puts away).
class TextInputPlatform : public IPlatform {
public:
    IWindow* createWindow(int32_t, int32_t) override { return nullptr; }
    int runMainLoop() override { return 0; }
    void callVirtualKeyboardWithFrame(const Rectangle<float>&) override { shown = true; }
    void hideVirtualKeyboard() override { shown = false; }
    bool shown = false;
};
TextInputPlatform* g_textInput = nullptr;

void followTextInput() {
    if (!IPlatform::m_instance) g_textInput = new TextInputPlatform();
}
bool textInputShown() { return g_textInput && g_textInput->shown; }

// What the console and credits hold: "fallback <name>", "rows <count>".
std::string fallbackOf(const Console& console) {
    const WindowEntity* window = console.getKeyboardFocusFallback();
    return "fallback " + (window ? window->getName() : std::string("-"));
}
std::string creditsRows(const Credits& credits) { return "rows " + std::to_string(credits.getRows().size()); }

LuaCheckedPtr<Credits> credits() { return LuaCheckedPtr<Credits>(CreateCredits()); }
LuaCheckedPtr<Console> console() { return LuaCheckedPtr<Console>(Console::instance()); }
// The console as a game with the console enabled makes it: the grave key and the line editing
// connected to the keyboard. Its history stays in memory (no file in anyone's storage folder).
LuaCheckedPtr<Console> consoleWithKeyboard() {
    setenv("QOR_CONSOLE", "1", 1);
    Console* made = Console::instance();
    unsetenv("QOR_CONSOLE");
    made->setHistoryPath("");
    return LuaCheckedPtr<Console>(made);
}
LuaCheckedPtr<WindowEntity> messageBox() {
    return LuaCheckedPtr<WindowEntity>(showMessageBox("Title", "Message", "OK", "Cancel"));
}
// One key of the engine's on-screen keyboard by its label ("x", "enter", "shift"...), made with
// the keyboard on first use.
LuaCheckedPtr<ButtonEntity> keyboardKey(const std::string& label) {
    return LuaCheckedPtr<ButtonEntity>(INSTANCE(BuiltInKeyboard)->getKey(label));
}
// A folder of the game's data (its path below the game folder, "Data/Core/BuiltInKeyboard") seen
// under the test's data root, as a link.
bool useGameData(const std::string& folder, const std::string& root) {
    std::error_code error;
    const std::filesystem::path link = std::filesystem::path(root) / folder;
    std::filesystem::create_directories(link.parent_path(), error);
    std::filesystem::create_directory_symlink(std::filesystem::path(QOR_GAME_DATA_DIR) / folder, link, error);
    return !error;
}
LuaCheckedPtr<CursorEntity> mouseCursor() { return LuaCheckedPtr<CursorEntity>(new MouseCursorEntity()); }

void finish() {
    // Entities release their script values while the Lua state still lives; the keyboard goes
    // after the tree, as at the application's shutdown.
    Singleton<EntityManager>::destroyInstance();
    if (Singleton<BuiltInKeyboard>::exists()) Singleton<BuiltInKeyboard>::destroyInstance();
    Singleton<WindowManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
    delete g_textInput;
    g_textInput = nullptr;
}

void registerGuiTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestGui")[
        def("frame", &frame),
        def("frame", &frames),
        def("windowOpened", &windowOpened),
        def("windowActive", &windowActive),
        def("key", &key),
        def("keyState", &keyState),
        def("wheel", &wheel),
        def("mouseMove", &mouseMove),
        def("mouseButton", &mouseButton),
        def("focusOf", &focusOf),
        def("keyboardChain", &keyboardChain),
        def("followTextInput", &followTextInput),
        def("textInputShown", &textInputShown),
        def("credits", &credits),
        def("fallbackOf", &fallbackOf),
        def("creditsRows", &creditsRows),
        def("console", &console),
        def("consoleWithKeyboard", &consoleWithKeyboard),
        def("messageBox", &messageBox),
        def("keyboardKey", &keyboardKey),
        def("useGameData", &useGameData),
        def("mouseCursor", &mouseCursor),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerGuiTestBindings);

}  // namespace
}  // namespace QORTest
