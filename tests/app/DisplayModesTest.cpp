/*
 * Checks how a monitor's native size is read from EDID bytes and from a folder tree of DRM
 * connectors, and how lists of display modes are ranked, searched, logged and extended. The input
 * is made up here: edidFor builds the blocks, mode builds the list entries, and the connector tree
 * is written into a temporary folder, so the expected sizes do not depend on the monitor attached.
 * Tests that look at log text create their LogBuffer before the call whose rows they read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Log/Log.h"
#include "platforms/pc/Main/DisplayModes.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace {

// A 128-byte EDID block whose first detailed timing descriptor encodes width x height.
std::vector<uint8_t> edidFor(uint32_t width, uint32_t height) {
    // The checksum in the last byte stays 0 and does not match the content, so a parser that
    // verified it would refuse even the blocks meant to be good.
    std::vector<uint8_t> edid(128, 0);
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header, header + 8, edid.begin());
    // Little-endian in units of 10 kHz: 0x3A02 is 14850. It must not be zero, since a zero clock
    // is one of the refused cases below.
    edid[54] = 0x02;  // pixel clock 148.5 MHz
    edid[55] = 0x3A;
    edid[56] = uint8_t(width & 0xFF);
    // The upper four bits of the size go into the high nibble; the low nibble belongs to the
    // blanking and stays 0. 1920 is 0x780, giving 0x80 in byte 56 and 0x70 here. Sizes above 4095
    // do not fit.
    edid[58] = uint8_t((width >> 8) << 4);
    edid[59] = uint8_t(height & 0xFF);
    edid[61] = uint8_t((height >> 8) << 4);
    return edid;
}

DisplayMode mode(int width, int height, int bits) {
    DisplayMode m;
    m.width = width;
    m.height = height;
    m.bitsPerPixel = bits;
    return m;
}

}  // namespace

TEST(Edid, DetailedTimingOf1920x1080) {
    std::vector<uint8_t> edid = edidFor(1920, 1080);
    EXPECT_EQ(edid[56], 0x80);
    EXPECT_EQ(edid[58], 0x70);
    EXPECT_EQ(edid[59], 0x38);
    EXPECT_EQ(edid[61], 0x40);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(parseEdidNativeResolution(edid.data(), edid.size(), width, height));
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
}

TEST(Edid, MalformedBlocksAreRefusedAndLeaveTheOutputs) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> good = edidFor(1920, 1080);
    // 60 bytes keep the header and the clock but end before byte 61, which holds the upper bits of
    // the height.
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 60)});
    cases.push_back({"empty", {}});
    std::vector<uint8_t> badHeader = good;
    badHeader[3] = 0x00;
    cases.push_back({"bad header", badHeader});
    std::vector<uint8_t> noClock = good;
    noClock[54] = noClock[55] = 0;
    cases.push_back({"no pixel clock", noClock});
    // Header and clock are valid here, so only the zero dimensions can cause the refusal.
    cases.push_back({"zero size", edidFor(0, 0)});
    for (const Case& c : cases) {
        // Preset to values that no case encodes, so any write to the outputs on failure shows.
        uint32_t width = 7, height = 9;
        EXPECT_FALSE(parseEdidNativeResolution(c.data.data(), c.data.size(), width, height)) << c.name;
        EXPECT_EQ(width, 7u) << c.name;
        EXPECT_EQ(height, 9u) << c.name;
    }
}

TEST(Edid, FirstConnectedAndEnabledDrmConnectorIsRead) {
    QORTest::TempFolder drm("qor-drm");
    auto connector = [&](const std::string& name, const std::string& status, const std::string& enabled,
                         const std::vector<uint8_t>& edid) {
        // The newline after each word is part of the input: the reader has to match "connected"
        // and "enabled" despite it.
        QORTest::writeFile(drm.path() / name / "status", status + "\n");
        QORTest::writeFile(drm.path() / name / "enabled", enabled + "\n");
        QORTest::writeFile(drm.path() / name / "edid", std::string(edid.begin(), edid.end()));
    };
    // Each connector has its own size, so the result tells which one was read. Only the last is
    // both connected and enabled; the HDMI one fails on "enabled" alone.
    connector("card0-DP-1", "disconnected", "disabled", edidFor(800, 600));
    connector("card0-HDMI-A-1", "connected", "disabled", edidFor(1024, 768));
    connector("card0-eDP-1", "connected", "enabled", edidFor(2560, 1440));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(readDrmNativeResolution(drm.str(), width, height));
    EXPECT_EQ(width, 2560u);
    EXPECT_EQ(height, 1440u);

    QORTest::TempFolder empty("qor-drm-empty");  // like Xvfb: no connector at all
    EXPECT_FALSE(readDrmNativeResolution(empty.str(), width, height));
}

TEST(DisplayModes, LargestModeIsChosenByAreaWhateverTheOrder) {
    uint32_t width = 0, height = 0;
    // 1920x1080 covers 2,073,600 pixels and 1600x1200 only 1,920,000, so choosing by height would
    // give the wrong mode.
    getLargestDisplayMode({mode(1920, 1080, 32), mode(1600, 1200, 32)}, width, height);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    getLargestDisplayMode({mode(768, 1366, 32), mode(640, 480, 32)}, width, height);  // portrait: larger side first
    EXPECT_EQ(width, 1366u);
    EXPECT_EQ(height, 768u);
    // An empty list must reset the width, which still holds 1366 from the call before.
    getLargestDisplayMode({}, width, height);
    EXPECT_EQ(width, 0u);
}

TEST(DisplayModes, AspectRatioFromNativeElseLargestModeElseZero) {
    std::vector<DisplayMode> modes = {mode(1280, 1024, 32), mode(1920, 1080, 32)};
    // Without a native size the larger mode by area counts: 1920 / 1080 = 1.7778.
    EXPECT_NEAR(monitorAspectRatio(false, 0, 0, modes), 1.7778f, 1e-4f);
    // The native size wins although a larger mode is listed: 1280 / 1024 = 1.25.
    EXPECT_NEAR(monitorAspectRatio(true, 1280, 1024, modes), 1.25f, 1e-6f);
    EXPECT_EQ(monitorAspectRatio(false, 0, 0, {}), 0.f);
}

TEST(DisplayModes, ThirtyTwoBitSupportAndAnyDepthSearch) {
    std::vector<DisplayMode> modes = {mode(1920, 1080, 32), mode(800, 600, 16), mode(800, 600, 16)};
    EXPECT_TRUE(IsResolutionModeSupported(modes, 1920, 1080));
    // 800x600 is listed, but only at 16 bits, which does not count as supported; findDisplayMode
    // below accepts it.
    EXPECT_FALSE(IsResolutionModeSupported(modes, 800, 600));
    DisplayMode found;
    ASSERT_TRUE(findDisplayMode(modes, 800, 600, found));
    EXPECT_EQ(found.bitsPerPixel, 16);

    // Not found is a failure, never the last mode enumerated.
    LogBuffer buffer;
    DisplayMode untouched = mode(1, 2, 3);
    EXPECT_FALSE(findDisplayMode(modes, 1024, 768, untouched));
    EXPECT_EQ(untouched.width, 1);
    EXPECT_NE(buffer.getContent().find("DEVMODE not found "), std::string::npos);
}

TEST(DisplayModes, LoggedModesSkipRepeats) {
    LogBuffer buffer;
    // A repeat has the same size and the same depth: four modes give three rows, as 800x600 at 16
    // bits stays.
    logSupportedDisplayModes({mode(800, 600, 32), mode(800, 600, 32), mode(800, 600, 16), mode(1024, 768, 32)});
    EXPECT_EQ(buffer.getContent(),
              "Suported modes: \n     800x600  bits = 32\n     800x600  bits = 16\n     1024x768  bits = 32\n");
}

// SDL lists the modes as its video starts: the mode a desktop shows after a change of its size is
// added (in front) when no mode of that size and depth is listed, and the list is kept otherwise.
TEST(DisplayModes, TheDesktopsPresentModeIsAmongTheModes) {
    const std::vector<DisplayMode> listed = {mode(1920, 1080, 32), mode(1280, 1024, 32), mode(800, 600, 16)};
    struct Case {
        const char* name;
        DisplayMode desktop;
        size_t count;
    };
    // Three modes are listed, so a count of 4 means the desktop's mode was added and 3 that it was
    // already there.
    const Case cases[] = {{"a size not listed", mode(1280, 720, 32), 4},
                          {"a size listed", mode(1280, 1024, 32), 3},
                          {"a size listed at another depth", mode(800, 600, 32), 4}};
    for (const Case& c : cases) {
        const std::vector<DisplayMode> modes = withDesktopMode(listed, c.desktop);
        ASSERT_EQ(modes.size(), c.count) << c.name;
        EXPECT_TRUE(IsResolutionModeSupported(modes, c.desktop.width, c.desktop.height)) << c.name;
        const DisplayMode* first = firstModeOfSize(modes, c.desktop.width, c.desktop.height, true);
        ASSERT_NE(first, nullptr) << c.name;
        // In the last case 800x600 is also listed at 16 bits, so 32 shows that the added mode was
        // found.
        EXPECT_EQ(first->bitsPerPixel, 32) << c.name;
    }
    EXPECT_EQ(withDesktopMode({}, mode(640, 480, 32)).size(), 1u);
}
