// The game executable on the demo data with each of its thread starts refused in turn, as a low
// process limit (ulimit -u) or a full process table refuses them: pthread_create answers EAGAIN
// (libqor_faults, support/faults/ThreadCalls.c). Whatever start is refused, the game never aborts
// and keeps its players: without the resource loader's thread it loads on the main thread, without
// its audio worker (or OpenAL's mixer) it runs silently and says so, without the thread that
// times the sound library's last calls at exit it makes them itself, without the watcher of the
// game's end it says that an end another thread hands over waits for the main thread, and without
// the script watch's thread it keeps the watch's hook on every script call.
//
// Each start refused is a test of its own: the game's own by their number among its starts, the
// libraries' (Mesa's, OpenAL's) by theirs, so that the table follows the machine. Mesa's
// llvmpipe starts one raster thread per core at its first context; with one of them refused, Mesa
// 22.3 waits for it for ever in its first buffer swap (the driver's own fault, inside the driver),
// so these runs draw with LP_NUM_THREADS=0 (no raster threads: llvmpipe draws on the calling
// thread), which leaves every other start of the run in the table.
#include <iterator>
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
const char* const kScriptWatchRow = "The script watch's thread cannot start (Resource temporarily unavailable): the "
                                    "watch's hook stays on every script call, which slows Lua code down.";
const char* const kNoSound = "Message box 'Quillmere Ostrowyn': Sound is not available.";

const char* const kRefused = "fails with Resource temporarily unavailable";

// What every run with a start refused holds to: the game ends as asked (status 1 only for the
// documented end without a window), its log is finished, it plays sound or tells the player there
// is none, the sanitizers saw nothing, and every player is there with its progress.
class RefusedThreadStart : public WorldAroundTheGame {
protected:
    // The run's status; its output in `text`.
    int runRefusing(const std::string& plan, std::string& text) {
        seedPlayers(storage());
        const int status = run("run.txt", {}, refusing(plan, "1"));
        text = said("run.txt");
        return status;
    }
    void expectTheGameAndItsPlayersKept(int status, const std::string& text) {
        EXPECT_TRUE(status == 0 || (status == 1 && has(text, "The game cannot run without its window.")))
            << "status " << status << "\n" << text;
        EXPECT_TRUE(has(text, "Log finished.")) << text;
        // Sound, or the player is told there is none.
        EXPECT_NE(has(text, "AudioManager init"), has(text, kNoSound)) << text;
        expectNoSanitizerReport(text);
        if (status == 0) EXPECT_TRUE(has(text, "Frames rendered: 20")) << text;
        if (has(text, kWorkerRow)) EXPECT_TRUE(has(text, kNoSound)) << text;
        expectSeededPlayers(storage());
    }
    static std::string game() { return fs::path(gameExecutable()).filename().string(); }
};

// The game's own thread starts in the order a demo run makes them, each with the row that says
// what the game does without that thread (the desktop opener's waiter does not start in a demo
// run). Each start refused alone is a test of its own.
struct OwnThread {
    const char* name;
    int number;  // among the game's own starts
    const char* row;
};
void PrintTo(const OwnThread& thread, std::ostream* out) { *out << thread.name; }
const OwnThread kOwnThreads[] = {
    {"EndWatcher", 1, kWatcherRow},
    {"ResourceLoader", 2, kLoaderRow},
    {"ScriptWatch", 3, kScriptWatchRow},
    {"AudioWorker", 4, kWorkerRow},
    {"SoundLibraryTimerAtExit", 5, kCloserRow},
};

// The run counts its thread starts: the game's own are those of the table, and OpenAL starts
// threads of its own (refused below).
TEST_F(RefusedThreadStart, TheGamesOwnStartsAreTheTablesAndTheSoundLibraryStartsSome) {
    seedPlayers(storage());
    ASSERT_EQ(0, run("count.txt", {}, refusing("thread:nth=0", "2"))) << said("count.txt");
    std::set<std::string> modules;
    long own = 0;
    for (const Start& start : startsOf(said("count.txt"))) {
        modules.insert(start.module);
        if (start.module == game()) own = start.number;
    }
    EXPECT_EQ(own, long(std::size(kOwnThreads))) << "the game's own thread starts changed: the table needs them all\n"
                                                 << said("count.txt");
    EXPECT_TRUE(modules.count("libopenal.so.1")) << said("count.txt");
}

