// The game's window destroyed by another X client, as `xdotool windowclose` does it: a window that
// is gone is the window's close. The real game on an X server of its own, its players seeded and
// its start script the demo's with an appWillClose that leaves a mark on the current player: the
// mark reaching the player's file shows that appWillClose and the players' closing save ran.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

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
    [](const ::testing::TestParamInfo<TakenAwayCase>& info) { return std::string(info.param.name); });

}  // namespace
