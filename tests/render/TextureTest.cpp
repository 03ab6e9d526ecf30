// Textures through the real resource manager (loader thread, main-thread upload) and the OpenGL
// render system: padding, masks, wrong extensions, missing files, region updates and read-backs.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Log/Log.h"
#include "GLFixture.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// Writes small images whose pixel values encode their own coordinates, loads them by name, and
// reads the texels back to check which pixel ended up where. SetUp points the resource manager at
// a temporary folder, so a test first writes its files there and then asks for them by bare file
// name. The render system and the resource manager are shared state: switches such as the size
// support or the region read method must be set before the load or read they should affect.
// Further down, plain tests cover pixel buffers, bitmap padding and shader text splitting without
// a fixture.
class TextureTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the manager goes while the base fixture is still up, since the
        // textures it handles belong to that fixture's render system.
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }

    // An RGBA image whose pixel (x, y) is (x, y, 7, alpha(x)).
    void writeImage(const std::string& name, int width, int height, int transparentColumn = -1) {
        // The cast comes first so that the whole product is computed in size_t rather than int.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                // The casts keep only the low byte, so column 599 is stored as 87 and row 299 as
                // 43; checks on larger images compare modulo 256.
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 7;
                // With the default of -1 no column matches and the whole image is opaque.
                p[3] = x == transparentColumn ? 0 : 255;
            }
        // A failing ASSERT here returns from this helper only; the calling test runs on and then
        // fails at its load.
        ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(width, height), (m_folder.path() / name).string()));
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the folder
    // outlives the manager that reads from it.
    TempFolder m_folder;
};

}  // namespace

TEST_F(TextureTest, PaddedImageWithoutNonPowerOfTwoSupport) {
    // Must come before the load, because the allocation is chosen then: 600 x 300 is rounded up to
    // the powers of two 1024 x 512.
    m_renderSystem->setTextureNonPowerOfTwoSupport(false);
    writeImage("wide.png", 600, 300);
    Ptr<Texture> texture = GetTexture("wide.png", true);
    ASSERT_TRUE(texture && texture->isReady());
    EXPECT_EQ(texture->getOriginalSize(), Vector2<int>(600, 300));
    EXPECT_EQ(texture->getTextureSize(), Vector2<int>(1024, 512));
    // The padding counts too: 1024 * 512 * 4 bytes = 2097152.
    EXPECT_EQ(texture->getDataSize(), 2097152u);
    // The part of the allocation the image covers: 600 / 1024 and 300 / 512 both give 0.5859375.
    EXPECT_FLOAT_EQ(texture->getTexCoordsExtent().x, 0.5859375f);
    EXPECT_FLOAT_EQ(texture->getTexCoordsExtent().y, 0.5859375f);
    EXPECT_EQ(INSTANCE(ResourceManager)->getTextureMemoryUsage(), 2097152u);

    // Read back from the GPU: columns 600 and 601 repeat column 599, rows 300 and 301 repeat
    // row 299 over 602 pixels, everything else in the padding is zero.
    const PixelsBuffer all = texture->extractContent();
    ASSERT_EQ(all.getWidth(), 1024);
    auto at = [&](int x, int y) { return all.getPixel(x, y); };
    EXPECT_EQ(at(600, 10).r, 599 % 256);
    EXPECT_EQ(at(601, 10).r, 599 % 256);
    EXPECT_EQ(at(602, 10).a, 0);
    // The corner of the padding: the repeated row is 602 pixels long, so it also covers the two
    // repeated columns.
    EXPECT_EQ(at(601, 300).g, 299 % 256);
    EXPECT_EQ(at(601, 301).a, 255);
    EXPECT_EQ(at(10, 302).a, 0);
    EXPECT_EQ(at(1000, 500).a, 0);
    // This is the last counted reference; the usage falling to 0 shows that the manager's books do
    // not keep the texture alive.
    texture = nullptr;
    EXPECT_EQ(INSTANCE(ResourceManager)->getTextureMemoryUsage(), 0u);
}

