// Decoding of generated PNG and JPEG images (every PNG colour type, truncated and forged files)
// and the image writers, read back through the decoders.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ImageDecoders.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds image files in memory with libpng and libjpeg, feeds them to the decoders and compares
// pixels, sizes and log messages with known values. PngSpec describes one picture for encodePng,
// and its fields are filled in order by brace lists, so reordering them would silently change the
// cases. Damaged and forged files start from a good encoding that is then cut or patched. The
// writers are tested the other way round: they save to a temporary folder, and the result is
// checked byte by byte or decoded again.
struct PngSpec {
    int width, height, colorType, bitDepth;
    Bytes samples;        // packed rows as libpng expects them
    Bytes palette;        // RGB triples for palette images
    Bytes trnsAlpha;      // palette alphas
    // Grey level 0 is a valid transparent level, so -1 stands for no transparency.
    int trnsGrey = -1;    // transparent grey level
};

// libpng hands over the file in pieces, in order, and each is added to the end of the byte vector
// registered as the io pointer.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes encodePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point. The structs are freed, the test is
    // marked as failed and the caller gets an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "png encoding failed";
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // The bound i + 2 keeps the reads inside the vector and drops an incomplete triple at the end.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Palette alphas and the grey level use the same chunk in different forms. Either must be set
    // before png_write_info, which writes the chunks that precede the image data.
    if (!spec.trnsAlpha.empty())
        png_set_tRNS(png, info, spec.trnsAlpha.data(), static_cast<int>(spec.trnsAlpha.size()), nullptr);
    if (spec.trnsGrey >= 0) {
        png_color_16 grey{};
        grey.gray = static_cast<png_uint_16>(spec.trnsGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // Dividing the sample count by the height gives the packed row size for every colour type and
    // depth: two 4-bit grey pixels take 1 byte, two 16-bit RGBA pixels take 16. The samples must
    // therefore hold whole rows, and the height must not be 0.
    const size_t rowBytes = spec.samples.size() / spec.height;
    for (int y = 0; y < spec.height; ++y) png_write_row(png, const_cast<png_bytep>(&spec.samples[y * rowBytes]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes encodeJpeg(int width, int height, int components, J_COLOR_SPACE space, const Bytes& samples) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // Given a null buffer, jpeg_mem_dest allocates and grows its own with malloc. The caller owns
    // it afterwards.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults are derived from in_color_space, so that field has to be set before this call;
    // quality then adjusts the tables the defaults installed.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // source row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[cinfo.next_scanline * width * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer and its size are final only after jpeg_finish_compress. The bytes are copied out
    // before the buffer is freed.
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// Rows are textureWidth pixels apart, not width: in a 3 x 2 RGBA image padded to 4 x 2, pixel (0,
// 1) starts at byte 16 instead of 12. An x beyond the picture but inside the texture reaches the
// padding, which one test uses on purpose.
const uint8_t* pixelAt(const DecodedImage& image, int x, int y) {
    return image.pixels.get() + (static_cast<size_t>(y) * image.textureWidth + x) * BytesPerPixel(image.format);
}

// Turning nonPowerOfTwo off makes the decoders pad each side up to a power of two, such as 3 to 4.
TextureSizeRules potRules() {
    TextureSizeRules rules;
    rules.nonPowerOfTwo = false;
    rules.maxTextureSize = 4096;
    return rules;
}

}  // namespace

// One row per PNG colour type: the decoded format, the first pixel and the padding.
TEST(PngDecoding, EveryColourType) {
    struct Case {
        const char* name;
        PngSpec spec;
        PixelFormat format;
        std::vector<int> firstPixel;   // bytes of pixel (0, 0)
        std::vector<int> secondPixel;  // bytes of pixel (1, 0)
    };
    // The samples are chosen so that mix-ups show. Palette indices run 1, 0, so the second entry,
    // green, comes first and takes the second alpha, 77. The 4-bit byte 0xF3 splits into 15 and 3,
    // which scale by 17 to 255 and 51. The 16-bit grey 0xA010 is 40976, and 40976 / 257 rounds to
    // 159, where keeping just the high byte would give 160. Grey stays one byte a pixel unless
    // transparency needs RGBA.
    const std::vector<Case> cases = {
        {"rgb 3x2", {3, 2, PNG_COLOR_TYPE_RGB, 8, Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
         PixelFormatRGBA8888, {10, 20, 30, 255}, {40, 50, 60, 255}},
        // 16-bit samples are scaled with rounding: the low byte of 0x12FF lifts it to 19 (cut: 18),
        // 0x00FF rounds to 1 (cut: 0), 0x7F7F stays 127.
        {"rgba 16-bit", {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
                         Bytes{0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x12, 0xFF, 0x00, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF}},
         PixelFormatRGBA8888, {255, 128, 0, 64}, {19, 1, 127, 255}},
        {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, Bytes{1, 0}, Bytes{255, 0, 0, 0, 255, 0}},
         PixelFormatRGBA8888, {0, 255, 0, 255}, {255, 0, 0, 255}},
        {"palette with tRNS", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, Bytes{1, 0}, Bytes{255, 0, 0, 0, 255, 0}, Bytes{0, 77}},
         PixelFormatRGBA8888, {0, 255, 0, 77}, {255, 0, 0, 0}},
        {"grey 8-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes{200, 7}}, PixelFormatA8, {200}, {7}},
        {"grey 4-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 4, Bytes{0xF3}}, PixelFormatA8, {255}, {51}},
        {"grey 16-bit", {2, 1, PNG_COLOR_TYPE_GRAY, 16, Bytes{0xFF, 0xFF, 0xA0, 0x10}}, PixelFormatA8, {255}, {159}},
        {"grey alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Bytes{100, 50, 200, 255}},
         PixelFormatRGBA8888, {100, 100, 100, 50}, {200, 200, 200, 255}},
        {"grey with tRNS", {2, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes{9, 120}, {}, {}, 9},
         PixelFormatRGBA8888, {9, 9, 9, 0}, {120, 120, 120, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encodePng(c.spec);
        DecodedImage image;
        // An assertion rather than an expectation, because the pixel buffer is read below and
        // exists only after success.
        ASSERT_TRUE(DecodePng(file.data(), file.size(), c.name, potRules(), image));
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, c.spec.width);
        EXPECT_EQ(image.height, c.spec.height);
        EXPECT_EQ(image.textureWidth, UpperPOTValue(c.spec.width));
        // The size covers the padding too: the 3 x 2 case occupies 4 * 2 * 4 = 32 bytes.
        EXPECT_EQ(image.dataSize, static_cast<uint32_t>(image.textureWidth * image.textureHeight) * BytesPerPixel(c.format));
        // The expected list has one entry for A8 and four for RGBA, so its length also sets how
        // many bytes are compared.
        for (size_t i = 0; i < c.firstPixel.size(); ++i) {
            EXPECT_EQ(pixelAt(image, 0, 0)[i], c.firstPixel[i]) << "byte " << i;
            EXPECT_EQ(pixelAt(image, 1, 0)[i], c.secondPixel[i]) << "byte " << i;
        }
    }
}

TEST(PngDecoding, PaddingOfAThreeByTwoImage) {
    PngSpec spec{3, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(18, 0x55)};
    const Bytes file = encodePng(spec);
    DecodedImage image;
    ASSERT_TRUE(DecodePng(file.data(), file.size(), "pad", potRules(), image));
    EXPECT_EQ(image.textureWidth, 4);
    EXPECT_EQ(image.textureHeight, 2);
    EXPECT_EQ(image.dataSize, 32u);
    for (int y = 0; y < 2; ++y) {
        // Column 2 is the last real one and gets the opaque alpha added to RGB; column 3 is
        // padding and must not get it.
        EXPECT_EQ(pixelAt(image, 2, y)[3], 255);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pixelAt(image, 3, y)[i], 0) << "padding must stay zero";
    }
}

TEST(PngDecoding, BrokenFilesFailCleanly) {
    PngSpec spec{16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(16 * 16 * 4, 0x7F)};
    const Bytes good = encodePng(spec);
    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Eight bytes are exactly the PNG signature.
    cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
    // Twenty bytes hold the signature, the length and type of IHDR and the width, but not the
    // height.
    cases.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 20)});
    cases.push_back({"cut in the data", Bytes(good.begin(), good.begin() + good.size() / 2)});
    cases.push_back({"jpeg data", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0}});
    Bytes corrupt = good;
    // The signature takes 8 bytes, IHDR 25 and the first IDAT header 8, so offsets from 60 on lie
    // beyond them. Stopping 12 bytes before the end spares IEND, which leaves just the image data
    // and its checksum to be damaged.
    for (size_t i = 60; i < corrupt.size() - 12; i += 7) corrupt[i] ^= 0x5A;
    cases.push_back({"corrupt data", corrupt});
    // A forged header claiming 70000 x 70000: refused before any buffer of that size exists.
    Bytes huge = good;
    // 0x00011170 is 70000, big-endian as PNG stores it. In IHDR the width is at offset 16 and the
    // height at 20.
    const uint8_t side[4] = {0x00, 0x01, 0x11, 0x70};
    memcpy(&huge[16], side, 4);
    memcpy(&huge[20], side, 4);
    // The checksum covers 4 bytes of type and 13 of data, starting at offset 12. It is renewed
    // because a stale one would get the file refused for the checksum, and the size would never be
    // tested.
    const uLong crc = crc32(0L, &huge[12], 17);  // chunk type and data of IHDR
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    memcpy(&huge[29], crcBytes, 4);
    cases.push_back({"forged 70000x70000 header", huge});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        EXPECT_FALSE(DecodePng(c.data.data(), c.data.size(), c.name, TextureSizeRules(), image));
        // Failure is checked on the result as well as on the return value: the image must hold no
        // pixels and no size.
        EXPECT_FALSE(image);
        EXPECT_EQ(image.dataSize, 0u);
    }
}

