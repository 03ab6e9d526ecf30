// Sprites: sheet layout from the loaded image, play modes, frame advance, missing textures,
// alpha-tested hits, texture rectangles, factories, and an animated frame drawn in a window.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GLFixture.h"
#include "GameObjects/SpriteEntity.h"
#include "Render/Surface.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Scripting/ScriptFunctions.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class SpriteTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);  // new entities join the tree (and are owned by it)
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
    }
    void TearDown() override {
        EntityManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }

    // A sheet of cells, cell i filled with colour (i * 30, 255 - i * 30, 0); one transparent
    // column at x = 0 when asked.
    void writeSheet(const std::string& name, int width, int height, int cell, bool transparentEdge = false) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        const int cols = width / cell;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int index = (y / cell) * cols + x / cell;
                uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = static_cast<uint8_t>(index * 30);
                p[1] = static_cast<uint8_t>(255 - index * 30);
                p[2] = 0;
                p[3] = transparentEdge && x == 0 ? 0 : 255;
            }
        ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(width, height), (m_folder.path() / name).string()));
    }

    TempFolder m_folder;
};

std::vector<int> playedFrames(SpriteEntity* sprite, int steps) {
    std::vector<int> frames;
    for (int i = 0; i < steps; ++i) frames.push_back(sprite->normalizedFrameNum(i));
    return frames;
}

}  // namespace

TEST_F(SpriteTest, SheetLayoutFromTheLoadedImage) {
    writeSheet("sheet.png", 256, 128, 64);
    SpriteEntity* sprite = CreateSpriteEntityInstant("sheet.png");
    EXPECT_EQ(sprite->getName(), "sheet.png #" + std::to_string(sprite->getObjectId()));
    sprite->setAnimationFrameSize(Vector2<float>(64.f, 64.f));
    EXPECT_EQ(sprite->getColsCount(), 4);
    EXPECT_EQ(sprite->getRowsCount(), 2);
    EXPECT_EQ(sprite->getFramesCount(), 8);
    EXPECT_EQ(sprite->getSize(), Vector2<float>(256.f, 128.f));  // sized once, from the image
    {
        LogBuffer dump;
        sprite->logContent(0);
        EXPECT_NE(dump.getContent().find("[SpriteEntity]"), std::string::npos) << dump.getContent();
        EXPECT_NE(dump.getContent().find("  size = 256x128"), std::string::npos) << dump.getContent();
    }
    sprite->setTextureCoordsForFrame(5);
    const Vector2<float>* uv = sprite->getSurface(0)->getTexCoords();
    EXPECT_FLOAT_EQ(uv[0].x, 64.f / 256.f);
    EXPECT_FLOAT_EQ(uv[0].y, 64.f / 128.f);
    EXPECT_FLOAT_EQ(uv[2].x, 128.f / 256.f);
    EXPECT_FLOAT_EQ(uv[2].y, 1.f);

    // An explicit count is kept when it fits, truncated when it does not.
    SpriteEntity* six = new SpriteEntity();
    six->setFramesCount(6);
    six->setAnimationFrameSize(Vector2<float>(64.f, 64.f));
    six->setTexture("sheet.png");
    EXPECT_EQ(six->getFramesCount(), 6);
    SpriteEntity* ten = new SpriteEntity();
    ten->setFramesCount(10);
    ten->setAnimationFrameSize(Vector2<float>(64.f, 64.f));
    ten->setTexture("sheet.png");
    EXPECT_EQ(ten->getFramesCount(), 8);
    ten->setFramesCount(0);  // refused
    EXPECT_EQ(ten->getFramesCount(), 8);
}

TEST_F(SpriteTest, MisuseIsReportedWithTheDocumentedAssertionTexts) {
    writeSheet("texts.png", 128, 64, 64);
    SpriteEntity* sprite = CreateSpriteEntityInstant("texts.png");
    sprite->setAnimationFrameSize(Vector2<float>(64.f, 64.f));
    SpriteEntity* bare = new SpriteEntity();
    bare->setFramesCount(2);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"a frames count of 0", [&] { sprite->setFramesCount(0); }, "(framesCount > 0)"},
        {"a frame beyond the sheet", [&] { sprite->setTextureCoordsForFrame(7); },
         "(0 <= frameNum && frameNum < m_framesCount)"},
        {"a frame of a sprite without a texture", [&] { bare->setTextureCoordsForFrame(1); }, "(getTexture() != NULL)"},
    };
    for (const Case& c : cases) {
        LogBuffer buffer;
        c.call();
        EXPECT_NE(buffer.getContent().find("ASSERTION FAILED - " + std::string(c.text)), std::string::npos)
            << c.what << ": " << buffer.getContent();
    }
    EXPECT_EQ(sprite->getFramesCount(), 2);
}