TEST_F(TextureTest, AnySizeWithNonPowerOfTwoSupport) {
    writeImage("odd.png", 33, 5);  // RGBA rows are fine; A8 rows of odd width need alignment 1
    Ptr<Texture> texture = GetTexture("odd.png", true);
    EXPECT_EQ(texture->getTextureSize(), Vector2<int>(33, 5));
    EXPECT_FLOAT_EQ(texture->getTexCoordsExtent().x, 1.f);
    // The region ends exactly at the last column and row (30..32, 2..4), so its pixel (2, 2) is
    // image pixel (32, 4).
    const PixelsBuffer region = texture->extractContent(30, 2, 3, 3);
    ASSERT_EQ(region.getWidth(), 3);
    EXPECT_EQ(region.getPixel(0, 0).r, 30);
    EXPECT_EQ(region.getPixel(2, 2).g, 4);
}

TEST_F(TextureTest, OpacityMaskAndPointTable) {
    writeImage("mask.png", 8, 8, 0);  // column 0 transparent
    Ptr<Texture> texture = GetTexture("mask.png", true);
    ASSERT_TRUE(texture->hasHitMask());
    // The expected answers fit a point cut to a whole texel and clamped to 0..7: x = -5 and x =
    // 0.9 both land in transparent column 0, x = 1 is the first opaque column, and x = 100 counts
    // as column 7.
    const struct {
        float x, y;
        bool opaque;
    } cases[] = {{-5.f, 3.9f, false}, {0.9f, 0.f, false}, {1.f, 0.f, true},  {7.f, 7.f, true},
                 {100.f, 3.f, true},  {3.f, -50.f, true}, {1.5f, 1e9f, true}};
    for (const auto& c : cases) EXPECT_EQ(texture->isPointOpaque(Vector2<float>(c.x, c.y)), c.opaque) << c.x << "," << c.y;
}

TEST_F(TextureTest, WrongExtensionsAndMissingFiles) {
    writeImage("real.png", 4, 4);
    const std::string bytes = readFile(m_folder.path() / "real.png");
    // PNG bytes under a JPEG name: the load has to go by the content, not by the extension.
    writeFile(m_folder.path() / "named.jpg", bytes);
    // Half of the file still begins with a valid PNG signature, so this one fails in decoding,
    // while the noise file below has no image header at all.
    writeFile(m_folder.path() / "broken.png", bytes.substr(0, bytes.size() / 2));
    writeFile(m_folder.path() / "noise.png", std::string(200, 'x'));

    Ptr<Texture> misnamed = GetTexture("named.jpg", true);
    EXPECT_EQ(misnamed->getOriginalSize(), Vector2<int>(4, 4));
    EXPECT_NE(misnamed->getHandle(), 0u);
    std::vector<uint8_t> rgb(6 * 2 * 3, 90);
    ASSERT_TRUE(BitmapSave_JPG(rgb.data(), Vector2<int>(6, 2), (m_folder.path() / "photo.png").string()));
    Ptr<Texture> photo = GetTexture("photo.png", true);
    EXPECT_EQ(photo->getOriginalSize(), Vector2<int>(6, 2));
    // The JPEG has three channels, yet the texture reports four: the format is that of the stored
    // texels, not of the file.
    EXPECT_EQ(photo->getPixelFormat(), PixelFormatRGBA8888);

    // The contract of a failed load: callers get a non-null, ready texture with no size, no handle
    // and no memory, so they need no null check.
    for (const char* name : {"missing.png", "broken.png", "noise.png"}) {
        Ptr<Texture> texture = GetTexture(name, true);
        ASSERT_TRUE(texture) << name;
        // Ready means that loading has ended, not that it succeeded; code waiting for it would
        // otherwise wait forever on a bad file.
        EXPECT_TRUE(texture->isReady()) << name;
        EXPECT_EQ(texture->getOriginalSize(), Vector2<int>(0, 0)) << name;
        EXPECT_EQ(texture->getHandle(), 0u) << name;
        EXPECT_EQ(texture->getDataSize(), 0u) << name;
        // Without a mask each point counts as opaque, even on a texture of size zero.
        EXPECT_TRUE(texture->isPointOpaque(Vector2<float>(0.f, 0.f)));
        EXPECT_EQ(texture->extractContent().getWidth(), 0);
    }
}

