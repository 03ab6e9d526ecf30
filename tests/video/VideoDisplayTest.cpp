// Video entities drawn in a real window, through both display paths (the software RGBA texture
// and the hardware planes with the built-in YUV shaders): the colour-coded clip shows the colour
// of the frame it has reached, alpha videos blend over what lies below, soft edges fade only the
// axes that have them, and switching the alpha flag both ways re-sizes everything (ASan watches
// the uploads).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "VideoDecoder/VideoDecoder.h"
#include "VideoDecoder/VideoEntity.h"
#include "render/GLFixture.h"
#include "video/FakeVideoDecoder.h"

using namespace QOREngine;
using namespace QORTest;
using namespace QORVideoTest;

namespace {

// The colour-coded clips: frame N is (85 * (N mod 4), 85 * (N / 4 mod 4), 85 * (N / 16 mod 4)).
Pixel codedColour(int n) { return Pixel{85 * (n % 4), 85 * ((n / 4) % 4), 85 * ((n / 16) % 4), 255}; }

class VideoDisplayTest : public GLTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        m_renderSystem->setUseShaders(true);
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
        INSTANCE(EntityManager);
        INSTANCE(ResourceManager)->setRootDirectoryPath(std::string(QOR_TEST_SOURCE_DIR) + "/video/clips/");
        INSTANCE(ResourceManager)->createBuiltInResources();
        VideoEntity::setHardwareVideo(GetParam());
    }
    void TearDown() override {
        VideoEntity::setHardwareVideo(false);
        VideoEntity::setDecoderFactory(nullptr);
        EntityManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }
    void useFakeDecoder() {
        VideoEntity::setDecoderFactory([this](const std::string&) -> std::unique_ptr<VideoDecoder> {
            return std::make_unique<FakeVideoDecoder>(clip, &counters);
        });
    }
    // A tree update of dt and the deferred operations.
    static void update(float dt) {
        EntityManager* manager = INSTANCE(EntityManager);
        manager->update(dt);
        manager->reattach();
    }
    VideoEntity* centred(const std::string& path, bool alpha) {
        VideoEntity* video = CreateVideoEntity(path, alpha);
        video->setPosition(Vector2<float>(kWidth / 2.f, kHeight / 2.f));
        video->attachTo(INSTANCE(EntityManager)->getRoot());
        return video;
    }
    static bool near(const Pixel& p, const Pixel& q, int tolerance) {
        return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
    }
    static std::string str(const Pixel& p) {
        return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
    }

    FakeClip clip;
    FakeCounters counters;
    LogBuffer m_log;
};

}  // namespace

TEST_P(VideoDisplayTest, TheColourCodedClipShowsTheFrameItReached) {
    for (const char* path : {"colors.webm", "colors.ogv"}) {
        VideoEntity* video = centred(path, false);
        ASSERT_EQ(video->getVideoFrameSize(), Vector2<int>(64, 48)) << path << "\n" << m_log.getContent();
        EXPECT_EQ(video->isHardwarePath(), GetParam());
        EXPECT_EQ(video->getYTexture() != nullptr, GetParam());
        update(0.f);
        int shown = 0;
        video->onFrameChange.add([&](Entity*) { ++shown; });
        // One frame per update of a frame time and a little.
        for (int n : {0, 1, 2, 5, 6, 17, 21}) {
            while (shown < n) update(1.0f / 24.0f + 0.002f);
            drawFrame();
            const Pixel expected = codedColour(n);
            for (int dx : {-20, 0, 20}) {
                const Pixel p = readPixel(kWidth / 2 + dx, kHeight / 2);
                EXPECT_TRUE(near(p, expected, 24)) << path << " frame " << n << ": " << str(p) << " expected "
                                                  << str(expected);
            }
        }
        video->destroy();
        update(0.f);
    }
    EXPECT_EQ(m_log.getContent().find("ASSERTION FAILED"), std::string::npos) << m_log.getContent();
}

