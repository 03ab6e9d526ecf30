// The options window's list driven by real X pointer events (XTest) on the game executable:
// dragging the scroll bar's thumb and then the list itself moves the names on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "support/XPointer.h"

namespace {

template <class Test>
bool waitFor(QORTest::XPointer& pointer, int x, int y, double out[3], double seconds, Test test) {
    return QORTest::waitForColour(pointer, x, y, 2, 4, out, seconds, test);
}

// A row's own shade: every row keeps a strong green (a black repaint frame has none).
bool isRowShade(const double c[3]) { return c[1] > 150.0; }

}  // namespace

TEST(ListsDemo, DraggingTheThumbAndTheListMovesTheNames) {
    QORTest::GameOnPrivateDisplay demo("qor-lists");
    if (!demo.server.ok()) GTEST_SKIP() << "Xvfb could not be started";
    QORTest::XPointer& pointer = demo.pointer;
    if (!pointer.ok()) GTEST_SKIP() << "no X display with the XTest extension";
    std::string why;
    ASSERT_TRUE(demo.start(QORTest::gameExecutable(), why)) << why;
    QORTest::GameProcess& game = *demo.game;
    const int x = demo.windowX, y = demo.windowY;
    // The demo's layout in the 1366 x 768 window (one pixel a world unit): the options window
    // is centred at (683, 322.56); its list of names at (983, 312.56), 160 x 200, with 43 rows
    // of 24; the bar's thumb (x 1070 to 1075) starts at the top of its track, y 212 to 250.
    pointer.move(x + 1000, y + 740);
    double colour[3], hover[3];
    ASSERT_TRUE(waitFor(pointer, x + 640, y + 168, colour, 60,
                        [](const double c[3]) { return c[2] > 150.0 && c[2] > c[0] + 60.0; }))
        << "the menu did not show";
    // "Options" is pressed once the game shows it pointed (its hover look).
    pointer.move(x + 683, y + 153);
    // The hover tint is warm: the plain look's red kept, its blue well down but not black.
    ASSERT_TRUE(waitFor(pointer, x + 640, y + 168, hover, 90, [&colour](const double c[3]) {
        return c[0] > colour[0] * 0.8 && c[2] < colour[2] * 0.7 && c[2] > colour[2] * 0.3;
    })) << "no hover look: " << hover[0] << "," << hover[1] << "," << hover[2];
    pointer.button(true);
    pointer.button(false);
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Menu demo: pressed Options", 90));
    // A block on the right of the list, where the short names leave the row's shade bare.
    const int lx = x + 1045, ly = y + 300;
    double first[3], afterThumb[3], afterDrag[3];
    // The first rows are warm (much more red than blue).
    ASSERT_TRUE(waitFor(pointer, lx, ly, first, 90, [](const double c[3]) { return c[0] > c[2] + 60.0; }))
        << "the list did not show: " << first[0] << "," << first[1] << "," << first[2];

    // The thumb: pointed (it turns darker once the game has seen the pointer there), pressed at
    // its centre and pulled 100 down; the list follows while it is held.
    double thumb[3];
    // The pointer's drawn arrow hangs down and right of its tip: the thumb is read above it.
    pointer.move(x + 1074, y + 245);
    ASSERT_TRUE(waitFor(pointer, x + 1070, y + 220, thumb, 90, [](const double c[3]) {
        return c[0] > 90.0 && c[0] < 115.0 && std::fabs(c[0] - c[2]) < 8.0;
    })) << "the thumb was not highlighted: " << thumb[0] << "," << thumb[1] << "," << thumb[2];
    pointer.button(true);
    pointer.move(x + 1074, y + 295);
    pointer.move(x + 1074, y + 345);
    // Further down the list the rows are cooler: another row shade, with more blue than before.
    const bool thumbMoved = waitFor(pointer, lx, ly, afterThumb, 90, [&first](const double c[3]) {
        return isRowShade(c) && QORTest::colourDistance(c, first) > 12.0 && c[2] > first[2];
    });
    pointer.button(false);
    ASSERT_TRUE(thumbMoved) << "dragging the thumb did not move the list: " << afterThumb[0] << ","
                            << afterThumb[1] << "," << afterThumb[2];

    // The list itself: pointed (its frame lights up orange), pressed, then pulled down 60 while
    // held; it moves back toward the start.
    double frame[3];
    pointer.move(x + 983, y + 260);
    ASSERT_TRUE(waitFor(pointer, x + 901, y + 300, frame, 90, [](const double c[3]) {
        return c[0] > 200.0 && c[2] < 80.0;
    })) << "the list's frame did not light up: " << frame[0] << "," << frame[1] << "," << frame[2];
    pointer.button(true);
    pointer.move(x + 983, y + 290);
    pointer.move(x + 983, y + 320);
    // Back toward the start the rows are warmer: another row shade, with less blue.
    const bool listMoved = waitFor(pointer, lx, ly, afterDrag, 90, [&afterThumb](const double c[3]) {
        return isRowShade(c) && QORTest::colourDistance(c, afterThumb) > 12.0 && c[2] < afterThumb[2];
    });
    pointer.button(false);
    ASSERT_TRUE(listMoved) << "dragging the list did not move it: " << afterDrag[0] << "," << afterDrag[1]
                           << "," << afterDrag[2];
    EXPECT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Lists demo: list rests at", 90));

    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    const std::string log = QORTest::gameLogOf(demo.home.path());
    EXPECT_EQ(log.find("ListsDemo.lua"), std::string::npos) << "the lists script failed";
    EXPECT_EQ(log.find("MenuDemo.lua"), std::string::npos) << "the menu script failed";
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
}
