// Keyboard layouts on the game's own X server (setxkbmap), real key presses through XTest into
// the demo's player-name field: the characters a layout types with its third-level shift (AltGr)
// reach the field like any other, while Alt and Ctrl still refuse shortcuts. And every key code
// of the keyboard pressed once leaves no key counted as held.
//
// Each case clears the field, types its keys and presses Enter: the demo then writes the name it
// got ("Name field demo: player '...' selected"). The layout is changed while the game runs, as a
// player switching layouts would.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/NameFieldDemo.h"
#include "support/XPointer.h"

namespace {

// Key codes of the X server's "evdev" rules (Xvfb's and every desktop's), the same keys whatever
// the layout puts on them.
enum : unsigned {
    kBackSpace = 22, kReturn = 36, kLeftCtrl = 37, kLeftShift = 50, kRightShift = 62, kLeftAlt = 64,
    kF2 = 68, kF4 = 70, kRightAlt = 108, kEnd = 115,
    kQ = 24, kW = 25, kE = 26, kR = 27, kT = 28, kU = 30, kI = 31, kO = 32, kP = 33,
    kA = 38, kS = 39, kD = 40, kF = 41, kG = 42, kH = 43, kK = 45, kL = 46,
    kZ = 52, kX = 53, kC = 54, kB = 56, kN = 57, kM = 58,
};

// Keys pressed in order and released in the reverse order: {kRightAlt, kQ} is AltGr+Q.
using Chord = std::vector<unsigned>;

const std::string kPlayerRow = "Name field demo: player '";

::testing::AssertionResult press(QORTest::XPointer& keyboard, const Chord& chord) {
    for (unsigned code : chord)
        if (!keyboard.keycode(code, true)) return ::testing::AssertionFailure() << "key code " << code << " not sent";
    for (auto it = chord.rbegin(); it != chord.rend(); ++it)
        if (!keyboard.keycode(*it, false)) return ::testing::AssertionFailure() << "key code " << *it << " not sent";
    return ::testing::AssertionSuccess();
}

// The name of the last "player '...' selected" row.
std::string lastSelectedName(const std::string& log) {
    const size_t at = log.rfind(kPlayerRow);
    if (at == std::string::npos) return "(none)";
    const size_t from = at + kPlayerRow.size();
    const size_t end = log.find("' selected", from);
    return end == std::string::npos ? "(unreadable)" : log.substr(from, end - from);
}

// What a test knows of the name field: how many names the demo selected so far, and how many
// characters the field holds (the demo fills it with "Player 1"; once it is not known, as many as
// the field takes).
constexpr int kFieldMaxLength = 24;
struct NameField {
    int selections = 0;
    int length = 8;
};

int charactersOf(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// End and a Backspace for each character the field holds clear it, then the chords, then Enter
// (unless the last chord has an Enter of its own); waits for the demo's row and answers the name
// it selected, which the field then holds. (The game takes a key press or release a turn: the
// fewer keys, the shorter the test.) Only the releases of the last chord may still be queued when
// the row is there: a second Enter would be taken after it, once the next name's keys may be
// queued too, and would end that name's editing among them.
std::string typeName(QORTest::GameOnPrivateDisplay& demo, const std::vector<Chord>& chords, NameField& field) {
    QORTest::XPointer& keyboard = demo.pointer;
    EXPECT_TRUE(press(keyboard, {kEnd}));
    for (int i = 0; i < field.length; ++i) EXPECT_TRUE(press(keyboard, {kBackSpace}));
    for (const Chord& chord : chords) EXPECT_TRUE(press(keyboard, chord));
    if (chords.empty() || chords.back().back() != kReturn) EXPECT_TRUE(press(keyboard, {kReturn}));
    if (!QORTest::waitForGameRowCount(demo, kPlayerRow, field.selections + 1)) {
        field.length = kFieldMaxLength;
        return "(no name selected)";
    }
    ++field.selections;
    const std::string name = lastSelectedName(QORTest::gameLogOf(demo.home.path()));
    field.length = charactersOf(name);
    return name;
}

// The log's rows about layouts, players and the field, for a failure's message.
std::string keyRows(QORTest::GameOnPrivateDisplay& demo) {
    const std::string log = QORTest::gameLogOf(demo.home.path());
    std::string rows;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string row = log.substr(start, end - start);
        for (const char* mark : {"Keyboard layout", "Name field demo", "playerNameField", "changeRespondableState"})
            if (row.find(mark) != std::string::npos) {
                rows += row + "\n";
                break;
            }
        start = end + 1;
    }
    return rows;
}

// setxkbmap with its arguments: "-layout de", or "-layout us,de -option grp:shifts_toggle".
bool setLayout(const std::string& display, const std::string& arguments) {
    std::vector<std::string> command = {"setxkbmap"};
    for (size_t start = 0; start < arguments.size();) {
        const size_t end = std::min(arguments.find(' ', start), arguments.size());
        if (end > start) command.push_back(arguments.substr(start, end - start));
        start = end + 1;
    }
    return QORTest::runOnDisplay(display, command);
}

// The game on an X server of its own with the name field focused; skipped without the tools.
#define START_WITH_NAME_FIELD_FOCUSED(demo)                                                                   \
    if (!QORTest::haveProgram("xdotool") || !QORTest::haveProgram("setxkbmap"))                            \
        GTEST_SKIP() << "xdotool or setxkbmap is not installed";                                              \
    QORTest::GameOnPrivateDisplay demo("qor-layout");                                                        \
    QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);                                                                  \
    ASSERT_TRUE(QORTest::waitForGameRowCount(demo, "Name field demo: current player 'Player 1'", 1))         \
        << QORTest::gameLogOf(demo.home.path());                                                             \
    ASSERT_TRUE(QORTest::openOptionsWindow(demo));                                                           \
    ASSERT_TRUE(QORTest::clickIntoNameField(demo))