TEST(PngDecoding, ImageAboveTheMaximumTextureSizeIsRefused) {
    PngSpec spec{40, 2, PNG_COLOR_TYPE_GRAY, 8, Bytes(80, 1)};
    const Bytes file = encodePng(spec);
    TextureSizeRules rules;
    // The width of 40 exceeds 32 but not 64, while the height of 2 fits both, so the width alone
    // decides. The second decode reuses the image left by the refusal.
    rules.maxTextureSize = 32;
    DecodedImage image;
    EXPECT_FALSE(DecodePng(file.data(), file.size(), "wide", rules, image));
    rules.maxTextureSize = 64;
    EXPECT_TRUE(DecodePng(file.data(), file.size(), "wide", rules, image));
}

// Inputs found by the fuzz target (fuzz/fuzz_png.cpp), kept in fuzz-findings/.
TEST(PngDecoding, HeaderClaimingMoreThanItsDataCanHoldIsRefusedBeforeAnyBuffer) {
    const std::string file = QORTest::readFile(std::string(QOR_TEST_SOURCE_DIR) +
                                               "/render/fuzz-findings/png-16384-square-in-69-bytes.png");
    ASSERT_EQ(file.size(), 69u);
    // The log buffer is created before decoding so that it catches the message. Matching the text
    // proves that the size check refused the file, not some later error.
    QOREngine::LogBuffer rows;
    DecodedImage image;
    EXPECT_FALSE(DecodePng(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "huge", TextureSizeRules(), image));
    EXPECT_FALSE(image);
    EXPECT_NE(rows.getContent().find("Invalid PNG file 'huge': 16384x16384 pixels cannot be held in its "),
              std::string::npos);

    // Data at deflate's best ratio still decodes: 1024 x 1024 transparent pixels in a few kilobytes.
    PngSpec spec{1024, 1024, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(1024 * 1024 * 4, 0)};
    const Bytes flat = encodePng(spec);
    // The raw data is about 4.2 million bytes, and deflate shrinks by at most about 1032 to 1, so
    // some 4 kilobytes are possible. By the same ratio 69 bytes expand to about 71 thousand, while
    // 16384 x 16384 needs over 33 million even at one bit a pixel.
    ASSERT_LT(flat.size(), 40000u);
    EXPECT_TRUE(DecodePng(flat.data(), flat.size(), "flat", TextureSizeRules(), image));
    EXPECT_EQ(image.width, 1024);
}

