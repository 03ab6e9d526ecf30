// The nine-patch sprite (mesh numbers, corners kept at three sizes in a real window) and the
// zoom entity (animation timing driven by explicit frame times, limits, refused operations).
#include <gtest/gtest.h>

#include <limits>

#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/NinePatchSpriteEntity.h"
#include "GameObjects/ZoomEntity.h"
#include "Render/Surface.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Utilities/BitmapSave.h"
#include "render/GLFixture.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class NinePatchTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
        // 16 x 16, and 20 x 12 (not powers of two): a red 4-pixel frame around a green centre.
        for (const Vector2<int> side : {Vector2<int>(16, 16), Vector2<int>(20, 12)}) {
            std::vector<uint8_t> pixels(size_t(side.x) * side.y * 4);
            for (int y = 0; y < side.y; ++y)
                for (int x = 0; x < side.x; ++x) {
                    uint8_t* p = &pixels[(size_t(y) * side.x + x) * 4];
                    const bool frame = x < 4 || y < 4 || x >= side.x - 4 || y >= side.y - 4;
                    p[0] = frame ? 255 : 0;
                    p[1] = frame ? 0 : 255;
                    p[2] = 0;
                    p[3] = 255;
                }
            const std::string name = side.x == 16 ? "frame.png" : "frame-npot.png";
            ASSERT_TRUE(BitmapSave_PNG(pixels.data(), side, (m_folder.path() / name).string()));
        }
        std::vector<uint8_t> big(64 * 64 * 4, 255);
        ASSERT_TRUE(BitmapSave_PNG(big.data(), Vector2<int>(64, 64), (m_folder.path() / "big.png").string()));
    }
    void TearDown() override {
        EntityManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }
    TempFolder m_folder;
};

}  // namespace

TEST_F(NinePatchTest, MeshColumnsRowsAndTextureFractions) {
    NinePatchSpriteEntity* patch = CreateNinePatchSpriteEntity("big.png");
    EXPECT_EQ(patch->getSourceSize(), Vector2<float>(64.f, 64.f));
    patch->setInsets(16.f, 16.f, 48.f, 48.f);
    patch->setSize(Vector2<float>(200.f, 100.f));
    EXPECT_EQ(patch->getSourceSize(), Vector2<float>(64.f, 64.f));  // the first size fixed it
    Surface* surface = patch->getSurface(0);
    ASSERT_EQ(surface->getVerticesCount(), 16u);
    ASSERT_EQ(surface->getIndicesCount(), 54u);
    const Vector2<float>* v = surface->getVertices();
    const Vector2<float>* t = surface->getTexCoords();
    const float columns[4] = {0.f, 16.f, 184.f, 200.f}, rows[4] = {0.f, 16.f, 84.f, 100.f};
    const float fractions[4] = {0.f, 0.25f, 0.75f, 1.f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(v[4 * r + c], Vector2<float>(columns[c], rows[r])) << r << "," << c;
            EXPECT_EQ(t[4 * r + c], Vector2<float>(fractions[c], fractions[r])) << r << "," << c;
        }
    const uint16_t* i = surface->getIndices();
    EXPECT_EQ(std::vector<uint16_t>(i, i + 6), (std::vector<uint16_t>{0, 4, 5, 5, 1, 0}));
    EXPECT_EQ(std::vector<uint16_t>(i + 48, i + 54), (std::vector<uint16_t>{10, 14, 15, 15, 11, 10}));

    // A failed texture: no size, cuts map to the edge and never to NaN.
    NinePatchSpriteEntity* failed = CreateNinePatchSpriteEntity("missing.png");
    failed->setInsets(4.f, 4.f, 8.f, 8.f);
    for (uint32_t k = 0; k < failed->getSurface(0)->getTexCoordsCount(); ++k) {
        const Vector2<float> c = failed->getSurface(0)->getTexCoords()[k];
        EXPECT_TRUE(c.x == c.x && c.y == c.y);
    }
}

