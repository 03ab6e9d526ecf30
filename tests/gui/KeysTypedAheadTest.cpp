// Keys typed faster than the game takes them: a game of the test's own (TypingGame.lua.in), two
// text fields in one window, real key presses and clicks through XTest on the game's own X server.
// The game takes one key a turn, so keys typed back to back (a typing tool, a password manager, a
// remote desktop's burst) or at a person's pace into a slow game wait in the queue behind the key
// that moves the focus or ends a field's editing. Each reaches the control that has the keyboard
// focus when the game takes it, with the text the desktop typed for it, in order: after Enter
// moves the focus to the other field, Enter keeps it, Tab moves it, a handler makes a new field, a
// click or a hotkey moves it. A key pressed again (its release and the next press reaching the
// server together, which SDL reports as a repeat of the key held) is typed again, while a slow
// game still merges the desktop's own repeats of a key held. A field that has the focus from the
// game's start types a layout's letters from its first key.
//
// "Burst" sends a case's keys while the game is stopped (SIGSTOP), so that all of them wait in its
// queue when it goes on; "Paced" sends them 150 ms apart to a game whose frames take a quarter of a
// second. After the keys F5 makes the game report what each field holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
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
    kTwo = 11, kTab = 23, kE = 26, kU = 30, kI = 31, kO = 32, kBracketLeft = 34, kReturn = 36, kA = 38, kD = 40,
    kF = 41, kG = 42, kH = 43, kL = 46, kSemicolon = 47, kApostrophe = 48, kZ = 52, kX = 53, kC = 54, kV = 55,
    kB = 56, kW = 25, kY = 29, kF5 = 71, kF6 = 72,
};

// The fields' middles in window pixels (see the start script).
constexpr int kFirstX = 550, kSecondX = 950, kFieldY = 386;

