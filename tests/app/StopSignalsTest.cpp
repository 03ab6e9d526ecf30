// One stop of the game by the system or a launcher often sends several termination signals:
// systemd ends a session's processes (a logout, a shutdown, `loginctl terminate-session`) with
// SIGTERM and at once SIGHUP, coreutils' timeout signals the game and then its process group, and
// a logout takes the display away in the same moment. The real game on an X server of its own,
// whose progress of the run is left to the closing save: each such stop is one quit request, so
// appWillClose runs and the progress is saved. A request that comes once the game should have
// closed (its closing save does not return, a call of its loop hangs) still ends it, at once, with
// its progress saved unless their save is what is stuck; the signals of that stop are part of it,
// and a third request three seconds later ends it without waiting for anything.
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
    const Clock::time_point sent = Clock::now();
    process.signal(SIGTERM);
    ASSERT_TRUE(waitForText(out("run.txt"), " blocks", kRunSeconds)) << said("run.txt");
    // The first request was taken by now, so the stop's moment is measured from here at the latest.
    const Clock::time_point first = Clock::now();
    // The save is stuck; a request within the stop's moment is still the same one.
    process.signal(SIGHUP);
    EXPECT_EQ(GameProcess::kTimedOut, process.wait(0.2)) << said("run.txt");
    // A later one is a second request.
    std::this_thread::sleep_until(first + kPastTheStop);
    ASSERT_TRUE(process.signalTaken(SIGTERM));
    const int status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(-2000 - SIGTERM, status) << "ended by the signal\n" << text;
    expectSecondRequestRow(text, "SIGTERM", sent);
    expectRowsAndTheLogClosed(text, {"The players' save under way has not returned: the game ends without it"});
    // The stuck save had written the state files aside and renamed them in; the list it was
    // renaming stays the last whole one.
    expectSeededPlayers(storage());
}

// A game whose end is stuck elsewhere: a call of its loop hangs for good (the event poll, as a
// display call that never returns), after progress that only a save would keep. The first request
// cannot close it; the second, three seconds after the first request at the earliest, ends it at
// once on the end's own thread, the progress saved. Around them: a signal of the first stop one
// second after it (the stop's three seconds count from its first signal, not from the last); a
// signal of the second's stop 5 ms after it (a logout's SIGHUP after its SIGTERM), while the end
// saves, which neither ends the game before its save is done nor by another signal than the
// second's; a third request, three seconds after the second, while the end's own save does not
// return: the process ends at once by that signal.
enum class EndsSave { Goes, HeldUntilTheSignalsAreTaken, BlockedForGood };

struct LaterCase {
    const char* name;
    int withinTheStopMs = 0;  // a SIGHUP this long after the first request's taking (0: none)
    Send afterTheSecond{0};   // a signal this long after the second request's taking ({0}: none)
    EndsSave save = EndsSave::Goes;
    int endedBy = SIGTERM;    // the signal whose default action ends the process
};

void PrintTo(const LaterCase& c, std::ostream* out) { *out << c.name; }

class AGameWhoseLoopHangs : public SeededGameCase<LaterCase> {};

TEST_P(AGameWhoseLoopHangs, EndsAtASecondRequestWithItsProgressSaved) {
    const LaterCase& c = GetParam();
    ASSERT_FALSE(display.name().empty());
    const std::string stuck = marks.str() + "/stuck", letGo = marks.str() + "/let-go";
    const std::string script = kProgress + afterTheDemoEachFrame("    if frames == 6 then io.open('" + stuck +
                                                                 "', 'w'):close() end\n");
    std::string plan = "events:thread=main:after=" + stuck + ":block=1";
    if (c.save == EndsSave::HeldUntilTheSignalsAreTaken)
        plan += ";rename:path=users.xml:thread=qor-end-watch:until=" + letGo + ":pass=1";
    else if (c.save == EndsSave::BlockedForGood)
        plan += ";rename:path=users.xml:thread=qor-end-watch:block=1";
    auto variables = environment();
    for (const auto& [key, value] : withFaults(plan)) variables[key] = value;
    variables["DISPLAY"] = display.name();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    GameProcess process(gameWithStartScript(script), variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(out("run.txt"), "qor-faults: events #1 on - blocks", kRunSeconds)) << said("run.txt");
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(process.signalTaken(SIGTERM)) << said("run.txt");
    // The stop's moment is measured from its first signal's taking.
    const Clock::time_point first = Clock::now();
    if (c.withinTheStopMs > 0) {
        std::this_thread::sleep_until(first + std::chrono::milliseconds(c.withinTheStopMs));
        ASSERT_TRUE(process.signalTaken(SIGHUP)) << said("run.txt");
        ASSERT_LT(since(sent), 3.0) << "the signal meant for the first stop came after it";
        EXPECT_FALSE(process.ended()) << "a signal of the first stop ended the game\n" << said("run.txt");
    }
    std::this_thread::sleep_until(first + kPastTheStop);
    ASSERT_TRUE(process.signalTaken(SIGTERM)) << said("run.txt");
    const Clock::time_point second = Clock::now();
    if (c.afterTheSecond.signal != 0) {
        // A third request comes once the end is stuck in its save.
        if (c.save == EndsSave::BlockedForGood)
            ASSERT_TRUE(waitForText(process, out("run.txt"), "users.xml blocks", kRunSeconds)) << said("run.txt");
        std::this_thread::sleep_until(second + std::chrono::milliseconds(c.afterTheSecond.gapMs));
        ASSERT_TRUE(process.signalTaken(c.afterTheSecond.signal)) << said("run.txt");
    }
    if (c.save == EndsSave::HeldUntilTheSignalsAreTaken) {
        EXPECT_TRUE(waitForText(process, out("run.txt"), "users.xml waits for", kRunSeconds)) << said("run.txt");
        writeFile(letGo, "");
    }
    const int status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(-2000 - c.endedBy, status) << "ended by the signal " << c.endedBy << "\n" << text;
    expectSecondRequestRow(text, "SIGTERM", sent);
    expectNoSanitizerReport(text);
    expectSeededPlayers(storage());
    if (c.save != EndsSave::BlockedForGood) {
        expectRowsAndTheLogClosed(text, {});
        EXPECT_TRUE(playerHasState(storage(), "runProgress")) << "the run's progress was not saved\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AGameWhoseLoopHangs,
    ::testing::Values(LaterCase{"TheSecondRequest"},
                      LaterCase{"TheSecondRequestAfterASignalOfTheFirstStop", 1000},
                      LaterCase{"ASignalOfTheSecondStopWhileTheEndSaves", 0, {SIGHUP, 5},
                                EndsSave::HeldUntilTheSignalsAreTaken},
                      LaterCase{"AThirdRequestWhileTheEndsSaveDoesNotReturn", 0,
                                {SIGINT, int(kPastTheStop.count())}, EndsSave::BlockedForGood, SIGINT}),
    QORTest::caseName);

}  // namespace
