// The nine-patch sprite (mesh numbers, corners kept at three sizes in a real window) and the
// zoom entity (animation timing driven by explicit frame times, limits, refused operations, the
// bound rectangle frame by frame at two frame rates).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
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

class ZoomTest : public NinePatchTest {
protected:
    void SetUp() override {
        NinePatchTest::SetUp();
        // The demo landscape's size, and a wide strip.
        for (const Vector2<int> side : {Vector2<int>(256, 192), Vector2<int>(200, 40)}) {
            std::vector<uint8_t> pixels(size_t(side.x) * side.y * 4, 200);
            const std::string name = "picture-" + std::to_string(side.x) + "x" + std::to_string(side.y) + ".png";
            ASSERT_TRUE(BitmapSave_PNG(pixels.data(), side, (m_folder.path() / name).string()));
        }
    }
};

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

namespace {

// One zoom animation: a picture in a bound rectangle (the default one when the bound is empty),
// under a parent turned and scaled or under the root, placed at the start position with the start
// zoom, then zoomed to the zoom about the point. Positions, bounds and points are in the parent's
// space; zooms are screen scales.
struct ZoomCase {
    const char* name;
    const char* picture;
    Rectangle<float> bound;
    float parentScale, parentDegrees;  // no parent when the scale is 0
    Vector2<float> start;
    float startZoom;
    Vector2<float> point;
    float zoom;
    bool unlimited;  // the bound never holds the picture back: the point stays where it is
};

struct ZoomFrame {
    Vector2<float> scale, position;
};

float along(const Vector2<float>& v, int axis) { return axis ? v.y : v.x; }

// Where the picture's centre may be on one axis: with its extent e, between the two places where
// one of its edges meets the bound's edge of the same side (the picture covers the bound when it
// is larger, stays inside it when it is smaller).
void allowedRange(float lo, float hi, float extent, float& from, float& to) {
    from = std::min(lo + extent / 2.f, hi - extent / 2.f);
    to = std::max(lo + extent / 2.f, hi - extent / 2.f);
}

}  // namespace