TEST_F(SpriteTest, ClearedSurfaceNoLongerHearsTheTextureItGaveBack) {
    writeSheet("late.png", 8, 8, 8);
    RenderedObject* object = new RenderedObject();
    Ptr<Texture> texture = GetTexture("late.png", false);  // loads on the loader thread
    ASSERT_FALSE(texture->isReady());
    const int references = texture->getReferencesCount();
    object->getSurface(0)->setTexture(texture.get());
    object->clearSurfaces();
    EXPECT_EQ(texture->getReferencesCount(), references);  // the surface's reference is given back
    object->setChanged(false);
    for (int i = 0; i < 500 && !texture->isReady(); ++i) {
        INSTANCE(ResourceManager)->processPostLoadingList();
        SDL_Delay(5);
    }
    ASSERT_TRUE(texture->isReady());
    EXPECT_FALSE(object->m_changed);
}

TEST_F(SpriteTest, SheetThatComesDownToOneFrameShowsTheWholeImageAgain) {
    writeSheet("cells.png", 256, 128, 64);
    writeSheet("single.png", 64, 64, 64);
    SpriteEntity* sprite = CreateSpriteEntityInstant("cells.png");
    auto expectWholeImage = [sprite](const char* when) {
        SCOPED_TRACE(when);
        const Vector2<float>* uv = sprite->getSurface(0)->getTexCoords();
        EXPECT_FLOAT_EQ(uv[0].x, 0.f);
        EXPECT_FLOAT_EQ(uv[0].y, 0.f);
        EXPECT_FLOAT_EQ(uv[2].x, 1.f);
        EXPECT_FLOAT_EQ(uv[2].y, 1.f);
    };
    struct Step {
        const char* name;
        std::function<void()> toOneFrame;
    };
    const std::vector<Step> steps = {
        {"the cell grows to the whole sheet", [&] { sprite->setAnimationFrameSize(Vector2<float>(256.f, 128.f)); }},
        {"a cell below one pixel", [&] { sprite->setAnimationFrameSize(Vector2<float>(0.5f, 0.5f)); }},
        {"another texture of one frame", [&] { sprite->setTextureInstant("single.png"); }},
    };
    for (const Step& step : steps) {
        sprite->setTextureInstant("cells.png");
        sprite->setAnimationFrameSize(Vector2<float>(64.f, 64.f));
        ASSERT_EQ(sprite->getFramesCount(), 8);
        sprite->setFrame(5);
        drawFrame();  // frame 5's cell is on the surface
        ASSERT_FLOAT_EQ(sprite->getSurface(0)->getTexCoords()[0].x, 0.25f);
        step.toOneFrame();
        ASSERT_EQ(sprite->getFramesCount(), 1);
        sprite->setFrame(0);
        drawFrame();
        expectWholeImage(step.name);
    }
    // A texture rect stays as it is, also when drawn smoothed.
    sprite->setTextureRect(16, 0, 32, 32);
    sprite->setSmoothed(true);
    drawFrame();
    EXPECT_FLOAT_EQ(sprite->getSurface(0)->getTexCoords()[0].x, 16.f / 64.f);
    EXPECT_FLOAT_EQ(sprite->getSurface(0)->getTexCoords()[2].y, 32.f / 64.f);
}

