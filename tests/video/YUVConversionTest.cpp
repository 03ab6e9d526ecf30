// The CPU conversion from Y'CbCr 4:2:0 to RGBA: tables, pixels, soft borders, alpha videos and
// the checks of sizes and strides.
#include <gtest/gtest.h>

#include <vector>

#include "VideoDecoder/VideoDecoder.h"
#include "VideoDecoder/YUVConversion.h"

using namespace QOREngine;

namespace {

// A w x h frame of one Y, U and V value, stored in planes with a little slack per row.
struct Planes {
    Planes(int w, int h, uint8_t y, uint8_t u, uint8_t v)
        : width(w), height(h), yStride(w + 3), uStride((w + 1) / 2 + 2),
          Y(static_cast<size_t>(yStride * h), y),
          U(static_cast<size_t>(uStride * ((h + 1) / 2)), u),
          V(static_cast<size_t>(uStride * ((h + 1) / 2)), v) {}
    VideoFrame frame() const {
        VideoFrame f;
        f.planes[0] = Y.data();
        f.planes[1] = U.data();
        f.planes[2] = V.data();
        f.strides[0] = yStride;
        f.strides[1] = f.strides[2] = uStride;
        f.width = width;
        f.height = height;
        return f;
    }
    int width, height, yStride, uStride;
    std::vector<uint8_t> Y, U, V;
};

}  // namespace

TEST(YUVConversion, TablesMatchTheFixedPointFormulas) {
    const YUVConversion yuv;
    struct Row { YUVConversion::Table table; int at0, at16, at128, at235, at255; };
    const Row rows[] = {
        {YUVConversion::Luma, -19, 0, 130, 254, 278},
        {YUVConversion::VRed, -204, -179, 0, 171, 203},
        {YUVConversion::UGreen, -51, -44, 0, 41, 49},
        {YUVConversion::VGreen, -105, -92, -1, 86, 102},
        {YUVConversion::UBlue, -258, -226, 0, 216, 256},
    };
    for (const Row& row : rows) {
        const int* t = yuv.table(row.table);
        EXPECT_EQ(t[0], row.at0) << row.table;
        EXPECT_EQ(t[16], row.at16) << row.table;
        EXPECT_EQ(t[128], row.at128) << row.table;
        EXPECT_EQ(t[235], row.at235) << row.table;
        EXPECT_EQ(t[255], row.at255) << row.table;
    }
}

