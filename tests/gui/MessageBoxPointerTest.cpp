// The engine's message box in the game, dragged by real X pointer events (XTest). On a screen of
// 1366 x 768 the game starts fullscreen at that size, and without a sound device it says so in
// its own dialog ("Sound is not available."). Its title bar, dragged past each edge of the screen,
// stays wholly on the screen with its top at y 32 or lower, and a second drag from it moves it
// back by exactly the pointer's way from the press; then a click on OK closes the dialog and the
// menu behind it takes clicks again.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/XPointer.h"

namespace {

constexpr int kWidth = 1366, kHeight = 768;

// The title bar's flat inside (grey 0.2, 0x333333) as the screen shows it: the first rows, one
// after the other, that hold a run of at least 100 such pixels, and the span of those runs (the
// frame's lower border line below has that grey too). Window coordinates, inclusive.
struct Bar {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    bool seen() const { return right >= left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
    std::string text() const {
        return seen() ? "(" + std::to_string(left) + ", " + std::to_string(top) + ") to (" + std::to_string(right) +
                            ", " + std::to_string(bottom) + ")"
                      : "not seen";
    }
};

bool readBar(QORTest::XPointer& pointer, int x, int y, Bar& bar) {
    bar = Bar();
    std::vector<uint32_t> pixels;
    if (!pointer.readPixels(x, y, kWidth, kHeight, pixels)) return false;
    for (int row = 0; row < kHeight; ++row) {
        if (bar.seen() && bar.bottom < row - 1) break;
        int run = 0;
        for (int col = 0; col <= kWidth; ++col) {
            if (col < kWidth && pixels[size_t(row) * kWidth + col] == 0x333333) {
                ++run;
                continue;
            }
            if (run >= 100) {
                bar.left = std::min(bar.left, col - run);
                bar.right = std::max(bar.right, col - 1);
                bar.top = std::min(bar.top, row);
                bar.bottom = std::max(bar.bottom, row);
            }
            run = 0;
        }
    }
    return true;
}

// Waits until the screen shows a bar that passes the test; `bar` holds the last reading.
bool waitForBar(QORTest::XPointer& pointer, int x, int y, double seconds, Bar& bar,
                const std::function<bool(const Bar&)>& test) {
    return QORTest::waitForReading(
        seconds, [&] { return readBar(pointer, x, y, bar); }, [&] { return test(bar); });
}

struct Point {
    int x, y;
};

// A drag past one edge: where on the bar it is taken, where the pointer goes (as far as the screen
// lets it), what the bar must show then, and the way back of the second drag.
struct Push {
    const char* name;
    std::function<Point(const Bar&)> grab;
    Point to;
    std::function<bool(const Bar&)> atEdge;
    Point back;
};

}  // namespace

TEST(MessageBoxDemo, TheTitleBarStaysOnTheScreenPastEveryEdgeAndOkClosesTheDialog) {
    QORTest::GameOnPrivateDisplay demo("qor-message-box", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
    // Fullscreen, the game's own dialogs (not log rows), and no sound device.
    demo.extraVariables["QOR_WINDOWED"] = "0";
    demo.extraVariables["QOR_TEST_MODE"] = "0";
    demo.extraVariables["ALSOFT_DRIVERS"] = "no-such-driver";
    QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);
    QORTest::XPointer& pointer = demo.pointer;
    const int x = demo.windowX, y = demo.windowY;

    Bar bar, first;
    ASSERT_TRUE(waitForBar(pointer, x, y, 60, first, [](const Bar& b) { return b.seen() && b.width() >= 300; }))
        << "no message box: " << first.text();
    // Whole: as large as at first (a bar cut by the screen's edge is smaller).
    auto whole = [&first](const Bar& b) {
        return b.seen() && std::abs(b.width() - first.width()) <= 1 && std::abs(b.height() - first.height()) <= 1;
    };
    auto drag = [&](Point from, Point to) {
        pointer.move(x + from.x, y + from.y);
        pointer.button(true);
        pointer.move(x + to.x, y + to.y);
    };

    const Push pushes[] = {
        {"past the top", [](const Bar& b) { return Point{b.centreX(), b.centreY()}; }, {kWidth / 2, 0},
         [](const Bar& b) { return b.top >= 32 && b.top <= 35; }, {0, 200}},
        {"past the bottom", [](const Bar& b) { return Point{b.centreX(), b.top + 1}; }, {kWidth / 2, kHeight - 1},
         [](const Bar& b) { return b.bottom >= kHeight - 4; }, {0, -200}},
        {"past the left", [](const Bar& b) { return Point{b.right - 5, b.centreY()}; }, {0, kHeight / 2},
         [](const Bar& b) { return b.left <= 3; }, {250, 0}},
        {"past the right", [](const Bar& b) { return Point{b.left + 5, b.centreY()}; }, {kWidth - 1, kHeight / 2},
         [](const Bar& b) { return b.right >= kWidth - 4; }, {-250, 0}},
    };
    bar = first;
    for (const Push& push : pushes) {
        SCOPED_TRACE(push.name);
        drag(push.grab(bar), push.to);
        const bool atEdge = waitForBar(pointer, x, y, 30, bar, [&](const Bar& b) { return whole(b) && push.atEdge(b); });
        pointer.button(false);
        ASSERT_TRUE(atEdge) << "the title bar is " << bar.text() << ", at first " << first.text();
        // Grabbable: a second drag from its middle moves it by the pointer's way from the press,
        // not by the way the pointer came (from the edge) in the frame of the press.
        const Bar before = bar;
        const Point from{before.centreX(), before.centreY()};
        drag(from, Point{from.x + push.back.x, from.y + push.back.y});
        const bool moved = waitForBar(pointer, x, y, 30, bar, [&](const Bar& b) {
            return whole(b) && std::abs(b.left - (before.left + push.back.x)) <= 1 &&
                   std::abs(b.top - (before.top + push.back.y)) <= 1;
        });
        pointer.button(false);
        ASSERT_TRUE(moved) << "the title bar is " << bar.text() << ", was " << before.text();
    }

    // OK lies 35 below the frame's centre, which lies 60 + 19 below the bar's top edge.
    pointer.click(x + bar.centreX(), y + bar.top + 113);
    ASSERT_TRUE(waitForBar(pointer, x, y, 30, bar, [](const Bar& b) { return !b.seen(); }))
        << "the dialog stays: " << bar.text();
    // The game is not stuck: the menu's "Options" button (centred at (683, 154)) takes a click.
    pointer.click(x + 683, y + 154);
    EXPECT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Menu demo: pressed Options", 30));
    demo.game->signal(SIGTERM);
    EXPECT_EQ(demo.game->wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    EXPECT_EQ(QORTest::gameLogOf(demo.home.path()).find("ASSERTION FAILED"), std::string::npos);
}
