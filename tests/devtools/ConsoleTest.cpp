// The developer console: completion, history and its file, the character filter, commands and
// their actions, the panel's slide and the grave-key toggle, driven through the input dispatcher.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <sstream>

#include "GUI/Console/Console.h"
#include "GUI/Hierarch.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Scripting/ScriptManager.h"
#include "Utilities/DesktopOpener.h"
#include "gui/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace QORGuiTest {

namespace {

// Binary mode returns the line ends exactly as they were written. A file that cannot be opened
// gives an empty string, so the comparison in the test fails instead of the read.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Each test gets its own fixture object, with a console and an empty temporary folder for the
// history file, so no entry carries over from one test to the next.
class ConsoleTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The variable is in place just while the console is first fetched and is removed straight
        // after, so that later code in the same process does not see it.
        setenv("QOR_CONSOLE", "1", 1);
        console = Console::instance();
        unsetenv("QOR_CONSOLE");
        folder.reset(new QORTest::TempFolder());
        // This must come before the first runCommand, since running a command writes the history
        // file. The call also loads from the new path, and as the folder is still empty the
        // history starts with no entries.
        console->setHistoryPath(folder->str() + "/console_history.txt");
    }
    void TearDown() override {
        GuiTest::TearDown();
        // Destroying the script host drops its Lua globals (CALLS, KEPT and the like), so that the
        // next test starts with a fresh Lua state.
        Singleton<ScriptManager>::destroyInstance();
        // The opener that a test installs captures a local variable by reference, so it must not
        // stay installed after the test has ended.
        setDesktopOpener(nullptr);
    }
    // Feeds characters straight to the edit handler with key code 0, so that the character alone
    // decides what happens. This bypasses the dispatcher and therefore works while the console is
    // hidden, unlike typeKeys.
    void type(const std::string& text) {
        for (char c : text) console->handleEditKey(static_cast<QORKey>(0), c);
    }
    // Lower-case letters as key presses and releases through the input dispatcher.
    void typeKeys(const std::string& letters) {
        // Key codes for letters are their capitals: 's' gives 's' - 'a' + 'A' = 'S', while the
        // character sent along stays 's'. The sum holds for a to z only, so command names with an
        // underscore cannot be typed this way in full.
        for (char c : letters) {
            dispatcher->processKey(static_cast<QORKey>(c - 'a' + 'A'), true, c);
            dispatcher->processKey(static_cast<QORKey>(c - 'a' + 'A'), false, c);
        }
    }
    // Returns null when the trimmed name is blank or already taken, so chain a call on the result
    // only for a new name.
    ConsoleCommand* command(const std::string& name) { return console->registerCommand(name); }

    Console* console = nullptr;
    // Deleted with the fixture object, after TearDown has run, so the folder still exists while
    // the console is being taken down.
    std::unique_ptr<QORTest::TempFolder> folder;
};

TEST_F(ConsoleTest, StartsHiddenWithItsGreetingAndPanel) {
    EXPECT_FALSE(console->isVisible());
    ASSERT_EQ(console->getOutputLines().size(), 2u);
    EXPECT_EQ(console->getOutputLines()[0], "console version 1.0");
    // rfind with position 0 can match at the very start only, which makes it a test for a prefix.
    EXPECT_EQ(console->getOutputLines()[1].rfind("Welcome, ", 0), 0u);
    EXPECT_EQ(console->getOutputLines()[1], "Welcome, " + Console::userName());
    EXPECT_FALSE(Console::userName().empty());
    EXPECT_EQ(console->getCommandEntity()->getText(), "/>");
    EXPECT_EQ(console->getParent()->getParent()->getName(), "Console layer");
    // This is -633, which lies 135 above the panel's upper stop of -768; the slide test below
    // reaches both stops.
    EXPECT_EQ(console->getBackground()->getPosition().y, 135.0f - 768.0f);
    EXPECT_EQ(Console::instance(), console);
}