TEST_F(SpriteTest, ModesTable) {
    SpriteEntity& sprite = *new SpriteEntity();
    sprite.setFramesCount(4);
    const struct {
        int mode;
        int length;
        std::vector<int> frames;
    } cases[] = {
        {0, 4, {0, 1, 2, 3, 3, 3}},
        {4, 4, {0, 1, 2, 3, 0, 1}},
        {2, 7, {0, 1, 2, 3, 2, 1, 0, 0}},
        {6, 6, {0, 1, 2, 3, 2, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        sprite.setMode(c.mode);
        EXPECT_EQ(sprite.getPlayLength(), c.length) << c.mode;
        EXPECT_EQ(playedFrames(&sprite, static_cast<int>(c.frames.size())), c.frames) << c.mode;
    }
}

TEST_F(SpriteTest, AdvanceWrapsAndFinishes) {
    writeSheet("two.png", 32, 16, 16);
    SpriteEntity* sprite = CreateSpriteEntityInstant("two.png");
    sprite->setAnimationFrameSize(Vector2<float>(16.f, 16.f));
    ASSERT_EQ(sprite->getFramesCount(), 2);
    int starts = 0, finishes = 0;
    sprite->onStart.add([&](Entity*) { ++starts; });
    sprite->onFinish.add([&](Entity*) { ++finishes; });

    sprite->setMode(SpriteEntity::EModeLoop);
    sprite->setFPS(10.f);
    sprite->play();
    EXPECT_EQ(starts, 1);
    sprite->setFrame(1);
    sprite->updateSelf(0.15f);  // 1 -> 2.5: wraps once
    sprite->updateSelf(0.25f);  // 0.5 + 2.5 = 3: wraps at 2, then runs to 1
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(finishes, 0);

    sprite->setMode(0);
    sprite->play();
    sprite->updateSelf(1.f);
    EXPECT_FALSE(sprite->isPlaying());
    EXPECT_EQ(finishes, 1);
    EXPECT_FLOAT_EQ(sprite->getPlayPosition(), 2.f);
    EXPECT_EQ(sprite->getFrame(), 1);  // the last frame stays shown

    // Reverse rewinds.
    sprite->setMode(SpriteEntity::EModeReverse);
    sprite->rewind(false);
    EXPECT_FLOAT_EQ(sprite->getPlayPosition(), 1.f);
    sprite->rewind(true);
    EXPECT_FLOAT_EQ(sprite->getPlayPosition(), 0.f);
}

TEST_F(SpriteTest, DegenerateSheetsNeitherCrashNorHang) {
    // A missing file: a ready 0 x 0 texture; the sprite takes size 0 and one frame.
    SpriteEntity* missing = CreateSpriteEntityInstant("missing.png");
    EXPECT_EQ(missing->getSize(), Vector2<float>(0.f, 0.f));
    EXPECT_EQ(missing->getFramesCount(), 1);
    missing->setMode(SpriteEntity::EModeLoop | SpriteEntity::EModePingPong);
    missing->setFPS(30.f);
    missing->play();
    missing->updateSelf(10.f);  // play length 0: nothing to advance, no endless wrapping
    EXPECT_EQ(missing->getFrame(), 0);

    // A frame size below one pixel: one cell.
    writeSheet("one.png", 8, 8, 8);
    SpriteEntity* tiny = CreateSpriteEntityInstant("one.png");
    tiny->setAnimationFrameSize(Vector2<float>(0.5f, 0.5f));
    EXPECT_EQ(tiny->getFramesCount(), 1);
    tiny->setMode(6);
    tiny->setFPS(1e9f);
    tiny->play();
    tiny->updateSelf(1e9f);
    // A huge step on a looping sheet stops after a bounded number of wraps.
    tiny->setAnimationFrameSize(Vector2<float>(4.f, 4.f));
    tiny->setMode(SpriteEntity::EModeLoop);
    tiny->setFPS(1e9f);
    int starts = 0;
    tiny->onStart.add([&](Entity*) { ++starts; });
    tiny->play();
    tiny->updateSelf(1e3f);
    EXPECT_LE(starts, 1001);
    drawFrame();

    // A picture far larger than any texture (refused, its size kept) cut into 4 x 4 cells, or
    // into cells larger than an int: more cells than an int holds, counted without overflow.
    Ptr<Texture> huge = CreateEmptyTexture(Vector2<int>(29315560, 8242876), PixelFormatRGBA8888, "huge");
    ASSERT_TRUE(huge);
    tiny->setTexture(huge.get());
    EXPECT_GE(tiny->getFramesCount(), 1);
    tiny->setAnimationFrameSize(Vector2<float>(1e20f, 1e20f));
    tiny->setTexture(huge.get());
    EXPECT_EQ(tiny->getFramesCount(), 1);
    drawFrame();
}

TEST_F(SpriteTest, PingPongThroughMoreFramesThanHalfAnIntHolds) {
    SpriteEntity* sprite = new SpriteEntity();
    sprite->setMode(SpriteEntity::EModePingPong);
    const int frames = std::numeric_limits<int>::max() / 2 + 10;
    sprite->setFramesCount(frames);
    // Forth and back would be 2 * frames - 1 steps: counted as far as an int does.
    EXPECT_EQ(sprite->getPlayLength(), std::numeric_limits<int>::max());
    // On the way back: the last step but one shows frame 2 * frames - 2 - step.
    EXPECT_EQ(sprite->normalizedFrameNum(std::numeric_limits<int>::max() - 1), 18);
    sprite->setFramesCount(std::numeric_limits<int>::max());
    EXPECT_EQ(sprite->getPlayLength(), std::numeric_limits<int>::max());
    sprite->setMode(SpriteEntity::EModePingPong | SpriteEntity::EModeLoop);
    EXPECT_EQ(sprite->getPlayLength(), std::numeric_limits<int>::max());
}

// A sprite's opaque pixels, two units apart, are tested against the other sprite, however the
// first is turned and scaled; on huge sprites the test still ends.
TEST_F(SpriteTest, PixelIntersectionSkipsTransparentPixelsAndEndsOnHugeSprites) {
    writeSheet("edge.png", 16, 16, 16, true);  // column 0 transparent
    writeSheet("clear.png", 1, 16, 16, true);  // transparent everywhere
    SpriteEntity* a = CreateSpriteEntityInstant("edge.png");
    a->setHotSpot(Vector2<float>(0.f, 0.f));
    SpriteEntity* b = new SpriteEntity();  // no texture: its whole box counts
    b->setSize(Vector2<float>(1.f, 1.f));
    // Whether b, put where a shows its pixel (x, y), meets a's opaque pixels.
    const auto intersectsAtPixel = [&](float x, float y) {
        a->updateWorldMatrix(nullptr);
        b->setPosition(a->getWorldMatrix().transformPoint(Vector2<float>(x, y)));
        b->updateWorldMatrix(nullptr);
        return ScriptFunctions::isSpriteIntersection(a, b);
    };
    const struct {
        float degrees, scale;
    } placements[] = {{0.f, 1.f}, {90.f, 3.f}, {30.f, 1.f}, {-135.f, 0.5f}};
    for (const auto& p : placements) {
        SCOPED_TRACE(testing::Message() << p.degrees << " degrees, scale " << p.scale);
        a->setRotationDeg(p.degrees);
        a->setScale(Vector2<float>(p.scale, p.scale));
        EXPECT_FALSE(intersectsAtPixel(0.f, 10.f));  // over the transparent column only
        EXPECT_TRUE(intersectsAtPixel(2.f, 10.f));
        EXPECT_TRUE(intersectsAtPixel(14.f, 4.f));
    }
    a->setRotationDeg(0.f);
    a->setScale(Vector2<float>(1.f, 1.f));
    // Stretched far beyond any walk of every point: b meets only the transparent column, or an
    // opaque pixel, or (the picture clear everywhere) a just as huge b covers it all.
    const Ptr<Texture> edge = GetTexture("edge.png", true), clear = GetTexture("clear.png", true);
    const float inf = std::numeric_limits<float>::infinity();
    for (float side : {1e8f, std::numeric_limits<float>::max(), inf, std::nanf("")}) {
        SCOPED_TRACE(side);
        a->setTexture(edge.get());
        a->setSize(Vector2<float>(side, side));
        a->setHotSpot(Vector2<float>(0.f, 0.f));
        b->setSize(Vector2<float>(1.f, 1.f));
        EXPECT_FALSE(intersectsAtPixel(0.f, 10.f));
        // Where the small b is, every point two units apart is still tested.
        EXPECT_EQ(intersectsAtPixel(2.f, 10.f), !std::isnan(side));
        a->setTexture(clear.get());
        a->setSize(Vector2<float>(side, side));
        a->setHotSpot(Vector2<float>(0.f, 0.f));
        b->setSize(Vector2<float>(1e8f, 1e8f));
        EXPECT_FALSE(intersectsAtPixel(0.f, 0.f));
    }
}

TEST_F(SpriteTest, AlphaTestedHits) {
    writeSheet("edge.png", 16, 16, 16, true);  // column 0 transparent
    SpriteEntity* sprite = CreateSpriteEntityInstant("edge.png");
    const HitTestQuery query;
    // The hot spot sits in the middle: local (-8, 0) is texel (0, 8).
    EXPECT_EQ(sprite->findResponderAt(Vector2<float>(-7.5f, 0.f), query), nullptr);
    EXPECT_EQ(sprite->findResponderAt(Vector2<float>(-6.5f, 0.f), query), sprite);
    EXPECT_EQ(sprite->findResponderAt(Vector2<float>(9.f, 0.f), query), nullptr);  // outside the box
    sprite->setHitIsAlphaTested(false);
    EXPECT_EQ(sprite->findResponderAt(Vector2<float>(-7.5f, 0.f), query), sprite);
}

TEST_F(SpriteTest, TextureRectAndSize) {
    writeSheet("square.png", 128, 128, 128);
    SpriteEntity* sprite = CreateSpriteEntityInstant("square.png");
    sprite->setSize(50, 20);
    sprite->setTextureRect(10, 20, 30, 40);
    const Vector2<float>* uv = sprite->getSurface(0)->getTexCoords();
    EXPECT_FLOAT_EQ(uv[0].x, 10.f / 128.f);
    EXPECT_FLOAT_EQ(uv[0].y, 20.f / 128.f);
    EXPECT_FLOAT_EQ(uv[2].x, 40.f / 128.f);
    EXPECT_FLOAT_EQ(uv[2].y, 60.f / 128.f);
    EXPECT_EQ(sprite->getSize(), Vector2<float>(50.f, 20.f));
    EXPECT_EQ(sprite->getHotSpot(), Vector2<float>(25.f, 10.f));
    const Vector2<float>* v = sprite->getSurface(0)->getVertices();
    EXPECT_EQ(v[0], Vector2<float>(-25.f, -10.f));
    EXPECT_EQ(v[2], Vector2<float>(25.f, 10.f));
}

TEST_F(SpriteTest, SavedSpritesStayInTheStorageFolder) {
    // The storage folder inside the test's folder, a picture beside it.
    const std::filesystem::path storage = m_folder.path() / "storage";
    std::filesystem::create_directories(storage);
    INSTANCE(ResourceManager)->setStoragePath(storage.string() + "/");
    writeSheet("outside.png", 8, 8, 8);
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(4, 4), (storage / "saved.png").string()));
    SpriteEntity* saved = CreateSavedSpriteEntityInstant("saved.png");
    EXPECT_EQ(saved->getSize(), Vector2<float>(4.f, 4.f));
    SpriteEntity* escaping = CreateSavedSpriteEntityInstant("../outside.png");
    EXPECT_EQ(escaping->getTexture(), nullptr);
}