TEST_F(NinePatchTest, CornersKeepTheirSizeAtThreeSizes) {
    const Vector2<float> sizes[3] = {{24.f, 24.f}, {60.f, 30.f}, {110.f, 80.f}};
    struct Source {
        const char* file;
        float width, height;
    };
    // The second texture is padded to a power of two on the GPU: its cells must reach only the
    // picture's part of it.
    for (const Source& source : {Source{"frame.png", 16.f, 16.f}, Source{"frame-npot.png", 20.f, 12.f}})
    for (const Vector2<float>& size : sizes) {
        SCOPED_TRACE(source.file);
        NinePatchSpriteEntity* patch = CreateNinePatchSpriteEntity(source.file);
        patch->setInsets(4.f, 4.f, source.width - 4.f, source.height - 4.f);
        patch->setSize(size);
        patch->setPosition(Vector2<float>(8.f, 8.f));  // the mesh starts at the position
        drawFrame();
        const int x0 = 8, y0 = 8, x1 = 8 + static_cast<int>(size.x) - 1, y1 = 8 + static_cast<int>(size.y) - 1;
        // The 4-pixel red frame keeps its width at every size; inside it is green.
        for (int d : {0, 3}) {
            EXPECT_PIXEL(x0 + d, y0 + d, 255, 0, 0);
            EXPECT_PIXEL(x1 - d, y1 - d, 255, 0, 0);
            EXPECT_PIXEL(x0 + d, y1 - d, 255, 0, 0);
        }
        // (Stretched cells are filtered: next to a cut they blend with the frame's texels.)
        const int qx = static_cast<int>(size.x) / 4, qy = static_cast<int>(size.y) / 4;
        EXPECT_PIXEL(x0 + qx, y0 + qy, 0, 255, 0);
        EXPECT_PIXEL(x1 - qx, y1 - qy, 0, 255, 0);
        EXPECT_PIXEL(x0 + static_cast<int>(size.x) / 2, y0 + 1, 255, 0, 0);
        EXPECT_PIXEL(x0 + static_cast<int>(size.x) / 2, y0 + static_cast<int>(size.y) / 2, 0, 255, 0);
        EXPECT_PIXEL(x1 + 1, y1 + 1, 0, 0, 0);
        patch->setVisible(false);
    }
}

class ZoomTest : public NinePatchTest {};

TEST_F(ZoomTest, AnimatedZoomSpeedsAndEnd) {
    Ptr<Texture> keep = GetTexture("big.png", true);  // ready before the zoom entity asks for it
    ZoomEntity* zoom = CreateZoomEntity("big.png");
    EXPECT_EQ(zoom->getSize(), Vector2<float>(64.f, 64.f));  // sized from its texture despite refusing setSize
    zoom->setBoundRect(Rectangle<float>(Vector2<float>(-1000.f, -1000.f), Vector2<float>(1.f, 1.f)));
    drawFrame();
    zoom->performZoomToPoint(Vector2<float>(0.f, 0.f), 2.f);
    EXPECT_FLOAT_EQ(zoom->getZoomSpeed(), 4.f);
    EXPECT_FLOAT_EQ(zoom->getDeceleration(), -8.f);
    for (int i = 0; i < 3; ++i) zoom->updateSelf(0.1f);
    EXPECT_NEAR(zoom->getScale().x, 1.f + 4.f * 0.3f - 4.f * 0.09f, 1e-4);  // s = v t + a t^2 / 2
    for (int i = 0; i < 3; ++i) zoom->updateSelf(0.1f);  // the last step is cut to the time left
    EXPECT_FLOAT_EQ(zoom->getScale().x, 2.f);
    EXPECT_EQ(zoom->getZoomSpeed(), 0.f);
    EXPECT_EQ(zoom->getAnimationRemaining(), 0.f);

    // To the current scale: nothing starts; beyond the limit: to the limit.
    zoom->performZoomToPoint(Vector2<float>(0.f, 0.f), 2.f);
    EXPECT_EQ(zoom->getAnimationRemaining(), 0.f);
    zoom->performZoomToPoint(Vector2<float>(0.f, 0.f), 10.f);
    EXPECT_FLOAT_EQ(zoom->getZoomSpeed(), 2.f * (3.f - 2.f) / 0.5f);
    // Disabled: the animation freezes until enabled again.
    zoom->setZoomEnabled(false);
    zoom->updateSelf(0.2f);
    EXPECT_FLOAT_EQ(zoom->getScale().x, 2.f);
    zoom->setZoomEnabled(true);
    for (int i = 0; i < 10; ++i) zoom->updateSelf(0.1f);
    EXPECT_FLOAT_EQ(zoom->getScale().x, 3.f);
}