class OwnThreadRefused : public RefusedThreadStart, public ::testing::WithParamInterface<OwnThread> {};

TEST_P(OwnThreadRefused, EndsNeitherTheGameNorAPlayerAndTheGameSaysWhatItDoesWithout) {
    std::string text;
    const int status =
        runRefusing("thread:path=" + game() + ":nth=" + std::to_string(GetParam().number) + ":errno=EAGAIN", text);
    ASSERT_TRUE(has(text, kRefused)) << "nothing was refused\n" << text;
    EXPECT_EQ(0, status) << text;
    EXPECT_TRUE(has(text, GetParam().row)) << text;
    expectTheGameAndItsPlayersKept(status, text);
}

INSTANTIATE_TEST_SUITE_P(Threads, OwnThreadRefused, ::testing::ValuesIn(kOwnThreads),
                         QORTest::caseName);

// The libraries' thread starts (Mesa's, OpenAL's: the modules whose file is a shared object), the
// nth of them refused: as many parts as a machine's libraries may start; a part past this
// machine's starts refuses nothing and is skipped.
class LibraryThreadRefused : public RefusedThreadStart, public ::testing::WithParamInterface<int> {};

TEST_P(LibraryThreadRefused, EndsNeitherTheGameNorAPlayer) {
    const std::string plan = "thread:path=.so:nth=" + std::to_string(GetParam()) + ":errno=EAGAIN";
#ifdef __SANITIZE_THREAD__
    // OpenAL 1.19 joins the event thread it could not start when its context goes (a join of
    // thread 0), which ThreadSanitizer ends with a report of its own: OpenAL's starts are
    // refused in the other builds.
    // Counted in a data home of its own: the refused run starts from the seeded players alone.
    TempFolder countingHome("qor-world-count");
    auto counting = refusing("thread:path=.so:nth=0", "2");
    counting["XDG_DATA_HOME"] = countingHome.str();
    ASSERT_EQ(0, run("count.txt", {}, counting)) << said("count.txt");
    const std::vector<Start> starts = startsOf(said("count.txt"));
    if (size_t(GetParam()) <= starts.size() && starts[GetParam() - 1].module.rfind("libopenal", 0) == 0)
        GTEST_SKIP() << "an OpenAL start";
#endif
    std::string text;
    const int status = runRefusing(plan, text);
    if (!has(text, kRefused)) {
        EXPECT_EQ(0, status) << text;
        GTEST_SKIP() << "the libraries start fewer threads here";
    }
    const std::regex refused("qor-faults: thread #[0-9]+ on ([^\n]*) fails");
    std::smatch module;
    ASSERT_TRUE(std::regex_search(text, module, refused)) << text;
    EXPECT_EQ(fs::path(module[1].str()).filename().string().find(game()), std::string::npos)
        << "a start of the game's own was taken for a library's: " << module[1] << "\n" << text;
    expectTheGameAndItsPlayersKept(status, text);
}

INSTANTIATE_TEST_SUITE_P(Starts, LibraryThreadRefused, ::testing::Range(1, 7));

// Every start of the game's own refused at once.
TEST_F(RefusedThreadStart, EveryStartOfTheGamesOwnRefusedAtOnceEndsNeitherTheGameNorAPlayer) {
    std::string text;
    const int status = runRefusing("thread:path=" + game() + ":count=0:errno=EAGAIN", text);
    ASSERT_TRUE(has(text, kRefused)) << "nothing was refused\n" << text;
    EXPECT_EQ(0, status) << text;
    EXPECT_TRUE(has(text, kLoaderRow) && has(text, kWorkerRow) && has(text, kWatcherRow)) << text;
    expectTheGameAndItsPlayersKept(status, text);
}

}  // namespace
