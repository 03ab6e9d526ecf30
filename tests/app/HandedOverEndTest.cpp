// The game executable when one of its other threads runs out of memory: that thread hands the end
// over, and the main thread carries it out where it next looks, at its loop's turn or in the wait
// for an instant load, well within the 3 seconds the end's watcher leaves it. Only a main thread
// that cannot look (stuck where the failing thread left it) is ended by the watcher, after those
// 3 seconds. Either way the game ends with status 1, its row, its players saved and its log
// finished. A second quit request is not held up by a hand-over: one that comes while the watcher
// leaves the main thread its turn is carried out at once, and one that comes while another thread's
// end is stuck in its save ends the process by its signal at once.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

// The faults library's row for the failing thread's first failed allocation.
const char* const kFailureRow = "qor-faults: new #1 on";
const char* const kEndRow = "Not enough memory: an allocation failed ";
// Each write of the end's watcher, told by the faults library (a rule that counts them and fails
// none, with every counted call told).
const char* const kWatcherCounted = "write:thread=qor-end-watch:nth=0";
const char* const kWatcherWrote = "qor-faults: write #1 on";

class HandedOverEnd : public WorldAroundTheGame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
        m_seeded = stampOf(data() + "Player 1_state.xml");
    }

    // A run that ends by itself, watched as it goes: its status, and when the failing thread's
    // first failure and the end's row reached its output (seconds from the start; -1: never).
    struct Watched {
        int status = GameProcess::kTimedOut;
        double failed = -1;
        double ended = -1;
        std::string text;
    };
    Watched watchRun(const std::string& plan, const std::map<std::string, std::string>& changes,
                     const std::string& executable) {
        auto variables = environment();
        for (const auto& [key, value] : withFaults(plan, "2")) variables[key] = value;
        for (const auto& [key, value] : changes) variables[key] = value;
        Watched run;
        GameProcess game(executable, variables, out("run.txt"), {});
        EXPECT_TRUE(game.started());
        const auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        while (run.status == GameProcess::kTimedOut && elapsed() < kRunSeconds) {
            const std::string text = said("run.txt");
            if (run.failed < 0 && text.find(kFailureRow) != std::string::npos) run.failed = elapsed();
            if (run.ended < 0 && text.find(kEndRow) != std::string::npos) run.ended = elapsed();
            run.status = game.wait(0.01);
        }
        run.text = said("run.txt");
        if (run.failed < 0 && run.text.find(kFailureRow) != std::string::npos) run.failed = elapsed();
        if (run.ended < 0 && run.text.find(kEndRow) != std::string::npos) run.ended = elapsed();
        return run;
    }

    // Ended for lack of memory on the thread `where` names: status 1, the rows, the log finished, no
    // sanitizer report, the players whole and saved (the current player's file rewritten).
    void expectEndedWithPlayersSaved(const Watched& run, const std::string& where) {
        EXPECT_EQ(1, run.status) << run.text;
        expectRowsAndTheLogClosed(run.text, {kFailureRow, kEndRow + where + ", and the game cannot go on.",
                                             "Message box 'Error': There is not enough memory for the game to go on."});
        EXPECT_NE(m_seeded, stampOf(data() + "Player 1_state.xml")) << "the players were not saved";
        expectSeededPlayers(storage());
    }

    std::string m_seeded;
};

// --- the main thread looks where it may wait --------------------------------------------------

