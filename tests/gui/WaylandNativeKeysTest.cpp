// The game natively on a Wayland desktop (SDL's Wayland back end, as players on such desktops ask
// for it with SDL_VIDEODRIVER=wayland), on a headless sway of the test's own with no X server
// (support/WaylandSession.h), typed into through the compositor's virtual keyboard on a German
// keymap. The keymap and the modifiers come from the compositor, and the game takes the keys as
// it takes them on X:
//  - AltGr types the layout's characters ("@" with Q, "€" with E) and is no Alt: AltGr+Enter is
//    Enter (it ends the field's editing and leaves the window's mode as it is), AltGr+F4 closes
//    nothing, no key is taken with Alt; left Alt+F4 still closes the game.
//  - Keys queued behind a hotkey that gives a field the focus (read while no field had it, so with
//    no text of the desktop's behind them) type the layout's characters there, with their Shift
//    and AltGr.
//  - A modifier the desktop latched or locked (the virtual keyboard reports it, as a desktop's
//    sticky keys or an on-screen keyboard do) is the key's modifier for the hotkeys, and one it
//    no longer has is none.
// The games are TypingGame.lua.in and StickyKeysGame.lua.in, with a field focused from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/GameProcess.h"
#include "support/TestSupport.h"
#include "support/WaylandSession.h"

namespace {

namespace fs = std::filesystem;
using QORTest::WaylandSession;

// xkbcommon's modifier masks of the real modifiers (the keymap's Control, Mod1 = Alt, Shift).
constexpr uint32_t kShiftMask = 1u, kControlMask = 4u, kAltMask = 8u;

// The game's processor seconds within which it takes the keys sent (see waitWithinWork).
constexpr double kWork = 60;

// A game of the test's own (its start script) natively on a desktop without X, its window with
// the keyboard focus (a new window gets it).
class NativeGame {
public:
    explicit NativeGame(const std::string& startScript) {
        QORTest::WaylandSessionOptions options;
        options.width = 1920;
        options.height = 1080;
        options.xwayland = false;
        options.layout = "de";
        // The compositor's repeats of a held key come no sooner than this (SDL makes them itself
        // from the repeat delay the compositor gives it): a key is never held that long here.
        options.config = {"input type:keyboard repeat_delay 60000"};
        desktop = std::make_unique<WaylandSession>(options);
        if (!desktop->ok()) {
            why = desktop->error();
            return;
        }
        QORTest::GameCopy copy(QORTest::gameExecutable(), installed.path());
        if (!copy.runStartScript(startScript)) {
            why = "the game's copy could not be made";
            return;
        }
        std::map<std::string, std::string> variables = {
            {"XDG_DATA_HOME", home.str()}, {"XDG_RUNTIME_DIR", runtime.str()}, {"ALSOFT_DRIVERS", "null"},
            {"QOR_TEST_MODE", "1"},        {"QOR_WINDOWED", "1"},              {"QOR_EXIT_AFTER_SECONDS", "900"}};
        for (const auto& [key, value] : desktop->gameVariables(true)) variables[key] = value;
        game = std::make_unique<QORTest::GameProcess>(copy.path(), variables, output.path() / "run.txt");
        if (!game->started()) why = "the game did not start";
    }