TEST(JpegDecoding, ColourGreyTruncatedAndBroken) {
    Bytes rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 40;
        rgb[i + 2] = 90;
    }
    const Bytes colour = encodeJpeg(16, 8, 3, JCS_RGB, rgb);
    DecodedImage image;
    ASSERT_TRUE(DecodeJpeg(colour.data(), colour.size(), "colour", PixelFormatRGBA8888, potRules(), image));
    EXPECT_EQ(image.format, PixelFormatRGBA8888);
    // JPEG is lossy, so channels are compared with a margin; the alpha is added by the decoder and
    // must be exact.
    EXPECT_NEAR(pixelAt(image, 5, 5)[0], 200, 4);
    EXPECT_NEAR(pixelAt(image, 5, 5)[1], 40, 4);
    EXPECT_NEAR(pixelAt(image, 5, 5)[2], 90, 4);
    EXPECT_EQ(pixelAt(image, 5, 5)[3], 255);

    ASSERT_TRUE(DecodeJpeg(colour.data(), colour.size(), "colour rgb", PixelFormatRGB888, potRules(), image));
    // Both sides are already powers of two, so nothing is padded and the size is that of the bare
    // picture. The next check reads its last pixel.
    EXPECT_EQ(image.dataSize, 16u * 8u * 3u);
    EXPECT_NEAR(pixelAt(image, 15, 7)[0], 200, 4);

    // Greyscale converts to RGB: every channel carries the grey level.
    const Bytes grey = encodeJpeg(8, 8, 1, JCS_GRAYSCALE, Bytes(64, 150));
    ASSERT_TRUE(DecodeJpeg(grey.data(), grey.size(), "grey", PixelFormatRGBA8888, potRules(), image));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pixelAt(image, 3, 3)[i], 150, 3);

    // Cut in half: libjpeg would fill the missing rows with grey; the image fails instead.
    Bytes noise(64 * 64 * 3);
    uint32_t seed = 12345;
    // A fixed seed gives the same noise in each run. The top byte is taken because the low bits of
    // such a generator repeat quickly. Noise compresses badly, so the cut at half the file falls
    // in the picture data and not in the headers.
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const Bytes big = encodeJpeg(64, 64, 3, JCS_RGB, noise);
    ASSERT_TRUE(DecodeJpeg(big.data(), big.size(), "whole", PixelFormatRGBA8888, potRules(), image));
    const Bytes half(big.begin(), big.begin() + big.size() / 2);
    {
        QOREngine::LogBuffer rows;
        EXPECT_FALSE(DecodeJpeg(half.data(), half.size(), "half", PixelFormatRGBA8888, potRules(), image));
        // The image still held the whole picture decoded just before, so this also shows that a
        // failed decode empties an earlier result.
        EXPECT_FALSE(image);
        EXPECT_NE(rows.getContent().find("Error decoding 'half': the image data is truncated."), std::string::npos);
    }

    // CMYK is refused; garbage, a bare marker and a header cut short fail cleanly.
    const Bytes cmyk = encodeJpeg(8, 8, 4, JCS_CMYK, Bytes(8 * 8 * 4, 30));
    EXPECT_FALSE(DecodeJpeg(cmyk.data(), cmyk.size(), "cmyk", PixelFormatRGBA8888, potRules(), image));
    const Bytes garbage(500, 0x42);
    EXPECT_FALSE(DecodeJpeg(garbage.data(), garbage.size(), "garbage", PixelFormatRGBA8888, potRules(), image));
    // The first 40 bytes end inside the first quantisation table, before the frame header that
    // gives the picture's size.
    const Bytes headerOnly(big.begin(), big.begin() + 40);
    EXPECT_FALSE(DecodeJpeg(headerOnly.data(), headerOnly.size(), "header", PixelFormatRGBA8888, potRules(), image));
    EXPECT_FALSE(image);
}