// A file that does not start like an image is refused after its first bytes: an 8 GB file
// named .png is never read whole (the sparse file takes no disk space).
TEST_F(TextureTest, ANonImageIsRefusedBeforeItsBodyIsRead) {
    const auto path = m_folder.path() / "huge.png";
    writeFile(path, "not an image");
    // The cast is needed because 8 << 30 does not fit an int. The 12 bytes of text stay at the
    // front and the rest reads as zeros.
    std::filesystem::resize_file(path, std::uintmax_t(8) << 30);
    Ptr<Texture> texture = GetTexture("huge.png", true);  // loaded on the loader thread
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->isReady());
    EXPECT_EQ(texture->getOriginalSize(), Vector2<int>(0, 0));
    EXPECT_EQ(texture->getHandle(), 0u);
}

// The upload's own error is checked with the debug switch off: a texture the driver refuses fails
// with a log row. (A bound pixel-unpack buffer too small for the pixels makes Mesa refuse it.)
TEST_F(TextureTest, AnUploadTheDriverRefusesFailsTheTexture) {
    writeImage("refused.png", 8, 8);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // While a buffer is bound here, OpenGL takes the pixel pointer of an upload as an offset into
    // it. An 8 x 8 RGBA image needs 256 bytes and only 16 exist, hence GL_INVALID_OPERATION.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    // Created before the load so that it catches the rows the failing upload writes.
    LogBuffer log;
    Ptr<Texture> texture = GetTexture("refused.png", true);
    // Unbound straight after the load, or later uploads would read from this buffer as well.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getHandle(), 0u);
    EXPECT_EQ(texture->getOriginalSize(), Vector2<int>(0, 0));
    EXPECT_EQ(texture->getDataSize(), 0u);
    EXPECT_EQ(INSTANCE(ResourceManager)->getTextureMemoryUsage(), 0u);
    EXPECT_NE(log.getContent().find("createTextureHandle: the upload of a 8x8 texture failed (glError GL_INVALID_OPERATION)."),
              std::string::npos);
    EXPECT_NE(log.getContent().find("Texture 'refused.png' was not loaded, the upload failed."), std::string::npos);
    // The upload check has already fetched the error; one left behind would be blamed on some
    // later, unrelated call.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, RegionUpdatesNeverResize) {
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(16, 8), PixelFormatRGBA8888, "canvas");
    ASSERT_NE(texture->getHandle(), 0u);
    PixelsBuffer patch(2, 2, 0, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) patch.setPixel(x, y, Colorf(200.f, 100.f, 50.f, 255.f));
    texture->updateContent(patch);  // at (0, 0): a sub-image, the texture keeps 16 x 8
    // Of the 2 x 2 patch only its pixel (0, 0) falls inside, at texel (15, 7).
    patch.x = 15;                   // sticks out on the right: clipped
    patch.y = 7;
    texture->updateContent(patch);
    const PixelsBuffer all = texture->extractContent();
    ASSERT_EQ(all.getWidth(), 16);
    ASSERT_EQ(all.getHeight(), 8);
    EXPECT_EQ(all.getPixel(1, 1).r, 200);
    EXPECT_EQ(all.getPixel(15, 7).g, 100);
    // Regions outside or of negative size give no crash and no foreign memory.
    EXPECT_EQ(texture->extractContent(-4, -4, -1, 3).getWidth(), 0);
    // Region pixel (1, 1) is texel (15, 7), written above, while (3, 3) would be texel (17, 9),
    // outside, and comes back as zero.
    const PixelsBuffer outside = texture->extractContent(14, 6, 4, 4);
    EXPECT_EQ(outside.getPixel(1, 1).r, 200);
    EXPECT_EQ(outside.getPixel(3, 3).a, 0);
}

