// A desktop's keyboard controls for players who need them, switched on on the game's own X server
// as an accessibility panel switches them on (XKB's sticky keys, slow keys and bounce keys), and
// real key presses through XTest into a game of the test's own (StickyKeysGame.lua.in): a text
// field with the keyboard focus, hotkeys of S on its window layer and of Z on its window, each
// without a modifier and with Ctrl, Alt and Shift.
//
// A modifier the desktop latched (tapped once) or locked (tapped twice) is the key's modifier for
// the game as a held one is: it fires the hotkeys of that modifier, makes Ctrl+F12's screenshot,
// keeps Ctrl and Alt keys from typing into the field, switches the window to fullscreen and back
// with Alt+Enter and closes the game with Alt+F4. A latch ends after its key, as the desktop ends
// it: the next key is plain. AltGr latched on a German layout is still no Alt: it types "@", also
// on a keymap that gives AltGr and Alt one modifier bit. Slow keys (a key tapped too briefly counts
// for nothing) and bounce keys (a key pressed again right after its release counts once) keep
// working.
//
// Each case runs a game of its own and taps its keys in rounds; F5 ends a round, and the game
// reports the hotkeys that fired and what the field holds.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/GameProcess.h"
#include "support/TestSupport.h"
#include "support/XPointer.h"
// Last: Xlib's macros.
#include "app/XClient.h"