const std::string kShownRow = "Name field demo: on-screen keyboard shown";
const std::string kHiddenRow = "Name field demo: on-screen keyboard hidden";
const std::string kSlideEndRow = "changeRespondableState()";

// Brings the on-screen keyboard into the state asked for with F2, once no slide is running (a
// toggle during a slide is ignored).
::testing::AssertionResult keyboardTo(QORTest::GameOnPrivateDisplay& demo, bool shown) {
    const auto& home = demo.home.path();
    auto toggles = [&] { return QORTest::countInGameLog(home, kShownRow) + QORTest::countInGameLog(home, kHiddenRow); };
    auto settled = [&] {
        return QORTest::waitWithinWork(
            *demo.game, [&] { return QORTest::countInGameLog(home, kSlideEndRow) == toggles(); }, QORTest::kTurnsWork);
    };
    if (!settled()) return ::testing::AssertionFailure() << "a slide of the on-screen keyboard did not end";
    const bool isShown = QORTest::countInGameLog(home, kShownRow) > QORTest::countInGameLog(home, kHiddenRow);
    if (isShown == shown) return ::testing::AssertionSuccess();
    const int before = toggles();
    if (!press(demo.pointer, {kF2})) return ::testing::AssertionFailure() << "F2 not sent";
    if (!QORTest::waitWithinWork(*demo.game, [&] { return toggles() > before; }, QORTest::kTurnsWork) || !settled())
        return ::testing::AssertionFailure() << "F2 did not slide the on-screen keyboard:\n" << keyRows(demo);
    return ::testing::AssertionSuccess();
}

// The German keymap in force, with the key names of the two Alt keys swapped (<LALT> on the right
// key's code, <RALT> on the left one's): the server's keymap written out, changed and loaded back
// with xkbcomp. The left key is then the third-level shift and the right key Alt; SDL's scan codes,
// fixed when it started, still call the left key Left Alt.
::testing::AssertionResult loadKeymapWithAltKeysSwapped(const std::string& display, const std::filesystem::path& folder) {
    std::string why;
    if (!setLayout(display, "-layout de")) return ::testing::AssertionFailure() << "setxkbmap -layout de";
    if (!QORTest::loadEditedKeymap(display, folder, {{"<LALT> = 64;", "<LALT> = 108;"}, {"<RALT> = 108;", "<RALT> = 64;"}},
                                   why))
        return ::testing::AssertionFailure() << why;
    return ::testing::AssertionSuccess();
}

