// The system message boxes of the real game under a quit request and under the game's end: the
// single-instance guard's "already running" (its lock held by the test), a script's box during a
// frame, and the message of the end for lack of memory. A quit request closes the box and the game
// goes on as if OK was pressed; whatever ends the game, no box and no process of the game's
// executable is left. A terminal's Ctrl+C (to the game's process group) closes a box the same way,
// and a box asked for after a quit signal returns at once. A box inside a script call waits for
// the player whatever else stands (a window's close, the time limit). The game runs out of test
// mode, so that its boxes are real windows, on an X server of the test's own, which the test's X
// client reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "platforms/pc/Main/DesktopFolders.h"

// Last: Xlib's macros (None, Status, True...) would reach the engine's headers.
#include "app/XClient.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

const char* const kTitle = "Quillmere Ostrowyn";

// The processes that run the executable (a game, a box's process or the one SDL draws it in).
std::vector<int> processesRunning(const std::string& executable) {
    std::vector<int> found;
    std::error_code ec;
    const fs::path wanted = fs::canonical(executable, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        const fs::path running = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && running == wanted) found.push_back(std::stoi(name));
    }
    return found;
}

enum class Box { AlreadyRunning, Script, TheEnd };

// A status that only has to be an end (two signals together may be taken as one).
constexpr int kAnyEnd = 1 << 20;

struct BoxCase {
    const char* name;
    Box box;
    std::vector<int> signals;  // sent one right after the other once the box shows
    int status;                // as GameProcess::wait gives it
    const char* row;           // a row the run writes (empty: none)
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class SystemBoxes : public WorldAroundTheGame, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(SystemBoxes, AQuitRequestClosesTheBoxAndNothingOfItOutlivesTheGame) {
    const BoxCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
    std::string script = kClosingMark;
    if (c.box == Box::Script)
        script += afterTheDemoEachFrame("if frames == 5 then Platform:showMessageBox(\"Boxes test: a frame's box\") end\n");
    const std::string game = gameWithStartScript(script);
    OwnDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty());
    XClient client(display.name());
    ASSERT_NE(client.display(), nullptr);
    auto variables = environment();
    // During a frame every allocation of the main thread from that size up fails.
    if (c.box == Box::TheEnd)
        for (const auto& [key, value] : withFaults("new:size=200000:thread=main:count=0")) variables[key] = value;
    variables["DISPLAY"] = display.name();
    variables["QOR_TEST_MODE"] = "0";
    variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
    QOREngine::SingleInstanceLock held;
    if (c.box == Box::AlreadyRunning) ASSERT_TRUE(held.acquire(runtime.str() + "/Quillmere Ostrowyn.lock"));
    // The game's own boxes bear its title.
    const std::string caption = c.box == Box::TheEnd ? "Error" : kTitle;

