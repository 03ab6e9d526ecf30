// The game executable on the demo data with each of its thread starts refused in turn, as a low
// process limit (ulimit -u) or a full process table refuses them: pthread_create answers EAGAIN
// (libqor_faults, support/faults/ThreadCalls.c). Whatever start is refused, the game never aborts
// and keeps its players: without the resource loader's thread it loads on the main thread, without
// its audio worker (or OpenAL's mixer) it runs silently and says so, without the thread that
// times the sound library's last calls at exit it makes them itself, and without the watcher of
// the game's end it says that an end another thread hands over waits for the main thread.
//
// The run counts its thread starts first and refuses each of them after that, by the module that
// asked for it (the game's own, Mesa's, OpenAL's), so that the table follows the machine. Mesa's
// llvmpipe starts one raster thread per core at its first context; with one of them refused, Mesa
// 22.3 waits for it for ever in its first buffer swap (the driver's own fault, inside the driver),
// so these runs draw with LP_NUM_THREADS=0 (no raster threads: llvmpipe draws on the calling
// thread), which leaves every other start of the run in the table.
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

// A run with the plan, drawn without llvmpipe's raster threads (see above).
std::map<std::string, std::string> refusing(const std::string& plan, const char* log) {
    auto variables = withFaults(plan, log);
    variables["LP_NUM_THREADS"] = "0";
    return variables;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A refused start: the module that asked for it (its file name) and its number among that
// module's starts.
struct Start {
    std::string module;
    long number;
};

// The starts that a run with every start counted ("thread:nth=0", log level 2) went through.
std::vector<Start> startsOf(const std::string& text) {
    std::vector<Start> starts;
    std::map<std::string, long> perModule;
    const std::regex line("qor-faults: thread #[0-9]+ on ([^\n]*) passes");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        std::string module = (*it)[1];
        module = module.substr(module.find_last_of('/') + 1);
        starts.push_back(Start{module, ++perModule[module]});
    }
    return starts;
}

const char* const kLoaderRow = "The resource loader's thread cannot start (Resource temporarily unavailable): "
                               "resources are loaded on the main thread.";
const char* const kWorkerRow = "Audio: the read-ahead thread cannot start (Resource temporarily unavailable).";
const char* const kCloserRow = "Audio: the sound output is closed without a thread to time it (Resource temporarily "
                               "unavailable): the exit waits for the sound library.";
const char* const kWatcherRow = "The watcher of the game's end cannot start (Resource temporarily unavailable): an end "
                                "that another thread hands over waits for the main thread.";
const char* const kNoSound = "Message box '': Sound is not available.";

TEST_F(WorldAroundTheGame, EachThreadStartRefusedInTurnEndsNeitherTheGameNorAPlayer) {
    seedPlayers(storage());
    ASSERT_EQ(0, run("count.txt", {}, refusing("thread:nth=0", "2"))) << said("count.txt");
    const std::vector<Start> starts = startsOf(said("count.txt"));
    std::set<std::string> modules;
    for (const Start& start : starts) modules.insert(start.module);
    ASSERT_TRUE(modules.count(fs::path(gameExecutable()).filename().string())) << said("count.txt");
    ASSERT_TRUE(modules.count("libopenal.so.1")) << said("count.txt");

    // Each start alone, then every one of the game's own at once.
    std::vector<std::pair<std::string, std::string>> rows;  // name, plan
    for (const Start& start : starts) {
#ifdef __SANITIZE_THREAD__
        // OpenAL 1.19 joins the event thread it could not start when its context goes (a join of
        // thread 0), which ThreadSanitizer ends with a report of its own: OpenAL's starts are
        // refused in the other builds.
        if (start.module.rfind("libopenal", 0) == 0) continue;
#endif
        rows.push_back({start.module + " #" + std::to_string(start.number),
                        "thread:path=" + start.module + ":nth=" + std::to_string(start.number) + ":errno=EAGAIN"});
    }
    const std::string game = fs::path(gameExecutable()).filename().string();
    rows.push_back({"every start of " + game, "thread:path=" + game + ":count=0:errno=EAGAIN"});

    bool loaderRefused = false, workerRefused = false, closerRefused = false, watcherRefused = false;
    int index = 0;
    for (const auto& [name, plan] : rows) {
        SCOPED_TRACE(name + " refused (" + plan + ")");
        const std::string file = "run" + std::to_string(++index) + ".txt";
        const int status = run(file, {}, refusing(plan, "1"));
        const std::string text = said(file);
        ASSERT_TRUE(has(text, "fails with Resource temporarily unavailable")) << "nothing was refused\n" << text;
        // Status 1 only for the documented end without a window.
        EXPECT_TRUE(status == 0 || (status == 1 && has(text, "The game cannot run without its window.")))
            << "status " << status << "\n" << text;
        EXPECT_TRUE(has(text, "Log finished.")) << text;
        // Sound, or the player is told there is none.
        EXPECT_NE(has(text, "AudioManager init"), has(text, kNoSound)) << text;
        expectNoSanitizerReport(text);
        if (status == 0) EXPECT_TRUE(has(text, "Frames rendered: 20")) << text;
        if (name.rfind(game, 0) == 0) {
            // One of the game's own: the loader, the audio worker, the timer of the sound
            // library's last calls at exit or the watcher of the game's end (the desktop opener's
            // waiter does not start in a demo run).
            EXPECT_TRUE(has(text, kLoaderRow) || has(text, kWorkerRow) || has(text, kCloserRow) || has(text, kWatcherRow))
                << text;
            EXPECT_EQ(0, status) << text;
            // Each refused alone, not only with every other at once.
            loaderRefused = loaderRefused || has(text, kLoaderRow);
            workerRefused = workerRefused || has(text, kWorkerRow);
            closerRefused = closerRefused || has(text, kCloserRow);
            watcherRefused = watcherRefused || has(text, kWatcherRow);
        }
        if (has(text, kWorkerRow)) EXPECT_TRUE(has(text, kNoSound)) << text;
        expectSeededPlayers(storage());
    }
    EXPECT_TRUE(loaderRefused) << "no run refused the resource loader's thread";
    EXPECT_TRUE(workerRefused) << "no run refused the audio worker";
    EXPECT_TRUE(closerRefused) << "no run refused the timer of the sound library's last calls";
    EXPECT_TRUE(watcherRefused) << "no run refused the watcher of the game's end";
}

}  // namespace