namespace {

namespace fs = std::filesystem;
using QORTest::XClient;

// Key codes of the X server's "evdev" rules (Xvfb's and every desktop's).
enum : unsigned {
    kOne = 10, kQ = 24, kReturn = 36, kLeftCtrl = 37, kA = 38, kS = 39, kLeftShift = 50, kZ = 52, kC = 54, kV = 55, kB = 56,
    kLeftAlt = 64, kF4 = 70, kF5 = 71, kF12 = 96, kRightAlt = 108, kLeft = 113, kRight = 114,
};
// A key tapped at once, its press and release reaching the server together: slow keys drop it.
constexpr unsigned kQuick = 0x1000;
// Milliseconds between a key's press and the event before it.
constexpr unsigned long kTapGap = 3;

// The field's middle in window pixels (see the start script).
constexpr int kFieldX = 680, kFieldY = 386;

struct Round {
    std::vector<unsigned> keys;  // tapped in order; then F5
    const char* report;          // the game's report of the round
    int screenshots;             // made by the round's keys
    int windowModes = 0;         // changes of the window's mode (fullscreen, a window) made by its keys
};

struct StickyCase {
    const char* name;
    XClient::KeyboardControls controls;
    std::vector<std::string> layout;  // setxkbmap's arguments; none: the server's own (us)
    std::vector<Round> rounds;
    bool closedByAltF4;  // after the rounds Alt is tapped and then F4: the game closes
    // Texts replaced in the keymap after the layout is set (see QORTest::loadEditedKeymap).
    std::vector<std::pair<std::string, std::string>> keymapEdits = {};
};
void PrintTo(const StickyCase& c, std::ostream* out) { *out << c.name; }

XClient::KeyboardControls sticky(bool latchToLock) { return {true, latchToLock, 0, 0}; }

const StickyCase kCases[] = {
    // Ctrl tapped before each key. The digit is one the desktop types with Ctrl as without it.
    {"CtrlLatched", sticky(false), {},
     {{{kLeftCtrl, kS, kS, kLeftCtrl, kZ, kZ, kLeftCtrl, kOne, kOne},
       "hotkeys [layer Ctrl+S, layer S, window Ctrl+Z, window Z] field 'sz1'", 0},
      {{kLeftCtrl, kF12, kF12}, "hotkeys [] field ''", 1},
      // "ab", Shift tapped and Left select the "b", Ctrl tapped and C copy it, Right, Ctrl tapped
      // and V paste it.
      {{kA, kB, kLeftShift, kLeft, kLeftCtrl, kC, kRight, kLeftCtrl, kV}, "hotkeys [] field 'abb'", 0}},
     false},
    // Ctrl tapped twice counts until it is tapped again.
    {"CtrlLocked", sticky(true), {},
     {{{kLeftCtrl, kLeftCtrl, kS, kZ, kOne, kLeftCtrl, kS, kOne},
       "hotkeys [layer Ctrl+S, window Ctrl+Z, layer S] field 's1'", 0},
      {{kLeftCtrl, kLeftCtrl, kF12, kF12, kLeftCtrl, kF12}, "hotkeys [] field ''", 2}},
     false},
    // Then Alt tapped and Enter make the window fullscreen, and the Enter after them is plain;
    // again, and it is a window again.
    {"AltLatched", sticky(false), {},
     {{{kLeftAlt, kS, kS, kLeftAlt, kZ, kZ}, "hotkeys [layer Alt+S, layer S, window Alt+Z, window Z] field 'sz'", 0},
      {{kLeftAlt, kReturn, kReturn}, "hotkeys [] field ''", 0, 1},
      {{kLeftAlt, kReturn}, "hotkeys [] field ''", 0, 1}},
     true},
    {"AltLocked", sticky(true), {},
     {{{kLeftAlt, kLeftAlt, kS, kZ, kLeftAlt, kS}, "hotkeys [layer Alt+S, window Alt+Z, layer S] field 's'", 0},
      {{kLeftAlt, kLeftAlt, kReturn, kLeftAlt, kReturn}, "hotkeys [] field ''", 0, 1},
      {{kLeftAlt, kLeftAlt, kReturn, kLeftAlt}, "hotkeys [] field ''", 0, 1}},
     false},
    // Then Shift and Ctrl latched together: F12 is Ctrl+Shift+F12, which makes no screenshot.
    {"ShiftLatched", sticky(false), {},
     {{{kLeftShift, kS, kS, kLeftShift, kZ, kZ},
       "hotkeys [layer Shift+S, layer S, window Shift+Z, window Z] field 'SsZz'", 0},
      {{kLeftShift, kLeftCtrl, kF12, kLeftCtrl, kF12}, "hotkeys [] field ''", 1}},
     false},
    {"ShiftLocked", sticky(true), {},
     {{{kLeftShift, kLeftShift, kS, kZ, kLeftShift, kS},
       "hotkeys [layer Shift+S, window Shift+Z, layer S] field 'SZs'", 0}},
     false},
    // AltGr latched types its character, and the next key is plain again.
    {"AltGrLatchedOnAGermanLayout", sticky(false), {"-layout", "de"},
     {{{kRightAlt, kQ, kQ, kLeftShift, kS}, "hotkeys [layer Shift+S] field '@qS'", 0}},
     false},
    // The same where the keymap gives AltGr the modifier bit of Alt (Mod1): that bit is no Alt.
    {"AltGrLatchedWhereAltGrAndAltShareABit", sticky(false), {"-layout", "de"},
     {{{kRightAlt, kQ, kQ, kLeftShift, kS}, "hotkeys [layer Shift+S] field '@qS'", 0}},
     false,
     {{"modifier_map Mod5 { <LVL3> };", "modifier_map Mod1 { <LVL3> };"},
      {"modifier_map Mod5 { <MDSW> };", "modifier_map Mod1 { <MDSW> };"}}},
    // The quick S counts for nothing; the keys held until the desktop takes them count.
    {"SlowKeys", {true, false, 1000, 0}, {},
     {{{kQuick | kS, kS, kLeftCtrl, kZ, kZ}, "hotkeys [layer S, window Ctrl+Z, window Z] field 'sz'", 0}},
     false},
    // The second S comes right after the first one's release: it counts for nothing.
    {"BounceKeys", {true, false, 0, 2000}, {},
     {{{kLeftCtrl, kS, kS, kZ}, "hotkeys [layer Ctrl+S, window Z] field 'z'", 0}},
     false},
};

// One key as a player taps it: down and up; under slow keys held until the desktop takes it. A
// player's taps of one key are more than 2 ms apart (SDL takes a release and a press of the key
// closer than that for a repeat of the key held).
::testing::AssertionResult tap(QORTest::GameOnPrivateDisplay& game, XClient& desktop, const StickyCase& c,
                               unsigned key) {
    const unsigned code = key & ~kQuick;
    if (key & kQuick ? !game.pointer.tapKeycode(code) : !game.pointer.keycode(code, true, kTapGap))
        return ::testing::AssertionFailure() << "key code " << code << " not sent";
    if (key & kQuick) return ::testing::AssertionSuccess();
    if (c.controls.slowKeysDelay && !desktop.waitForSlowKeyAccepted(code, 30))
        return ::testing::AssertionFailure() << "slow keys did not take key code " << code;
    if (!game.pointer.keycode(code, false)) return ::testing::AssertionFailure() << "key code " << code << " not sent";
    return ::testing::AssertionSuccess();
}

// The game's report of round n ("hotkeys [...] field '...'"), waited for.
std::string reportOf(const fs::path& home, int n) {
    const std::string row = "Sticky keys report " + std::to_string(n) + ": ";
    if (!QORTest::waitForGameLog(home, row, 60)) return "(no report)";
    const std::string log = QORTest::gameLogOf(home);
    const size_t from = log.find(row) + row.size();
    const size_t end = log.find_first_of("\t\n", from);
    return end == std::string::npos ? "(unreadable)" : log.substr(from, end - from);
}

// The screenshots the game wrote under its data home.
int screenshotFiles(const fs::path& home) {
    int count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        count += it->path().extension() == ".jpg" && it->path().parent_path().filename() == "screenshots" ? 1 : 0;
    return count;
}

class DesktopKeyboardControls : public ::testing::TestWithParam<StickyCase> {};

TEST_P(DesktopKeyboardControls, GiveTheGameTheDesktopsModifiers) {
    const StickyCase& c = GetParam();
    if (!c.layout.empty() && !QORTest::haveProgram("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
    if (!c.keymapEdits.empty() && !QORTest::haveProgram("xkbcomp")) GTEST_SKIP() << "xkbcomp is not installed";
    QORTest::GameOnPrivateDisplay game("qor-sticky");
    game.extraVariables["QOR_SCREENSHOTS"] = "1";
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(game);
    QORTest::TempFolder installed("qor-sticky-install");
    QORTest::GameCopy copy(QORTest::gameExecutable(), installed.path());
    const fs::path script = fs::path(QOR_TEST_SOURCE_DIR) / "gui" / "StickyKeysGame.lua.in";
    ASSERT_TRUE(copy.runStartScript(QORTest::readFile(script)));
    std::string why;
    ASSERT_TRUE(game.start(copy.path(), why)) << why;
    const fs::path home = game.home.path();
    ASSERT_TRUE(QORTest::waitForGameLog(home, "Sticky keys game ready", 60)) << QORTest::gameLogOf(home);

    // The desktop as the player set it up, the game's window with the keyboard focus (there is no
    // window manager to give it), a click into the field.
    XClient desktop(game.server.display());
    ASSERT_NE(desktop.display(), nullptr);
    if (!c.layout.empty()) {
        std::vector<std::string> command = {"setxkbmap"};
        command.insert(command.end(), c.layout.begin(), c.layout.end());
        ASSERT_TRUE(QORTest::runOnDisplay(game.server.display(), command));
    }
    if (!c.keymapEdits.empty())
        ASSERT_TRUE(QORTest::loadEditedKeymap(game.server.display(), game.output.path(), c.keymapEdits, why)) << why;
    ASSERT_TRUE(desktop.setKeyboardControls(c.controls)) << "the X server did not take the keyboard controls";
    const Window window = desktop.findWindow("Quillmere Ostrowyn");
    ASSERT_NE(window, 0u);
    desktop.focus(window);
    game.pointer.click(game.windowX + kFieldX, game.windowY + kFieldY);
    ASSERT_TRUE(QORTest::waitForGameLog(home, "Text field 'stickyField' has the keyboard focus", 30))
        << QORTest::gameLogOf(home);

    const std::string made = "Made 'screenshots/";
    int screenshots = 0;
    // The window's mode rows: to fullscreen, and to a window (one of them at the start).
    auto modeRows = [&] {
        return QORTest::countInGameLog(home, "Change Display to resolution") +
               QORTest::countInGameLog(home, "Set windowed mode to");
    };
    int modes = modeRows();
    for (size_t i = 0; i < c.rounds.size(); ++i) {
        const Round& round = c.rounds[i];
        SCOPED_TRACE("round " + std::to_string(i + 1));
        for (unsigned key : round.keys) ASSERT_TRUE(tap(game, desktop, c, key));
        ASSERT_TRUE(tap(game, desktop, c, kF5));
        EXPECT_EQ(reportOf(home, int(i) + 1), round.report);
        screenshots += round.screenshots;
        EXPECT_EQ(QORTest::countInGameLog(home, made), screenshots) << "screenshots made";
        // A mode is changed in the frame after its key (waited for up to 20 s of the game's
        // processor time).
        modes += round.windowModes;
        if (round.windowModes)
            ASSERT_TRUE(QORTest::waitWithinWork(*game.game, [&] { return modeRows() >= modes; }, 20))
                << "the window's mode did not change: " << modeRows() << " mode rows, " << modes << " expected";
        EXPECT_EQ(modeRows(), modes) << "rows of the window's mode";
    }

    if (c.closedByAltF4) {
        ASSERT_TRUE(tap(game, desktop, c, kLeftAlt));
        ASSERT_TRUE(tap(game, desktop, c, kF4));
        EXPECT_EQ(game.game->wait(120), 0) << "Alt tapped and then F4 did not close the game";
    } else {
        game.game->signal(SIGTERM);
        EXPECT_EQ(game.game->wait(120), 0) << QORTest::readFile(game.output.path() / "run.txt");
    }
    EXPECT_EQ(screenshotFiles(home), screenshots);
    const std::string log = QORTest::gameLogOf(home);
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
    EXPECT_EQ(QORTest::scriptFaultIn(log, "Init.lua"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopKeyboardControls, ::testing::ValuesIn(kCases), QORTest::caseName);

}  // namespace