TEST_F(ConsoleTest, CompletionPrefersPrefixesThenSubstringsThenParameters) {
    command("exit");
    command("cmd")->addPossibleParam("true");
    EXPECT_EQ(command("cmd"), nullptr);  // taken: the first registration keeps it
    // The refused registration gave null, so the second parameter has to be added through the
    // command that holds the name.
    console->getCommand("cmd")->addPossibleParam("false");
    command("log_content_entity");
    command("log_browse");
    // Each completion ends in a space, ready for a parameter. Once the typed text has a command
    // name and a space, the parameters are matched instead: "cmd e" finds no parameter beginning
    // with e, but both "false" and "true" contain one. They come back sorted although "true" was
    // added first.
    const struct {
        const char* typed;
        std::vector<std::string> expected;
    } cases[] = {
        {"exi", {"exit "}},
        {"it", {"exit ", "log_content_entity "}},  // no name begins with it: substrings
        {"t", {"exit ", "log_content_entity "}},   // contained, registration order
        {"log", {"log_content_entity ", "log_browse "}},
        {"cmd t", {"cmd true "}},
        {"cmd e", {"cmd false ", "cmd true "}},    // the set's ascending order
        {"nothing x", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        console->setCommandText(c.typed);
        EXPECT_EQ(console->collectCompletions(), c.expected);
    }
    // Ranking by the history: the more used command comes first.
    console->runCommand("log_browse");
    // The parameter makes this line differ from the one before, so the history keeps both. That
    // gives log_browse two uses against none for log_content_entity and reverses their
    // registration order.
    console->runCommand("log_browse x");
    console->setCommandText("log");
    EXPECT_EQ(console->collectCompletions(), (std::vector<std::string>{"log_browse ", "log_content_entity "}));
    EXPECT_EQ(console->getAutocompletionEntity()->getText(), "log_browse \nlog_content_entity ");
}

TEST_F(ConsoleTest, TabCyclesTheCompletionsAndEnterRunsTheChosenOne) {
    int runs = 0;
    command("exit")->setAction(std::function<void()>([&runs] { ++runs; }));
    command("exam");
    // Both names begin with "ex" and neither is in the history yet, so the cycle follows the order
    // of registration: "exit ", then "exam ".
    type("ex");
    console->handleEditKey(KeyTab, 0);
    EXPECT_EQ(console->getSelectedCompletion(), "exit ");
    EXPECT_EQ(console->getCommandEntity()->getText(), "/>exit ");
    console->handleEditKey(KeyTab, 0);
    EXPECT_EQ(console->getSelectedCompletion(), "exam ");
    console->handleEditKey(KeyRight, 0);  // wraps round
    EXPECT_EQ(console->getSelectedCompletion(), "exit ");
    // Choosing a completion changes the line that is shown but not the typed text, which remains
    // "ex" so that the list of candidates stays the same during the cycle.
    EXPECT_EQ(console->getCommandText(), "ex");
    // Enter runs the chosen completion in place of the typed "ex". The history stores it with its
    // trailing space, which does not keep the command from being found.
    console->handleEditKey(KeyReturn, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(console->getHistory().back(), "exit ");
    EXPECT_EQ(console->getCommandText(), "");
}

TEST_F(ConsoleTest, HistoryKeepsConsecutiveDuplicatesOnceAndTheNewestHundred) {
    console->runCommand("a");
    console->runCommand("a");
    console->runCommand(" a ");  // the same once trimmed: still one entry
    console->runCommand("b");
    console->runCommand("a");
    // The second "a" is kept because "b" stands between the two: only neighbouring entries are
    // compared.
    EXPECT_EQ(console->getHistory(), (std::vector<std::string>{"a", "b", "a"}));
    console->runCommand("c ");
    console->runCommand("c ");  // kept as typed, once
    EXPECT_EQ(console->getHistory(), (std::vector<std::string>{"a", "b", "a", "c "}));
    // Four entries are there already, so 101 more make 105. The five oldest (a, b, a, "c " and
    // line0) fall out, which leaves line1 at the front.
    for (int i = 0; i < 101; ++i) console->runCommand("line" + std::to_string(i));
    ASSERT_EQ(console->getHistory().size(), 100u);
    EXPECT_EQ(console->getHistory().front(), "line1");
    EXPECT_EQ(console->getHistory().back(), "line100");
    // An index equal to the number of entries means one past the newest, the place where browsing
    // starts.
    EXPECT_EQ(console->getHistoryIndex(), 100u);
    // The file: the index line, then every entry.
    const std::string file = readAll(console->getHistoryPath());
    EXPECT_EQ(file.rfind("100\nline1\nline2\n", 0), 0u);
    // "line100\n" is eight characters long, so this compares exactly the last entry and its line
    // break.
    EXPECT_EQ(file.substr(file.size() - 8), "line100\n");
    // Read back by a new load.
    console->setHistoryPath(console->getHistoryPath());
    EXPECT_EQ(console->getHistory().size(), 100u);
    EXPECT_EQ(console->getHistory().back(), "line100");
    EXPECT_EQ(console->getHistoryIndex(), 100u);
    // None of these names is registered, so each run adds an output line. The list stops at its
    // limit by dropping the oldest lines, as the newest is still at the back.
    EXPECT_EQ(console->getOutputLines().size(), Console::kMaxOutputLines);  // "Unknown command ..." lines
    EXPECT_EQ(console->getOutputLines().back(), "Unknown command line100");
}

TEST_F(ConsoleTest, UpAndDownBrowseTheHistory) {
    console->runCommand("first");
    console->runCommand("second");
    // With two entries the index starts at 2. Up takes it to 1 ("second") and 0 ("first") and
    // stops there; Down goes back through 1 to 2, where the line is empty, and stops again.
    console->handleEditKey(KeyUp, 0);
    EXPECT_EQ(console->getCommandText(), "second");
    console->handleEditKey(KeyUp, 0);
    EXPECT_EQ(console->getCommandText(), "first");
    console->handleEditKey(KeyUp, 0);  // stays at the oldest
    EXPECT_EQ(console->getCommandText(), "first");
    console->handleEditKey(KeyDown, 0);
    EXPECT_EQ(console->getCommandText(), "second");
    console->handleEditKey(KeyDown, 0);
    EXPECT_EQ(console->getCommandText(), "");
    EXPECT_EQ(console->getHistoryIndex(), 2u);
    console->handleEditKey(KeyDown, 0);
    EXPECT_EQ(console->getHistoryIndex(), 2u);
}

TEST_F(ConsoleTest, AHandEditedOrDamagedHistoryFileIsReadWithinBounds) {
    const std::string path = folder->str() + "/edited.txt";
    // The first line of the file is the index and each later line is an entry. The index must end
    // up between 0 and the number of entries, so "5" with no entries after it becomes 0.
    const struct {
        std::string content;
        size_t entries;
        size_t index;
    } cases[] = {
        {"999\nx\ny\n", 2, 2},                   // index beyond the entries: clamped
        {"1\nx\n\ny\n", 3, 1},                   // an empty entry is kept
        {"junk\nx\n", 1, 0},                     // no number: index 0
        {"99999999999999999999999\nx\n", 1, 0},  // a number too long to be one
        {"", 0, 0},
        {"5", 0, 0},
        {"2\r\nx\r\ny\r\n", 2, 2},
        {std::string(3 << 20, 'z'), 0, 0},       // a huge first line: read within 1 MiB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 30));
        { std::ofstream(path, std::ios::binary) << c.content; }
        // The stream above is closed at the end of its braces, so the whole content is on disk
        // before this load.
        console->setHistoryPath(path);
        EXPECT_EQ(console->getHistory().size(), c.entries);
        EXPECT_EQ(console->getHistoryIndex(), c.index);
        console->handleEditKey(KeyUp, 0);  // never past the end
        // Four presses reach the end from any start, because the longest history in the table has
        // three entries; the surplus presses check that the index stops there.
        for (int i = 0; i < 4; ++i) console->handleEditKey(KeyDown, 0);
        EXPECT_EQ(console->getHistoryIndex(), c.entries);
    }
    // 150 entries are cut to the newest 100, e50 to e149, and the stored index of 150 is brought
    // down to 100 with them.
    std::string many;
    many += "150\n";
    for (int i = 0; i < 150; ++i) many += "e" + std::to_string(i) + "\n";
    { std::ofstream(path, std::ios::binary) << many; }
    console->setHistoryPath(path);
    EXPECT_EQ(console->getHistory().size(), 100u);
    EXPECT_EQ(console->getHistory().front(), "e50");
    EXPECT_EQ(console->getHistoryIndex(), 100u);
}

TEST_F(ConsoleTest, TheCharacterFilterAndBackspaceOfWholeCodePoints) {
    // A refused character returns false and leaves the command text as it was, which the check for
    // an empty text below confirms.
    EXPECT_FALSE(console->handleEditKey(static_cast<QORKey>(0), '!'));
    EXPECT_FALSE(console->handleEditKey(static_cast<QORKey>(0), 0xE9));                 // é as a code
    EXPECT_FALSE(console->handleEditKey(static_cast<QORKey>(0), static_cast<char>(0xC3)));  // its first byte
    EXPECT_EQ(console->getCommandText(), "");
    // The punctuation that passes the filter here is the comma, full stop, semicolon, underscore
    // and space, next to letters and digits.
    type("a,b.c;d_e 1");
    EXPECT_EQ(console->getCommandText(), "a,b.c;d_e 1");
    // A line from the history may hold any UTF-8; Backspace drops whole code points.
    console->runCommand("caf\xC3\xA9\xE2\x82\xAC");
    // runCommand does not filter its line, so browsing back to it is how such text gets into the
    // editor. The first Backspace removes the three bytes E2 82 AC, the second the two bytes C3
    // A9.
    console->handleEditKey(KeyUp, 0);
    console->handleEditKey(KeyBack, 0);
    EXPECT_EQ(console->getCommandText(), "caf\xC3\xA9");
    console->handleEditKey(KeyBack, 0);
    EXPECT_EQ(console->getCommandText(), "caf");
    console->handleEditKey(KeyEscape, 0);
    EXPECT_EQ(console->getCommandText(), "");
    // Backspace on an empty line must do nothing rather than step back before its start.
    console->handleEditKey(KeyBack, 0);
    EXPECT_EQ(console->getCommandText(), "");
}

TEST_F(ConsoleTest, RegisteringTrimsNamesAndRefusesDuplicates) {
    EXPECT_NE(command("exit"), nullptr);
    EXPECT_EQ(command("  exit "), nullptr);
    EXPECT_EQ(command("   "), nullptr);
    EXPECT_EQ(console->getCommand(" exit"), console->getCommand("exit"));
    ConsoleCommand* c = console->getCommand("exit");
    c->addPossibleParam("p");
    // Parameters form a set, so adding one twice keeps a single copy, and the second removal below
    // finds nothing and returns false.
    c->addPossibleParam("p");
    EXPECT_EQ(c->getPossibleParams().size(), 1u);
    EXPECT_TRUE(c->removePossibleParam("p"));
    EXPECT_FALSE(c->removePossibleParam("p"));
}

TEST_F(ConsoleTest, ExecuteRunsTheScriptFunctionAndTheActionsInOrder) {
    ScriptManager* host = INSTANCE(ScriptManager);
    ASSERT_TRUE(host->doString("CALLS = {}\n"
                               "function probe(...) CALLS[#CALLS + 1] = table.concat({...}, ',') .. '#' .. select('#', ...) end\n"));
    std::vector<std::string> order;
    ConsoleCommand* c = command("probe");
    // Setting a further action of another kind does not replace the earlier ones: the script
    // function and all three C++ actions below belong to this one command, and each line runs them
    // together.
    c->setAction("probe");
    c->setAction(std::function<void()>([&order] { order.push_back("plain"); }));
    // The flag is true only when the first parameter is exactly "true" in lower case; "TRUE" or
    // "a" gives false, and further parameters do not matter.
    c->setAction(std::function<void(bool)>([&order](bool f) { order.push_back(f ? "flag:1" : "flag:0"); }));
    c->setAction(std::function<void(std::vector<std::string>&)>(
        [&order](std::vector<std::string>& p) { order.push_back("list:" + std::to_string(p.size())); }));
    // The script function records its arguments joined by commas, then '#' and their count, so
    // "probe a b c" gives "a,b,c#3". With four parameters it is not called at all, yet the C++
    // actions still run.
    const struct {
        const char* line;
        const char* call;  // what the script function recorded, or "" when it was not called
        const char* flag;
    } cases[] = {
        {"probe", "#0", "flag:0"},
        {"probe true", "true#1", "flag:1"},
        {"probe TRUE", "TRUE#1", "flag:0"},
        {"probe a b c", "a,b,c#3", "flag:0"},
        {"probe true b c d", "", "flag:1"},
    };
    int calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        order.clear();
        console->runCommand(c.line);
        std::string recorded;
        if (*c.call) {
            // Lua arrays start at 1, so the counter goes up before it is used as the index of the
            // newest call.
            ++calls;
            ASSERT_TRUE(host->doString("LAST = CALLS[" + std::to_string(calls) + "]"));
            EXPECT_EQ(host->getGlobalString("LAST"), c.call);
        }
        // Comparing the total as well catches a call in the case that expects none, where nothing
        // is looked up in CALLS.
        ASSERT_TRUE(host->doString("COUNT = #CALLS"));
        EXPECT_EQ(host->getGlobalNumber("COUNT"), calls);
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(order[0], "plain");
        EXPECT_EQ(order[1], c.flag);
        EXPECT_EQ(order[2].substr(0, 5), "list:");
    }
}

TEST_F(ConsoleTest, ACommandThatFailsIsReportedAndTheConsoleGoesOn) {
    ScriptManager* host = INSTANCE(ScriptManager);
    ASSERT_TRUE(host->doString("function broken() error('broken on purpose') end\n"
                               "local c = Console:registerCommand('scripted')\n"
                               "c:setAction('broken')\n"
                               "local f = Console:registerCommand('fn')\n"
                               "f:setAction(function() error('function broken on purpose') end)\n"
                               "Console:registerCommand('missing'):setAction('no_such_function')\n"));
    int after = 0;
    // The command was registered by the script; C++ finds the same object by name and adds its own
    // action behind the failing one.
    console->getCommand("scripted")->setAction(std::function<void()>([&after] { ++after; }));
    command("throws")->setAction(std::function<void()>([] { throw std::runtime_error("thrown on purpose"); }));
    // These cover the ways to fail: a named function that raises an error, a function value that
    // does, a name that no function has, and a C++ exception. In each case runCommand must return
    // normally and its last output line must name the command.
    for (const char* line : {"scripted", "fn", "missing", "throws"}) {
        SCOPED_TRACE(line);
        const size_t before = console->getOutputLines().size();
        console->runCommand(line);
        ASSERT_GT(console->getOutputLines().size(), before);
        EXPECT_NE(console->getOutputLines().back().find(line), std::string::npos) << console->getOutputLines().back();
    }
    EXPECT_EQ(after, 1);  // the actions after a failing script function still run
    EXPECT_TRUE(logged("broken on purpose"));
    EXPECT_TRUE(logged("function broken on purpose"));
    EXPECT_TRUE(logged("thrown on purpose"));
    // Scripts drive the console through its global.
    ASSERT_TRUE(host->doString("Console:pushText('from a script')\n"
                               "Console:runCommand('throws')\n"
                               "GOT = Console:getCommand('fn') ~= nil and Console:registerCommand('fn') == nil\n"));
    // True only if the lookup found the command and registering its name again gave nil, so
    // scripts see the same refusal as C++ callers.
    EXPECT_TRUE(host->getGlobalBool("GOT"));
    EXPECT_NE(std::find(console->getOutputLines().begin(), console->getOutputLines().end(), "from a script"),
              console->getOutputLines().end());
}

// The console owns its commands: a command a script keeps is refused (a Lua error) once the
// console is destroyed, whichever method the script calls.
TEST_F(ConsoleTest, ACommandAScriptKeepsIsRefusedOnceTheConsoleIsGone) {
    ScriptManager* host = INSTANCE(ScriptManager);
    ASSERT_TRUE(host->doString("KEPT = Console:registerCommand('kept')\n"
                               "KEPT:addPossibleParam('on')\n"
                               "FOUND = Console:getCommand('kept')\n"
                               "Console:destroy()\n"));
    // The destruction that the script asked for is given two frames to finish before the console
    // is looked up.
    frame();
    frame();
    EXPECT_EQ(Console::existing(), nullptr);
    for (const char* call : {"KEPT:getName()", "KEPT:addPossibleParam('x')", "KEPT:removePossibleParam('on')",
                             "KEPT:setAction('f')", "FOUND:getName()"}) {
        SCOPED_TRACE(call);
        // pcall catches the Lua error, so the chunk itself succeeds and leaves the outcome in OK
        // and ERR. FOUND is a second handle to the same command, got by lookup, and must be
        // refused like KEPT.
        ASSERT_TRUE(host->doString(std::string("OK, ERR = pcall(function() return ") + call + " end)\n"
                                   "ERR = tostring(ERR)"));
        EXPECT_FALSE(host->getGlobalBool("OK"));
        EXPECT_NE(host->getGlobalString("ERR").find("Accessing deleted object"), std::string::npos)
            << host->getGlobalString("ERR");
    }
}

TEST_F(ConsoleTest, TheDesktopOpenerGetsTheLogPathAsOneArgument) {
    std::vector<std::vector<std::string>> calls;
    // This opener only records its arguments and starts no program, so the test can compare the
    // argument list word for word.
    setDesktopOpener([&calls](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return true;
    });
    // Spaces, both kinds of quotes and shell syntax must arrive unchanged in one argument; a
    // command line put through a shell would split or expand them.
    const std::string path = "/tmp/a folder/it's \"quoted\" $(rm -rf x);.html";
    EXPECT_TRUE(openWithDesktop(path));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", path}));
    // An empty path is refused before the opener is reached, so the number of calls stays at one.
    EXPECT_FALSE(openWithDesktop(""));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ConsoleTest, CtrlUpAndDownSlideThePanelWithinTheWorld) {
    Hotkey down = Hotkey_Ctrl(KeyDown), up = Hotkey_Ctrl(KeyUp);
    EXPECT_FLOAT_EQ(console->getBackground()->getPosition().y, -633.0f);
    // Each step is 5: 126 steps add 630 to -633 and give -3. The next step would reach 2 and is
    // held at 0.
    for (int i = 0; i < 126; ++i) console->onScrollHotkey(down);
    EXPECT_FLOAT_EQ(console->getBackground()->getPosition().y, -3.0f);
    console->onScrollHotkey(down);
    EXPECT_FLOAT_EQ(console->getBackground()->getPosition().y, 0.0f);
    console->onScrollHotkey(down);
    EXPECT_FLOAT_EQ(console->getBackground()->getPosition().y, 0.0f);
    // 200 steps of 5 are more than the whole range of 768, so the panel must stop at the upper
    // end.
    for (int i = 0; i < 200; ++i) console->onScrollHotkey(up);
    EXPECT_FLOAT_EQ(console->getBackground()->getPosition().y, -768.0f);
    // Through the keyboard: Ctrl held, Down pressed once moves it once.
    key(KeyControl, true);
    tap(KeyDown);
    key(KeyControl, false);
    EXPECT_FLOAT_EQ(console->getBackground()->getPosition().y, -763.0f);
}

TEST_F(ConsoleTest, TheGraveKeyTogglesTheConsoleAndTypedKeysEditIt) {
    int runs = 0;
    command("show_me")->setAction(std::function<void()>([&runs] { ++runs; }));
    // The console listens to the keyboard even while it is hidden, as otherwise the toggle key
    // could not open it.
    EXPECT_TRUE(console->isKeyboardConnected());
    tap(Console::kToggleKey);
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(windows->getActiveLayer()->getName(), "Console layer");
    typeKeys("show");
    EXPECT_EQ(console->getCommandText(), "show");
    // Tab completes "show" to the only match, and Enter then runs that choice. The underscore in
    // the name is thus never typed.
    tap(KeyTab);
    tap(KeyReturn);
    EXPECT_EQ(runs, 1);
    tap(Console::kToggleKey);
    EXPECT_FALSE(console->isVisible());
    dispatcher->processKey(KeyA, true, 'a');
    EXPECT_EQ(console->getCommandText(), "");  // hidden: only the toggle acts
}

// The desktop's text input that the console takes as it shows is put away as it hides, and only
// then: hiding a console that was not showing (as the game's start does after initGame) leaves a
// text field that has the keys typing.
TEST_F(ConsoleTest, HidingTheConsolePutsAwayTheTextInputItTookAndNoOther) {
    // One flag stands for the desktop's text input: showing the keyboard sets it and hiding it
    // clears it, so the last call made can be read from it.
    struct TextInputPlatform : IPlatform {
        IWindow* createWindow(int32_t, int32_t) override { return nullptr; }
        int runMainLoop() override { return 0; }
        void callVirtualKeyboardWithFrame(const Rectangle<float>&) override { shown = true; }
        void hideVirtualKeyboard() override { shown = false; }
        bool shown = false;
    } platform;
    platform.shown = true;  // a field has the keys
    console->setActive(false);
    EXPECT_TRUE(platform.shown) << "a console that was not showing put the field's text input away";
    // The second round checks that closing the console resets what it remembers, so that it takes
    // and puts away the text input again.
    for (int round = 0; round < 2; ++round) {
        platform.shown = false;
        tap(Console::kToggleKey);
        ASSERT_TRUE(console->isVisible());
        EXPECT_TRUE(platform.shown) << "round " << round << ": the console took no text input";
        tap(Console::kToggleKey);
        ASSERT_FALSE(console->isVisible());
        EXPECT_FALSE(platform.shown) << "round " << round << ": the closed console left the text input on";
    }
}

// The keyboard after the console and the inspector were opened and put away in either order:
// back with the game's layer, whose window's Escape hotkey answers again; never left with the
// hidden console's or the closed inspector's layer.
class ConsoleAndInspectorTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // As the application registers it.
        console->registerCommand("hierarch")->setAction(std::function<void(std::vector<std::string>&)>(
            [](std::vector<std::string>& words) { Hierarch::ShowAndHighlight(words); }));
        // The game's layer, made after the console as in a game: an empty window that listens for
        // Escape (nothing in it is hidden, so the layer counts as shown; the demo's end-to-end
        // cases have a menu window with buttons).
        gameLayer = windows->createLayer();
        gameLayer->setName("gameLayer");
        WindowEntity* window = windowIn(gameLayer, "gameWindow");
        // Counts the Escapes that reach the game's window, which is the proof that the keyboard
        // really works there and not just that the layer is named active.
        window->getHotkeySignal(KeyEscape).add([this](Hotkey) { ++gameEscapes; });
        openPointer();
        frame();
    }
    void TearDown() override {
        ConsoleTest::TearDown();
        // The inspector's instance outlives the entities of a test, so it is destroyed separately,
        // after they are gone.
        Hierarch::destroyInstance();
    }
    void click(float x, float y) {
        // A frame after each of the move, the press and the release lets every one be handled
        // before the next arrives.
        moveMouse(x, y);
        frame();
        press();
        frame();
        release();
        frame();
    }
    std::string activeLayer() const {
        WindowLayerEntity* layer = windows->getActiveLayer();
        return layer ? layer->getName() : "(none)";
    }

    WindowLayerEntity* gameLayer = nullptr;
    int gameEscapes = 0;
};

