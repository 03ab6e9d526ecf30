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
// game's start types a layout's letters from its first key. A typing tool's text with capitals
// or shortcuts (Shift, Ctrl or Alt released and pressed again around the keys between them, all at
// once) gives each key the modifiers the desktop had for it: its Enter, Tab or hotkey carries no
// modifier that was let go, and no key switches the window's mode.
//
// "Burst" sends a case's keys while the game is stopped (SIGSTOP), so that all of them wait in its
// queue when it goes on; "Paced" sends them 150 ms apart to a game whose frames take a quarter of a
// second; "BackToBack" sends them as fast as they go to the game as it runs. After the keys F5
// makes the game report what each field holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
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
    kB = 56, kW = 25, kY = 29, kF5 = 71, kF6 = 72, kLeftShift = 50, kLeftCtrl = 37, kLeftAlt = 64, kCapsLock = 66,
};

// The fields' middles in window pixels (see the start script).
constexpr int kFirstX = 550, kSecondX = 950, kFieldY = 386;

struct Step {
    enum Kind {
        Tap, Down, Up, PressAgain, Hold, ClickFirst, ClickSecond, FocusAway, FocusBack,
        // A burst's game going on until it reported what it took (F5), and stopped again.
        Go, Stop,
        // A typing tool's text (see tool()).
        Tool,
        // setxkbmap run with the text's words as its arguments, the game started.
        Layout,
    } kind;
    unsigned value = 0;  // the key code; for Hold, milliseconds
    std::string text;    // for Tool: the text a typing tool sends, all its key events back to back; for Layout:
                         // setxkbmap's arguments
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
// A typing tool's text on the US layout (letters, digits, " @-+_,.;"; "\n" is Enter, "\t" Tab
// and "\x06" F6), sent as such tools send it: each character's keys down and up, with Shift
// pressed before a character that needs it and released after it, nothing waiting between them.
std::vector<Step> tool(const std::string& text) { return {{Step::Tool, 0, text}}; }
// In a tool's text: the next character is typed with a key held around it, the key code given by
// the byte after this mark (see heldAround).
constexpr char kHeldAround = '\x01';
// A tool's text with a key (Ctrl, Alt) pressed before each of its characters and released after
// it, as a tool sends a shortcut: the key released and pressed again between two of them.
std::string heldAround(unsigned code, const std::string& text) {
    std::string marked;
    for (char c : text) marked += std::string{kHeldAround, char(code), c};
    return marked;
}

// The key code of a character of a tool's text, and whether it needs Shift; 0 for none.
unsigned keycodeOf(char c, bool& shift) {
    static const std::string kRows[] = {"1234567890-=", "qwertyuiop", "asdfghjkl;", "zxcvbnm,./"};
    static const unsigned kRowStarts[] = {10, 24, 38, 52};
    static const std::string kShifted = "!@#$%^&*()_+", kPlain = "1234567890-=";
    shift = false;
    if (c == '\n') return kReturn;
    if (c == '\t') return kTab;
    if (c == '\x06') return kF6;
    if (c == ' ') return 65;
    if (c >= 'A' && c <= 'Z') {
        shift = true;
        c = char(c - 'A' + 'a');
    } else if (kShifted.find(c) != std::string::npos) {
        shift = true;
        c = kPlain[kShifted.find(c)];
    }
    for (size_t row = 0; row < 4; ++row)
        if (kRows[row].find(c) != std::string::npos) return kRowStarts[row] + unsigned(kRows[row].find(c));
    return 0;
}

enum class Pace { Burst, Paced, BackToBack };

struct TypingCase {
    const char* name;
    const char* settings;             // the start script's globals
    std::vector<std::string> layout;  // setxkbmap's arguments; none: the server's own (us)
    bool clickFirst;                  // a click into the first field before the keys
    Pace pace;
    std::vector<Step> steps;                // then F5
    std::vector<std::string> finished;      // the fields' ends of editing, in order
    std::string report;                     // the game's report after them
};
void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

const char* const kMove = "TYPING_ENTER = 'move'\n";
const char* const kSlowMove = "TYPING_ENTER = 'move'\nTYPING_FRAME_SECONDS = 0.25\n";
const char* const kFormMove = "TYPING_ENTER = 'move'\nTYPING_FORM = true\n";
const char* const kFormKeep = "TYPING_ENTER = 'keep'\nTYPING_FORM = true\n";

// The n-th field's text of a typing tool's form: 100 characters of small and capital letters,
// digits and " @-+_,.;", starting and ending with a capital (Shift let go before the Enter and
// pressed again right after it).
std::string formText(unsigned n) {
    static const std::string kCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 @-+_,.;";
    std::string text;
    unsigned seed = 2166136261u ^ n;
    for (int i = 0; i < 100; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += kCharacters[(seed >> 16) % kCharacters.size()];
    }
    text.front() = char('A' + n % 26);
    text.back() = char('Z' - n % 26);
    return text;
}
const char* const kFieldNames[] = {"first", "second", "third", "fourth", "fifth"};

// The five fields filled by a typing tool, Enter after each.
TypingCase formCase(const char* name, Pace pace) {
    std::string typed, report;
    std::vector<std::string> finished;
    for (unsigned n = 0; n < 5; ++n) {
        typed += formText(n) + "\n";
        finished.push_back(std::string(kFieldNames[n]) + " finished '" + formText(n) + "'");
        report += std::string(n ? " " : "") + kFieldNames[n] + " '" + formText(n) + "'";
    }
    report += " tabs 0 shift+tabs 0";
    return {name, kFormMove, {}, true, pace, tool(typed), finished, report};
}

// "ab", "cd" and "ef" into a form's first three fields, Enter or Tab after each, with a tool's
// shortcuts (the key held, Ctrl or Alt, and S or Z) around every Enter or Tab but the last.
TypingCase ctrlOrAltPairs(const char* name, unsigned held, char ends, Pace pace, std::vector<Step> before = {}) {
    const std::string end(1, ends);
    const std::string typed = "ab" + heldAround(held, "ss") + end + heldAround(held, "zz") + "cd" +
                              heldAround(held, "s") + end + heldAround(held, "z") + "ef" + end;
    const std::string tabs = ends == '\t' ? "3" : "0";
    return {name, ends == '\t' ? kFormKeep : kFormMove, {}, true, pace, before + tool(typed),
            {"first finished 'ab'", "second finished 'cd'", "third finished 'ef'"},
            "first 'ab' second 'cd' third 'ef' fourth '' fifth '' tabs " + tabs + " shift+tabs 0"};
}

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
    formCase("ATypingToolFillsAFormQueuedAtOnce", Pace::Burst),
    formCase("ATypingToolFillsAFormBackToBack", Pace::BackToBack),
    // The game's hotkeys hear three plain Tabs.
    {"CapitalsBeforeTabQueuedAtOnce", kFormKeep, {}, true, Pace::Burst, tool("AbCD\tEfGH\tIj\t"),
     {"first finished 'AbCD'", "second finished 'EfGH'", "third finished 'Ij'"},
     "first 'AbCD' second 'EfGH' third 'Ij' fourth '' fifth '' tabs 3 shift+tabs 0"},
    {"CapitalsBeforeTabBackToBack", kFormKeep, {}, true, Pace::BackToBack, tool("AbCD\tEfGH\tIj\t"),
     {"first finished 'AbCD'", "second finished 'EfGH'", "third finished 'Ij'"},
     "first 'AbCD' second 'EfGH' third 'Ij' fourth '' fifth '' tabs 3 shift+tabs 0"},
    // Shift+letter pairs, and a capital right behind each Enter.
    {"ShiftLetterPairsBeforeEnterQueuedAtOnce", kMove, {}, true, Pace::Burst, tool("aBcDeF\nGhIjK\n"),
     {"first finished 'aBcDeF'", "second finished 'GhIjK'"}, "first 'aBcDeF' second 'GhIjK' third ''"},
    {"ShiftLetterPairsBeforeEnterBackToBack", kMove, {}, true, Pace::BackToBack, tool("aBcDeF\nGhIjK\n"),
     {"first finished 'aBcDeF'", "second finished 'GhIjK'"}, "first 'aBcDeF' second 'GhIjK' third ''"},
    // Shift+F6 is no hotkey of the game's.
    {"CapitalsBeforeAHotkeyQueuedAtOnce", "TYPING_ENTER = 'keep'\n", {}, true, Pace::Burst, tool("AB\x06" "Cd\n"),
     {"first finished 'AB'", "second finished 'Cd'"}, "first 'AB' second 'Cd' third ''"},
    // A tool's Ctrl+S and Ctrl+Z, shortcuts no control acts on, around each Enter but the last
    // (Ctrl released before the Enter and pressed again right after it): they type nothing, and
    // each Enter is plain. Then the same around Tab: the game's hotkeys hear three plain Tabs.
    ctrlOrAltPairs("CtrlLetterPairsAroundEnterQueuedAtOnce", kLeftCtrl, '\n', Pace::Burst),
    ctrlOrAltPairs("CtrlLetterPairsAroundEnterBackToBack", kLeftCtrl, '\n', Pace::BackToBack),
    ctrlOrAltPairs("CtrlLetterPairsAroundTabQueuedAtOnce", kLeftCtrl, '\t', Pace::Burst),
    ctrlOrAltPairs("CtrlLetterPairsAroundTabBackToBack", kLeftCtrl, '\t', Pace::BackToBack),
    // The same with Alt: an Alt left on an Enter would switch the window's mode (Alt+Enter), and
    // the test sees no mode switched.
    ctrlOrAltPairs("AltLetterPairsAroundEnterQueuedAtOnce", kLeftAlt, '\n', Pace::Burst),
    ctrlOrAltPairs("AltLetterPairsAroundEnterBackToBack", kLeftAlt, '\n', Pace::BackToBack),
    ctrlOrAltPairs("AltLetterPairsAroundTabQueuedAtOnce", kLeftAlt, '\t', Pace::Burst),
    ctrlOrAltPairs("AltLetterPairsAroundTabBackToBack", kLeftAlt, '\t', Pace::BackToBack),
    // Caps Lock made a Ctrl key by a layout option the player chose with the game running (SDL
    // still names the key Caps Lock): its dropped release is found as Ctrl's is.
    ctrlOrAltPairs("CapsLockMadeCtrlWhileRunningLetterPairsAroundEnterQueuedAtOnce", kCapsLock, '\n', Pace::Burst,
                   {{Step::Layout, 0, "-layout us -option ctrl:nocaps"}}),
    // Shift held down by the player across the Enter: that Enter is Shift+Enter, which ends no
    // editing (the caret goes to the next line's place: nothing else changes).
    {"ShiftHeldAcrossEnterQueuedAtOnce", kMove, {}, true, Pace::Burst,
     step(Step::Down, kLeftShift) + taps({kA, kReturn}) + step(Step::Up, kLeftShift) + taps({kB, kReturn}),
     {"first finished 'Ab'"}, "first 'Ab' second '' third ''"},
};

