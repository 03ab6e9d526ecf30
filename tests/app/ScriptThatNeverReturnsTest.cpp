// A script call that never returns: the real game on an X server of its own, with a start script
// of the test's whose handler loops for good (an update handler, a button's onPress reached by a
// real click, appWillClose, an onDestroy of the tree's end). Whatever the quit request (SIGTERM,
// SIGINT, SIGHUP, the window manager's close, the window destroyed by another program, the display's
// connection lost, the run's time limit), the loop is interrupted, the game closes in order and the progress made before the
// loop is there at the next start, also when the script watch's thread cannot be had. A handler
// that takes less than the grace is not cut off; a call that runs on is logged once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "app/WorldAroundTheGame.h"
#include "support/XPointer.h"

// Last: Xlib's macros (None, Status, True...) would reach the engine's headers.
#include "app/XClient.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kTitle = "Quillmere Ostrowyn";
const char* const kInterrupted = "interrupted by a quit request";
const char* const kLongCall = "has not returned; the game waits for it";
// The end after a request: the grace of the looping call (and of appWillClose or an onDestroy
// looping after it), then the shutdown, on a sanitizer build on a machine loaded past its cores
// (the sanitizers' leak check at the end alone takes seconds there). Without the
// watch there is no end at all.
const double kEndBound = 60;
// How long a run is waited for once it was asked to end (it ends well within this, or never).
const double kEndWait = 120;

// For the start scripts: marks on the current player (saved with the players at the end), the
// wall clock (the processor time would count the game's other threads) and a busy wait on it.
const char* const kHelpers =
    "local function mark(key) ProfilesManager:getCurrentProfile():getGameState():setState(key, 'set') end\n"
    "local function now() local file = io.open('/proc/uptime') local t = file:read('*n') file:close() return t end\n"
    "local function busy(seconds) local start = now() while now() - start < seconds do end end\n";

// What a row loops in, after the progress mark "beforeTheLoop" and the row "the loop starts".
std::string loopStarts(const std::string& loop) {
    return "        mark('beforeTheLoop')\n"
           "        WriteInfo('Never returning: the loop starts')\n"
           "        " + loop + "\n";
}

// An update handler that loops at the third frame.
std::string inAnUpdateHandler(const std::string& loop) {
    return std::string(kClosingMark) + kHelpers + afterTheDemoEachFrame("    if frames == 3 then\n" + loopStarts(loop) + "    end\n");
}

// A button of the test's own in the middle of the window's bottom (world 512, 740: the 1024 units
// wide world in the middle of the 1366 pixels), whose onPress loops; "the button is there" once
// the game has it.
std::string inAButtonsHandler() {
    return std::string(kClosingMark) + kHelpers +
           "local demoInit = initGame\n"
           "function initGame()\n"
           "    demoInit()\n"
           "    local window = CreateWindowLayerEntity():createWindow()\n"
           "    window:setXY(512, 740)\n"
           "    local look = 'Data/Textures/Demo/menu_button.png'\n"
           "    local button = CreateButtonEntity(CreateSpriteEntityInstant(look), CreateSpriteEntityInstant(look),\n"
           "                                      CreateSpriteEntityInstant(look))\n"
           "    button:attachTo(window)\n"
           "    window:registerControl(button)\n"
           "    button.onPress:add(function()\n" +
           loopStarts("while true do end") +
           "    end)\n"
           "    WriteInfo('Never returning: the button is there')\n"
           "end\n";
}

const std::string kInAppWillClose = std::string(kHelpers) +
                                    "function appWillClose()\n" + loopStarts("while true do end") + "end\n";

// An entity of the tree whose onDestroy loops when the tree goes at the end.
const std::string kInAnOnDestroy = std::string(kClosingMark) + kHelpers +
                                   "local demoInit = initGame\n"
                                   "function initGame()\n"
                                   "    demoInit()\n"
                                   "    CreateSpriteEntity('').onDestroy:add(function()\n" +
                                   loopStarts("while true do end") +
                                   "    end)\n"
                                   "end\n";

// appFocusLost, after the demo's, loops: the window was hidden (or lost the keyboard's focus).
const std::string kInAppFocusLost = std::string(kClosingMark) + kHelpers +
                                    "local demoFocusLost = appFocusLost\n"
                                    "function appFocusLost()\n"
                                    "    demoFocusLost()\n" +
                                    loopStarts("while true do end") +
                                    "end\n";