// Region read-backs read only the region (a sub-image read, or the texture attached to a frame
// buffer of its own) and give the same bytes as the whole texture read back and cropped, for every
// region and format; a region partly outside is zero there, a bad one keeps its error row. The
// caller's bound texture, frame buffers and packing are as they were.
TEST_F(TextureTest, RegionReadsEqualTheWholeReadCropped) {
    using RegionRead = RenderSystemOGL::RegionRead;
    // The last three have rows of 57, 21 and 13 bytes, none a multiple of 4, so a wrong row
    // alignment would shift their texels.
    const struct {
        const char* name;
        PixelFormat format;
        int width, height;
    } textures[] = {{"npot rgba", PixelFormatRGBA8888, 37, 23},
                    {"pot rgba", PixelFormatRGBA8888, 64, 32},
                    {"rgb", PixelFormatRGB888, 19, 11},
                    {"luminance", PixelFormatL8, 21, 9},
                    {"alpha", PixelFormatA8, 13, 6}};
    struct Region {
        int x, y, width, height;
    };
    // Covers whole, single-texel, edge, overhanging, fully outside, oversized, empty and negative
    // regions. The fixed ones can overhang too: {5, 3, 7, 5} ends at row 8, past an allocation 6
    // high.
    auto regionsOf = [](int w, int h) {
        return std::vector<Region>{{0, 0, w, h},         {0, 0, 1, 1},        {w - 1, h - 1, 1, 1}, {5, 3, 7, 5},
                                   {1, 2, 3, 1},         {w - 3, h - 2, 6, 5}, {-2, -3, 5, 6},      {-4, -4, -1, 3},
                                   {w + 5, 0, 3, 3},     {0, 0, w + 10, h},   {3, 1, 0, 4},         {0, h - 1, w, 1},
                                   {w - 1, 0, 1, h},     {2, -7, 4, 4}};
    };
    // The old read: the whole level read back, then the part inside the allocation copied out.
    auto wholeCropped = [](const std::vector<uint8_t>& whole, int tw, int th, Region r) {
        // Only the size is clamped, the origin stays: on 37 x 23, {0, 0, 47, 23} becomes 37 x 23
        // and {-4, -4, -1, 3} becomes 0 x 3, which is empty.
        if (r.width <= 0 || r.height <= 0 || r.width > tw || r.height > th) {
            r.width = std::max(0, std::min(r.width, tw));
            r.height = std::max(0, std::min(r.height, th));
        }
        std::vector<uint8_t> out(static_cast<size_t>(r.width) * r.height * 4, 0);
        for (int row = 0; row < r.height; ++row)
            for (int col = 0; col < r.width; ++col) {
                const int tx = r.x + col, ty = r.y + row;
                // Skipped texels keep the zero they were created with; for {-2, -3, 5, 6} these
                // are the first two columns and first three rows.
                if (tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
                memcpy(&out[(static_cast<size_t>(row) * r.width + col) * 4],
                       &whole[(static_cast<size_t>(ty) * tw + tx) * 4], 4);
            }
        return out;
    };
    for (const auto& t : textures) {
        Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(t.width, t.height), t.format, t.name);
        ASSERT_NE(texture->getHandle(), 0u) << t.name;
        const Vector2<int> size = texture->getTextureSize();
        const uint32_t channels = BytesPerPixel(t.format);
        // Every texel distinct in every channel the format has.
        std::vector<uint8_t> texels(static_cast<size_t>(size.x) * size.y * channels);
        // The i / 251 term breaks the period of 256 that i * 7 alone has in a byte: i = 0 gives 1
        // and i = 256 gives 2, so a read from a wrong offset shows.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + i / 251 + 1);
        texture->setData(texels.data());
        // Four bytes per texel whatever the format, since read-backs are RGBA even for one-channel
        // textures.
        std::vector<uint8_t> whole(static_cast<size_t>(size.x) * size.y * 4);
        m_renderSystem->readPixelsFromVRAM(texture->getHandle(), whole.data());

        // The ways that exist on this context really read regions of colour textures.
        std::vector<uint8_t> probe(4 * 4 * 4);
        const bool colour = t.format == PixelFormatRGBA8888 || t.format == PixelFormatRGB888;
        m_renderSystem->setRegionRead(RegionRead::FrameBuffer);
        // The return value is checked here because the byte comparison below cannot tell the ways
        // apart: extractContent must give the right bytes even where this way refuses, as it does
        // for luminance and alpha.
        EXPECT_EQ(m_renderSystem->readTextureRegion(texture->getHandle(), 1, 1, 4, 4, probe.data()), colour) << t.name;
        // Reading part of a texture directly needs OpenGL 4.5 or this extension; elsewhere the
        // check is left out.
        if (GLEW_VERSION_4_5 || GLEW_ARB_get_texture_sub_image) {
            m_renderSystem->setRegionRead(RegionRead::SubImage);
            EXPECT_TRUE(m_renderSystem->readTextureRegion(texture->getHandle(), 1, 1, 4, 4, probe.data())) << t.name;
        }

        for (RegionRead way : {RegionRead::Best, RegionRead::SubImage, RegionRead::FrameBuffer, RegionRead::None}) {
            m_renderSystem->setRegionRead(way);
            for (const Region& r : regionsOf(size.x, size.y)) {
                // State of the caller's that every read leaves as it was.
                GLuint bound = 0, readTarget = 0;
                glGenTextures(1, &bound);
                glBindTexture(GL_TEXTURE_2D, bound);
                glGenFramebuffers(1, &readTarget);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, readTarget);
                // Deliberately awkward packing: with a row length of 3 and alignment 8, RGBA rows
                // would start every 16 bytes, so a read that used the caller's settings would
                // scatter its rows.
                glPixelStorei(GL_PACK_ALIGNMENT, 8);
                glPixelStorei(GL_PACK_ROW_LENGTH, 3);

                LogBuffer log;
                const PixelsBuffer buffer = texture->extractContent(r.x, r.y, r.width, r.height);
                const std::string rows = log.getContent();
                const std::string where = std::string(t.name) + " way " + std::to_string(static_cast<int>(way)) +
                                          " region " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                                          std::to_string(r.width) + "x" + std::to_string(r.height);
                const std::vector<uint8_t> expected = wholeCropped(whole, size.x, size.y, r);
                EXPECT_EQ(buffer.getWidth() * buffer.getHeight() * 4, static_cast<int>(expected.size())) << where;
                EXPECT_TRUE(buffer.data == expected) << where;
                // The buffer keeps the origin that was asked for, even when it is negative or the
                // size was clamped.
                EXPECT_EQ(buffer.x, r.x) << where;
                EXPECT_EQ(buffer.y, r.y) << where;
                // The error row appears exactly for negative sizes; empty, oversized and outside
                // regions are silent.
                EXPECT_EQ(rows.find("invalid region size") != std::string::npos, r.width < 0 || r.height < 0)
                    << where << "\n" << rows;

                GLint value = 0;
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
                EXPECT_EQ(static_cast<GLuint>(value), bound) << where;
                glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
                EXPECT_EQ(static_cast<GLuint>(value), readTarget) << where;
                // Only the read target was bound above, so a read that binds both targets and
                // restores just one is caught here.
                glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
                EXPECT_EQ(value, 0) << where;
                glGetIntegerv(GL_PACK_ALIGNMENT, &value);
                EXPECT_EQ(value, 8) << where;
                glGetIntegerv(GL_PACK_ROW_LENGTH, &value);
                EXPECT_EQ(value, 3) << where;
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << where;

                // Back to tight packing before the next pass, whose calls should not inherit these
                // values.
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glPixelStorei(GL_PACK_ROW_LENGTH, 0);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &readTarget);
                glBindTexture(GL_TEXTURE_2D, 0);
                glDeleteTextures(1, &bound);
            }
        }
        // The loop ends on None; the next texture starts from the default choice again.
        m_renderSystem->setRegionRead(RegionRead::Best);
    }
}