    GameProcess process(game, variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    // The box: a dialog shown at the top level with the box's caption.
    Window box = 0;
    waitUntil(
        [&] {
            for (Window window : client.shownTopLevelWindows())
                if (client.isDialog(window) && client.titleOf(window) == caption) box = window;
            const std::string text = said("run.txt");
            return box != 0 || text.find("could not be shown") != std::string::npos ||
                   text.find("Log finished.") != std::string::npos;
        },
        kRunSeconds);
    ASSERT_NE(box, 0u) << "no box shown\n" << said("run.txt");
    // A box shown over the game's window is kept above it, as the game's own box was.
    if (c.box == Box::Script) EXPECT_EQ(client.findWindow(kTitle, box), client.transientFor(box));

    for (int number : c.signals) process.signal(number);
    const auto start = std::chrono::steady_clock::now();
    const int status = process.wait(60);
    std::printf("%s: the game ended %.2f s after the signal\n", c.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::string text = said("run.txt");
    if (c.status == kAnyEnd) EXPECT_NE(GameProcess::kTimedOut, status) << text;
    else EXPECT_EQ(c.status, status) << text;
    // Nothing of the game's is left on the screen or among the processes.
    EXPECT_TRUE(waitUntil([&] { return client.shownTopLevelWindows().empty(); }, 30)) << "a box is left on screen";
    std::vector<int> left;
    EXPECT_TRUE(waitUntil(
        [&] {
            left = processesRunning(game);
            return left.empty();
        },
        30))
        << "a process of the game's is left: " << (left.empty() ? 0 : left.front());
    if (*c.row) EXPECT_NE(text.find(c.row), std::string::npos) << text;
    expectNoSanitizerReport(text);
    expectSeededPlayers(storage());
    if (c.box == Box::Script && c.status == 0)
        EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run";
}

#define QOR_ALREADY_RUNNING "Message box 'Quillmere Ostrowyn' closed by a quit request, as if answered with OK: An instance of Quillmere Ostrowyn is already running."
INSTANTIATE_TEST_SUITE_P(
    Ends, SystemBoxes,
    ::testing::Values(
        // Refused: the box answered, the start ends with the guard's status.
        BoxCase{"AlreadyRunningSigterm", Box::AlreadyRunning, {SIGTERM}, 255, QOR_ALREADY_RUNNING},
        BoxCase{"AlreadyRunningSigint", Box::AlreadyRunning, {SIGINT}, 255, QOR_ALREADY_RUNNING},
        BoxCase{"AlreadyRunningSighup", Box::AlreadyRunning, {SIGHUP}, 255, QOR_ALREADY_RUNNING},
        // The second request ends the game at once, whatever the first did.
        BoxCase{"AlreadyRunningTwoSigterms", Box::AlreadyRunning, {SIGTERM, SIGTERM}, kAnyEnd, ""},
        BoxCase{"AlreadyRunningSigkill", Box::AlreadyRunning, {SIGKILL}, -2000 - SIGKILL, ""},
        // The frame goes on after the box, and the request is taken at the loop's next turn.
        BoxCase{"ScriptsBoxSigterm", Box::Script, {SIGTERM}, 0,
                "Message box 'Quillmere Ostrowyn' closed by a quit request, as if answered with OK: Boxes test: a frame's box"},
        BoxCase{"ScriptsBoxSigkill", Box::Script, {SIGKILL}, -2000 - SIGKILL, ""},
        // The end's message, shown after the players' save: the end goes on to its status.
        BoxCase{"TheEndsBoxSigterm", Box::TheEnd, {SIGTERM}, 1,
                "Message box 'Error' closed by a quit request, as if answered with OK: There is not enough memory"}),
    QORTest::caseName);
#undef QOR_ALREADY_RUNNING

// The box shown now on the display: a dialog at the top level with the caption; 0 when none came
// within the time, or the run said that it could not show one or ended its log.
Window shownBox(const XClient& client, const std::string& caption, const fs::path& run, double seconds) {
    Window box = 0;
    waitUntil(
        [&] {
            for (Window window : client.shownTopLevelWindows())
                if (client.isDialog(window) && client.titleOf(window) == caption) box = window;
            const std::string text = readFile(run);
            return box != 0 || text.find("could not be shown") != std::string::npos ||
                   text.find("Log finished.") != std::string::npos;
        },
        seconds);
    return box;
}

const char* const kClosedByTheRequest = "Message box 'Quillmere Ostrowyn' closed by a quit request, as if answered with OK: ";

// The game started from a terminal, which sends its Ctrl+C (SIGINT) to the game's whole process
// group. While a frame's box shows, that closes the box as a quit request does, as if OK was
// pressed: the box's process is in a group of its own, and only the game's handler ends it. Then
// appWillClose asks for a box: after the quit signal it returns at once, without a process for it
// (from there on the plan refuses every process start), and the game closes as usual.
class SystemBoxesFromATerminal : public WorldAroundTheGame {};

TEST_F(SystemBoxesFromATerminal, CtrlCClosesTheBoxAndABoxAskedForAfterItReturnsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
    const std::string game = gameWithStartScript(
        std::string(kClosingMark) +
        "local closingWillClose = appWillClose\n"
        "function appWillClose()\n"
        "    local marker = io.open(Platform:getStoragePath() .. 'box-after-the-signal', 'w')\n"
        "    if marker then marker:close() end\n"
        "    Platform:showMessageBox('Boxes test: a box after the signal')\n"
        "    closingWillClose()\n"
        "end\n" +
        afterTheDemoEachFrame("if frames == 5 then Platform:showMessageBox(\"Boxes test: a frame's box\") end\n"));
    OwnDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty());
    XClient client(display.name());
    ASSERT_NE(client.display(), nullptr);
    auto variables = environment();
    for (const auto& [key, value] : withFaults("fork:after=box-after-the-signal:count=0:errno=EAGAIN"))
        variables[key] = value;
    variables["DISPLAY"] = display.name();
    variables["QOR_TEST_MODE"] = "0";
    variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
    GameProcessOptions options;
    options.ownProcessGroup = true;
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    ASSERT_NE(shownBox(client, kTitle, out("run.txt"), kRunSeconds), 0u) << "no box shown\n" << said("run.txt");

    process.signalGroup(SIGINT);
    const int status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(0, status) << text;
    for (const char* box : {"Boxes test: a frame's box", "Boxes test: a box after the signal"})
        EXPECT_NE(text.find(std::string(kClosedByTheRequest) + box), std::string::npos) << box << "\n" << text;
    EXPECT_EQ(text.find("could not be shown"), std::string::npos) << text;
    EXPECT_TRUE(waitUntil([&] { return client.shownTopLevelWindows().empty(); }, 30)) << "a box is left on screen";
    EXPECT_TRUE(waitUntil([&] { return processesRunning(game).empty(); }, 30)) << "a process of the game's is left";
    expectRowsAndTheLogClosed(text, {});
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run";
}

// A box shown inside a script call waits for the player, with a quit request standing that does
// not close boxes (only a quit signal does): the window's close before appWillClose shows one, or
// the run's time limit passed while initGame shows one. Kept open past the grace and the time after
// which the watch ends a call that its hook cannot reach (6 seconds), the box is still there and
// the game waits; the wait is no long call (no warning for it), and once the player answered, the
// call is timed anew: it finishes its 0.3 seconds of work within its new grace, and the game closes
// as usual.
struct BoxInACallCase {
    const char* name;
    std::string script;    // after the demo's start script
    bool closeTheWindow;   // the request: the window's close (else the time limit, 1 second)
};

void PrintTo(const BoxInACallCase& c, std::ostream* out) { *out << c.name; }

const char* const kMarkAndBusy =
    "local function mark(key) ProfilesManager:getCurrentProfile():getGameState():setState(key, 'set') end\n"
    "local function now() local file = io.open('/proc/uptime') local t = file:read('*n') file:close() return t end\n"
    "local function busy(seconds) local start = now() while now() - start < seconds do end end\n";
// What the call does around its box.
const char* const kBoxThenWork =
    "    Platform:showMessageBox('Boxes test: a box inside a call')\n"
    "    busy(0.3)\n"
    "    mark('afterTheBox')\n";

class ABoxInsideAScriptCall : public WorldAroundTheGame, public ::testing::WithParamInterface<BoxInACallCase> {};

TEST_P(ABoxInsideAScriptCall, WaitsForThePlayerWithAQuitRequestStanding) {
    const BoxInACallCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
    const std::string game = gameWithStartScript(std::string(kClosingMark) + kMarkAndBusy + c.script);
    OwnDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty());
    XClient client(display.name());
    ASSERT_NE(client.display(), nullptr);
    auto variables = environment();
    variables["DISPLAY"] = display.name();
    variables["QOR_TEST_MODE"] = "0";
    variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
    if (!c.closeTheWindow) variables["QOR_EXIT_AFTER_SECONDS"] = "1";
    GameProcess process(game, variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    if (c.closeTheWindow) {
        ASSERT_TRUE(waitForText(out("run.txt"), "First frame presented", kRunSeconds)) << said("run.txt");
        const Window window = client.findWindow(kTitle);
        ASSERT_NE(window, 0u);
        client.closeAsAWindowManager(window);
    }
    const Window box = shownBox(client, kTitle, out("run.txt"), kRunSeconds);
    ASSERT_NE(box, 0u) << "no box shown\n" << said("run.txt");

    EXPECT_EQ(GameProcess::kTimedOut, process.wait(10)) << "the game did not wait for the player\n" << said("run.txt");
    const std::vector<Window> shown = client.shownTopLevelWindows();
    EXPECT_NE(std::find(shown.begin(), shown.end(), box), shown.end()) << "the box went without its answer";
    // The player answers.
    client.closeAsAWindowManager(box);
    const int status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(0, status) << text;
    // The rows from the first frame on for a box after it: the demo's start before it may run long
    // enough for a warning of its own. (The time limit's case has no demo.)
    const std::string fromTheBox =
        c.closeTheWindow ? text.substr(std::min(text.find("First frame presented"), text.size())) : text;
    for (const char* row : {"has not returned", "interrupted by a quit request", "does not return"})
        EXPECT_EQ(fromTheBox.find(row), std::string::npos) << row << "\n" << text;
    expectRowsAndTheLogClosed(text, {});
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "afterTheBox")) << "the call did not finish after the box";
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run";
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ABoxInsideAScriptCall,
    ::testing::Values(BoxInACallCase{"AppWillCloseAfterTheWindowsClose",
                                     "local closingWillClose = appWillClose\n"
                                     "function appWillClose()\n" +
                                         std::string(kBoxThenWork) +
                                         "    closingWillClose()\n"
                                         "end\n",
                                     true},
                      // Without the demo's own start: the time limit stands from the call's
                      // start, and the demo's scenes, which a sanitizer build on a loaded machine
                      // builds for seconds, would take the call's grace before the box.
                      BoxInACallCase{"InitGameUnderTheTimeLimit",
                                     "function initGame()\n" + std::string(kBoxThenWork) + "end\n", false}),
    QORTest::caseName);

}  // namespace