TEST(JpegDecoding, ForgedHugeHeaderIsRefused) {
    Bytes file = encodeJpeg(8, 8, 3, JCS_RGB, Bytes(8 * 8 * 3, 10));
    // Rewrite the frame header (SOF0: FF C0, length, precision, height, width) to 65000 x 65000.
    bool patched = false;
    // The search starts after the two-byte start marker, and the bound keeps all patched offsets
    // inside the file. From the marker, the height is at offset 5 and the width at 7. 0xFDE8 is
    // 65000, which is below libjpeg's own limit of 65500, so the library does not refuse it by
    // itself. JPEG headers have no checksum to renew.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = 0xFD;
            file[i + 6] = 0xE8;
            file[i + 7] = 0xFD;
            file[i + 8] = 0xE8;
            patched = true;
            break;
        }
    }
    // Without this, a file in which no header was found would be decoded unchanged.
    ASSERT_TRUE(patched);
    DecodedImage image;
    EXPECT_FALSE(DecodeJpeg(file.data(), file.size(), "forged", PixelFormatRGBA8888, TextureSizeRules(), image));
}

TEST(BitmapSave, BmpBytes) {
    QORTest::TempFolder folder;
    const uint8_t twoByTwo[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string path = (folder.path() / "a.bmp").string();
    ASSERT_TRUE(BitmapSave_BMP(twoByTwo, Vector2<int>(2, 2), path));
    const std::string bmp = QORTest::readFile(path);
    // The headers take 14 + 40 = 54 bytes. Each row of 2 * 3 = 6 bytes is filled up to 8, as BMP
    // rows must be multiples of 4, so the total is 54 + 16 = 70.
    ASSERT_EQ(bmp.size(), 70u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Offset 2 is the low byte of the file size, 10 that of the pixel data's start and 28 that of
    // the bits per pixel. The casts are needed because char may be signed.
    EXPECT_EQ(static_cast<uint8_t>(bmp[2]), 70);
    EXPECT_EQ(static_cast<uint8_t>(bmp[10]), 54);
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);
    // The input's second row comes first, each pixel blue, green, red, then two zero bytes.
    const uint8_t expectedRows[] = {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0};
    for (size_t i = 0; i < sizeof(expectedRows); ++i) EXPECT_EQ(static_cast<uint8_t>(bmp[54 + i]), expectedRows[i]) << i;

    const uint8_t fourByOne[12] = {};
    // A row of 12 bytes needs no filling, so the file is 54 + 12 = 66 bytes. It replaces the
    // earlier one at the same path.
    ASSERT_TRUE(BitmapSave_BMP(fourByOne, Vector2<int>(4, 1), path));
    EXPECT_EQ(QORTest::readFile(path).size(), 66u);
}

TEST(BitmapSave, PngAndJpegRoundTrips) {
    QORTest::TempFolder folder;
    Bytes rgba(5 * 3 * 4);
    // The values wrap at 256 and vary in alpha as well, so a dropped or altered channel would
    // show.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13);
    const std::string pngPath = (folder.path() / "t.png").string();
    ASSERT_TRUE(BitmapSave_PNG(rgba.data(), Vector2<int>(5, 3), pngPath));
    const std::string png = QORTest::readFile(pngPath);
    DecodedImage image;
    ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), "t.png", TextureSizeRules(), image));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    // PNG is lossless, so the bytes must match exactly. Comparing them in one block works because
    // the default rules add no padding to a width of 5, and it shows that the PNG writer keeps the
    // row order.
    EXPECT_EQ(0, memcmp(image.pixels.get(), rgba.data(), rgba.size()));

    // A bottom-up input (first row = bottom) reads back upright: top red, bottom blue.
    Bytes rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &rgb[(y * 16 + x) * 3];
            p[0] = y < 8 ? 0 : 255;
            p[2] = y < 8 ? 255 : 0;
        }
    const std::string jpgPath = (folder.path() / "t.jpg").string();
    ASSERT_TRUE(BitmapSave_JPG(rgb.data(), Vector2<int>(16, 16), jpgPath));
    const std::string jpg = QORTest::readFile(jpgPath);
    ASSERT_TRUE(DecodeJpeg(reinterpret_cast<const uint8_t*>(jpg.data()), jpg.size(), "t.jpg", PixelFormatRGBA8888,
                           TextureSizeRules(), image));
    // Rows 1 and 14 lie far from the colour change in the middle, where compression may blend red
    // and blue. Had the rows not been flipped, row 1 would be blue.
    EXPECT_GT(pixelAt(image, 8, 1)[0], 200);
    EXPECT_LT(pixelAt(image, 8, 1)[2], 50);
    EXPECT_GT(pixelAt(image, 8, 14)[2], 200);
    // No temporary files are left beside the results.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST(BitmapSave, FailuresReturnFalseAndLeaveNoFile) {
    QORTest::TempFolder folder;
    const uint8_t pixels[16 * 4] = {};
    const std::string missing = (folder.path() / "no-such-folder" / "x.png").string();
    // The parent folder does not exist, so the file cannot be opened, and the writers must not
    // create the folder themselves.
    EXPECT_FALSE(BitmapSave_PNG(pixels, Vector2<int>(2, 2), missing));
    EXPECT_FALSE(BitmapSave_JPG(pixels, Vector2<int>(2, 2), missing));
    EXPECT_FALSE(BitmapSave_BMP(pixels, Vector2<int>(2, 2), missing));
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Null pixels and a zero width are refused although the folder is writable.
    EXPECT_FALSE(BitmapSave_PNG(nullptr, Vector2<int>(2, 2), (folder.path() / "n.png").string()));
    EXPECT_FALSE(BitmapSave_BMP(pixels, Vector2<int>(0, 2), (folder.path() / "z.bmp").string()));

    // A read-only folder: nothing is written, the existing file keeps its content.
    const auto locked = folder.path() / "locked";
    std::filesystem::create_directory(locked);
    QORTest::writeFile(locked / "keep.png", "old");
    // Mode 0555 forbids new entries in the folder but would still allow writing into the existing
    // file. The expected failure therefore relies on the writer creating a separate file first.
    chmod(locked.c_str(), 0555);
    if (access(locked.c_str(), W_OK) != 0) {  // root ignores the mode
        EXPECT_FALSE(BitmapSave_PNG(pixels, Vector2<int>(2, 2), (locked / "keep.png").string()));
        EXPECT_EQ(QORTest::readFile(locked / "keep.png"), "old");
    }
    // Write permission is given back so that the folder's content can be deleted afterwards.
    chmod(locked.c_str(), 0755);
}