TEST(PixelsBuffer, TruncationAndBounds) {
    PixelsBuffer buffer(2, 2, 0, 0);
    // Values are cut to whole numbers and then wrapped to a byte, not clamped: 300 becomes 44,
    // 12.9 becomes 12 and -1 becomes 255.
    buffer.setPixel(0, 0, Colorf(300.f, 12.9f, -1.f, 255.f));
    const Colorf c = buffer.getPixel(0, 0);
    EXPECT_EQ(c.r, 44.f);
    EXPECT_EQ(c.g, 12.f);
    EXPECT_EQ(c.b, 255.f);
    EXPECT_EQ(c.a, 255.f);
    // The last pair would overflow an int index, so the bounds have to be tested on the
    // coordinates before any offset is computed.
    for (auto p : {std::pair<int, int>{-1, 0}, {2, 0}, {0, 2}, {1 << 30, 1 << 30}}) {
        buffer.setPixel(p.first, p.second, Colorf(1.f, 1.f, 1.f, 1.f));
        EXPECT_EQ(buffer.getPixel(p.first, p.second).a, 0.f);
    }
    // Destroying twice must be harmless, and afterwards writes are ignored and reads give zero.
    buffer.destroy();
    buffer.destroy();
    buffer.setPixel(0, 0, Colorf(1.f, 1.f, 1.f, 1.f));
    EXPECT_EQ(buffer.getPixel(0, 0).a, 0.f);
}