    // Waits for the game's row and for its window to have the keyboard focus.
    ::testing::AssertionResult ready(const std::string& row) {
        if (!why.empty()) return ::testing::AssertionFailure() << why;
        if (!QORTest::waitForGameLog(home.path(), row, 120))
            return ::testing::AssertionFailure() << "no row '" << row << "':\n" << QORTest::readFile(stdoutPath());
        const QORTest::WaylandWindow window =
            desktop->waitForWindow(game->pid(), [](const QORTest::WaylandWindow& w) { return w.focused; });
        if (!window.found || !window.focused)
            return ::testing::AssertionFailure() << "the game's window has no keyboard focus:\n" << desktop->log();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult tap(const std::vector<int>& keys) {
        if (!desktop->tap(keys)) return ::testing::AssertionFailure() << "keys not sent";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult modifiers(uint32_t latched, uint32_t locked) {
        if (!desktop->modifiers(0, latched, locked)) return ::testing::AssertionFailure() << "modifiers not sent";
        return ::testing::AssertionSuccess();
    }

    bool waitForRowCount(const std::string& row, int count) {
        return QORTest::waitWithinWork(
            *game, [&] { return QORTest::countInGameLog(home.path(), row) >= count; }, kWork);
    }
    fs::path stdoutPath() const { return output.path() / "run.txt"; }
    // The rows of the game's standard output that hold the text.
    int outputRows(const std::string& text) const { return QORTest::countOf(QORTest::readFile(stdoutPath()), text); }

    std::string why;
    QORTest::TempFolder home{"qor-native-home"}, runtime{"qor-native-runtime"}, output{"qor-native-output"},
        installed{"qor-native-install"};
    std::unique_ptr<WaylandSession> desktop;
    std::unique_ptr<QORTest::GameProcess> game;
};

std::string typingGame(const std::string& settings) {
    return settings + QORTest::readFile(fs::path(QOR_TEST_SOURCE_DIR) / "gui" / "TypingGame.lua.in");
}

// The value in the last row that starts with `row` (up to the row's end).
std::string lastRowValue(const fs::path& home, const std::string& row) {
    const std::string log = QORTest::gameLogOf(home);
    const size_t at = log.rfind(row);
    if (at == std::string::npos) return "(no row '" + row + "')";
    const size_t from = at + row.size();
    return log.substr(from, log.find_first_of("\t\n", from) - from);
}

// The log's rows about the keyboard and the fields, for a failure's message.
std::string keyRows(const fs::path& home) {
    const std::string log = QORTest::gameLogOf(home);
    std::string rows;
    for (size_t start = 0, end; start < log.size(); start = end + 1) {
        end = std::min(log.find('\n', start), log.size());
        const std::string row = log.substr(start, end - start);
        for (const char* mark : {"Keyboard layout", "Text field", "Typing game", "Sticky keys"})
            if (row.find(mark) != std::string::npos) {
                rows += row + "\n";
                break;
            }
    }
    return rows;
}

void expectNoFaultRows(const fs::path& home) {
    const std::string log = QORTest::gameLogOf(home);
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
    EXPECT_EQ(QORTest::scriptFaultIn(log, "Init.lua"), "");
}

TEST(WaylandNativeKeys, AltGrTypesTheLayoutsCharactersAndIsNoAlt) {
    NativeGame native(typingGame("TYPING_ENTER = 'keep'\nTYPING_FOCUS_AT_START = true\n"));
    ASSERT_TRUE(native.ready("Typing game ready"));
    const fs::path home = native.home.path();
    auto modeRows = [&] {
        return QORTest::countInGameLog(home, "Set windowed mode to") +
               QORTest::countInGameLog(home, "Change Display to resolution");
    };
    const int modesAtStart = modeRows();
    // q, AltGr+q, ä, AltGr+e; AltGr+Enter ends the editing (Enter puts the caret home).
    for (const std::vector<int>& keys : std::vector<std::vector<int>>{
             {KEY_Q}, {KEY_RIGHTALT, KEY_Q}, {KEY_APOSTROPHE}, {KEY_RIGHTALT, KEY_E}, {KEY_RIGHTALT, KEY_ENTER}})
        ASSERT_TRUE(native.tap(keys));
    ASSERT_TRUE(native.waitForRowCount("Typing game: first finished '", 1)) << QORTest::gameLogOf(home);
    EXPECT_EQ(lastRowValue(home, "Typing game: first finished "), "'q@ä€'") << keyRows(home);
    // AltGr+F4 closes nothing: the keys after it still type.
    for (const std::vector<int>& keys : std::vector<std::vector<int>>{{KEY_RIGHTALT, KEY_F4}, {KEY_A}, {KEY_ENTER}})
        ASSERT_TRUE(native.tap(keys));
    ASSERT_TRUE(native.waitForRowCount("Typing game: first finished '", 2)) << QORTest::gameLogOf(home);
    EXPECT_EQ(lastRowValue(home, "Typing game: first finished "), "'aq@ä€'") << keyRows(home);
    EXPECT_EQ(native.outputRows("WM_SYSKEYDOWN"), 0) << "keys typed under AltGr were taken with Alt";
    EXPECT_EQ(modeRows(), modesAtStart) << "the window's mode changed";
    EXPECT_EQ(QORTest::countInGameLog(home, "Keyboard layout: Right Alt is the third-level shift (AltGr)."), 1)
        << QORTest::gameLogOf(home);
    // Left Alt is Alt: Alt+F4 closes the game.
    ASSERT_TRUE(native.tap({KEY_LEFTALT, KEY_F4}));
    EXPECT_EQ(native.game->wait(120), 0) << "left Alt+F4 did not close the game\n"
                                         << QORTest::readFile(native.stdoutPath());
    EXPECT_GT(native.outputRows("WM_SYSKEYDOWN"), 0);
    expectNoFaultRows(home);
}

// All the keys wait in the game's queue (the game stopped while they are sent): F6 gives the
// second field the focus, and the keys behind it were read while no field had it.
TEST(WaylandNativeKeys, KeysQueuedBehindAHotkeyThatFocusesAFieldTypeTheLayoutsCharacters) {
    NativeGame native(typingGame("TYPING_ENTER = 'keep'\n"));
    ASSERT_TRUE(native.ready("Typing game ready"));
    const fs::path home = native.home.path();
    native.game->signal(SIGSTOP);
    bool sent = true;
    for (const std::vector<int>& keys : std::vector<std::vector<int>>{{KEY_F6},
                                                                      {KEY_APOSTROPHE},
                                                                      {KEY_LEFTSHIFT, KEY_SEMICOLON},
                                                                      {KEY_RIGHTALT, KEY_Q},
                                                                      {KEY_B},
                                                                      {KEY_RIGHTALT, KEY_E},
                                                                      {KEY_ENTER},
                                                                      {KEY_F5}})
        sent = sent && native.tap(keys);
    native.game->signal(SIGCONT);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(native.waitForRowCount("Typing game report 1: ", 1)) << QORTest::gameLogOf(home);
    EXPECT_EQ(lastRowValue(home, "Typing game report 1: "), "first '' second 'äÖ@b€' third ''") << keyRows(home);
    EXPECT_EQ(lastRowValue(home, "Typing game: second finished "), "'äÖ@b€'");
    native.game->signal(SIGTERM);
    EXPECT_EQ(native.game->wait(120), 0) << QORTest::readFile(native.stdoutPath());
    expectNoFaultRows(home);
}

// The desktop reports Ctrl latched, then nothing, then Alt locked, then Shift locked, each for
// the keys after it. F5 ends each round with the game's report of the hotkeys that fired.
TEST(WaylandNativeKeys, ModifiersTheDesktopLatchedOrLockedCount) {
    NativeGame native("STICKY_FOCUS_AT_START = true\n" +
                      QORTest::readFile(fs::path(QOR_TEST_SOURCE_DIR) / "gui" / "StickyKeysGame.lua.in"));
    ASSERT_TRUE(native.ready("Sticky keys game ready"));
    const fs::path home = native.home.path();
    // (The German layout types z with the key at Y's place.)
    struct Round {
        uint32_t latched, locked;
        std::vector<int> keys;
    };
    const std::vector<std::vector<Round>> rounds = {
        {{kControlMask, 0, {KEY_S}}, {0, 0, {KEY_S}}, {0, kAltMask, {KEY_Y, KEY_S}}, {0, 0, {KEY_Y}}},
        {{0, kShiftMask, {KEY_S, KEY_Y}}, {0, 0, {KEY_S}}},
    };
    const char* const reports[] = {
        "hotkeys [layer Ctrl+S, layer S, window Alt+Z, layer Alt+S, window Z] field 'sz'",
        "hotkeys [layer Shift+S, window Shift+Z, layer S] field 'SZs'",
    };
    for (size_t i = 0; i < rounds.size(); ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        for (const Round& round : rounds[i]) {
            ASSERT_TRUE(native.modifiers(round.latched, round.locked));
            for (int key : round.keys) ASSERT_TRUE(native.tap({key}));
        }
        ASSERT_TRUE(native.modifiers(0, 0));
        ASSERT_TRUE(native.tap({KEY_F5}));
        const std::string row = "Sticky keys report " + std::to_string(i + 1) + ": ";
        ASSERT_TRUE(native.waitForRowCount(row, 1)) << QORTest::gameLogOf(home);
        EXPECT_EQ(lastRowValue(home, row), reports[i]) << keyRows(home);
    }
    native.game->signal(SIGTERM);
    EXPECT_EQ(native.game->wait(120), 0) << QORTest::readFile(native.stdoutPath());
    expectNoFaultRows(home);
}

}  // namespace