TEST_F(ZoomTest, ZoomStaysInTheBoundWithoutJumpsAtAnyFrameRate) {
    const Rectangle<float> none;
    const ZoomCase cases[] = {
        // The picture smaller than the default bound, zoomed about its own centre near the corner:
        // it grows until it meets the left and top edges and ends there, at (256, 192).
        {"small in the default bound", "picture-256x192.png", none, 0.f, 0.f, {130.f, 100.f}, 1.f, {130.f, 100.f}, 2.f,
         false},
        // Smaller, zoomed about the bound's corner: the free zoom would push it out.
        {"small about the corner", "picture-256x192.png", none, 0.f, 0.f, {683.f, 384.f}, 1.f, {0.f, 0.f}, 3.f, false},
        // Smaller, zoomed about a point near the bound's corner until it is larger than the bound.
        {"small to large", "picture-256x192.png", Rectangle<float>(0.f, 0.f, 350.f, 260.f), 0.f, 0.f, {175.f, 130.f}, 1.f,
         {10.f, 10.f}, 3.f, false},
        // Larger than its bound and zoomed in about a point inside: never held back.
        {"large zoomed in", "picture-256x192.png", Rectangle<float>(10.f, 20.f, 200.f, 150.f), 0.f, 0.f, {110.f, 95.f}, 1.f,
         {190.f, 160.f}, 3.f, true},
        // Larger, zoomed out about the bound's far corner until it is smaller than the bound.
        {"large to small", "picture-256x192.png", Rectangle<float>(0.f, 0.f, 300.f, 250.f), 0.f, 0.f, {150.f, 130.f}, 1.5f,
         {300.f, 250.f}, 0.75f, false},
        // Narrower and taller than the bound: across on x, held on y.
        {"narrow and tall", "picture-200x40.png", Rectangle<float>(0.f, 0.f, 320.f, 30.f), 0.f, 0.f, {120.f, 12.f}, 1.f,
         {20.f, 2.f}, 2.f, false},
        // The demo's frame: the picture exactly the bound's size at zoom 1, in and back out.
        {"equal, zoomed in", "picture-256x192.png", Rectangle<float>(-128.f, -96.f, 256.f, 192.f), 1.f, 0.f, {0.f, 0.f},
         1.f, {100.f, -80.f}, 3.f, true},
        {"equal, zoomed out", "picture-256x192.png", Rectangle<float>(-128.f, -96.f, 256.f, 192.f), 1.f, 0.f,
         {-200.f, 150.f}, 3.f, {100.f, -80.f}, 1.f, false},
        // Under a parent turned a quarter and scaled twice: all in the parent's space.
        {"scaled and turned parent", "big.png", Rectangle<float>(-50.f, -40.f, 100.f, 80.f), 2.f, 90.f, {0.f, 0.f}, 2.f,
         {-50.f, -40.f}, 5.f, false},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<Texture> keep = GetTexture(c.picture, true);
        Vector2<float> ends[2];
        const float rates[2] = {30.f, 120.f};
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(rates[run]);
            EntityManager* manager = INSTANCE(EntityManager);
            RenderedObject* parent = nullptr;
            if (c.parentScale != 0.f) {
                parent = quad(300.f, 200.f, 1.f, 1.f, Colorf(1.f, 1.f, 1.f, 1.f));
                parent->setScale(Vector2<float>(c.parentScale, c.parentScale));
                parent->setRotationDeg(c.parentDegrees);
            }
            ZoomEntity* zoom = CreateZoomEntity(c.picture);
            if (parent) zoom->attachTo(parent);
            if (c.bound.getWidth() > 0.f) zoom->setBoundRect(c.bound);
            zoom->setZoomLimits(0.25f, 8.f);
            manager->update(0.f);
            const Vector2<float> size = zoom->getSize();
            const Rectangle<float>& bound = zoom->getBoundRect();
            zoom->setZoomAtPoint(c.startZoom, c.start);
            zoom->setPosition(c.start);  // inside the allowed range (checked with the first frame)
            const float startScale = zoom->getScale().x;

            zoom->performZoomToPoint(c.point, c.zoom);
            std::vector<ZoomFrame> frames{{zoom->getScale(), zoom->getPosition()}};
            for (int i = 0; i < 1000 && zoom->getAnimationRemaining() > 0.f; ++i) {
                manager->update(1.f / rates[run]);
                frames.push_back({zoom->getScale(), zoom->getPosition()});
            }
            ASSERT_EQ(zoom->getAnimationRemaining(), 0.f);
            EXPECT_FLOAT_EQ(zoom->getScrScale().x, c.zoom);

            const float tolerance = 0.01f;
            for (size_t f = 0; f < frames.size(); ++f)
                for (int axis = 0; axis < 2; ++axis) {
                    SCOPED_TRACE(testing::Message() << "frame " << f << (axis ? " y" : " x"));
                    const float lo = along(bound.getLeftTop(), axis), hi = along(bound.getRightBottom(), axis);
                    const float length = along(size, axis), point = along(c.point, axis);
                    const float s = along(frames[f].scale, axis), x = along(frames[f].position, axis);
                    // Inside the allowed range: no gap at the bound's edges when the picture is
                    // larger than the bound, no part outside it when it is smaller.
                    float from, to;
                    allowedRange(lo, hi, s * length, from, to);
                    EXPECT_GE(x, from - tolerance);
                    EXPECT_LE(x, to + tolerance);
                    if (c.unlimited) {  // the zoom point keeps its place on the picture
                        EXPECT_NEAR((point - x) / s, (point - along(c.start, axis)) / startScale, tolerance);
                    }
                    if (f == 0) continue;
                    // No jump: from one frame to the next the centre moves at most as far as the
                    // zoom about the point moves it (|x - point| times the change of scale) plus
                    // as far as the edges of the allowed range move (half the change of extent).
                    const float s0 = along(frames[f - 1].scale, axis), x0 = along(frames[f - 1].position, axis);
                    const float motion = std::fabs(s - s0) * (std::fabs(x0 - point) / s0 + length / 2.f);
                    EXPECT_LE(std::fabs(x - x0), motion + tolerance);
                }
            ends[run] = zoom->getPosition();
            // It ends where the free zoom about the point puts it, moved into the allowed range.
            for (int axis = 0; axis < 2; ++axis) {
                const float s = along(zoom->getScale(), axis), point = along(c.point, axis);
                float from, to;
                allowedRange(along(bound.getLeftTop(), axis), along(bound.getRightBottom(), axis), s * along(size, axis),
                             from, to);
                const float free = point + (along(c.start, axis) - point) * s / startScale;
                EXPECT_NEAR(along(ends[run], axis), std::min(std::max(free, from), to), 0.05f) << (axis ? "y" : "x");
            }
            zoom->destroy();
            if (parent) parent->destroy();
            manager->update(0.f);
        }
        EXPECT_NEAR(ends[0].x, ends[1].x, 1.f);
        EXPECT_NEAR(ends[0].y, ends[1].y, 1.f);
    }
}