TEST_P(VideoDisplayTest, AnAlphaVideoBlendsOverTheBackground) {
    RenderedObject* background = quad(0.f, 0.f, kWidth, kHeight, Colorf(1.f, 0.f, 0.f, 1.f));
    // The real clip: a 128 x 48 decoded frame shows a 64 x 48 picture whose opacity ramps up
    // from fully transparent at its left border to opaque at its right border.
    VideoEntity* video = centred("vp8_alpha.webm", true);
    update(0.f);
    EXPECT_EQ(video->getVideoFrameSize(), Vector2<int>(64, 48));
    EXPECT_EQ(video->getSize(), Vector2<float>(64.f, 48.f));
    // The same frame over red, then over blue.
    drawFrame();
    const int left = kWidth / 2 - 32, y = kHeight / 2;
    const Pixel bandOverRed = readPixel(left + 2, y), outside = readPixel(left - 4, y);
    const Pixel opaqueOverRed = readPixel(left + 62, y);
    background->setColor(Colorf(0.f, 0.f, 1.f, 1.f));
    drawFrame();
    const Pixel bandOverBlue = readPixel(left + 2, y), opaqueOverBlue = readPixel(left + 62, y);
    // The transparent band shows the background, the opaque border hides it.
    EXPECT_TRUE(near(outside, Pixel{255, 0, 0, 255}, 0)) << str(outside);
    EXPECT_TRUE(near(bandOverRed, Pixel{255, 0, 0, 255}, 6)) << str(bandOverRed);
    EXPECT_TRUE(near(bandOverBlue, Pixel{0, 0, 255, 255}, 6)) << str(bandOverBlue);
    EXPECT_TRUE(near(opaqueOverRed, opaqueOverBlue, 12)) << str(opaqueOverRed) << " " << str(opaqueOverBlue);
    video->destroy();
    background->destroy();
    update(0.f);
    quad(0.f, 0.f, kWidth, kHeight, Colorf(1.f, 0.f, 0.f, 1.f));

    // A flat grey picture at about half opacity over red: the blend, pixel for pixel.
    clip.alphaClip = true;
    clip.width = 32;
    clip.height = 16;
    clip.alphaLuma = 126;  // A = 128
    useFakeDecoder();
    VideoEntity* fake = centred("grey.webm", true);
    update(0.f);
    drawFrame();
    const int a = (1192 * (126 - 16)) >> 10;
    const int g = FakeVideoDecoder::grey(0);
    const int r = (g * a + 255 * (255 - a)) / 255, gb = (g * a) / 255;
    EXPECT_TRUE(near(readPixel(kWidth / 2, kHeight / 2), Pixel{r, gb, gb, 255}, 6))
        << describe(kWidth / 2, kHeight / 2) << " expected " << str(Pixel{r, gb, gb, 255});
    EXPECT_EQ(fake->getSize(), Vector2<float>(16.f, 16.f));
}

TEST_P(VideoDisplayTest, SwitchingTheAlphaFlagBothWaysResizesTheFrame) {
    VideoEntity* video = centred("vp8_alpha.webm", false);
    update(0.f);
    drawFrame();
    EXPECT_EQ(video->getSize(), Vector2<float>(128.f, 48.f));
    for (bool alpha : {true, false, true}) {
        video->setAlpha(alpha);
        EXPECT_EQ(video->isAlphaChannel(), alpha);
        const float w = alpha ? 64.f : 128.f;
        EXPECT_EQ(video->getSize(), Vector2<float>(w, 48.f)) << alpha;
        if (!GetParam()) {
            ASSERT_NE(video->getTexture(), nullptr);
            EXPECT_EQ(video->getTexture()->getOriginalWidth(), static_cast<int>(w));
        } else {
            ASSERT_NE(video->getYTexture(), nullptr);
            EXPECT_EQ(video->getYTexture()->getOriginalWidth(), static_cast<int>(w));
            EXPECT_EQ(video->getATexture() != nullptr, alpha);
        }
        for (int i = 0; i < 3; ++i) update(1.0f / 24.0f + 0.002f);
        drawFrame();
    }
    // The same with a picture size that changes the texture's: odd halves, small frames.
    clip.width = 20;
    clip.height = 6;
    useFakeDecoder();
    VideoEntity* fake = centred("f.webm", true);
    for (bool alpha : {false, true, false}) {
        fake->setAlpha(alpha);
        for (int i = 0; i < 2; ++i) update(1.0f / 24.0f + 0.002f);
        drawFrame();
        EXPECT_EQ(fake->getSize(), Vector2<float>(alpha ? 10.f : 20.f, 6.f));
        if (!GetParam()) {
            EXPECT_EQ(counters.lastTexWidth, alpha ? 10 : 20);
            EXPECT_EQ(counters.lastTexHeight, 6);
        }
    }
}

