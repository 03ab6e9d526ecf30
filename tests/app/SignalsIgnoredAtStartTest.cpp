// A game started with termination signals ignored, as `nohup` (SIGHUP) and a shell's background
// job (SIGINT) start it: those signals stay ignored, the game plays on through them, and it still
// quits normally on SIGTERM. The real game on an X server of its own; a start script of the test's
// writes a row when the test lays down a mark file, which tells that a frame ran after a signal.
#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/XPointer.h"

using namespace QORTest;

namespace {

// For after the demo's start script: each frame looks for the next mark file of the folder, in
// order, and writes a row when it is there.
std::string markRows(const std::string& folder, const std::vector<std::string>& marks) {
    std::string list;
    for (const std::string& mark : marks) list += "\"" + mark + "\", ";
    return "local marks = {" + list + "}\n"
           "local nextMark = 1\n"
           "getGameRoot().onUpdate:add(function()\n"
           "    local mark = marks[nextMark]\n"
           "    if not mark then return end\n"
           "    local file = io.open(\"" + folder + "/\" .. mark)\n"
           "    if not file then return end\n"
           "    file:close()\n"
           "    nextMark = nextMark + 1\n"
           "    WriteInfo(\"Signals test: mark \" .. mark .. \" seen\")\n"
           "end)\n";
}

TEST_F(WorldAroundTheGame, SignalsIgnoredAtTheStartStayIgnored) {
    if (!haveProgram("nohup") || !haveProgram("env")) GTEST_SKIP() << "nohup or env is not installed";
    struct Case {
        const char* what;
        int signal;
    };
    // Started through nohup (SIGHUP ignored) and env (SIGINT ignored), as a background job is.
    const Case cases[] = {{"SIGHUP under nohup", SIGHUP}, {"SIGINT of a background job", SIGINT}};
    const TempFolder marks("qor-signals-marks");
    // A mark once the game runs, then two after each signal.
    std::vector<std::string> names = {"running"};
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const char* turn : {"a", "b"}) names.push_back("signal" + std::to_string(i) + turn);
    const std::string game = gameWithStartScript(std::string(kClosingMark) + markRows(marks.str(), names));
    OwnDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty());
    auto variables = environment();
    variables["DISPLAY"] = display.name();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    GameProcessOptions options;
    options.through = {"nohup", "env", "--ignore-signal=INT"};
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(out("run.txt"), "First frame presented", kRunSeconds)) << said("run.txt");
    // A mark that a frame saw: the game is running (a row of the mark's), or it ended.
    bool ended = false;
    auto seen = [&](const std::string& mark) {
        const std::string row = "Signals test: mark " + mark + " seen";
        writeFile(marks.path() / mark, "");
        return waitUntil(
            [&] {
                if (readFile(out("run.txt")).find(row) != std::string::npos) return true;
                ended = ended || process.wait(0.01) != GameProcess::kTimedOut;
                return ended;
            },
            kRunSeconds) &&
               !ended;
    };
    ASSERT_TRUE(seen(names[0])) << said("run.txt");
    // Each signal, then two marks: the first is seen in a frame after the signal, the second a turn
    // later, after the turn that would have taken the signal's quit request.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        process.signal(cases[i].signal);
        for (size_t turn = 0; turn < 2; ++turn)
            ASSERT_TRUE(seen(names[1 + 2 * i + turn])) << "the game ended on an ignored signal\n" << said("run.txt");
    }
    process.signal(SIGTERM);
    EXPECT_EQ(0, process.wait(kRunSeconds)) << said("run.txt");
    expectRowsAndTheLogClosed(said("run.txt"), {});
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run";
}

}  // namespace