TEST_F(ConsoleAndInspectorTest, PuttingBothAwayGivesTheKeyboardBackToTheGame) {
    const Vector2<float> world = IWindow::currentBaseWorldSize();
    // The inspector's "X" (30 by 30, 16 in from the right edge of the tree, which ends 5 short of
    // the middle of the world, and 4 below its top) and a spot on its tree below the console.
    const float closeX = world.x / 2 - 5 - 16 - 15, closeY = 5 + 4 + 15;
    const float treeX = world.x / 2 - 250, treeY = world.y * 0.75f;
    enum Step { Grave, RunHierarch, Escape, ClickClose, ClickTree };
    const struct {
        const char* name;
        std::vector<Step> steps;
        // The layer with the keyboard after each step.
        std::vector<std::string> active;
    } cases[] = {
        {"inspector closed after the console",
         {Grave, RunHierarch, Grave, Escape},
         {"Console layer", "Hierarch.WL", "Hierarch.WL", "gameLayer"}},
        {"console over the inspector, the inspector closed by its X, then the console",
         {Grave, RunHierarch, Grave, Grave, ClickClose, Grave},
         {"Console layer", "Hierarch.WL", "Hierarch.WL", "Console layer", "Console layer", "gameLayer"}},
        {"console over the inspector, the inspector clicked and closed by Escape, then the console",
         {Grave, RunHierarch, Grave, Grave, ClickTree, Escape, Grave},
         {"Console layer", "Hierarch.WL", "Hierarch.WL", "Console layer", "Hierarch.WL", "Console layer", "gameLayer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(activeLayer(), "gameLayer");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            switch (c.steps[i]) {
                case Grave: tap(Console::kToggleKey); break;
                case RunHierarch:
                    typeKeys("hierarch");
                    tap(KeyReturn);
                    break;
                case Escape: tap(KeyEscape); break;
                case ClickClose: click(closeX, closeY); break;
                case ClickTree: click(treeX, treeY); break;
            }
            frame();
            EXPECT_EQ(activeLayer(), c.active[i]) << "after step " << i;
        }
        EXPECT_FALSE(console->isVisible());
        // Closing the inspector keeps its instance, which the next case opens again.
        ASSERT_NE(Hierarch::existing(), nullptr);
        EXPECT_FALSE(Hierarch::existing()->isOpen());
        // The counter runs on through all cases, so only the difference made by this one key press
        // is compared.
        const int before = gameEscapes;
        tap(KeyEscape);
        EXPECT_EQ(gameEscapes, before + 1) << "the game's Escape did not answer";
    }
    EXPECT_FALSE(asserted()) << m_capture->getContent();
}

}  // namespace QORGuiTest