// initGame, after the demo's, loops before the first frame.
const std::string kInInitGame = std::string(kClosingMark) + kHelpers +
                                "local demoInit = initGame\n"
                                "function initGame()\n"
                                "    demoInit()\n" +
                                loopStarts("while true do end") +
                                "end\n";

// DisplayLost: the server closes the game's connection (as `xkill` does, and as it does to every
// client when it ends). OwnEnd: the game ends by itself (QOR_EXIT_AFTER_FRAMES), with no request.
enum class Request { Sigterm, Sigint, Sighup, WindowClose, WindowDestroyed, TimeLimit, DisplayLost, OwnEnd };

// The script watch's thread among the game's own thread starts (see RefusedThreadsTest.cpp).
const int kWatchThreadStart = 3;
const char* const kWatchThreadRefused = "The script watch's thread cannot start";

struct LoopCase {
    const char* name;
    std::string script;  // after the demo's start script
    Request request;
    bool click = false;          // the loop starts with a click on the test's button
    bool loopsAtTheEnd = false;  // the loop comes after the request (appWillClose, onDestroy)
    bool withoutTheWatchThread = false;  // its start refused, as a process limit refuses it
    bool beforeTheFirstFrame = false;    // the loop starts inside initGame
    // Once the first frame came the test hides the game's window, as a window manager minimizing
    // it does (the loop starts in appFocusLost then): the game makes no request on its window after
    // it goes, and only the server's word of its destruction (DestroyNotify) tells of it.
    bool hiddenFirst = false;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class ScriptThatNeverReturns : public WorldAroundTheGame {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(seedPlayers(storage())); }

    // Starts the game copy on the display; true once its first frame came.
    bool start(const std::string& game, const std::map<std::string, std::string>& changes = {},
               const char* started = "First frame presented") {
        auto variables = environment();
        variables["DISPLAY"] = display.name();
        variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";  // no end of its own
        for (const auto& [key, value] : changes) variables[key] = value;
        process = std::make_unique<GameProcess>(game, variables, out("run.txt"));
        return process->started() && waitFor(started);
    }
    bool waitFor(const std::string& row, double seconds = kRunSeconds) { return waitForText(out("run.txt"), row, seconds); }
    // Sends the request and waits for the end: its status and the seconds it took.
    int requestAndWait(Request request, double& seconds) {
        const Clock::time_point start = Clock::now();
        switch (request) {
            case Request::Sigterm: process->signal(SIGTERM); break;
            case Request::Sigint: process->signal(SIGINT); break;
            case Request::Sighup: process->signal(SIGHUP); break;
            case Request::WindowClose:
            case Request::WindowDestroyed:
            case Request::DisplayLost: {
                XClient client(display.name());
                const Window window = client.display() ? client.findWindow(kTitle) : 0;
                EXPECT_NE(0u, window);
                if (!window) break;
                if (request == Request::WindowClose)
                    client.closeAsAWindowManager(window);
                else if (request == Request::WindowDestroyed)
                    client.destroy(window);
                else
                    client.killClientOf(window);
                break;
            }
            case Request::TimeLimit:
            case Request::OwnEnd: break;  // it came (or comes) by itself
        }
        const int status = process->wait(kEndWait);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return status;
    }
    // The players after the run: the seeded ones whole, and the run's marks saved.
    void expectPlayersWithMarks(const std::vector<std::string>& marks) {
        expectSeededPlayers(storage());
        for (const std::string& mark : marks) EXPECT_TRUE(playerHasState(storage(), mark)) << mark << " was not saved";
    }

    OwnDisplay display{"1920x1080x24"};
    QORTest::XPointer pointer{display.name()};
    std::unique_ptr<GameProcess> process;
};

