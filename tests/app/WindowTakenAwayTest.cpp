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

size_t countOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

struct TakenAwayCase {
    const char* name;
    const char* screen;  // one no larger than the game's window starts it fullscreen
    bool throughXdotool;  // else the test's own XDestroyWindow
};

void PrintTo(const TakenAwayCase& c, std::ostream* out) { *out << c.name; }

class WindowTakenAway : public ::testing::TestWithParam<TakenAwayCase> {};

// The game closes as on the window's close, within a bound: one row says why, appWillClose and the
// players' save run, status 0. The requests that still reached the window are no rows.
TEST_P(WindowTakenAway, TheGameClosesAsOnTheWindowsClose) {
    const TakenAwayCase& c = GetParam();
    if (c.throughXdotool && !haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    GameOnPrivateDisplay demo("qor-taken", c.screen);
    demo.extraVariables["QOR_EXIT_AFTER_SECONDS"] = "100000";
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    const std::string storage = demo.home.str() + "/" + kStorage;
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage));
    TempFolder installed("qor-taken-install");
    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    linkData(demoData(), installed.path() / "Data", {"Scripts/Init.lua"});
    writeStartScript(installed.path() / "Data", kClosingMark);
    std::string why;
    ASSERT_TRUE(demo.start(copy.path(), why)) << why;
    XClient client(demo.server.display());
    ASSERT_NE(client.display(), nullptr);
    const Window window = client.findWindow(kTitle);
    ASSERT_NE(window, 0u);

    const auto start = std::chrono::steady_clock::now();
    if (c.throughXdotool)
        ASSERT_TRUE(runOnDisplay(demo.server.display(), {"xdotool", "windowclose", std::to_string(window)}));
    else
        client.destroy(window);
    const int status = demo.game->wait(60);
    std::printf("%s: the game ended %.2f s after its window was destroyed\n", c.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::string output = readFile(demo.output.path() / "run.txt");
    ASSERT_EQ(0, status) << output;
    const std::string log = gameLogOf(demo.home.path());
    const std::string gone = "The game window was destroyed by another program";
    EXPECT_EQ(1u, countOf(log, gone)) << log;
    EXPECT_LT(log.find(gone), log.find("appWillClose")) << log;
    EXPECT_NE(log.find("QORApplication destroyed."), std::string::npos) << log;
    // Not a row for each request that still reached the window.
    char resource[64];
    std::snprintf(resource, sizeof(resource), "resource 0x%lx", static_cast<unsigned long>(window));
    EXPECT_EQ(0u, countOf(log, resource)) << log;
    EXPECT_EQ(0u, countOf(log, "The X server refused a request")) << log;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                               "WARNING: ThreadSanitizer"})
        EXPECT_EQ(output.find(report), std::string::npos) << report << "\n" << output;
    EXPECT_TRUE(playerHasState(storage, "closing")) << "appWillClose and the closing save did not run";
    expectSeededPlayers(storage);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTakenAway,
    ::testing::Values(TakenAwayCase{"Windowed", "1920x1080x24", false},
                      TakenAwayCase{"Fullscreen", "1366x768x24", false},
                      TakenAwayCase{"ThroughXdotool", "1920x1080x24", true}),
    [](const ::testing::TestParamInfo<TakenAwayCase>& info) { return std::string(info.param.name); });

}  // namespace