TEST_P(VideoDisplayTest, SoftEdgesFadeOnlyTheAxesThatHaveThem) {
    clip.width = 64;
    clip.height = 48;
    useFakeDecoder();
    VideoEntity* video = centred("grey.webm", false);
    update(0.f);
    // Edges on the vertical axis only: the left and right columns stay opaque, the top and
    // bottom rows fade out.
    video->setSoftEdgesSize(Vector2<float>(0.f, 12.f));
    drawFrame();
    const int left = kWidth / 2 - 32, top = kHeight / 2 - 24;
    const int g = FakeVideoDecoder::grey(1);
    EXPECT_TRUE(near(readPixel(left, kHeight / 2), Pixel{g, g, g, 255}, 6)) << describe(left, kHeight / 2);
    EXPECT_TRUE(near(readPixel(left + 63, kHeight / 2), Pixel{g, g, g, 255}, 6)) << describe(left + 63, kHeight / 2);
    EXPECT_LT(readPixel(kWidth / 2, top).g, g / 4) << describe(kWidth / 2, top);
    EXPECT_TRUE(near(readPixel(kWidth / 2, kHeight / 2), Pixel{g, g, g, 255}, 6));
    // No edges: all opaque again.
    video->setSoftEdgesSize(Vector2<float>(0.f, 0.f));
    drawFrame();
    const int g2 = FakeVideoDecoder::grey(2);
    EXPECT_TRUE(near(readPixel(kWidth / 2, top), Pixel{g2, g2, g2, 255}, 6)) << describe(kWidth / 2, top);
}

TEST_P(VideoDisplayTest, ShortPlaneRowsAreRefusedNotRead) {
    if (!GetParam()) GTEST_SKIP() << "the planes are read on the hardware path";
    clip.width = 32;
    clip.height = 16;
    clip.shortStride = 8;
    useFakeDecoder();
    VideoEntity* video = centred("short.webm", false);
    int shown = 0;
    video->onFrameChange.add([&](Entity*) { ++shown; });
    update(0.f);
    for (int i = 0; i < 3; ++i) update(1.0f / 24.0f + 0.002f);
    drawFrame();
    EXPECT_EQ(shown, 0);
    EXPECT_NE(m_log.getContent().find("has rows of 24 bytes, 32 needed"), std::string::npos) << m_log.getContent();
}

// The first frame of a smooth gradient in every chroma layout either decoder delivers, drawn through
// the software path and then through the hardware path: the same picture, pixel for pixel, within
// the tolerance of the colour-coded clip (filtered against unfiltered chroma, float against table
// arithmetic). A chroma plane sampled at another size than its own shows other colours.
TEST_P(VideoDisplayTest, EveryChromaLayoutLooksTheSameOnBothPaths) {
    if (!GetParam()) GTEST_SKIP() << "one run draws both paths";
    const struct {
        const char* path;
        Vector2<int> chroma;  // the hardware path's chroma texture size
    } clips[] = {{"gradient_420.webm", {32, 24}},
                 {"gradient_422.webm", {32, 48}},
                 {"gradient_444.webm", {64, 48}},
                 {"gradient_422.ogv", {32, 48}},
                 {"gradient_444.ogv", {64, 48}}};
    const int left = kWidth / 2 - 32, top = kHeight / 2 - 24;
    for (const auto& c : clips) {
        std::vector<Pixel> shown[2];
        for (bool hardware : {false, true}) {
            VideoEntity::setHardwareVideo(hardware);
            VideoEntity* video = centred(c.path, false);
            ASSERT_EQ(video->getVideoFrameSize(), Vector2<int>(64, 48)) << c.path << "\n" << m_log.getContent();
            ASSERT_EQ(video->isHardwarePath(), hardware);
            if (hardware) {
                ASSERT_NE(video->getUTexture(), nullptr);
                ASSERT_NE(video->getVTexture(), nullptr);
                EXPECT_EQ(video->getUTexture()->getOriginalSize(), c.chroma) << c.path;
                EXPECT_EQ(video->getVTexture()->getOriginalSize(), c.chroma) << c.path;
            }
            update(0.f);
            drawFrame();
            for (int y = top; y < top + 48; ++y)
                for (int x = left; x < left + 64; ++x) shown[hardware].push_back(readPixel(x, y));
            video->destroy();
            update(0.f);
        }
        int differing = 0;
        for (size_t i = 0; i < shown[0].size(); ++i) {
            if (near(shown[0][i], shown[1][i], 24)) continue;
            if (++differing <= 5)
                ADD_FAILURE() << c.path << " at (" << i % 64 << ", " << i / 64 << "): software " << str(shown[0][i])
                              << ", hardware " << str(shown[1][i]);
        }
        EXPECT_EQ(differing, 0) << c.path;
        // The gradient really reaches the picture: red rises from left to right.
        EXPECT_GT(shown[1][24 * 64 + 60].r - shown[1][24 * 64 + 3].r, 150) << c.path;
    }
    EXPECT_EQ(m_log.getContent().find("ASSERTION FAILED"), std::string::npos) << m_log.getContent();
}

INSTANTIATE_TEST_SUITE_P(Paths, VideoDisplayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Hardware") : std::string("Software");
                         });