struct Step {
    enum Kind {
        Tap, Down, Up, PressAgain, Hold, ClickFirst, ClickSecond, FocusAway, FocusBack,
        // A burst's game going on until it reported what it took (F5), and stopped again.
        Go, Stop,
    } kind;
    unsigned value = 0;  // the key code; for Hold, milliseconds
};
std::vector<Step> taps(std::initializer_list<unsigned> codes) {
    std::vector<Step> steps;
    for (unsigned code : codes) steps.push_back({Step::Tap, code});
    return steps;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Step> step(Step::Kind kind, unsigned value = 0) { return {{kind, value}}; }

enum class Pace { Burst, Paced };

struct TypingCase {
    const char* name;
    const char* settings;             // the start script's globals
    std::vector<std::string> layout;  // setxkbmap's arguments; none: the server's own (us)
    bool clickFirst;                  // a click into the first field before the keys
    Pace pace;
    std::vector<Step> steps;                // then F5
    std::vector<std::string> finished;      // the fields' ends of editing, in order
    const char* report;                     // the game's report after them
};
void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

const char* const kMove = "TYPING_ENTER = 'move'\n";
const char* const kSlowMove = "TYPING_ENTER = 'move'\nTYPING_FRAME_SECONDS = 0.25\n";

// "abc" and "def" into the first and the second field.
const std::vector<Step> kAbcEnterDefEnter = taps({kA, kB, kC, kReturn, kD, kE, kF, kReturn});

const TypingCase kCases[] = {
    {"EnterMovesTheFocusBurst", kMove, {}, true, Pace::Burst, kAbcEnterDefEnter,
     {"first finished 'abc'", "second finished 'def'"}, "first 'abc' second 'def' third ''"},
    {"EnterMovesTheFocusPacedIntoASlowGame", kSlowMove, {}, true, Pace::Paced, kAbcEnterDefEnter,
     {"first finished 'abc'", "second finished 'def'"}, "first 'abc' second 'def' third ''"},
    // Enter puts the caret home: the next keys type in front.
    {"EnterKeepsTheFocusBurst", "TYPING_ENTER = 'keep'\n", {}, true, Pace::Burst,
     taps({kX, kY, kZ, kReturn, kU, kV, kW, kReturn}), {"first finished 'xyz'", "first finished 'uvwxyz'"},
     "first 'uvwxyz' second '' third ''"},
    {"TabMovesTheFocusBurst", "TYPING_ENTER = 'keep'\n", {}, true, Pace::Burst,
     taps({kA, kB, kC, kTab, kD, kE, kF, kTab}), {"first finished 'abc'", "second finished 'def'"},
     "first 'abc' second 'def' third ''"},
    {"TheHandlerMakesAFieldBurst", "TYPING_ENTER = 'make'\n", {}, true, Pace::Burst,
     taps({kA, kB, kC, kReturn, kG, kH, kI, kReturn}), {"first finished 'abc'", "third finished 'ghi'"},
     "first 'abc' second '' third 'ghi'"},
    // The keys typed while no field has the focus type nowhere, and nothing of them later.
    {"EnterLeavesNoFieldFocusedBurst", "TYPING_ENTER = 'drop'\n", {}, true, Pace::Burst,
     taps({kA, kB, kReturn, kC, kD, kF6, kE, kF, kReturn}), {"first finished 'ab'", "second finished 'ef'"},
     "first 'ab' second 'ef' third ''"},
    {"TheHandlerDestroysTheFieldBurst", "TYPING_ENTER = 'destroy'\n", {}, true, Pace::Burst,
     taps({kA, kB, kC, kReturn, kD, kE, kF, kReturn}), {"first finished 'abc'", "second finished 'def'"},
     "first '' second 'def' third ''"},
    {"AClickMovesTheFocusBurst", "TYPING_ENTER = 'keep'\n", {}, true, Pace::Burst,
     taps({kA, kB}) + step(Step::ClickSecond) + taps({kC, kD, kReturn}), {"first finished 'ab'", "second finished 'cd'"},
     "first 'ab' second 'cd' third ''"},
    // No field has the focus while the keys are read: the hotkey gives it to the second field, and
    // the keys behind it type the German layout's letters there.
    {"AHotkeyFocusesAFieldWithKeysQueuedBehindIt", "TYPING_ENTER = 'keep'\n", {"-layout", "de"}, false, Pace::Burst,
     taps({kF6, kApostrophe, kB, kSemicolon, kReturn}), {"second finished 'äbö'"}, "first '' second 'äbö' third ''"},
    // The first field has the focus from initGame on; no click.
    {"AFieldFocusedAtTheStartTypesGermanLetters", "TYPING_ENTER = 'keep'\nTYPING_FOCUS_AT_START = true\n",
     {"-layout", "de"}, false, Pace::Paced, taps({kApostrophe, kA, kBracketLeft, kReturn}), {"first finished 'äaü'"},
     "first 'äaü' second '' third ''"},
    {"AFieldFocusedAtTheStartTypesAfterTheWindowHadTheFocusBack",
     "TYPING_ENTER = 'keep'\nTYPING_FOCUS_AT_START = true\n", {"-layout", "de"}, false, Pace::Paced,
     step(Step::FocusAway) + step(Step::FocusBack) + taps({kApostrophe, kA, kReturn}), {"first finished 'äa'"},
     "first 'äa' second '' third ''"},
    {"AFieldFocusedAtTheStartTypesFrenchLetters", "TYPING_ENTER = 'keep'\nTYPING_FOCUS_AT_START = true\n",
     {"-layout", "fr"}, false, Pace::Burst, taps({kTwo, kE, kReturn}), {"first finished 'ée'"},
     "first 'ée' second '' third ''"},
    // "l" held four times for 300 ms (past the shortest repeat delay), each release reaching the
    // server with the next press.
    {"AKeyPressedAgainInASlowGameIsTypedAgain", "TYPING_ENTER = 'keep'\nTYPING_FRAME_SECONDS = 0.25\n", {}, true,
     Pace::Burst,
     taps({kH, kE}) + step(Step::Down, kL) + step(Step::Hold, 300) + step(Step::PressAgain, kL) + step(Step::Hold, 300) +
         step(Step::PressAgain, kL) + step(Step::Hold, 300) + step(Step::PressAgain, kL) + step(Step::Hold, 300) +
         step(Step::Up, kL) + taps({kO, kReturn}),
     {"first finished 'hellllo'"}, "first 'hellllo' second '' third ''"},
    {"AKeyPressedAgainPacedIntoASlowGameIsTypedAgain", "TYPING_ENTER = 'keep'\nTYPING_FRAME_SECONDS = 0.25\n", {},
     true, Pace::Paced,
     taps({kH, kE}) + step(Step::Down, kL) + step(Step::Hold, 300) + step(Step::PressAgain, kL) + step(Step::Hold, 300) +
         step(Step::PressAgain, kL) + step(Step::Hold, 300) + step(Step::PressAgain, kL) + step(Step::Hold, 300) +
         step(Step::Up, kL) + taps({kO, kReturn}),
     {"first finished 'hellllo'"}, "first 'hellllo' second '' third ''"},
};

// More key codes, and the letters of a text as taps.
enum : unsigned {
    kQ = 24, kR = 27, kT = 28, kP = 33, kS = 39, kJ = 44, kK = 45, kLeftShift = 50, kN = 57, kM = 58, kCapsLock = 66,
    kRightAlt = 108,
};
std::vector<Step> letters(const std::string& text) {
    static const unsigned codes[26] = {kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
                                       kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ};
    std::vector<Step> steps;
    for (char c : text) steps.push_back({Step::Tap, codes[c - 'a']});
    return steps;
}
// A key tapped with others held around it.
std::vector<Step> with(std::initializer_list<unsigned> held, const std::vector<Step>& steps) {
    std::vector<Step> all;
    for (unsigned code : held) all.push_back({Step::Down, code});
    all.insert(all.end(), steps.begin(), steps.end());
    for (auto it = std::rbegin(held); it != std::rend(held); ++it) all.push_back({Step::Up, *it});
    return all;
}

// Keys read while no field had the keys: F6 gives the second field the focus with them queued
// behind it, and each types the layout's character for its level and group (a symbol of its own
// for ł, Cyrillic and Greek letters, none of Latin-1's), Shift's capitals too.
const TypingCase kLayoutCharacterCases[] = {
    {"PolishAltGrLettersBehindAHotkey", "TYPING_ENTER = 'keep'\n", {"-layout", "pl"}, false, Pace::Burst,
     taps({kF6}) + with({kRightAlt}, taps({kL}) + with({kLeftShift}, taps({kL})) + taps({kA, kZ})) + taps({kReturn}),
     {"second finished 'łŁąż'"}, "first '' second 'łŁąż' third ''"},
    {"RussianLettersBehindAHotkey", "TYPING_ENTER = 'keep'\n", {"-layout", "ru"}, false, Pace::Burst,
     taps({kF6, kA, kB}) + with({kLeftShift}, taps({kC})) + taps({kReturn}), {"second finished 'фиС'"},
     "first '' second 'фиС' third ''"},
    {"GreekLettersBehindAHotkey", "TYPING_ENTER = 'keep'\n", {"-layout", "gr"}, false, Pace::Burst,
     taps({kF6, kA, kB, kG}) + with({kLeftShift}, taps({kD})) + taps({kReturn}), {"second finished 'αβγΔ'"},
     "first '' second 'αβγΔ' third ''"},
    // The second layout's group, switched to by Caps Lock before the keys.
    {"TheSecondGroupsLettersBehindAHotkey", "TYPING_ENTER = 'keep'\n",
     {"-layout", "us,ru", "-option", "grp:caps_toggle"}, false, Pace::Burst,
     taps({kCapsLock, kF6, kA, kB}) + with({kLeftShift}, taps({kC})) + taps({kReturn}), {"second finished 'фиС'"},
     "first '' second 'фиС' third ''"},
};

const std::string kLongText = "thequickbrownfoxjumpsoverthelazydogtwice";  // 40 letters, 120 events
const std::string kLongReport = "first 'abc' second '" + kLongText + "' third ''";

const TypingCase kLongerBurstCases[] = {
    // Far more events behind the Enter than SDL hands out at once.
    {"FortyLettersBehindAnEnterMovingTheFocus", kMove, {}, true, Pace::Burst,
     taps({kA, kB, kC, kReturn}) + letters(kLongText) + taps({kReturn}),
     {"first finished 'abc'", "second finished '" + kLongText + "'"}, kLongReport.c_str()},
    // "l" pressed before the burst and read by the game; then, held past the shortest repeat
    // delay, pressed again three times in the burst (each release reaching the server with the
    // next press): read together, a quarter of a second after the key's first press, they are
    // presses of their own, not the held key's repeats.
    {"AKeyPressedAgainInABurstLongAfterItsFirstPress", "TYPING_ENTER = 'keep'\n", {}, true, Pace::Burst,
     taps({kH, kE}) + step(Step::Down, kL) + step(Step::Go) + step(Step::Hold, 300) +
         step(Step::Stop) + step(Step::PressAgain, kL) + step(Step::PressAgain, kL) + step(Step::PressAgain, kL) +
         step(Step::Up, kL) + taps({kO, kReturn}),
     {"first finished 'hellllo'"}, "first 'hellllo' second '' third ''"},
};

// Sends one step; at a person's pace 150 ms pass after each key event and click.
::testing::AssertionResult send(QORTest::GameOnPrivateDisplay& game, XClient& desktop, const Step& s, Pace pace) {
    QORTest::XPointer& keys = game.pointer;
    const auto paced = [pace] {
        if (pace == Pace::Paced) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return true;
    };
    bool sent = true;
    switch (s.kind) {
        case Step::Tap: sent = keys.keycode(s.value, true) && paced() && keys.keycode(s.value, false) && paced(); break;
        case Step::Down: sent = keys.keycode(s.value, true) && paced(); break;
        case Step::Up: sent = keys.keycode(s.value, false) && paced(); break;
        case Step::PressAgain: sent = keys.pressAgainKeycode(s.value) && paced(); break;
        case Step::Hold: std::this_thread::sleep_for(std::chrono::milliseconds(s.value)); break;
        case Step::ClickFirst: keys.click(game.windowX + kFirstX, game.windowY + kFieldY), paced(); break;
        case Step::ClickSecond: keys.click(game.windowX + kSecondX, game.windowY + kFieldY), paced(); break;
        case Step::FocusAway: desktop.focusOwnWindow(), paced(); break;
        case Step::FocusBack: desktop.focus(desktop.findWindow("Quillmere Ostrowyn")), paced(); break;
        case Step::Go: {
            const fs::path home = game.home.path();
            const int reports = QORTest::countInGameLog(home, "Typing game report ");
            sent = keys.keycode(kF5, true) && keys.keycode(kF5, false);
            game.game->signal(SIGCONT);
            if (sent && !QORTest::waitWithinWork(
                            *game.game, [&] { return QORTest::countInGameLog(home, "Typing game report ") > reports; },
                            120))
                return ::testing::AssertionFailure() << "the game reported nothing after going on";
            break;
        }
        case Step::Stop: game.game->signal(SIGSTOP); break;
    }
    if (!sent) return ::testing::AssertionFailure() << "key code " << s.value << " not sent";
    return ::testing::AssertionSuccess();
}

// The game's rows of its fields' ends of editing, in order ("first finished 'abc'").
std::vector<std::string> finishedRows(const fs::path& home) {
    const std::string log = QORTest::gameLogOf(home);
    const std::string mark = "Typing game: ";
    std::vector<std::string> rows;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t from = at + mark.size();
        rows.push_back(log.substr(from, log.find_first_of("\t\n", from) - from));
    }
    return rows;
}

