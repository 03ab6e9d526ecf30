// The game's window destroyed by another X client, as `xdotool windowclose` does it: a window that
// is gone is the window's close. The real game on an X server of its own, its players seeded and
// its start script the demo's with an appWillClose that leaves a mark on the current player: the
// mark reaching the player's file shows that appWillClose and the players' closing save ran.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/WorldAroundTheGame.h"
#include "support/XPointer.h"

// Last: Xlib's macros (None, Status, True...) would reach the engine's headers.
#include "app/XClient.h"

using namespace QORTest;

namespace {

const char* const kTitle = "Quillmere Ostrowyn";

struct TakenAwayCase {
    const char* name;
    const char* screen;  // one no larger than the game's window starts it fullscreen
    bool throughXdotool;  // else the test's own XDestroyWindow
};

void PrintTo(const TakenAwayCase& c, std::ostream* out) { *out << c.name; }

class WindowTakenAway : public WorldAroundTheGame, public ::testing::WithParamInterface<TakenAwayCase> {};

// The game closes as on the window's close, within a bound: one row says why, appWillClose and the
// players' save run, status 0. The requests that still reached the window are no rows.
TEST_P(WindowTakenAway, TheGameClosesAsOnTheWindowsClose) {
    const TakenAwayCase& c = GetParam();
    if (c.throughXdotool && !haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
    const std::string game = gameWithStartScript(kClosingMark);
    OwnDisplay display(c.screen);
    ASSERT_FALSE(display.name().empty());
    auto variables = environment();
    variables["DISPLAY"] = display.name();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";  // no end of its own
    GameProcess process(game, variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(out("run.txt"), "First frame presented", kRunSeconds)) << said("run.txt");
    XClient client(display.name());
    ASSERT_NE(client.display(), nullptr);
    const Window window = client.findWindow(kTitle);
    ASSERT_NE(window, 0u);

    const auto start = std::chrono::steady_clock::now();
    if (c.throughXdotool)
        ASSERT_TRUE(runOnDisplay(display.name(), {"xdotool", "windowclose", std::to_string(window)}));
    else
        client.destroy(window);
    const int status = process.wait(60);
    std::printf("%s: the game ended %.2f s after its window was destroyed\n", c.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::string output = said("run.txt");
    ASSERT_EQ(0, status) << output;
    const std::string log = gameLogOf(home.path());
    const std::string gone = "The game window was destroyed by another program";
    EXPECT_EQ(1, countInGameLog(home.path(), gone)) << log;
    EXPECT_LT(log.find(gone), log.find("appWillClose")) << log;
    EXPECT_NE(log.find("QORApplication destroyed."), std::string::npos) << log;
    // Not a row for each request that still reached the window.
    char resource[64];
    std::snprintf(resource, sizeof(resource), "resource 0x%lx", static_cast<unsigned long>(window));
    EXPECT_EQ(0, countInGameLog(home.path(), resource)) << log;
    EXPECT_EQ(0, countInGameLog(home.path(), "The X server refused a request")) << log;
    expectNoSanitizerReport(output);
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run";
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTakenAway,
    ::testing::Values(TakenAwayCase{"Windowed", "1920x1080x24", false},
                      TakenAwayCase{"Fullscreen", "1366x768x24", false},
                      TakenAwayCase{"ThroughXdotool", "1920x1080x24", true}),
    QORTest::caseName);

// The window destroyed at any moment of the game's turn: while it waits, reads its events, or
// draws. Each try is a start of its own, its players seeded afresh; the run's output is
// "<name>.txt".
class WindowTakenAwayWithinTheTurn : public WorldAroundTheGame {
protected:
    void SetUp() override { game = gameWithStartScript(kClosingMark); }

    // One start on a display of its own: once the first frame is presented, `destroy` destroys the
    // window, or waits until the plan of failing calls did from inside the game. appWillClose
    // follows within a second of the game's processor time, the players' closing save after it;
    // the game ends with status 0, the mark in its player's file. A frame the driver draws at a
    // size the window never had is processor time (seconds of it), which a busy machine does not
    // add as it adds wall time.
    void tryOnce(const std::string& name, const std::map<std::string, std::string>& changes,
                 const std::function<void(XClient&, Window)>& destroy) {
        SCOPED_TRACE(name);
        for (const TempFolder* folder : {&home, &config})
            for (const auto& item : std::filesystem::directory_iterator(folder->path()))
                std::filesystem::remove_all(item.path());
        ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
        OwnDisplay display("1920x1080x24");
        ASSERT_FALSE(display.name().empty());
        auto variables = environment();
        variables["DISPLAY"] = display.name();
        variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";  // no end of its own
        for (const auto& [key, value] : changes) variables[key] = value;
        const std::filesystem::path output = out(name + ".txt");
        GameProcess process(game, variables, output);
        ASSERT_TRUE(process.started());
        ASSERT_TRUE(waitForText(output, "First frame presented", kRunSeconds)) << readFile(output);
        XClient client(display.name());
        ASSERT_NE(client.display(), nullptr);
        const Window window = client.findWindow(kTitle);
        ASSERT_NE(window, 0u);
        destroy(client, window);
        if (HasFatalFailure()) return;
        const auto start = std::chrono::steady_clock::now();
        const double workBefore = process.processorSeconds();
        const bool closed = waitForText(output, "appWillClose", kRunSeconds);
        const double toClose = since(start), workAfter = process.processorSeconds(), work = workAfter - workBefore;
        const bool saved = waitForText(output, "Shutdown: profiles manager destroyed.", kToSave);
        const double toSave = since(start);
        const int status = process.wait(60);
        std::printf("%s: appWillClose %.2f s (%.2f s of the game's processor time) and the players' save %.2f s "
                    "after the window was destroyed\n",
                    name.c_str(), toClose, work, toSave);
        const std::string text = readFile(output);
        ASSERT_TRUE(closed) << "no appWillClose\n" << text;
        ASSERT_TRUE(workBefore >= 0 && workAfter >= 0) << "the game's processor time cannot be read";
        EXPECT_LT(work, kToClose) << "appWillClose came after " << work << " s of the game's processor time\n" << text;
        EXPECT_TRUE(saved) << "the players' save did not come within " << kToSave << " s\n" << text;
        ASSERT_EQ(0, status) << text;
        EXPECT_EQ(1, countInGameLog(home.path(), "The game window was destroyed by another program"))
            << gameLogOf(home.path());
        EXPECT_EQ(0, countInGameLog(home.path(), "The X server refused a request")) << gameLogOf(home.path());
        expectNoSanitizerReport(text);
        EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run";
        expectSeededPlayers(storage());
    }

    // The turn ends the game's loop: one turn of a sanitizer build takes some 50 ms of processor
    // time (the driver's threads draw its frame). The save's writes then wait for the disk (a
    // second of it was seen on a busy one).
    static constexpr double kToClose = 1.0;
    static constexpr double kToSave = 5.0;
    std::string game;
};

// Twenty tries, the window destroyed from a tenth of a second after the first frame on, each
// try some 4 ms later than the one before: over 70 ms, more than a frame's time, with the
// scheduling's own spread on top. A destroy that came between the look before drawing and the
// driver's question held the end up in a few tries of twenty (in a build without sanitizers).
// Each try is a test of its own: a busy machine's slow starts stretch no test past its time.
class TheEndIsNeverHeldUp : public WindowTakenAwayWithinTheTurn, public ::testing::WithParamInterface<int> {};

TEST_P(TheEndIsNeverHeldUp, WhereverTheDestroyLands) {
    const int i = GetParam();
    const auto delay = std::chrono::microseconds(100000 + 3700 * i);
    tryOnce("try" + std::to_string(i + 1), {}, [&](XClient& client, Window window) {
        std::this_thread::sleep_for(delay);
        client.destroy(window);
    });
}

INSTANTIATE_TEST_SUITE_P(Tries, TheEndIsNeverHeldUp, ::testing::Range(0, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Try" + std::to_string(info.param + 1);
                         });

// The destroy held back until the turn is inside its drawing: the game's clear of its frame
// (the fortieth clear, some frames after the first one) destroys the window first, and the driver
// then asks the gone window for its size inside that clear. The stack it asks from holds a size
// of 16384 by 16384 pixels (see the glclear operation of the faults library), and the driver draws
// on one thread: a frame of that size held the end up for some 2.5 s.
TEST_F(WindowTakenAwayWithinTheTurn, TheEndIsNotHeldUpByADestroyInsideTheDrawing) {
    auto changes = withFaults("glclear:nth=40");
    changes["LP_NUM_THREADS"] = "0";
    tryOnce("inside", changes, [this](XClient&, Window) {
        ASSERT_TRUE(waitForText(out("inside.txt"), "qor-faults: glclear #40", kRunSeconds)) << said("inside.txt");
    });
}

}  // namespace