class LoopsForGood : public ScriptThatNeverReturns, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopsForGood, IsInterruptedAndTheGameClosesWithItsPlayersSaved) {
    const LoopCase& c = GetParam();
    ASSERT_FALSE(display.name().empty());
    ASSERT_TRUE(pointer.ok());
    const std::string game = gameWithStartScript(c.script);
    // The time limit: long enough for the start, so that the loop comes before it.
    std::map<std::string, std::string> changes;
    if (c.request == Request::TimeLimit) changes["QOR_EXIT_AFTER_SECONDS"] = "60";
    if (c.withoutTheWatchThread)
        for (const auto& [key, value] : withFaults("thread:path=" + fs::path(game).filename().string() +
                                                   ":nth=" + std::to_string(kWatchThreadStart) + ":errno=EAGAIN"))
            changes[key] = value;
    ASSERT_TRUE(start(game, changes, c.beforeTheFirstFrame ? "Never returning: the loop starts" : "First frame presented"))
        << said("run.txt");
    if (c.click) {
        ASSERT_TRUE(waitFor("Never returning: the button is there")) << said("run.txt");
        int x = 0, y = 0;
        ASSERT_TRUE(pointer.findWindow(kTitle, x, y));
        pointer.click(x + 683, y + 740);
    }
    if (c.hiddenFirst) {
        XClient hider(display.name());
        const Window window = hider.display() ? hider.findWindow(kTitle) : 0;
        ASSERT_NE(0u, window);
        hider.unmap(window);
    }
    if (!c.loopsAtTheEnd) ASSERT_TRUE(waitFor("Never returning: the loop starts")) << said("run.txt");
    double seconds = 0;
    const int status = requestAndWait(c.request, seconds);
    const std::string text = said("run.txt");
    ASSERT_NE(GameProcess::kTimedOut, status) << "the game never ended\n" << text;
    // Without its display the game ends with a failure status, as it does outside a call.
    EXPECT_EQ(c.request == Request::DisplayLost ? 1 : 0, status) << text;
    if (c.request != Request::TimeLimit) EXPECT_LT(seconds, kEndBound) << text;
    // The loop's error with its traceback: where the start script loops.
    const size_t row = text.find(kInterrupted);
    ASSERT_NE(std::string::npos, row) << text;
    EXPECT_NE(std::string::npos, text.find("stack traceback:", row)) << text;
    EXPECT_NE(std::string::npos, text.find("Data/Scripts/Init.lua:", row)) << text;
    expectRowsAndTheLogClosed(text, {"Never returning: the loop starts"});
    EXPECT_EQ(c.withoutTheWatchThread, text.find(kWatchThreadRefused) != std::string::npos) << text;
    if (c.script.find(kClosingMark) != std::string::npos) expectPlayersWithMarks({"beforeTheLoop", "closing"});
    else expectPlayersWithMarks({"beforeTheLoop"});
}

INSTANTIATE_TEST_SUITE_P(
    Where, LoopsForGood,
    ::testing::Values(LoopCase{"UpdateHandlerSigterm", inAnUpdateHandler("while true do end"), Request::Sigterm},
                      LoopCase{"UpdateHandlerSigint", inAnUpdateHandler("while true do end"), Request::Sigint},
                      LoopCase{"UpdateHandlerWindowClose", inAnUpdateHandler("while true do end"), Request::WindowClose},
                      LoopCase{"UpdateHandlerWindowDestroyed", inAnUpdateHandler("while true do end"),
                               Request::WindowDestroyed},
                      LoopCase{"UpdateHandlerDisplayLost", inAnUpdateHandler("while true do end"),
                               Request::DisplayLost},
                      LoopCase{"UpdateHandlerSigtermWithoutTheWatchThread", inAnUpdateHandler("while true do end"),
                               Request::Sigterm, false, false, true},
                      LoopCase{"UpdateHandlerTimeLimit", inAnUpdateHandler("while true do end"), Request::TimeLimit},
                      LoopCase{"UpdateHandlerPcallSighup",
                               inAnUpdateHandler("while true do pcall(function() while true do end end) end"),
                               Request::Sighup},
                      LoopCase{"ButtonHandlerSigterm", inAButtonsHandler(), Request::Sigterm, true},
                      LoopCase{"ButtonHandlerWindowClose", inAButtonsHandler(), Request::WindowClose, true},
                      LoopCase{"AppWillCloseSigterm", kInAppWillClose, Request::Sigterm, false, true},
                      LoopCase{"AppWillCloseWindowClose", kInAppWillClose, Request::WindowClose, false, true},
                      LoopCase{"AppWillCloseWindowDestroyed", kInAppWillClose, Request::WindowDestroyed, false, true},
                      LoopCase{"OnDestroyAtTheEndSighup", kInAnOnDestroy, Request::Sighup, false, true},
                      LoopCase{"InitGameSigterm", kInInitGame, Request::Sigterm, false, false, false, true},
                      LoopCase{"InitGameWindowClose", kInInitGame, Request::WindowClose, false, false, false, true},
                      LoopCase{"HiddenWindowsFocusLossWindowDestroyed", kInAppFocusLost, Request::WindowDestroyed, false,
                               false, false, false, true}),
    QORTest::caseName);

