// Handlers that change the GUI from inside their control's notification, in the real game with
// real X input (XTest on an X server of the test's own). A copy of the game runs a start script of
// the test's (HandlerReentryGame.lua.in): for each row of the table below it builds one control in
// a window of its own layer with a handler that, every time it runs, does one thing an author's
// handler does (destroys the control or its window, builds a new window in the same layer or
// rebuilds its own, opens a modal window, moves the focus, sets the value again). The test clicks,
// drags, types and presses Enter as a player does, on the game's controls, the developer console,
// the engine's on-screen keyboard and its message box, and the script reports how often the
// handler ran.
//
// Each event must run the handler once (a value the handler set is a change of its own, told
// once more with that value), never with the same arguments twice; the handler's value stays; no
// Lua "C stack overflow"; and a text field that lost its window, or the focus, from its handler
// does not take the keyboard again ("Text field '...' has the keyboard focus").
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "GUI/BuiltInKeyboard.h"
#include "support/GameProcess.h"
#include "support/XPointer.h"

using namespace QORTest;
using QOREngine::BuiltInKeyboard;
namespace fs = std::filesystem;

namespace {

// How the event is made, at the window positions the start script places the controls at (or the
// places it announces: "Reentry row N point NAME X Y").
enum class Input {
    Enter,          // a click into the field, a letter, Return
    Blur,           // a click into the field, a letter, a click into another field (the point `to`)
    Click,          // a click at (x, y)
    ConsoleLine,    // the row's command typed on the shown console ("row<N>"), Return
    Key,            // the key `keysym`
    OnScreenKeys,   // a click into the field, the on-screen keyboard's "x", its Enter
    ClickPoint,     // a click at the point `from`
    DragPoints,     // a drag from the point `from` to the point `to`
    DragUp,         // a drag from (x, y) 60 pixels up, in two moves
};

struct Control {
    const char* kind;  // the start script's name of the control and its notification
    Input input;
    int x, y;          // where the click goes
    const char* handlerValue;  // what "sets the value again" leaves
    bool isField;
    // The actions of its rows (empty: every action), and the most calls in all (0: no bound; a
    // notification that came back frame after frame shows only here).
    std::vector<const char*> actions = {};
    int mostInAll = 0;
    const char* keysym = "";
    const char* from = "";
    const char* to = "";
};

const Control kFieldEnter{"enter", Input::Enter, 680, 386, "handler", true};
const Control kFieldBlur{"blur", Input::Blur, 680, 386, "handler", true};
// The click that ends the edit goes to a field of another window of the layer, or of another layer.
const Control kFieldBlurWindow{"blurWindow", Input::Blur, 680, 386, "handler", true, {}, 0, "", "", "blur"};
const Control kFieldBlurLayer{"blurLayer", Input::Blur, 680, 386, "handler", true, {}, 0, "", "", "blur"};
const Control kFieldValue{"fieldValue", Input::Enter, 680, 386, "handler", true};
const Control kSlider{"slider", Input::Click, 703, 384, "0.5", false};
const Control kCheckBox{"checkBox", Input::Click, 683, 384, "false", false};
const Control kButton{"button", Input::Click, 683, 384, "handler", false};
const Control kScrollBar{"scrollBar", Input::Click, 683, 444, "0.5", false};
// The console's rows destroy it last (no console is left for later rows).
const Control kConsoleHotkey{"consoleHotkey", Input::Key, 0, 0, "false", false,
                             {"destroyWindow", "newWindow", "rebuild", "modal", "moveFocus", "setAgain"}, 0, "F5"};
const Control kConsoleCommand{"consoleCommand", Input::ConsoleLine, 0, 0, "false", false,
                              {"destroyWindow", "newWindow", "rebuild", "modal", "moveFocus", "setAgain",
                               "destroyControl"}};
const Control kOnScreenKeyboard{"keyboardEnter", Input::OnScreenKeys, 680, 186, "handler", true};
const Control kTreeRow{"treeRow", Input::ClickPoint, 0, 0, "C", false, {}, 0, "", "a"};
const Control kTreeDrop{"treeDrop", Input::DragPoints, 0, 0, "B", false, {}, 0, "", "a", "c"};
// Row A opened by its triangle: the tree is laid out anew.
const Control kTreeChanged{"treeChanged", Input::ClickPoint, 0, 0, "true", false, {}, 1, "", "t"};
const Control kScrollFinish{"scrollFinish", Input::DragUp, 683, 384, "0.50", false, {}, 1};
// The engine's message box: every row's handler also has the engine open the next one.
const Control kMessageBox{"messageBox", Input::ClickPoint, 0, 0, "", false,
                          {"newWindow", "modal", "moveFocus", "destroyWindow"}, 0, "", "ok"};

const char* const kActions[] = {"destroyControl", "destroyWindow", "newWindow", "rebuild", "modal", "moveFocus",
                                "setAgain"};

// Where the "spare" field of every row lies: the click that takes the focus from a field.
constexpr int kSpareX = 980, kSpareY = 586;

// The middle of a key of the on-screen keyboard, slid in over the lower half of the window. It is
// laid out for the game's base world (1024 x 768), which the 1366 x 768 window shows from its
// 171st pixel; its keys' rectangles are the panel's, from its top-left corner.
bool keyboardKeyAt(const std::string& label, int& x, int& y) {
    const BuiltInKeyboard::Layout layout = BuiltInKeyboard::computeLayout(1024.0f, 768.0f);
    for (const BuiltInKeyboard::KeyPlace& key : layout.keys) {
        if (key.label != label) continue;
        x = static_cast<int>(171.0f + key.rect.getLeftTop().x + key.rect.getWidth() / 2);
        y = static_cast<int>(384.0f + key.rect.getLeftTop().y + key.rect.getHeight() / 2);
        return true;
    }
    return false;
}

struct Row {
    const Control* control;
    std::string action;
};

std::vector<Row> rowsOf(const std::vector<const Control*>& controls) {
    std::vector<Row> rows;
    for (const Control* control : controls) {
        if (!control->actions.empty()) {
            for (const char* action : control->actions) rows.push_back({control, action});
            continue;
        }
        for (const char* action : kActions) rows.push_back({control, action});
    }
    return rows;
}

std::string rowName(const Row& row) { return std::string(row.control->kind) + " / " + row.action; }

std::string luaRows(const std::vector<Row>& rows) {
    std::string text = "REENTRY_ROWS = {\n";
    for (const Row& row : rows)
        text += std::string("    {control = \"") + row.control->kind + "\", action = \"" + row.action + "\"},\n";
    return text + "}\n";
}

// A copy of the game whose Data is the demo's but for the start script, which is the test's.
void installGame(const fs::path& folder, const std::vector<Row>& rows, std::string& executable) {
    GameCopy copy(gameExecutable(), folder);
    ASSERT_TRUE(copy.copied());
    executable = copy.path();
    const std::string harness = readFile(fs::path(QOR_TEST_SOURCE_DIR) / "gui" / "HandlerReentryGame.lua.in");
    ASSERT_FALSE(harness.empty());
    ASSERT_TRUE(copy.runStartScript(luaRows(rows) + harness));
}

struct Result {
    int calls = -1, repeats = -1, total = -1;
    std::string value;
};

bool parseResult(const std::string& log, int index, Result& result) {
    const std::string row = "Reentry row " + std::to_string(index) + " result ";
    const size_t at = log.find(row);
    if (at == std::string::npos) return false;
    char value[64] = {0};
    return std::sscanf(log.c_str() + at + row.size(), "calls %d repeats %d total %d value %63[^ \t<\n]",
                       &result.calls, &result.repeats, &result.total, value) == 4 &&
           (result.value = value, true);
}

// A place the start script announced for the row, in window pixels.
bool pointOf(const std::string& log, int index, const std::string& name, int& x, int& y) {
    const std::string row = "Reentry row " + std::to_string(index) + " point " + name + " ";
    const size_t at = log.find(row);
    return at != std::string::npos && std::sscanf(log.c_str() + at + row.size(), "%d %d", &x, &y) == 2;
}

struct Group {
    const char* name;
    std::vector<const Control*> controls;
    // Variables for the game (the developer console's keyboard), and the game fullscreen on a
    // screen of its size without a sound device, with its own dialogs (not log rows): it shows the
    // engine's message box at start.
    std::map<std::string, std::string> variables = {};
    bool fullscreenWithoutSound = false;
};

void PrintTo(const Group& group, std::ostream* out) { *out << group.name; }

class HandlerReentry : public ::testing::TestWithParam<Group> {};

TEST_P(HandlerReentry, EachEventRunsTheHandlerOnceWhateverItDoesToTheGui) {
    if (!haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const Group& group = GetParam();
    GameOnPrivateDisplay demo("qor-reentry", group.fullscreenWithoutSound ? "1366x768x24" : "1920x1080x24");
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    for (const auto& variable : group.variables) demo.extraVariables[variable.first] = variable.second;
    if (group.fullscreenWithoutSound) {
        demo.extraVariables["QOR_WINDOWED"] = "0";
        demo.extraVariables["QOR_TEST_MODE"] = "0";
        demo.extraVariables["ALSOFT_DRIVERS"] = "no-such-driver";
    }
    const std::vector<Row> rows = rowsOf(GetParam().controls);
    TempFolder installed("qor-reentry-install");
    std::string executable;
    ASSERT_NO_FATAL_FAILURE(installGame(installed.path(), rows, executable));
    std::string why;
    ASSERT_TRUE(demo.start(executable, why)) << why;
    const fs::path home = demo.home.path();
    XPointer& pointer = demo.pointer;
    const int x0 = demo.windowX, y0 = demo.windowY;
    // The keyboard goes to the game's window (there is no window manager to give it).
    ASSERT_TRUE(runOnDisplay(demo.server.display(), {"xdotool", "search", "--name", "Quillmere Ostrowyn", "windowfocus"}));

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int index = static_cast<int>(i) + 1;
        SCOPED_TRACE(rowName(row));
        ASSERT_TRUE(waitForGameLog(home, "Reentry row " + std::to_string(index) + " ready", 60)) << gameLogOf(home);
        const Control& control = *row.control;
        const std::string rowText = "Reentry row " + std::to_string(index);
        const std::string focusRow = "Text field 'fieldR" + std::to_string(index) + "' has the keyboard focus";
        // A press of a tree's row A that the game counted as the second (or later) click of one
        // at the same place: not the event the row makes (the tree's places keep them apart).
        const std::string multiClick = rowText + " press is click ";
        int fromX = control.x, fromY = control.y, toX = 0, toY = 0;
        if (*control.from) ASSERT_TRUE(pointOf(gameLogOf(home), index, control.from, fromX, fromY)) << gameLogOf(home);
        if (*control.to) ASSERT_TRUE(pointOf(gameLogOf(home), index, control.to, toX, toY)) << gameLogOf(home);
        switch (control.input) {
            case Input::Click:
            case Input::ClickPoint:
                pointer.click(x0 + fromX, y0 + fromY);
                break;
            case Input::Enter:
            case Input::Blur:
            case Input::OnScreenKeys: {
                // Keys only once the field has the keyboard (its row), then a letter and Enter, or a
                // click into the spare field that takes the focus from it.
                pointer.click(x0 + fromX, y0 + fromY);
                ASSERT_TRUE(waitForGameLogCount(home, focusRow, 1, 30)) << gameLogOf(home);
                if (control.input == Input::OnScreenKeys) {
                    int keyX = 0, keyY = 0;
                    ASSERT_TRUE(keyboardKeyAt("x", keyX, keyY));
                    pointer.click(x0 + keyX, y0 + keyY);
                    ASSERT_TRUE(waitForGameLog(home, rowText + " typed", 30)) << gameLogOf(home);
                    ASSERT_TRUE(keyboardKeyAt("enter", keyX, keyY));
                    pointer.click(x0 + keyX, y0 + keyY);
                    break;
                }
                ASSERT_TRUE(pointer.tap("x"));
                if (control.input == Input::Enter)
                    ASSERT_TRUE(pointer.tap("Return"));
                else if (*control.to)
                    pointer.click(x0 + toX, y0 + toY);
                else
                    pointer.click(x0 + kSpareX, y0 + kSpareY);
                break;
            }
            case Input::ConsoleLine:
                ASSERT_TRUE(pointer.type("row" + std::to_string(index)));
                ASSERT_TRUE(pointer.tap("Return"));
                break;
            case Input::Key:
                ASSERT_TRUE(pointer.tap(control.keysym));
                break;
            case Input::DragPoints:
            case Input::DragUp: {
                // Each step once the game has taken the one before (its rows): the press, the
                // drag begun, the pointer over the target; then the release.
                pointer.move(x0 + fromX, y0 + fromY);
                pointer.button(true);
                ASSERT_TRUE(waitForGameLog(home, rowText + " pressed", 30)) << gameLogOf(home);
                ASSERT_EQ(countInGameLog(home, multiClick), 0) << "the press was a further click of the last one";
                if (control.input == Input::DragUp) {
                    // The second move once the game has taken the first: the view is held still
                    // for a frame or more between them, and its scroll still ends once, after the
                    // release.
                    pointer.move(x0 + fromX, y0 + fromY - 30);
                    ASSERT_TRUE(waitForGameLog(home, rowText + " moved", 30)) << gameLogOf(home);
                    pointer.move(x0 + fromX, y0 + fromY - 60);
                    ASSERT_TRUE(waitForGameLog(home, rowText + " moved on", 30)) << gameLogOf(home);
                } else {
                    pointer.move(x0 + fromX, y0 + fromY + 6);
                    ASSERT_TRUE(waitForGameLog(home, rowText + " dragging", 30)) << gameLogOf(home);
                    pointer.move(x0 + toX, y0 + toY);
                    ASSERT_TRUE(waitForGameLog(home, rowText + " over", 30)) << gameLogOf(home);
                }
                pointer.button(false);
                break;
            }
        }
        ASSERT_TRUE(waitForGameLog(home, "Reentry row " + std::to_string(index) + " result", 60)) << gameLogOf(home);
        const std::string log = gameLogOf(home);
        Result result;
        ASSERT_TRUE(parseResult(log, index, result)) << log.substr(log.find("Reentry row " + std::to_string(index) + " result"), 300);
        EXPECT_EQ(countInGameLog(home, multiClick), 0) << "the press was a further click of the last one";
        EXPECT_EQ(countInGameLog(home, rowText + " ended while held"), 0) << "the scroll ended while the button was held";
        const bool setsValue = row.action == "setAgain";
        // A slider or scroll bar snapped by its handler tells that change too, once.
        const int most = setsValue && (&control == &kSlider || &control == &kScrollBar) ? 2 : 1;
        EXPECT_GE(result.calls, 1);
        EXPECT_LE(result.calls, most) << "the handler ran " << result.calls << " times for one event";
        EXPECT_EQ(result.repeats, 0) << "the handler was told the same change again";
        if (control.mostInAll > 0)
            EXPECT_LE(result.total, control.mostInAll) << "the handler ran " << result.total << " times in all";
        if (setsValue) EXPECT_EQ(result.value, control.handlerValue) << "the handler's value did not stay";
        // The click's row only: a field that the handler destroyed, or took the focus or its window
        // from, does not ask for the keyboard again at Enter. (One that kept it does; the log folds
        // that row into the click's when nothing came between.)
        if (control.isField && !setsValue)
            EXPECT_EQ(countInGameLog(home, focusRow), 1) << "the field took the keyboard again";
    }
    const std::string log = gameLogOf(home);
    auto around = [&log](size_t at) { return at == std::string::npos ? std::string() : log.substr(at > 3000 ? at - 3000 : 0, 3600); };
    EXPECT_EQ(log.find("stack overflow"), std::string::npos) << "a handler looped until Lua's stack ran out:\n"
                                                             << around(log.find("stack overflow"));
    EXPECT_EQ(log.find("runs inside itself"), std::string::npos) << "a handler ran inside itself:\n"
                                                                 << around(log.find("runs inside itself"));
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported:\n"
                                                               << around(log.find("ASSERTION FAILED"));
    EXPECT_EQ(log.find("Init.lua:"), std::string::npos) << "the start script failed:\n" << around(log.find("Init.lua:"));
    demo.game->signal(SIGTERM);
    EXPECT_EQ(demo.game->wait(120), 0) << readFile(demo.output.path() / "run.txt");
}

// One game start per group, each well inside the test's time limit.
INSTANTIATE_TEST_SUITE_P(
    Groups, HandlerReentry,
    ::testing::Values(Group{"TextFieldsEnterAndFocusLoss", {&kFieldEnter, &kFieldBlur}},
                      Group{"TextFieldValueAndButton", {&kFieldValue, &kButton}},
                      Group{"TextFieldsLosingTheirWindowOrLayer", {&kFieldBlurWindow, &kFieldBlurLayer}},
                      Group{"SliderCheckBoxScrollBar", {&kSlider, &kCheckBox, &kScrollBar}},
                      Group{"ConsoleAndOnScreenKeyboard", {&kOnScreenKeyboard, &kConsoleHotkey, &kConsoleCommand},
                            {{"QOR_CONSOLE", "1"}}},
                      Group{"TreeAndScrollView", {&kTreeRow, &kTreeDrop, &kTreeChanged, &kScrollFinish}},
                      Group{"MessageBox", {&kMessageBox}, {}, true}),
    QORTest::caseName);

}  // namespace
