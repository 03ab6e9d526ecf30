// One stop of the game by the system or a launcher often sends several termination signals:
// systemd ends a session's processes (a logout, a shutdown, `loginctl terminate-session`) with
// SIGTERM and at once SIGHUP, coreutils' timeout signals the game and then its process group, and
// a logout takes the display away in the same moment. The real game on an X server of its own,
// whose progress of the run is left to the closing save: each such stop is one quit request, so
// appWillClose runs and the progress is saved. A request that comes once the game should have
// closed (its closing save does not return) still ends it, at once, without writing over what the
// stuck save left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/XPointer.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

using Clock = std::chrono::steady_clock;

// The run's progress, kept on the current player at every frame and saved only by the closing save
// (with appWillClose's mark, kClosingMark); a row once it is there.
const std::string kProgress =
    std::string(kClosingMark) +
    afterTheDemoEachFrame("    ProfilesManager:getCurrentProfile():getGameState():setState('runProgress', tostring(frames))\n"
                          "    if frames == 5 then WriteInfo('Stop test: progress made') end\n");

// One signal of a stop: to the game's process, or to its process group; sent `gapMs` after the one
// before it.
struct Send {
    int signal;
    int gapMs = 0;
    bool toTheGroup = false;
};

struct StopCase {
    const char* name;
    std::vector<Send> sends;
    bool throughTimeout = false;  // the game runs under `timeout`, and the test stops timeout
    bool displayEnds = false;     // the X server ends between the first signal and the next
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class OneStop : public WorldAroundTheGame, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(seedPlayers(storage())); }
    OwnDisplay display{"1920x1080x24"};
};

TEST_P(OneStop, IsOneQuitRequestAndTheProgressIsSaved) {
    const StopCase& c = GetParam();
    if (c.throughTimeout && !haveProgram("timeout")) GTEST_SKIP() << "timeout is not installed";
    ASSERT_FALSE(display.name().empty());
    auto variables = environment();
    variables["DISPLAY"] = display.name();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    GameProcessOptions options;
    if (c.throughTimeout) options.through = {"timeout", "3600"};
    else options.ownProcessGroup = true;
    GameProcess process(gameWithStartScript(kProgress), variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(out("run.txt"), "Stop test: progress made", kRunSeconds)) << said("run.txt");
    for (size_t i = 0; i < c.sends.size(); ++i) {
        const Send& send = c.sends[i];
        if (send.gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(send.gapMs));
        if (send.toTheGroup) process.signalGroup(send.signal);
        else process.signal(send.signal);
        if (i == 0 && c.displayEnds) display.end(SIGKILL);
    }
    const int status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    // Ended by itself, not by a signal: 1 when the display went first, else 0.
    if (c.displayEnds) EXPECT_TRUE(status == 0 || status == 1) << status << "\n" << text;
    else EXPECT_EQ(0, status) << text;
    expectRowsAndTheLogClosed(text, {});
    EXPECT_EQ(text.find("A second quit request"), std::string::npos) << text;
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run\n" << text;
    EXPECT_TRUE(playerHasState(storage(), "runProgress")) << "the run's progress was not saved\n" << text;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, OneStop,
    ::testing::Values(
        // systemd's stop of a session's or a service's scope (SendSIGHUP=yes), and the other order.
        StopCase{"SigtermThenSighup", {{SIGTERM}, {SIGHUP, 5}}},
        StopCase{"SighupThenSigterm", {{SIGHUP}, {SIGTERM, 5}}},
        StopCase{"AllThreeAFewMillisecondsApart", {{SIGINT}, {SIGTERM, 3}, {SIGHUP, 3}}},
        StopCase{"AllThreeAtOnce", {{SIGHUP}, {SIGINT}, {SIGTERM}}},
        // A stop that a person's second Ctrl+C follows within the same moment.
        StopCase{"SigintTwiceHalfASecondApart", {{SIGINT}, {SIGINT, 500}}},
        // The same signal to the game and then to its process group, as timeout sends it.
        StopCase{"ToTheProcessThenItsGroup", {{SIGTERM}, {SIGTERM, 5, true}}},
        // The game under coreutils' timeout, which a launcher stops: timeout passes the signal on.
        StopCase{"UnderTimeout", {{SIGTERM}}, true},
        // A logout: the signals, and the display gone in the same moment.
        StopCase{"AsTheDisplayEnds", {{SIGTERM}, {SIGHUP}}, false, true}),
    QORTest::caseName);

// The closing save does not return (the players' folder on a drive that stopped answering): the
// person's later second request ends the game at once. Nothing is written over the files the
// stuck save left: every player is there at the next start as the last whole save left them.
TEST_F(WorldAroundTheGame, ALaterSecondRequestEndsAGameWhoseClosingSaveDoesNotReturn) {
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
    const TempFolder marks("qor-stop-marks");
    const std::string closing = marks.str() + "/closing";
    // appWillClose opens the mark file: from then on the list's rename blocks for good.
    const std::string script = kProgress + "local progressWillClose = appWillClose\n"
                                           "function appWillClose()\n"
                                           "    progressWillClose()\n"
                                           "    io.open('" + closing + "', 'w'):close()\n"
                                           "end\n";
    OwnDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty());
    auto variables = environment();
    for (const auto& [key, value] : withFaults("rename:path=users.xml:after=" + closing + ":block=1"))
        variables[key] = value;
    variables["DISPLAY"] = display.name();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    GameProcess process(gameWithStartScript(script), variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(out("run.txt"), "Stop test: progress made", kRunSeconds)) << said("run.txt");
    process.signal(SIGTERM);
    ASSERT_TRUE(waitForText(out("run.txt"), " blocks", kRunSeconds)) << said("run.txt");
    // The first request was taken by now, so the stop's moment is measured from here at the latest.
    const Clock::time_point first = Clock::now();
    // The save is stuck; a request within the stop's moment is still the same one.
    process.signal(SIGHUP);
    EXPECT_EQ(GameProcess::kTimedOut, process.wait(0.2)) << said("run.txt");
    // A later one is a second request.
    std::this_thread::sleep_until(first + std::chrono::milliseconds(3200));
    process.signal(SIGTERM);
    const int status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(-2000 - SIGTERM, status) << "ended by the signal\n" << text;
    expectRowsAndTheLogClosed(text, {"A second quit request (SIGTERM) came",
                                     "The players' save under way has not returned: the game ends without it"});
    // The stuck save had written the state files aside and renamed them in; the list it was
    // renaming stays the last whole one.
    expectSeededPlayers(storage());
}

}  // namespace