// Lua runs no hook inside a finalizer (__gc): a loop there cannot be interrupted. The quit request
// still ends the game, at once, once the hook has not run for a while past the grace, with its
// players saved: a finalizer that loops inside an update handler's garbage collection (the
// progress of the run there, appWillClose not run), and one that loops only as the script host
// closes at the end (after appWillClose and the players' closing save), also at an end the game
// came to by itself, with no quit request standing.
struct UnreachableCase {
    const char* name;
    std::string script;
    bool loopsAtTheClose;
    const char* row;
    bool ownEnd = false;  // the game ends by itself, no quit request standing (else SIGTERM)
};
void PrintTo(const UnreachableCase& c, std::ostream* out) { *out << c.name; }

class BeyondTheHooksReach : public ScriptThatNeverReturns, public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(BeyondTheHooksReach, AQuitRequestStillEndsTheGameWithItsPlayersSaved) {
    const UnreachableCase& c = GetParam();
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer runs a signal's handler on the thread the signal reached (the main thread)
    // only once that thread calls into the C library, and a finalizer's Lua loop never does: the
    // signal is never taken.
    if (!c.loopsAtTheClose) GTEST_SKIP() << "under ThreadSanitizer the SIGTERM sent during the loop is never handled";
#endif
    ASSERT_FALSE(display.name().empty());
    std::map<std::string, std::string> changes;
    if (c.ownEnd) changes["QOR_EXIT_AFTER_FRAMES"] = "30";
    ASSERT_TRUE(start(gameWithStartScript(c.script), changes)) << said("run.txt");
    ASSERT_TRUE(waitFor(c.loopsAtTheClose ? "Never returning: the finalizer is kept" : "Never returning: the loop starts"))
        << said("run.txt");
    double seconds = 0;
    const int status = requestAndWait(c.ownEnd ? Request::OwnEnd : Request::Sigterm, seconds);
    const std::string text = said("run.txt");
    ASSERT_NE(GameProcess::kTimedOut, status) << "the game never ended\n" << text;
    EXPECT_EQ(0, status) << text;
    EXPECT_LT(seconds, kEndBound) << text;
    EXPECT_NE(std::string::npos, text.find(c.row)) << text;
    expectNoSanitizerReport(text);
    if (c.loopsAtTheClose) expectPlayersWithMarks({"closing"});
    else expectPlayersWithMarks({"beforeTheLoop"});
}

INSTANTIATE_TEST_SUITE_P(
    Finalizers, BeyondTheHooksReach,
    ::testing::Values(
        UnreachableCase{"InAnUpdateHandlersCollection",
                        inAnUpdateHandler("setmetatable({}, {__gc = function() while true do end end}) collectgarbage()"),
                        false, "the quit request cannot interrupt it"},
        UnreachableCase{"AsTheScriptHostCloses",
                        std::string(kClosingMark) +
                            "kept = setmetatable({}, {__gc = function() while true do end end})\n"
                            "WriteInfo('Never returning: the finalizer is kept')\n",
                        true, "Closing the script host does not end"},
        UnreachableCase{"AsTheScriptHostClosesAtTheGamesOwnEnd",
                        std::string(kClosingMark) +
                            "kept = setmetatable({}, {__gc = function() while true do end end})\n"
                            "WriteInfo('Never returning: the finalizer is kept')\n",
                        true, "Closing the script host does not end", true}),
    QORTest::caseName);

