// The demo game's first screen in a real window on an X server of its own, read back from the
// screen: every caption and line of text shows in its own colour with nothing drawn over it (the
// menu buttons' play triangles keep off their captions, the 3D corner off the Chinese line, the
// sound button and the campfire off the dialogue).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/XPointer.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The colours told apart (0-255 channels). A text's fill blended with its outline or with the
// grass has red at most 38 above green (and red under 125 where it is more than 30 above), so
// it never passes for the crate or the arm; no fill comes near the sphere's or a button's blue.
bool captionInk(const Rgb& c) { return c.r < 60 && c.g < 70 && c.b < 120; }  // (0.1, 0.1, 0.2)
bool playTriangle(const Rgb& c) { return c.r > 230 && c.g > 230 && c.b > 230; }
bool chineseFill(const Rgb& c) { return c.r > 220 && c.g > 200 && c.b > 130 && c.b < 210; }  // (1, 0.95, 0.7)
bool threeDCorner(const Rgb& c) {
    return (c.r >= 100 && c.r - c.g >= 40)       // the crate's and the arm's browns and oranges
           || (c.b > c.r + 60 && c.b > c.g + 30);  // the sphere's blue
}
bool dialogueFill(const Rgb& c) { return c.r > 225 && c.g > 225 && c.b > 225; }
bool soundButtonOrFire(const Rgb& c) {
    return (c.b > c.r + 80 && c.b > c.g + 40)  // the sound button's blue
           || (c.r > 150 && c.r - c.b > 90);   // the fire's yellows and oranges
}

struct TextArea {
    const char* text;
    int x, y, w, h;                 // in the 1366 x 768 window (one pixel a world unit)
    bool (*fill)(const Rgb&);       // the text's own colour...
    int fillAtLeast;                // ...shown by at least this many pixels
    bool (*cover)(const Rgb&);      // what must not show there at all
    const char* coverName;
};

// The demo's layout: the menu buttons centred at (683, 154) and (683, 214), their triangles at
// x 635 to 650 and their captions right of them; the Chinese line anchored at its bottom right
// (1325, 745), the dialogue at its bottom left (41, 745).
const TextArea kAreas[] = {
    {"\"Options\"", 660, 143, 72, 22, captionInk, 60, playTriangle, "the play triangle"},
    {"\"Quit\"", 660, 203, 72, 22, captionInk, 30, playTriangle, "the play triangle"},
    {"the Chinese line", 905, 648, 430, 100, chineseFill, 800, threeDCorner, "the 3D corner"},
    {"the dialogue", 35, 620, 525, 130, dialogueFill, 1500, soundButtonOrFire, "the sound button or the fire"},
};
constexpr size_t kAreaCount = sizeof(kAreas) / sizeof(kAreas[0]);

struct Counts {
    int fill = 0, cover = 0;
};

bool read(QORTest::XPointer& pointer, int windowX, int windowY, std::vector<Counts>& counts) {
    counts.assign(kAreaCount, Counts());
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < kAreaCount; ++i) {
        const TextArea& area = kAreas[i];
        if (!pointer.readPixels(windowX + area.x, windowY + area.y, area.w, area.h, pixels)) return false;
        for (const uint32_t pixel : pixels) {
            const Rgb c{int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
            counts[i].fill += area.fill(c) ? 1 : 0;
            counts[i].cover += area.cover(c) ? 1 : 0;
        }
    }
    return true;
}

bool clear(const std::vector<Counts>& counts) {
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i].cover > 0) return false;
    return !counts.empty();
}

bool readable(const std::vector<Counts>& counts) {
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i].fill < kAreas[i].fillAtLeast) return false;
    return clear(counts);
}

std::string describe(const std::vector<Counts>& counts) {
    std::ostringstream out;
    for (size_t i = 0; i < counts.size(); ++i)
        out << "\n  " << kAreas[i].text << ": " << counts[i].fill << " pixels of its colour (at least "
            << kAreas[i].fillAtLeast << " wanted), " << counts[i].cover << " of " << kAreas[i].coverName
            << " (none wanted)";
    return out.str();
}

}  // namespace

TEST(DemoFirstScreen, EveryCaptionAndTextLineShowsWithNothingOverIt) {
    QORTest::GameOnPrivateDisplay demo("qor-first-screen");
    QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);
    QORTest::XPointer& pointer = demo.pointer;
    QORTest::GameProcess& game = *demo.game;
    const int x = demo.windowX, y = demo.windowY;
    // The pointer (and the game's cursor) rests at the left edge, off every text and button.
    pointer.move(x + 20, y + 400);

    // The look waited for: each text in its colour and nothing over any of them, twice in a row
    // (a frame half drawn does not count).
    std::vector<Counts> counts;
    ASSERT_TRUE(QORTest::waitForReading(
        90, [&] { return read(pointer, x, y, counts); }, [&] { return readable(counts); }))
        << "the first screen does not read cleanly:" << describe(counts);

    // The moving parts keep off the texts all along: 30 readings over more than one turn of the
    // cube (4 seconds) and two swings of the arm. (A repaint's black frame covers nothing.)
    for (int reading = 0; reading < 30; ++reading) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(read(pointer, x, y, counts));
        ASSERT_TRUE(clear(counts)) << "reading " << reading << ":" << describe(counts);
    }

    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
}
