// The options window's lists driven by real X pointer events (XTest) on the game executable:
// dragging the scroll bar's thumb and then the list itself moves the names on screen; a double
// click on a row of the scenes tree opens or closes it, a single click or two slow ones only
// select it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include "support/XPointer.h"

namespace {

template <class Test>
bool waitFor(QORTest::XPointer& pointer, int x, int y, double out[3], double seconds, Test test) {
    return QORTest::waitForColour(pointer, x, y, 2, 4, out, seconds, test);
}

// A row's own shade: every row keeps a strong green (a black repaint frame has none).
bool isRowShade(const double c[3]) { return c[1] > 150.0; }

// The scenes tree of the options window as the screen shows it: one letter a row from the top
// ("E" an expanded row, its triangle pointing down; "T" a collapsed row with children, pointing
// right; "t" a row without a triangle; "c" a child row, indented; "." no row), then "|" and the
// selected row (-1 for none). In the 1366 x 768 window the tree is 240 x 200 with its top at
// y 212.56; its rows are 15 high, the first centred at y 222.56. A top-level row's triangle lies
// at x 250 to 257 below the row's middle, turned about its corner to x 243 to 250 when expanded;
// a top-level label starts at x 259, a child's at x 274; the selection's 0.4 grey highlight
// begins 5 before the label and fills the three lines above the glyphs. A block has ink when it
// is clearly darker than the tree's bare ground, read in the bottom row that no state fills.
std::string treeLook(QORTest::XPointer& pointer, int x, int y) {
    auto grey = [&](int bx, int by, int w, int h) {
        double c[3];
        if (!pointer.meanColour(x + bx, y + by, w, h, c)) return -1.0;
        return (c[0] + c[1] + c[2]) / 3.0;
    };
    const double ground = grey(350, 402, 50, 6);
    if (ground < 150.0) return "no tree";
    auto ink = [&](int bx, int by, int w, int h) {
        const double g = grey(bx, by, w, h);
        return g >= 0.0 && g < ground - 12.0;
    };
    std::string rows;
    int selected = -1;
    for (int r = 0; r < 13; ++r) {
        const int top = 215 + 15 * r;
        if (ink(245, top + 8, 4, 5)) rows += 'E';
        else if (ink(250, top + 9, 4, 5)) rows += 'T';
        else if (ink(259, top + 4, 8, 8)) rows += 't';
        else if (ink(274, top + 4, 12, 8)) rows += 'c';
        else rows += '.';
        const double band = grey(275, top, 10, 3);
        if (band >= 0.0 && band < ground - 60.0 && selected < 0) selected = r;
    }
    return rows + "|" + std::to_string(selected);
}

// Waits until the tree shows the expected look; `seen` holds the last reading.
bool waitForTree(QORTest::XPointer& pointer, int x, int y, const std::string& expected, double seconds,
                 std::string& seen) {
    auto read = [&] {
        seen = treeLook(pointer, x, y);
        return true;
    };
    return QORTest::waitForReading(seconds, read, [&] { return seen == expected; });
}

}  // namespace

// The demo started on an X server of its own, its options window opened through the menu's
// "Options" button.
class ListsDemo : public ::testing::Test {
protected:
    void SetUp() override {
        QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);
        x = demo.windowX;
        y = demo.windowY;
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
        ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Menu demo: pressed Options", 90))
            << "the Options button was not pressed";
    }

    QORTest::GameOnPrivateDisplay demo{"qor-lists"};
    QORTest::XPointer& pointer = demo.pointer;
    int x = 0, y = 0;  // the window's corner on the screen
};

TEST_F(ListsDemo, DraggingTheThumbAndTheListMovesTheNames) {
    // The demo's layout in the 1366 x 768 window (one pixel a world unit): the options window
    // is centred at (683, 322.56); its list of names at (983, 312.56), 160 x 200, with 43 rows
    // of 24; the bar's thumb (x 1070 to 1075) starts at the top of its track, y 212 to 250.
    QORTest::GameProcess& game = *demo.game;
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
    EXPECT_EQ(QORTest::scriptFaultIn(log, "ListsDemo.lua"), "") << "the lists script failed";
    EXPECT_EQ(QORTest::scriptFaultIn(log, "MenuDemo.lua"), "") << "the menu script failed";
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
}

TEST_F(ListsDemo, DoubleClickingATreeRowTogglesItSingleAndSlowClicksOnlySelect) {
    QORTest::GameProcess& game = *demo.game;
    // Rows are clicked at x 440, right of every label, so the drawn pointer hides nothing read.
    auto rowY = [&](int row) { return y + 222 + 15 * row; };
    std::string seen;
    // "Sky scene" opens on its four pieces; "Sprite swarm", "3D corner", "Text", "Menus" and
    // "Players" follow, closed.
    ASSERT_TRUE(waitForTree(pointer, x, y, "EccccTTTTT...|-1", 90, seen)) << "the tree did not show: " << seen;

    // One click on "Players" selects it and leaves it closed.
    pointer.click(x + 440, rowY(9));
    ASSERT_TRUE(waitForTree(pointer, x, y, "EccccTTTTT...|9", 60, seen)) << "a single click: " << seen;
    // A second click well past the desktop's double-click time is another single click. The
    // first press reached the game before its selection showed, so the gap is at least this.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pointer.click(x + 440, rowY(9));

    // A double click on the open "Sky scene" closes it: the rows below move up. "Players" stays
    // closed (the slow clicks before were handled first: events keep their order).
    pointer.click(x + 440, rowY(0), 2);
    ASSERT_TRUE(waitForTree(pointer, x, y, "TTTTTT.......|0", 60, seen))
        << "a double click on an open row, after two slow clicks on \"Players\": " << seen;

    // A double click on the closed "Players", now the sixth row, opens it on its two pieces.
    pointer.click(x + 440, rowY(5), 2);
    ASSERT_TRUE(waitForTree(pointer, x, y, "TTTTTEcc.....|5", 60, seen)) << "a double click on a closed row: " << seen;

    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    const std::string log = QORTest::gameLogOf(demo.home.path());
    EXPECT_EQ(QORTest::scriptFaultIn(log, "ListsDemo.lua"), "") << "the lists script failed";
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
}