struct LookCase {
    const char* name;
    const char* plan;  // the failing thread's memory, then the watcher's writes counted
    const char* where;
    bool instantLoad;  // the start script waits for a texture the loader reads (its first failure)
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class MainThreadLooks : public HandedOverEnd, public ::testing::WithParamInterface<LookCase> {};

// The main thread, not the watcher, carries out the end (the watcher writes nothing), and its row
// follows the failure well within the watcher's 3 seconds, however loaded the machine.
TEST_P(MainThreadLooks, AndEndsTheGameSoonAfterTheFailure) {
    const LookCase& c = GetParam();
    std::string game = gameExecutable();
    if (c.instantLoad) {
        GameCopy copy(gameExecutable(), installed.path());
        ASSERT_TRUE(copy.copied());
        game = copy.path();
        // A texture that nothing else loads: the first the loader reads after the script's request.
        const fs::path textures = installed.path() / "Data" / "Textures" / "Demo";
        linkData(demoData(), installed.path() / "Data", {"Scripts/Init.lua", "Textures/Demo/waited-for.png"});
        fs::copy_file(demoData() / "Textures" / "Demo" / "background.png", textures / "waited-for.png");
        writeStartScript(installed.path() / "Data",
                         "CreateSpriteEntityInstant(\"Data/Textures/Demo/waited-for.png\")\n");
    }
    // Long enough a run that the end never comes by itself before the watcher's time.
    const Watched run =
        watchRun(std::string(c.plan) + ";" + kWatcherCounted, {{"QOR_EXIT_AFTER_FRAMES", "3000"}}, game);
    expectEndedWithPlayersSaved(run, c.where);
    EXPECT_EQ(run.text.find(kWatcherWrote), std::string::npos) << "the end's watcher ended the game\n" << run.text;
    ASSERT_GE(run.failed, 0) << run.text;
    ASSERT_GE(run.ended, 0) << run.text;
    EXPECT_LT(run.ended - run.failed, 2.0) << "the end came " << run.ended - run.failed << " s after the failure";
}

INSTANTIATE_TEST_SUITE_P(
    Where, MainThreadLooks,
    ::testing::Values(
        // The audio worker's memory goes once the main thread polled its events 100 times: the
        // main thread is then in its loop, and finds the end at its next turn.
        LookCase{"AtItsLoopsTurn", "events:thread=main:nth=100:pass=1;new:thread=qor-audio:afterfault=1:count=0",
                 "on the audio read-ahead thread", false},
        // The loader's memory goes once it opens the texture the start script waits for.
        LookCase{"WaitingForAnInstantLoad", "new:thread=qor-loader:after=waited-for.png:count=0",
                 "on the resource loader's thread", true}),
    QORTest::caseName);

// --- a main thread that cannot look ---------------------------------------------------------------

// The main thread stuck for good inside a call of its loop's turn (its event poll never returns),
// then the audio worker's memory goes: the watcher ends the game after leaving the main thread its
// 3 seconds, saving the players from its own thread.
TEST_F(HandedOverEnd, AMainThreadThatCannotLookIsEndedByTheWatcher) {
    const std::string plan = "events:thread=main:nth=100:block=1;new:thread=qor-audio:afterfault=1:count=0;";
    const Watched run = watchRun(plan + kWatcherCounted, {{"QOR_EXIT_AFTER_FRAMES", "3000"}}, gameExecutable());
    expectEndedWithPlayersSaved(run, "on the audio read-ahead thread");
    EXPECT_NE(run.text.find(kWatcherWrote), std::string::npos) << "the end's watcher did not end the game\n"
                                                               << run.text;
    ASSERT_GE(run.failed, 0) << run.text;
    ASSERT_GE(run.ended, 0) << run.text;
    EXPECT_GT(run.ended - run.failed, 2.0) << "the watcher did not leave the main thread its turn";
}

// --- a second quit request meanwhile -----------------------------------------------------------

// The main thread stuck for good inside a call of its loop's turn (its event poll never returns);
// the game's first quit request is taken then, and cannot close it. What comes after is the case's.
class SecondRequestMeanwhile : public HandedOverEnd {
protected:
    // Starts the game with the plan (after the main thread's stuck poll) and sends the first
    // request once the poll is stuck.
    void startAndAskToQuit(const std::string& plan) {
        auto variables = environment();
        for (const auto& [key, value] : withFaults("events:thread=main:nth=100:block=1;" + plan))
            variables[key] = value;
        variables["QOR_EXIT_AFTER_FRAMES"] = "3000";
        process = std::make_unique<GameProcess>(gameExecutable(), variables, out("run.txt"));
        ASSERT_TRUE(process->started());
        ASSERT_TRUE(waitForText(out("run.txt"), "qor-faults: events #100 on - blocks", kRunSeconds)) << said("run.txt");
        sent = Clock::now();
        ASSERT_TRUE(process->signalTaken(SIGTERM)) << said("run.txt");
        first = Clock::now();
    }
    // Waits until the stop of the first request is over.
    void waitForTheFirstStopsEnd() { std::this_thread::sleep_until(first + kPastTheStop); }