TEST_F(ZoomTest, ZeroTimeLimitsAndRefusedOperations) {
    Ptr<Texture> keep = GetTexture("big.png", true);
    ZoomEntity* zoom = CreateZoomEntity("big.png");
    zoom->setBoundRect(Rectangle<float>(Vector2<float>(-1000.f, -1000.f), Vector2<float>(1.f, 1.f)));
    drawFrame();
    zoom->setZoomAnimationProperties(0.f, 2.f, 0.5f);
    zoom->performZoomToPoint(Vector2<float>(0.f, 0.f), 2.5f);
    EXPECT_FLOAT_EQ(zoom->getScale().x, 2.5f);  // at once, no division by zero
    EXPECT_EQ(zoom->getAnimationRemaining(), 0.f);

    LogBuffer log;
    // Limits in the wrong order: reported and stored as given.
    zoom->setZoomLimits(2.f, 1.f);
    EXPECT_NE(log.getContent().find("Assertion failed: min > 0.f && max > 0.f && min <= max"), std::string::npos);
    EXPECT_EQ(zoom->getMinZoom(), 2.f);
    EXPECT_EQ(zoom->getMaxZoom(), 1.f);
    // Values no zoom can take are refused.
    struct Refused {
        float min, max;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const Refused& r : {Refused{0.f, 2.f}, Refused{1.f, -1.f}, Refused{nan, 2.f}, Refused{1.f, inf}})
        zoom->setZoomLimits(r.min, r.max);
    for (float bad : {0.f, -1.f, nan, inf}) {
        zoom->setMinZoom(bad);
        zoom->setMaxZoom(bad);
    }
    EXPECT_EQ(zoom->getMinZoom(), 2.f);
    EXPECT_EQ(zoom->getMaxZoom(), 1.f);
    zoom->setMinZoom(5.f);  // one limit: stored without a test
    zoom->setMaxZoom(0.25f);
    EXPECT_EQ(zoom->getMinZoom(), 5.f);
    EXPECT_EQ(zoom->getMaxZoom(), 0.25f);
    zoom->setZoomLimits(0.5f, 4.f);
    EXPECT_EQ(zoom->getMinZoom(), 0.5f);
    EXPECT_EQ(zoom->getMaxZoom(), 4.f);
    zoom->setSize(Vector2<float>(5.f, 5.f));
    zoom->setHotSpot(Vector2<float>(1.f, 1.f));
    EXPECT_EQ(zoom->getSize(), Vector2<float>(64.f, 64.f));
    EXPECT_EQ(zoom->getHotSpot(), Vector2<float>(32.f, 32.f));
    EXPECT_NE(log.getContent().find("setSize for ZoomEntity don't work"), std::string::npos);
    EXPECT_NE(log.getContent().find("setHotSpot for ZoomEntity don't work"), std::string::npos);
}

TEST_F(ZoomTest, PositionStaysWithinTheBoundRectangle) {
    Ptr<Texture> keep = GetTexture("big.png", true);
    ZoomEntity* zoom = CreateZoomEntity("big.png");
    // A bound rectangle away from the origin, smaller than the picture.
    zoom->setBoundRect(Rectangle<float>(Vector2<float>(100.f, 50.f), Vector2<float>(32.f, 32.f)));
    zoom->setPositionClamped(Vector2<float>(0.f, 0.f));
    EXPECT_EQ(zoom->getPosition(), Vector2<float>(132.f - 32.f, 82.f - 32.f));  // right/bottom edges meet
    zoom->setPositionClamped(Vector2<float>(500.f, 500.f));
    EXPECT_EQ(zoom->getPosition(), Vector2<float>(100.f + 32.f, 50.f + 32.f));  // left/top edges meet
    zoom->setPositionClamped(Vector2<float>(120.f, 70.f));
    EXPECT_EQ(zoom->getPosition(), Vector2<float>(120.f, 70.f));  // covered: stays
    // Zooming about a point keeps the point in place while the picture covers the bound.
    drawFrame();
    zoom->setZoomAtPoint(2.f, Vector2<float>(116.f, 66.f));
    EXPECT_EQ(zoom->getPosition(), Vector2<float>(124.f, 74.f));
}
