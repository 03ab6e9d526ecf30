// The developer console of the demo game driven by real X key events (XTest) on its own X
// server: the grave key opens the console, a command typed with Tab completion runs and the
// debug overlay appears in the bottom-right corner; "hierarch" opens the inspector and a click
// on a row describes that entity in the panel beside the tree.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/XPointer.h"

namespace {

double brightness(const double c[3]) { return c[0] + c[1] + c[2]; }

// The brightness of the darkest 3 x 3 block of a region (a glyph's stroke shows there, where a
// region's mean hardly moves for a line of thin text); -1 when the screen cannot be read.
double darkestBlock(QORTest::XPointer& pointer, int x, int y, int w, int h) {
    double darkest = -1.0;
    for (int by = y; by + 3 <= y + h; by += 3)
        for (int bx = x; bx + 3 <= x + w; bx += 3) {
            double c[3];
            if (!pointer.meanColour(bx, by, 3, 3, c)) return -1.0;
            if (darkest < 0.0 || brightness(c) < darkest) darkest = brightness(c);
        }
    return darkest;
}

// Polls the darkest block until it passes the test twice in a row or the time is up.
template <class Test>
bool waitForDarkest(QORTest::XPointer& pointer, int x, int y, int w, int h, double& out, double seconds, Test test) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int passed = 0;
    while (std::chrono::steady_clock::now() < end) {
        out = darkestBlock(pointer, x, y, w, h);
        passed = out >= 0.0 && test(out) ? passed + 1 : 0;
        if (passed == 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The inspector on the 1366 x 768 window: the tree in x 178..678, its first row ("game") about
// y 8..22 with the label from x 194; the description panel from x 688, its first text line
// ("Name = 'game' ...", font size 22) from y 45.
const int kFirstRowX = 230, kFirstRowY = 15;
const int kPanelLineX = 700, kPanelLineY = 45, kPanelLineW = 90, kPanelLineH = 24;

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
    ASSERT_TRUE(QORTest::waitForColour(pointer, x + 640, y + 168, 4, 4, colour, 90,
                        [](const double c[3]) { return c[2] > 150.0 && c[2] > c[0] + 60.0; }))
        << "the menu did not show";
    const double menuBrightness = brightness(colour);
    // Keys reach the game only while its window has the input focus, which nobody gives it
    // without a window manager: given again now that the menu shows (the window may have been
    // made anew since the start), and the game has to have noticed it.
    int focusedX = 0, focusedY = 0;
    ASSERT_TRUE(pointer.findWindow("Quillmere Ostrowyn", focusedX, focusedY));
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Focus regained", 90)) << QORTest::gameLogOf(demo.home.path());

    // The console's half-black panel covers the top 135 rows: the scene behind it darkens.
    double top[3];
    ASSERT_TRUE(pointer.meanColour(x + 300, y + 60, 4, 4, top));
    ASSERT_TRUE(pointer.tap("grave"));
    double dimmed[3];
    ASSERT_TRUE(QORTest::waitForColour(pointer, x + 300, y + 60, 4, 4, dimmed, 90, [&](const double c[3]) {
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
    EXPECT_TRUE(QORTest::waitForColour(pointer, cx - 2, cy - 2, 4, 4, corner, 90, [&](const double c[3]) {
        return brightness(c) < brightness(before) * 0.75 || brightness(c) < 40.0;
    })) << "the overlay did not show: " << corner[0] << "," << corner[1] << "," << corner[2];

    // The console closes again with the same key: the scene behind its panel brightens again (the
    // game took the key before anything else is typed), and the menu below it is still there.
    ASSERT_TRUE(pointer.tap("grave"));
    double undimmed[3];
    ASSERT_TRUE(QORTest::waitForColour(pointer, x + 300, y + 60, 4, 4, undimmed, 90, [&](const double c[3]) {
        return brightness(c) > brightness(top) * 0.9;
    })) << "the console did not close: " << undimmed[0] << "," << undimmed[1] << "," << undimmed[2];
    EXPECT_TRUE(QORTest::waitForColour(pointer, x + 640, y + 168, 4, 4, colour, 90,
                                       [&](const double c[3]) { return brightness(c) > menuBrightness * 0.85; }))
        << "the menu is not seen again";

    // "hier", Tab: the inspector's command; a filter that matches no name selects nothing, so
    // the panel beside the tree starts empty.
    ASSERT_TRUE(pointer.tap("grave"));
    ASSERT_TRUE(QORTest::waitForColour(pointer, x + 300, y + 60, 4, 4, dimmed, 90, [&](const double c[3]) {
        return brightness(c) < brightness(top) * 0.75 || brightness(c) < 40.0;
    })) << "the console did not open again";
    ASSERT_TRUE(pointer.type("hier"));
    ASSERT_TRUE(pointer.tap("Tab"));
    ASSERT_TRUE(pointer.type("zzz"));
    ASSERT_TRUE(pointer.tap("Return"));
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Console: hierarch zzz", 90))
        << QORTest::gameLogOf(demo.home.path());
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "entities listed", 90)) << QORTest::gameLogOf(demo.home.path());
    ASSERT_TRUE(pointer.tap("grave"));  // the console's panel off the inspector's top rows
    // The tree's light grey background over the left half (the menu's dark backdrop before).
    double tree[3];
    ASSERT_TRUE(QORTest::waitForColour(pointer, x + 400, y + 600, 4, 4, tree, 90, [](const double c[3]) {
        return c[0] > 180.0 && c[1] > 180.0 && c[2] > 180.0 && c[0] < 235.0;
    })) << "the inspector's tree did not show: " << tree[0] << "," << tree[1] << "," << tree[2];
    // The panel's first line, where the description's name row will be: bare panel for now.
    const int px = x + kPanelLineX, py = y + kPanelLineY;
    double bare = 0.0;
    ASSERT_TRUE(waitForDarkest(pointer, px, py, kPanelLineW, kPanelLineH, bare, 90, [](double b) { return b > 400.0; }))
        << "the panel is not bare: " << bare;

    // A click on the first row ("game") selects it and the panel describes it: dark glyphs.
    pointer.click(x + kFirstRowX, y + kFirstRowY);
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "hierarch: selected 'game'", 90))
        << QORTest::gameLogOf(demo.home.path());
    double described = 0.0;
    EXPECT_TRUE(waitForDarkest(pointer, px, py, kPanelLineW, kPanelLineH, described, 90,
                               [&](double b) { return b < bare * 0.6; }))
        << "the description did not show: darkest " << described << ", bare " << bare;

    // Escape closes the inspector: the tree's grey goes.
    ASSERT_TRUE(pointer.tap("Escape"));
    EXPECT_TRUE(QORTest::waitForColour(pointer, x + 400, y + 600, 4, 4, tree, 90, [](const double c[3]) {
        return !(c[0] > 180.0 && c[1] > 180.0 && c[2] > 180.0 && c[0] < 235.0);
    })) << "the inspector did not close";

    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    const std::string log = QORTest::gameLogOf(demo.home.path());
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
    EXPECT_EQ(log.find("Unknown command"), std::string::npos);
}