// The log's rows about the fields and the keyboard, for a failure's message.
std::string fieldRows(const fs::path& home) {
    const std::string log = QORTest::gameLogOf(home);
    std::string rows;
    for (size_t start = 0, end; start < log.size(); start = end + 1) {
        end = std::min(log.find('\n', start), log.size());
        const std::string row = log.substr(start, end - start);
        for (const char* mark : {"Text field", "Typing game", "Keyboard layout"})
            if (row.find(mark) != std::string::npos) {
                rows += row + "\n";
                break;
            }
    }
    return rows;
}

// The game's last report (a case that let the game go on in its burst had it report before).
std::string reportOf(const fs::path& home) {
    const std::string row = "Typing game report ";
    const std::string log = QORTest::gameLogOf(home);
    const size_t at = log.rfind(row);
    if (at == std::string::npos) return "(no report)";
    const size_t from = log.find(": ", at) + 2;
    return log.substr(from, log.find_first_of("\t\n", from) - from);
}

class KeysTypedAhead : public ::testing::TestWithParam<TypingCase> {};

TEST_P(KeysTypedAhead, ReachTheFocusedControlWithTheirText) {
    const TypingCase& c = GetParam();
    if (!c.layout.empty() && !QORTest::haveProgram("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
    QORTest::GameOnPrivateDisplay game("qor-typing");
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(game);
    // The layout is the desktop's before the game starts, as a player's is.
    if (!c.layout.empty()) {
        std::vector<std::string> command = {"setxkbmap"};
        command.insert(command.end(), c.layout.begin(), c.layout.end());
        ASSERT_TRUE(QORTest::runOnDisplay(game.server.display(), command));
    }
    QORTest::TempFolder installed("qor-typing-install");
    QORTest::GameCopy copy(QORTest::gameExecutable(), installed.path());
    const fs::path script = fs::path(QOR_TEST_SOURCE_DIR) / "gui" / "TypingGame.lua.in";
    ASSERT_TRUE(copy.runStartScript(std::string(c.settings) + QORTest::readFile(script)));
    std::string why;
    ASSERT_TRUE(game.start(copy.path(), why)) << why;
    const fs::path home = game.home.path();
    ASSERT_TRUE(QORTest::waitForGameLog(home, "Typing game ready", 60)) << QORTest::gameLogOf(home);

    // The game's window gets the keyboard focus (there is no window manager to give it).
    XClient desktop(game.server.display());
    ASSERT_NE(desktop.display(), nullptr);
    const Window window = desktop.findWindow("Quillmere Ostrowyn");
    ASSERT_NE(window, 0u);
    desktop.focus(window);
    if (c.clickFirst) {
        ASSERT_TRUE(send(game, desktop, {Step::ClickFirst}, Pace::Paced));
        ASSERT_TRUE(QORTest::waitWithinWork(
            *game.game,
            [&] { return QORTest::countInGameLog(home, "Text field 'first' has the keyboard focus") > 0; }, 60))
            << QORTest::gameLogOf(home);
    }

    if (c.pace == Pace::Burst) game.game->signal(SIGSTOP);
    for (const Step& s : c.steps) {
        const ::testing::AssertionResult sent = send(game, desktop, s, c.pace);
        if (!sent) game.game->signal(SIGCONT);
        ASSERT_TRUE(sent);
    }
    ASSERT_TRUE(send(game, desktop, {Step::Tap, kF5}, c.pace));
    if (c.pace == Pace::Burst) game.game->signal(SIGCONT);

    const int reports = 1 + int(std::count_if(c.steps.begin(), c.steps.end(), [](const Step& s) { return s.kind == Step::Go; }));
    ASSERT_TRUE(QORTest::waitWithinWork(
        *game.game,
        [&] { return QORTest::countInGameLog(home, "Typing game report " + std::to_string(reports) + ": ") > 0; }, 120))
        << QORTest::gameLogOf(home);
    EXPECT_EQ(reportOf(home), c.report) << fieldRows(home);
    EXPECT_EQ(finishedRows(home), c.finished);

    game.game->signal(SIGTERM);
    EXPECT_EQ(game.game->wait(120), 0) << QORTest::readFile(game.output.path() / "run.txt");
    const std::string log = QORTest::gameLogOf(home);
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
    EXPECT_EQ(QORTest::scriptFaultIn(log, "Init.lua"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, KeysTypedAhead, ::testing::ValuesIn(kCases), QORTest::caseName);
INSTANTIATE_TEST_SUITE_P(LayoutCharacters, KeysTypedAhead, ::testing::ValuesIn(kLayoutCharacterCases),
                         QORTest::caseName);
INSTANTIATE_TEST_SUITE_P(LongerBursts, KeysTypedAhead, ::testing::ValuesIn(kLongerBurstCases), QORTest::caseName);

}  // namespace
