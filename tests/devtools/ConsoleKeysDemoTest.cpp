// The developer console of the demo game driven by real X key events (XTest) on its own X
// server: the grave key opens the console, a command typed with Tab completion runs and the
// debug overlay appears in the bottom-right corner.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/XPointer.h"

namespace {

// Reads the block until its colour passes the test twice in a row or the time is up.
template <class Test>
bool waitFor(QORTest::XPointer& pointer, int x, int y, double out[3], double seconds, Test test) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    out[0] = out[1] = out[2] = 0.0;
    int passed = 0;
    while (std::chrono::steady_clock::now() < end) {
        passed = pointer.meanColour(x, y, 4, 4, out) && test(out) ? passed + 1 : 0;
        if (passed == 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

double brightness(const double c[3]) { return c[0] + c[1] + c[2]; }

}  // namespace

TEST(ConsoleKeysDemo, TheGraveKeyOpensTheConsoleAndATypedCommandShowsTheOverlay) {
    QORTest::GameOnPrivateDisplay demo("qor-console");
    if (!demo.server.ok()) GTEST_SKIP() << "Xvfb could not be started";
    QORTest::XPointer& pointer = demo.pointer;
    if (!pointer.ok()) GTEST_SKIP() << "no X display with the XTest extension";
    demo.extraVariables["QOR_CONSOLE"] = "1";
    std::string why;
    ASSERT_TRUE(demo.start(QORTest::gameExecutable(), why)) << why;
    QORTest::GameProcess& game = *demo.game;
    const int x = demo.windowX, y = demo.windowY;
    pointer.move(x + 700, y + 400);
    // The menu is up once its first button shows (as the menu's own test waits for it).
    double colour[3];
    ASSERT_TRUE(waitFor(pointer, x + 640, y + 147, colour, 90,
                        [](const double c[3]) { return c[2] > 150.0 && c[2] > c[0] + 60.0; }))
        << "the menu did not show";
    const double menuBrightness = brightness(colour);

    // The console's half-black panel covers the top 135 rows: the scene behind it darkens.
    double top[3];
    ASSERT_TRUE(pointer.meanColour(x + 300, y + 60, 4, 4, top));
    ASSERT_TRUE(pointer.tap("grave"));
    double dimmed[3];
    ASSERT_TRUE(waitFor(pointer, x + 300, y + 60, dimmed, 90, [&](const double c[3]) {
        return brightness(c) < brightness(top) * 0.75 || brightness(c) < 40.0;
    })) << "the console did not open: " << dimmed[0] << "," << dimmed[1] << "," << dimmed[2];

    // "show_d", Tab completes the command's name, then its parameter; Enter runs it.
    const int cx = x + 1366 - 6, cy = y + 768 - 6;  // inside the overlay's margin, when shown
    double before[3];
    ASSERT_TRUE(pointer.meanColour(cx, cy, 2, 2, before));
    ASSERT_TRUE(pointer.type("show_d"));
    ASSERT_TRUE(pointer.tap("Tab"));
    ASSERT_TRUE(pointer.type("true"));
    ASSERT_TRUE(pointer.tap("Return"));
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Console: show_debug_info true", 90))
        << QORTest::gameLogOf(demo.home.path());
    // The overlay's half-black box in the corner: darker than before, or dark already.
    double corner[3];
    EXPECT_TRUE(waitFor(pointer, cx - 2, cy - 2, corner, 90, [&](const double c[3]) {
        return brightness(c) < brightness(before) * 0.75 || brightness(c) < 40.0;
    })) << "the overlay did not show: " << corner[0] << "," << corner[1] << "," << corner[2];

    // The console closes again with the same key.
    ASSERT_TRUE(pointer.tap("grave"));
    EXPECT_TRUE(waitFor(pointer, x + 640, y + 147, colour, 90,
                        [&](const double c[3]) { return brightness(c) > menuBrightness * 0.85; }))
        << "the menu is not seen again";

    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    const std::string log = QORTest::gameLogOf(demo.home.path());
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
    EXPECT_EQ(log.find("Unknown command"), std::string::npos);
}