TEST(ExtendNonPotBitmapLines, OnePixelGapGetsOneColumn) {
    // Image 3 x 1 in an allocation of 4 x 2: one repeated column, one repeated row.
    std::vector<uint8_t> bitmap(4 * 2 * 4, 0);
    // Only the red bytes are set, to 10, 11 and 12.
    for (int x = 0; x < 3; ++x) bitmap[x * 4] = static_cast<uint8_t>(10 + x);
    ExtendNonPotBitmapLines(bitmap.data(), PixelFormatRGBA8888, Vector2<int>(3, 1), Vector2<int>(4, 2));
    EXPECT_EQ(bitmap[3 * 4], 12);
    // A row of the allocation is 4 * 4 = 16 bytes, so this is pixel (0, 1). The next check is the
    // corner (3, 1), which needs the repeated column to be part of the repeated row.
    EXPECT_EQ(bitmap[16 + 0], 10);
    EXPECT_EQ(bitmap[16 + 3 * 4], 12);
}

TEST_F(TextureTest, ShaderParameters) {
    m_renderSystem->setUseShaders(true);
    Ptr<Shader> shader(new Shader());
    // Set before the program exists: location of program 0 (none) until the shader is rebuilt.
    shader->setFloat("u_gain", 0.5f);
    EXPECT_EQ(shader->findParameter("u_gain")->location, -1);
    EXPECT_EQ(shader->findParameter("u_gain")->type, Shader::Parameter::Float);
    // Setting the same name again with another type changes the existing parameter's type.
    shader->setInt("u_gain", 2);
    EXPECT_EQ(shader->findParameter("u_gain")->type, Shader::Parameter::Int);
    // The uniform has to be used in the output, as a linker may drop an unused one and its
    // location would stay -1.
    shader->setProgramTexts("attribute vec2 vert_position; void main() { gl_Position = vec4(vert_position, 0.0, 1.0); }",
                            "uniform float u_gain; void main() { gl_FragColor = vec4(u_gain); }");
    shader->reload();
    ASSERT_NE(shader->getProgram(), 0u);
    // The parameter was not set again: rebuilding looks up the locations of those already stored.
    EXPECT_GE(shader->findParameter("u_gain")->location, 0);

    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(2, 2), PixelFormatRGBA8888, "t");
    // Counted relative to this baseline, so the test does not depend on who else holds the
    // texture.
    const int alone = texture->getReferencesCount();
    shader->setTexture("g_texture", texture.get());
    // Setting the same texture twice must still hold a single reference, and setting null gives it
    // back.
    shader->setTexture("g_texture", texture.get());
    EXPECT_EQ(texture->getReferencesCount(), alone + 1);
    shader->setTexture("g_texture", nullptr);
    EXPECT_EQ(texture->getReferencesCount(), alone);
}

TEST(ShaderText, MarkerTable) {
    // Each part runs from behind its marker to the next marker or the end, line breaks included;
    // text before the first marker is dropped, and both markers are required in this order.
    const struct {
        const char* text;
        bool ok;
        const char* vertex;
        const char* pixel;
    } cases[] = {
        {";vs\nV\n;ps\nP\n", true, "\nV\n", "\nP\n"},
        {"// comment\n;vs\nV\n;ps\nP\n", true, "\nV\n", "\nP\n"},
        {"x;vsV;psP", true, "V", "P"},
        {";vs only vertex", false, "", ""},
        {";ps before ;vs", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        // Started with old text to show that a failed split empties both outputs instead of
        // leaving them as they were.
        std::string vertex = "old", pixel = "old";
        EXPECT_EQ(Shader::splitProgramText(c.text, vertex, pixel), c.ok) << c.text;
        EXPECT_EQ(vertex, c.vertex) << c.text;
        EXPECT_EQ(pixel, c.pixel) << c.text;
    }
}