TEST(YUVConversion, PixelTable) {
    const YUVConversion yuv;
    struct Case { uint8_t y, u, v, r, g, b; };
    const Case cases[] = {
        {16, 128, 128, 0, 1, 0},      // black (the V-to-green table's -1 at 128)
        {235, 128, 128, 254, 255, 254},  // white
        {81, 90, 240, 254, 0, 0},     // pure red
        {0, 0, 0, 0, 137, 0},         // clamped below, green from the negative tables
    };
    for (const Case& c : cases) {
        uint8_t rgb[3];
        yuv.convertPixel(c.y, c.u, c.v, rgb);
        EXPECT_EQ(rgb[0], c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(rgb[1], c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(rgb[2], c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        // The frame converter gives the same for every pixel, with A 255 without borders.
        const Planes p(3, 3, c.y, c.u, c.v);
        std::vector<uint8_t> out(3 * 3 * 4, 7);
        ASSERT_TRUE(yuv.convert(p.Y.data(), p.U.data(), p.V.data(), p.yStride, p.uStride, 3, 3,
                                out.data(), out.size(), 12, 0.0f, 0.0f));
        for (size_t i = 0; i < out.size(); i += 4) {
            EXPECT_EQ(out[i], c.r);
            EXPECT_EQ(out[i + 1], c.g);
            EXPECT_EQ(out[i + 2], c.b);
            EXPECT_EQ(out[i + 3], 255);
        }
    }
}

TEST(YUVConversion, SoftBorderFactors) {
    const YUVConversion yuv;
    const Planes p(100, 100, 235, 128, 128);
    std::vector<uint8_t> out(100 * 100 * 4);
    ASSERT_TRUE(yuv.convert(p.Y.data(), p.U.data(), p.V.data(), p.yStride, p.uStride, 100, 100,
                            out.data(), out.size(), 400, 10.0f, 10.0f));
    struct Case { int x, y, a; };
    // The first column is 0, the last keeps 255 / 10 (the fade is not symmetric).
    const Case cases[] = {{0, 50, 0}, {5, 50, 127}, {50, 50, 255}, {99, 50, 25},
                          {50, 0, 0}, {50, 99, 25}, {5, 5, 63}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(out[static_cast<size_t>(c.y * 400 + c.x * 4 + 3)], c.a) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(YUVConversion::edgeFactor(5, 100, 10.0f), 0.5f);
    EXPECT_FLOAT_EQ(YUVConversion::edgeFactor(5, 100, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(YUVConversion::edgeFactor(5, 100, -3.0f), 1.0f);
}

TEST(YUVConversion, AlphaVideoTakesOpacityFromTheRightHalf) {
    const YUVConversion yuv;
    // 8 x 2 decoded: colour (white) on the left 4 columns, opacity lumas on the right.
    Planes p(8, 2, 235, 128, 128);
    const uint8_t lumas[4] = {0, 16, 17, 235};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) p.Y[static_cast<size_t>(y * p.yStride + 4 + x)] = lumas[x];
    std::vector<uint8_t> out(4 * 2 * 4, 9);
    ASSERT_TRUE(yuv.convertAlpha(p.Y.data(), p.U.data(), p.V.data(), p.yStride, p.uStride, 8, 2,
                                 out.data(), out.size(), 16));
    const uint8_t expected[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {254, 255, 254, 1},
                                    {254, 255, 254, 254}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(out[static_cast<size_t>(y * 16 + x * 4 + c)], expected[x][c])
                    << x << "," << y << " channel " << c;
}

TEST(YUVConversion, OddSizesUseTheChromaSampleRoundedDown) {
    const YUVConversion yuv;
    // 5 x 3: chroma 3 x 2; each chroma sample gets its own U so the pixel shows which it used.
    Planes p(5, 3, 128, 128, 128);
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 3; ++cx)
            p.U[static_cast<size_t>(cy * p.uStride + cx)] = static_cast<uint8_t>(60 + 30 * (cy * 3 + cx));
    std::vector<uint8_t> out(5 * 3 * 4);
    ASSERT_TRUE(yuv.convert(p.Y.data(), p.U.data(), p.V.data(), p.yStride, p.uStride, 5, 3,
                            out.data(), out.size(), 20, 0.0f, 0.0f));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t rgb[3];
            yuv.convertPixel(128, p.U[static_cast<size_t>((y / 2) * p.uStride + x / 2)], 128, rgb);
            EXPECT_EQ(out[static_cast<size_t>(y * 20 + x * 4 + 2)], rgb[2]) << x << "," << y;
        }
    }
}

TEST(YUVConversion, RefusesShortPitchBufferOrStride) {
    const YUVConversion yuv;
    const Planes p(16, 8, 100, 120, 140);
    std::vector<uint8_t> out(16 * 8 * 4);
    struct Case { int pitch; size_t size; int yStride; int uStride; bool ok; };
    const Case cases[] = {
        {64, out.size(), p.yStride, p.uStride, true},
        {60, out.size(), p.yStride, p.uStride, false},   // pitch < 4 w
        {64, out.size() - 1, p.yStride, p.uStride, false},  // buffer < pitch h
        {64, out.size(), 15, p.uStride, false},          // Y rows shorter than the width
        {64, out.size(), p.yStride, 7, false},           // chroma rows too short
    };
    for (const Case& c : cases)
        EXPECT_EQ(yuv.convert(p.Y.data(), p.U.data(), p.V.data(), c.yStride, c.uStride, 16, 8,
                              out.data(), c.size, c.pitch, 0.0f, 0.0f),
                  c.ok)
            << c.pitch << " " << c.size << " " << c.yStride << " " << c.uStride;
    EXPECT_FALSE(yuv.convertAlpha(p.Y.data(), p.U.data(), p.V.data(), p.yStride, p.uStride, 16, 8,
                                  out.data(), 16 * 8 * 2 - 1, 32));
    EXPECT_FALSE(yuv.convert(nullptr, p.U.data(), p.V.data(), p.yStride, p.uStride, 16, 8,
                             out.data(), out.size(), 64, 0.0f, 0.0f));
}

TEST(YUVConversion, FrameRecordIsBoundedByImageAndTexture) {
    const YUVConversion yuv;
    const Planes p(10, 6, 235, 128, 128);
    // A larger texture: only the image's 10 x 6 is written, the rest stays as it was.
    std::vector<uint8_t> big(16 * 8 * 4, 3);
    ASSERT_TRUE(yuv.convertFrame(p.frame(), false, big.data(), big.size(), 16, 8, 0.0f, 0.0f));
    EXPECT_EQ(big[(5 * 16 + 9) * 4], 254);
    EXPECT_EQ(big[(5 * 16 + 10) * 4], 3);
    EXPECT_EQ(big[(6 * 16 + 0) * 4], 3);
    // A smaller texture: cut to it.
    std::vector<uint8_t> small(4 * 4 * 4, 3);
    ASSERT_TRUE(yuv.convertFrame(p.frame(), false, small.data(), small.size(), 4, 4, 0.0f, 0.0f));
    EXPECT_EQ(small.back(), 255);
    EXPECT_FALSE(yuv.convertFrame(p.frame(), false, small.data(), small.size() - 1, 4, 4, 0, 0));
    // Alpha: the picture is half the decoded width.
    std::vector<uint8_t> half(5 * 6 * 4, 3);
    ASSERT_TRUE(yuv.convertFrame(p.frame(), true, half.data(), half.size(), 5, 6, 0.0f, 0.0f));
    EXPECT_EQ(half.back(), 254);
    // Rows stored bottom-up: a negative stride from the top row.
    Planes flipped(4, 4, 16, 128, 128);
    for (int x = 0; x < 4; ++x) flipped.Y[static_cast<size_t>(3 * flipped.yStride + x)] = 235;
    VideoFrame f = flipped.frame();
    f.planes[0] = flipped.Y.data() + 3 * flipped.yStride;
    f.strides[0] = -flipped.yStride;
    f.planes[1] = flipped.U.data() + flipped.uStride;
    f.planes[2] = flipped.V.data() + flipped.uStride;
    f.strides[1] = f.strides[2] = -flipped.uStride;
    std::vector<uint8_t> out(4 * 4 * 4);
    ASSERT_TRUE(yuv.convertFrame(f, false, out.data(), out.size(), 4, 4, 0.0f, 0.0f));
    EXPECT_EQ(out[0], 254);              // top row: the plane's last row
    EXPECT_EQ(out[3 * 16], 0);           // bottom row
}

TEST(YUVConversion, FrameRecordReadsEachPlaneWithinItsOwnSizeAndStride) {
    // Planes allocated to their exact size (stride = width, V with a stride of its own), so a
    // read past any of them is caught by AddressSanitizer. Chroma U is 128 except in column 1
    // (255); V is 128 everywhere.
    struct Case {
        const char* name;
        int chromaWidth, chromaHeight;
        bool converts;
    };
    const Case cases[] = {
        {"4:2:0", 8, 4, true},    // columns 2 and 3 share chroma column 1
        {"4:2:2", 8, 8, true},
        {"4:4:4", 16, 8, true},
        {"chroma a quarter wide", 4, 2, false},
        {"chroma one row short", 8, 3, false},
        {"chroma one column short of half", 7, 4, false},
    };
    const YUVConversion yuv;
    const int w = 16, h = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> Y(static_cast<size_t>(w * h), 235);
        std::vector<uint8_t> U(static_cast<size_t>(c.chromaWidth * c.chromaHeight), 128);
        const int vStride = c.chromaWidth + 5;
        std::vector<uint8_t> V(static_cast<size_t>(vStride * (c.chromaHeight - 1) + c.chromaWidth),
                               128);
        for (int row = 0; row < c.chromaHeight; ++row)
            U[static_cast<size_t>(row * c.chromaWidth + 1)] = 255;
        VideoFrame f;
        f.planes[0] = Y.data();
        f.planes[1] = U.data();
        f.planes[2] = V.data();
        f.strides[0] = w;
        f.strides[1] = c.chromaWidth;
        f.strides[2] = vStride;
        f.width = w;
        f.height = h;
        f.planeWidths[0] = w;
        f.planeHeights[0] = h;
        f.planeWidths[1] = f.planeWidths[2] = c.chromaWidth;
        f.planeHeights[1] = f.planeHeights[2] = c.chromaHeight;
        std::vector<uint8_t> out(static_cast<size_t>(w * h * 4), 7);
        EXPECT_EQ(yuv.convertFrame(f, false, out.data(), out.size(), w, h, 0.0f, 0.0f),
                  c.converts);
        // As an alpha video only the left half's chroma is read (the short-of-half plane
        // still covers it), inside the planes either way.
        const bool alpha = yuv.convertFrame(f, true, out.data(), out.size(), w / 2, h, 0.0f, 0.0f);
        if (c.converts) {
            EXPECT_TRUE(alpha);
        }
        if (!c.converts) continue;
        ASSERT_TRUE(yuv.convertFrame(f, false, out.data(), out.size(), w, h, 0.0f, 0.0f));
        // Column 0 is untinted; the column(s) taking chroma column 1 are bluer.
        const int last = (h - 1) * w;
        EXPECT_EQ(out[static_cast<size_t>(last * 4 + 2)], 254);
        const int tinted = c.chromaWidth == w ? 1 : 2;
        EXPECT_EQ(out[static_cast<size_t>((last + tinted) * 4 + 2)], 255);
        EXPECT_LT(out[static_cast<size_t>((last + tinted) * 4 + 1)], 250);
        if (c.chromaWidth == w) {
            EXPECT_EQ(out[static_cast<size_t>((last + 2) * 4 + 2)], 254);  // column 2 untinted
        }
    }
}
