// The game executable when one of its other threads runs out of memory: that thread hands the end
// over, and the main thread carries it out where it next looks, at its loop's turn or in the wait
// for an instant load, well within the 3 seconds the end's watcher leaves it. Only a main thread
// that cannot look (stuck where the failing thread left it) is ended by the watcher, after those
// 3 seconds. Either way the game ends with status 1, its row, its players saved and its log
// finished.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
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

}  // namespace