// The rows of the game's standard output (its log's rows and others) that hold the text; those that
// tell of a key taken with Alt.
int outputRows(QORTest::GameOnPrivateDisplay& demo, const std::string& row) {
    const std::string text = QORTest::readFile(demo.output.path() / "run.txt");
    int count = 0;
    for (size_t at = text.find(row); at != std::string::npos; at = text.find(row, at + 1)) ++count;
    return count;
}
int altKeyRows(QORTest::GameOnPrivateDisplay& demo) { return outputRows(demo, "WM_SYSKEYDOWN"); }

void closeGame(QORTest::GameOnPrivateDisplay& demo) {
    demo.game->signal(SIGTERM);
    EXPECT_EQ(demo.game->wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    const std::string log = QORTest::gameLogOf(demo.home.path());
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
}

}  // namespace

namespace {

// The cases in groups, each group on a game of its own (a start and a few cases stay well inside
// the time limit on a busy machine); within a group the layout changes while the game runs.
struct LayoutCase {
    const char* what;
    const char* layout;
    std::vector<Chord> chords;
    const char* typed;
};
const LayoutCase kLayoutCases[] = {
    {"us: right Alt is Alt, and Alt with a letter types nothing", "-layout us", {{kA}, {kRightAlt, kQ}, {kB}}, "ab"},
    {"de: AltGr+Q types @ and AltGr+E types €", "-layout de", {{kA}, {kRightAlt, kQ}, {kB}, {kRightAlt, kE}, {kC}},
     "a@b€c"},
    {"de: left Alt with a letter types nothing", "-layout de", {{kD}, {kLeftAlt, kQ}, {kF}}, "df"},
    {"de: Ctrl with a letter types nothing", "-layout de", {{kG}, {kLeftCtrl, kQ}, {kH}}, "gh"},
    {"pl: the letters typed with AltGr, and Shift+AltGr for a capital",
     "-layout pl",
     {{kRightAlt, kA}, {kRightAlt, kE}, {kRightAlt, kS}, {kRightAlt, kL}, {kRightAlt, kZ}, {kRightAlt, kX},
      {kRightAlt, kC}, {kRightAlt, kN}, {kRightAlt, kO}, {kLeftShift, kRightAlt, kL}},
     "ąęśłżźćńóŁ"},
    {"pl: left Alt with a letter types nothing", "-layout pl", {{kK}, {kLeftAlt, kA}, {kM}}, "km"},
    {"us again: right Alt is Alt once more", "-layout us", {{kN}, {kRightAlt, kE}, {kO}}, "no"},
    // Two layouts, both Shift keys together switching between them: right Alt is Alt in the us
    // group and AltGr in the de group.
    {"us,de in the us group: right Alt is Alt", "-layout us,de -option grp:shifts_toggle",
     {{kP}, {kRightAlt, kQ}, {kR}}, "pr"},
    {"us,de switched to the de group: AltGr+Q types @", "-layout us,de -option grp:shifts_toggle",
     {{kLeftShift, kRightShift}, {kU}, {kRightAlt, kQ}, {kI}}, "u@i"},
    {"us,de switched back to the us group: right Alt is Alt", "-layout us,de -option grp:shifts_toggle",
     {{kLeftShift, kRightShift}, {kW}, {kRightAlt, kQ}, {kT}}, "wt"},
};
struct CaseGroup {
    const char* name;
    size_t first, end;  // kLayoutCases[first, end)
};
void PrintTo(const CaseGroup& group, std::ostream* out) { *out << group.name; }

class ThirdLevelCharacters : public ::testing::TestWithParam<CaseGroup> {};

TEST_P(ThirdLevelCharacters, AreTypedAndAltStillRefusesShortcuts) {
    START_WITH_NAME_FIELD_FOCUSED(demo);
    const std::string display = demo.server.display();
    std::string layout;
    NameField field;
    for (size_t i = GetParam().first; i < GetParam().end; ++i) {
        const LayoutCase& c = kLayoutCases[i];
        SCOPED_TRACE(c.what);
        if (layout != c.layout) {
            ASSERT_TRUE(setLayout(display, c.layout)) << "setxkbmap " << c.layout;
            layout = c.layout;
        }
        EXPECT_EQ(typeName(demo, c.chords, field), c.typed) << keyRows(demo);
    }
    closeGame(demo);
}

INSTANTIATE_TEST_SUITE_P(Groups, ThirdLevelCharacters,
                         ::testing::Values(CaseGroup{"UsAndDe", 0, 4}, CaseGroup{"PlThenUsAgain", 4, 7},
                                           CaseGroup{"UsDeGroups", 7, 10}),
                         QORTest::caseName);

// A key is released as what it was pressed as. Right Alt goes down as Alt on the us layout (a
// click into the field, taken after it, tells that the game took the press), the layout becomes
// de, where that key is AltGr, and it comes up: no Alt is left held.
TEST(KeyboardLayoutTyping, AKeyHeldAcrossALayoutChangeIsReleasedAsWhatItWasPressedAs) {
    START_WITH_NAME_FIELD_FOCUSED(demo);
    const std::string display = demo.server.display();
    NameField field;
    ASSERT_TRUE(setLayout(display, "-layout us"));
    // (The on-screen keyboard's rows come between the field's last focus row and the next.)
    ASSERT_TRUE(keyboardTo(demo, true));
    ASSERT_TRUE(keyboardTo(demo, false));
    ASSERT_TRUE(demo.pointer.keycode(kRightAlt, true));
    ASSERT_TRUE(QORTest::clickIntoNameField(demo));
    ASSERT_TRUE(setLayout(display, "-layout de"));
    ASSERT_TRUE(demo.pointer.keycode(kRightAlt, false));
    EXPECT_EQ(typeName(demo, {{kD}, {kO}, {kN}, {kE}}, field), "done") << keyRows(demo);
    closeGame(demo);
}

// Every key code once, as fast as the X server takes them; the game takes them in turn. One sweep
// on the us layout with the on-screen keyboard shown, one on the de layout (right Alt is AltGr
// there) with it hidden, each on a game of its own; then a name typed that every layout types
// alike.
struct Sweep {
    const char* name;
    const char* layout;
    bool shown;
    unsigned digit;  // the key code of the digit that ends the name typed after it
};
void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

class EveryKeyCodePressedOnce : public ::testing::TestWithParam<Sweep> {};

TEST_P(EveryKeyCodePressedOnce, LeavesNoKeyHeld) {
    START_WITH_NAME_FIELD_FOCUSED(demo);
    const auto& home = demo.home.path();
    const Sweep& sweep = GetParam();
    ASSERT_TRUE(setLayout(demo.server.display(), sweep.layout));
    ASSERT_TRUE(keyboardTo(demo, sweep.shown));
    // F2 comes last: its slide of the on-screen keyboard tells that the game took the sweep.
    auto toggles = [&] { return QORTest::countInGameLog(home, kShownRow) + QORTest::countInGameLog(home, kHiddenRow); };
    const int before = toggles();
    for (unsigned code = 8; code <= 255; ++code)
        if (code != kF2) ASSERT_TRUE(press(demo.pointer, {code}));
    ASSERT_TRUE(press(demo.pointer, {kF2}));
    ASSERT_TRUE(QORTest::waitWithinWork(*demo.game, [&] { return toggles() > before; }, 5 * QORTest::kTurnsWork))
        << "F2 after the sweep did not slide the on-screen keyboard:\n" << keyRows(demo);
    // The sweep toggled the lock keys (Caps Lock among them): they are toggled back.
    for (const unsigned lock : {66u, 77u, 78u}) ASSERT_TRUE(press(demo.pointer, {lock}));
    // The keyboard covers the field while it is shown.
    ASSERT_TRUE(keyboardTo(demo, false));
    ASSERT_TRUE(QORTest::clickIntoNameField(demo));
    // A click into the field and typing: End and Backspace clear what the sweep typed.
    const std::string name = std::string("sweep") + (sweep.digit == 10u ? "1" : "2");
    NameField field{QORTest::countInGameLog(home, kPlayerRow), kFieldMaxLength};
    EXPECT_EQ(typeName(demo, {{kS}, {kW}, {kE}, {kE}, {kP}, {sweep.digit}}, field), name) << keyRows(demo);
    closeGame(demo);
}

// Keys typed under AltGr carry no Alt: they write no "WM_SYSKEYDOWN" row, AltGr+Enter is Enter and
// leaves the window as it is, AltGr+F4 closes nothing. On the German and Polish layouts, and on a
// keymap loaded while the game runs whose key codes differ from the ones it started with (the Alt
// keys' names swapped), where the left key is AltGr and the right key Alt. Left Alt+F4 still
// closes the game.
TEST(KeyboardLayoutTyping, KeysTypedUnderAltGrCarryNoAlt) {
    if (!QORTest::haveProgram("xkbcomp")) GTEST_SKIP() << "xkbcomp is not installed";
    START_WITH_NAME_FIELD_FOCUSED(demo);
    struct Case {
        const char* what;
        const char* layout;  // setxkbmap's arguments, or "swapped" (loadKeymapWithAltKeysSwapped)
        std::vector<Chord> chords;
        const char* typed;
        bool alt;  // the keys are taken with Alt ("WM_SYSKEYDOWN" rows)
    };
    const Case cases[] = {
        // First, before any Alt or Ctrl key of the game's was pressed.
        {"swapped Alt keys: the left key is AltGr", "swapped", {{kF}, {kLeftAlt, kQ}, {kG}}, "f@g", false},
        {"swapped Alt keys: the right key is Alt", "swapped", {{kH}, {kRightAlt, kQ}, {kK}}, "hk", true},
        {"de: AltGr+Q types @", "-layout de", {{kA}, {kRightAlt, kQ}, {kB}}, "a@b", false},
        {"de: AltGr+Enter is Enter", "-layout de", {{kC}, {kRightAlt, kReturn}}, "c", false},
        {"de: AltGr+F4 closes nothing", "-layout de", {{kD}, {kRightAlt, kF4}, {kE}}, "de", false},
        {"pl: AltGr+A types ą", "-layout pl", {{kRightAlt, kA}, {kRightAlt, kF4}, {kRightAlt, kReturn}}, "ą", false},
    };
    const std::string display = demo.server.display();
    // Rows of the window's mode: one at the start, and one or two for every change. (A change is
    // made a frame after its key, so a case's change may show at the next case.)
    auto modeChanges = [&] {
        return QORTest::countInGameLog(demo.home.path(), "Set windowed mode to") +
               QORTest::countInGameLog(demo.home.path(), "Change Display to resolution") +
               QORTest::countInGameLog(demo.home.path(), "Setting resolution");
    };
    const int modesAtStart = modeChanges();
    std::string layout;
    NameField field;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (layout != c.layout) {
            if (std::string(c.layout) == "swapped") ASSERT_TRUE(loadKeymapWithAltKeysSwapped(display, demo.output.path()));
            else ASSERT_TRUE(setLayout(display, c.layout)) << "setxkbmap " << c.layout;
            layout = c.layout;
        }
        const int altRowsBefore = altKeyRows(demo);
        EXPECT_EQ(typeName(demo, c.chords, field), c.typed) << keyRows(demo);
        // The standard output has the rows of the keys before the name's row.
        ASSERT_TRUE(QORTest::waitWithinWork(
            *demo.game, [&] { return outputRows(demo, kPlayerRow) >= field.selections; }, QORTest::kTurnsWork));
        if (c.alt) EXPECT_GT(altKeyRows(demo), altRowsBefore) << "the keys were not taken with Alt";
        else EXPECT_EQ(altKeyRows(demo), altRowsBefore) << "keys typed under AltGr were taken with Alt";
        EXPECT_EQ(modeChanges(), modesAtStart) << "the window's mode changed";
    }
    // Left Alt+F4 on the Polish layout: the game closes normally.
    const int altRowsBefore = altKeyRows(demo);
    ASSERT_TRUE(press(demo.pointer, {kLeftAlt, kF4}));
    EXPECT_EQ(demo.game->wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    EXPECT_GT(altKeyRows(demo), altRowsBefore);
    EXPECT_EQ(QORTest::gameLogOf(demo.home.path()).find("ASSERTION FAILED"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, EveryKeyCodePressedOnce,
                         ::testing::Values(Sweep{"UsKeyboardShown", "-layout us", true, 10u},
                                           Sweep{"DeKeyboardHidden", "-layout de", false, 11u}),
                         QORTest::caseName);

}  // namespace

