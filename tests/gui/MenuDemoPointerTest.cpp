// The demo's main menu driven by real X pointer events (XTest) on the game executable: the
// screen's pixels under the "Options" button change to the hover look, then to the pressed look,
// and the release presses the button.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "support/XPointer.h"

namespace {

// The mean colour of the 8 x 6 block under the button's label, waited for until it passes.
template <class Test>
bool waitFor(QORTest::XPointer& pointer, int x, int y, double out[3], double seconds, Test test) {
    return QORTest::waitForColour(pointer, x, y, 8, 6, out, seconds, test);
}

}  // namespace

TEST(MenuDemo, RealPointerShowsHoverAndPressedLooksAndPressesTheButton) {
    // An X server of its own: no other test's windows or pointer moves get in the way.
    QORTest::GameOnPrivateDisplay demo("qor-menu");
    QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);
    QORTest::XPointer& pointer = demo.pointer;
    QORTest::GameProcess& game = *demo.game;
    const int x = demo.windowX, y = demo.windowY;
    // The "Options" button is centred at (683, 154) of the 1366 x 768 window (the demo's layout,
    // one window pixel a world unit); the block sampled lies on its lower left, below its play
    // triangle (x 635 to 650, y 146 to 161) and away from the caption right of it.
    const int bx = x + 683, by = y + 153, sx = x + 640, sy = y + 168;
    pointer.move(x + 1000, y + 740);
    double up[3], hover[3], pressed[3];
    // The plain look is the texture's blue, once the window shows the scene.
    ASSERT_TRUE(waitFor(pointer, sx, sy, up, 60, [](const double c[3]) { return c[2] > 150.0 && c[2] > c[0] + 60.0; }))
        << "no plain look: " << up[0] << "," << up[1] << "," << up[2];
    // Each gate waits for its own look, not for any change: a window repaint (an expose clears
    // it to black before the next frame) passes a test for "different" but not these. The
    // button's tints multiply the plain look: the hover's is warm (1, 0.85, 0.45), the pressed
    // one's dim grey-blue (0.55, 0.55, 0.6).
    pointer.move(bx, by);
    ASSERT_TRUE(waitFor(pointer, sx, sy, hover, 30, [&up](const double c[3]) {
        return c[0] > up[0] * 0.8 && c[2] < up[2] * 0.7 && c[2] > up[2] * 0.3;
    })) << "no hover look: " << hover[0] << "," << hover[1] << "," << hover[2];
    EXPECT_LT(hover[2], up[2] - 12.0);
    pointer.button(true);
    ASSERT_TRUE(waitFor(pointer, sx, sy, pressed, 30, [&up](const double c[3]) {
        return c[0] < up[0] * 0.75 && c[0] > up[0] * 0.35 && c[2] < up[2] * 0.75 && c[2] > up[2] * 0.45;
    })) << "no pressed look: " << pressed[0] << "," << pressed[1] << "," << pressed[2];
    EXPECT_GT(QORTest::colourDistance(pressed, up), 12.0);
    pointer.button(false);
    EXPECT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Menu demo: pressed Options", 30));
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    // Neither the menu script nor the GUI reported a fault.
    const std::string log = QORTest::gameLogOf(demo.home.path());
    EXPECT_EQ(QORTest::scriptFaultIn(log, "MenuDemo.lua"), "") << "the menu script failed";
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
}