// A finalizer that loops inside appWillClose's garbage collection, after its mark: the person's
// second request, once the first should have closed the game, ends it at once (before the script
// watch's own end would), with the players and the mark saved on the way.
TEST_F(ScriptThatNeverReturns, ASecondRequestEndsAStuckCloseAtOnceWithItsPlayersSaved) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "under ThreadSanitizer a signal that reaches the looping main thread is never handled";
#endif
    ASSERT_FALSE(display.name().empty());
    const std::string game = gameWithStartScript(
        std::string(kHelpers) + "function appWillClose()\n" + "    mark('closing')\n" +
        loopStarts("setmetatable({}, {__gc = function() while true do end end}) collectgarbage()") + "end\n");
    ASSERT_TRUE(start(game)) << said("run.txt");
    const Clock::time_point sent = Clock::now();
    process->signal(SIGTERM);
    ASSERT_TRUE(waitFor("Never returning: the loop starts")) << said("run.txt");
    // The first request was taken by now, so the stop's moment is measured from here at the latest.
    const Clock::time_point first = Clock::now();
    std::this_thread::sleep_until(first + kPastTheStop);
    ASSERT_TRUE(process->signalTaken(SIGTERM)) << said("run.txt");
    const int status = process->wait(kEndWait);
    const std::string text = said("run.txt");
    EXPECT_EQ(-2000 - SIGTERM, status) << "ended by the signal\n" << text;
    expectSecondRequestRow(text, "SIGTERM", sent);
    expectRowsAndTheLogClosed(text, {});
    EXPECT_EQ(std::string::npos, text.find("the quit request cannot interrupt it")) << text;
    expectPlayersWithMarks({"closing"});
}

// Every frame's update takes 0.3 s, and so does appWillClose before it leaves its mark: a quit
// request lets both finish (they are within the grace), and the game closes as usual.
TEST_F(ScriptThatNeverReturns, AHandlerWithinTheGraceIsNotCutOff) {
    ASSERT_FALSE(display.name().empty());
    const std::string game = gameWithStartScript(
        std::string(kHelpers) +
        "function appWillClose() busy(0.3) mark('closing') end\n" +
        afterTheDemoEachFrame("    if frames >= 3 then\n"
                              "        if frames == 3 then WriteInfo('Never returning: slow frames start') end\n"
                              "        busy(0.3)\n"
                              "        mark('slowFrame')\n"
                              "    end\n"));
    ASSERT_TRUE(start(game)) << said("run.txt");
    ASSERT_TRUE(waitFor("Never returning: slow frames start")) << said("run.txt");
    double seconds = 0;
    const int status = requestAndWait(Request::Sigterm, seconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(0, status) << text;
    EXPECT_LT(seconds, kEndBound) << text;
    EXPECT_EQ(std::string::npos, text.find(kInterrupted)) << text;
    expectRowsAndTheLogClosed(text, {});
    expectPlayersWithMarks({"slowFrame", "closing"});
}

// A handler that loops with no quit asked runs on (nothing interrupts it) and is logged once,
// with where it loops, after a few seconds; the quit asked then ends it.
TEST_F(ScriptThatNeverReturns, ACallThatRunsOnIsLoggedOnceWithWhereItIs) {
    ASSERT_FALSE(display.name().empty());
    const std::string script = inAnUpdateHandler("while true do end");
    const std::string game = gameWithStartScript(script);
    // The loop's line in the start script (after the line that runs the demo's).
    const std::string full = "dofile(\"Data/Scripts/DemoInit.lua\")\n" + script;
    const int line = 1 + int(std::count(full.begin(), full.begin() + full.find("while true do end"), '\n'));
    ASSERT_TRUE(start(game)) << said("run.txt");
    ASSERT_TRUE(waitFor("Never returning: the loop starts")) << said("run.txt");
    ASSERT_TRUE(waitFor(kLongCall, 60)) << said("run.txt");
    EXPECT_EQ(std::string::npos, said("run.txt").find(kInterrupted)) << "interrupted without a request";
    double seconds = 0;
    EXPECT_EQ(0, requestAndWait(Request::Sigterm, seconds));
    const std::string text = said("run.txt");
    const size_t warning = text.find(kLongCall);
    ASSERT_NE(std::string::npos, warning) << text;
    // Nor written again and folded into a count row (the log folds a row that repeats).
    const size_t interrupted = text.find(kInterrupted);
    EXPECT_EQ(std::string::npos, text.find(kLongCall, warning + 1)) << "logged more than once\n" << text;
    EXPECT_EQ(std::string::npos, text.substr(warning, interrupted - warning).find("\nrepeated "))
        << "logged more than once\n" << text;
    const std::string where = "Data/Scripts/Init.lua:" + std::to_string(line) + ":";
    EXPECT_NE(std::string::npos, text.find(where, warning)) << where << "\n" << text;
    EXPECT_LT(text.find(where, warning), interrupted) << text;
    expectRowsAndTheLogClosed(text, {kInterrupted});
    expectPlayersWithMarks({"beforeTheLoop", "closing"});
}

}  // namespace