// More key codes, and the letters of a text as taps.
enum : unsigned {
    kQ = 24, kR = 27, kT = 28, kP = 33, kS = 39, kJ = 44, kK = 45, kN = 57, kM = 58, kRightAlt = 108,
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
        case Step::Layout: {
            std::vector<std::string> command = {"setxkbmap"};
            std::istringstream words(s.text);
            for (std::string word; words >> word;) command.push_back(word);
            if (!QORTest::runOnDisplay(game.server.display(), command))
                return ::testing::AssertionFailure() << "setxkbmap " << s.text << " failed";
            break;
        }
        case Step::Tool: {
            std::vector<std::pair<unsigned, bool>> events;
            for (size_t i = 0; i < s.text.size(); ++i) {
                unsigned held = 0;
                if (s.text[i] == kHeldAround && i + 2 < s.text.size()) {
                    held = static_cast<unsigned char>(s.text[i + 1]);
                    i += 2;
                }
                const char c = s.text[i];
                bool shift = false;
                const unsigned code = keycodeOf(c, shift);
                if (code == 0) return ::testing::AssertionFailure() << "no key types '" << c << "'";
                if (held) events.push_back({held, true});
                if (shift) events.push_back({kLeftShift, true});
                events.push_back({code, true});
                events.push_back({code, false});
                if (shift) events.push_back({kLeftShift, false});
                if (held) events.push_back({held, false});
            }
            sent = keys.keycodesBackToBack(events) && paced();
            break;
        }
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

// The log's rows of the window's mode set: to fullscreen, and to a window.
int windowModeRows(const fs::path& home) {
    return QORTest::countInGameLog(home, "Change Display to resolution") +
           QORTest::countInGameLog(home, "Set windowed mode to");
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

    // No case's keys switch the window's mode (Alt+Enter).
    const int modes = windowModeRows(home);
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
    EXPECT_EQ(windowModeRows(home), modes) << "rows of the window's mode";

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