TEST_F(SpriteTest, AnimatedFrameIsDrawn) {
    writeSheet("anim.png", 64, 32, 16);  // 4 x 2 cells
    SpriteEntity* sprite = CreateSpriteEntityInstant("anim.png");
    sprite->setAnimationSize(Vector2<float>(16.f, 16.f));
    sprite->setTextureMinFilteringMode(ETextureFilteringMinNearest);
    sprite->setTextureMagFilteringMode(ETextureFilteringMagNearest);
    sprite->setPosition(Vector2<float>(40.f, 40.f));
    sprite->setScale(Vector2<float>(2.f, 2.f));
    sprite->attachTo(INSTANCE(EntityManager)->getRoot());
    sprite->setFrame(5);
    drawFrame();
    EXPECT_PIXEL(40, 40, 150, 105, 0);  // cell 5
    EXPECT_PIXEL(22, 40, 0, 0, 0);      // outside the scaled quad (32 x 32 around the centre)
    EXPECT_PIXEL(40, 58, 0, 0, 0);
    sprite->setFPS(4.f);
    sprite->setMode(SpriteEntity::EModeLoop);
    sprite->play();
    sprite->updateSelf(0.5f);           // two frames on
    drawFrame();
    EXPECT_PIXEL(40, 40, 60, 195, 0);   // cell 2
}