    using Clock = std::chrono::steady_clock;
    std::unique_ptr<GameProcess> process;
    Clock::time_point sent, first;
    const TempFolder marks{"qor-end-marks"};
};

// The audio worker's memory goes only once the first stop is over (its failing allocation waits
// for the test's word): the main thread's 3 seconds begin after that word. The second request,
// once the watcher waits for the main thread (its timed wait begun), ends the game at once with
// its players saved, well before those 3 seconds are up; the end for lack of memory never comes.
TEST_F(SecondRequestMeanwhile, IsTakenAtOnceDuringTheMainThreadsTurn) {
    const std::string fail = marks.str() + "/fail";
    ASSERT_NO_FATAL_FAILURE(startAndAskToQuit("new:thread=qor-audio:afterfault=1:count=0:until=" + fail +
                                              ";timedwait:thread=qor-end-watch:pass=1"));
    waitForTheFirstStopsEnd();
    const Clock::time_point failing = Clock::now();
    writeFile(fail, "");
    ASSERT_TRUE(waitForText(*process, out("run.txt"), "qor-faults: timedwait #1 on - goes on", kRunSeconds))
        << said("run.txt");
    ASSERT_TRUE(process->signalTaken(SIGTERM)) << said("run.txt");
    ASSERT_TRUE(waitForText(*process, out("run.txt"), "A second quit request (SIGTERM) came", kRunSeconds))
        << said("run.txt");
    const double ended = since(failing);
    const int status = process->wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(-2000 - SIGTERM, status) << "ended by the signal\n" << text;
    expectSecondRequestRow(text, "SIGTERM", sent);
    expectRowsAndTheLogClosed(text, {kFailureRow});
    EXPECT_EQ(text.find(kEndRow), std::string::npos) << "the end for lack of memory came first\n" << text;
    EXPECT_LT(ended, 3.0) << "the request waited for the main thread's turn\n" << text;
    EXPECT_NE(m_seeded, stampOf(data() + "Player 1_state.xml")) << "the players were not saved";
    expectSeededPlayers(storage());
}

// The watcher carries out the end for lack of memory after the main thread's turn, and that end's
// save of the players' list does not return. The second request ends the process by its signal at
// once, not at the end's bound (SIGALRM after 10 seconds); the list is the last whole one.
TEST_F(SecondRequestMeanwhile, EndsAnotherThreadsStuckEndAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startAndAskToQuit("new:thread=qor-audio:afterfault=1:count=0;"
                                              "rename:path=users.xml:thread=qor-end-watch:block=1"));
    ASSERT_TRUE(waitForText(*process, out("run.txt"), "users.xml blocks", kRunSeconds)) << said("run.txt");
    waitForTheFirstStopsEnd();
    ASSERT_TRUE(process->signalTaken(SIGTERM)) << said("run.txt");
    const int status = process->wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(-2000 - SIGTERM, status) << "ended by the signal, not by the end's bound (-2014)\n" << text;
    EXPECT_NE(text.find(kEndRow + std::string("on the audio read-ahead thread")), std::string::npos) << text;
    expectNoSanitizerReport(text);
    expectSeededPlayers(storage());
}

}  // namespace
