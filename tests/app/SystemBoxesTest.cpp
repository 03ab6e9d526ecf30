// The system message boxes of the real game under a quit request and under the game's end: the
// single-instance guard's "already running" (its lock held by the test), a script's box during a
// frame, and the message of the end for lack of memory. A quit request closes the box and the game
// goes on as if OK was pressed; whatever ends the game, no box and no process of the game's
// executable is left. The game runs out of test mode, so that its boxes are real windows, on an X
// server of the test's own, which the test's X client reads.
#include <gtest/gtest.h>

#include <unistd.h>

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
    if (c.box == Box::AlreadyRunning) ASSERT_TRUE(held.acquire(runtime.str() + "/Quillmere_Ostrowyn.lock"));
    const std::string caption = c.box == Box::TheEnd ? "Error" : "";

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
    if (c.box == Box::Script) EXPECT_EQ(client.findWindow(kTitle), client.transientFor(box));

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

#define QOR_ALREADY_RUNNING "Message box '' closed by a quit request, as if answered with OK: An instance of Quillmere Ostrowyn is already running."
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
                "Message box '' closed by a quit request, as if answered with OK: Boxes test: a frame's box"},
        BoxCase{"ScriptsBoxSigkill", Box::Script, {SIGKILL}, -2000 - SIGKILL, ""},
        // The end's message, shown after the players' save: the end goes on to its status.
        BoxCase{"TheEndsBoxSigterm", Box::TheEnd, {SIGTERM}, 1,
                "Message box 'Error' closed by a quit request, as if answered with OK: There is not enough memory"}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });
#undef QOR_ALREADY_RUNNING

}  // namespace
