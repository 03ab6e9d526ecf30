// Surfaces and the rendered object's own parts: setter semantics, texture references and
// readiness, hot spots baked into the mesh, culling, enum names, and texture re-creation after
// a lost context.
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "GLFixture.h"
#include "GameObjects/RenderedObject.h"
#include "Render/Surface.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

// One surface is taken through its vertex, texture coordinate and index setters in turn, so each
// step starts from what the previous one left. The vertices have to be in place before the
// indices, because indices are judged against the current vertex count.
TEST(Surface, SetterTable) {
    RenderedObject owner;
    Surface& surface = *owner.getSurface(0);
    surface.setVertices({{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}});
    EXPECT_EQ(surface.getVerticesCount(), 3u);
    surface.setVertices({});  // an empty list keeps the old data
    EXPECT_EQ(surface.getVerticesCount(), 3u);
    surface.setVerticesData(0, nullptr, false);  // a count of 0 clears
    EXPECT_EQ(surface.getVertices(), nullptr);
    EXPECT_EQ(surface.getVerticesCount(), 0u);

    Vector2<float> points[2] = {{5.f, 6.f}, {7.f, 8.f}};
    surface.setTexCoordsData(2, points, false);  // copied
    // Changing the caller's array after the call tells a copy from a kept pointer: a surface still
    // reading this array would return 99 instead of 5.
    points[0].x = 99.f;
    EXPECT_EQ(surface.getTexCoords()[0].x, 5.f);
    auto* adopted = new Vector2<float>[2]{{1.f, 2.f}, {3.f, 4.f}};
    surface.setTexCoordsData(2, adopted, true);  // adopted: the surface frees it (no double free)
    // Pointer equality shows that the buffer itself was taken over, so the test must not delete
    // it.
    EXPECT_EQ(surface.getTexCoords(), adopted);
    // Replacing one adopted buffer with another is the step where the surface has to free the
    // first one.
    surface.setTexCoordsData(2, new Vector2<float>[2], true);

    // Indices are checked against the vertices when they are set.
    surface.setVertices({{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}});
    // Four vertices allow indices 0 to 3, so 4 is one past the end. The whole list is refused, not
    // just the bad entry, and the surface still has no indices.
    EXPECT_FALSE(surface.setIndices({0, 1, 4}));
    EXPECT_EQ(surface.getIndices(), nullptr);
    EXPECT_TRUE(surface.setIndices({0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(surface.getIndicesCount(), 6u);

    surface.clear();
    EXPECT_EQ(surface.getVerticesCount(), 0u);
    EXPECT_EQ(surface.getTexCoordsCount(), 0u);
    EXPECT_EQ(surface.getIndicesCount(), 0u);
    EXPECT_EQ(surface.getTexture(), nullptr);
}

TEST(Surface, TextureReferencesAndReadiness) {
    Ptr<Texture> first(new Texture(Vector2<int>(2, 2), PixelFormatRGBA8888, "first"));
    Ptr<Texture> second(new Texture(Vector2<int>(2, 2), PixelFormatRGBA8888, "second"));
    RenderedObject owner;
    Surface& surface = *owner.getSurface(0);
    surface.setTexture(first.get());
    // One reference belongs to the Ptr and one to the surface, which makes 2. Swapping or removing
    // the texture must bring the count back to the Ptr's 1.
    EXPECT_EQ(first->getReferencesCount(), 2);
    surface.setTexture(second.get());
    EXPECT_EQ(first->getReferencesCount(), 1);  // exactly one reference given back
    EXPECT_EQ(second->getReferencesCount(), 2);
    surface.setTexture(nullptr);
    EXPECT_EQ(second->getReferencesCount(), 1);

    // A surface without owner refuses a texture instead of connecting to nothing.
    Surface orphan;
    orphan.setTexture(first.get());
    EXPECT_EQ(orphan.getTexture(), nullptr);
    EXPECT_EQ(first->getReferencesCount(), 1);

    // A ready texture marks the owner changed at once.
    second->setReady(true);
    // The earlier setTexture calls may already have marked the owner, so the flag is cleared
    // first; otherwise the check below could pass without the ready texture doing anything.
    owner.setChanged(false);
    surface.setTexture(second.get());
    EXPECT_TRUE(owner.m_changed);
}

TEST(RenderedObjectParts, HotSpotMovesTheMeshAndTheBoxOnce) {
    RenderedObject object;
    object.getSurface(0)->setVertices({{0.f, 0.f}, {0.f, 50.f}, {100.f, 50.f}, {100.f, 0.f}});
    object.setHotSpot(Vector2<float>(10.f, 5.f));
    // The hot spot is subtracted from every vertex: (0, 0) becomes (-10, -5), and (100, 50)
    // becomes (90, 45).
    EXPECT_EQ(object.getSurface(0)->getVertices()[0], Vector2<float>(-10.f, -5.f));
    EXPECT_EQ(object.getSurface(0)->getVertices()[2], Vector2<float>(90.f, 45.f));
    EXPECT_EQ(object.getBoundingBox().getLeftTop(), Vector2<float>(-10.f, -5.f));
    // Setting the same hot spot again must not shift the baked mesh a second time, which would
    // give (-20, -10).
    object.setHotSpot(Vector2<float>(10.f, 5.f));
    EXPECT_EQ(object.getSurface(0)->getVertices()[0], Vector2<float>(-10.f, -5.f));
    EXPECT_EQ(object.getSurface(1), nullptr);
    EXPECT_STREQ(GetEnumName(ETextureWrapModeRepeat), "ETextureWrapModeRepeat");
    EXPECT_STREQ(GetEnumName(static_cast<ETextureMinFilteringMode>(7)), "unknown");
    EXPECT_STREQ(GetEnumName(static_cast<ETextureMagFilteringMode>(-1)), "unknown");
}

TEST(RenderedObjectParts, CullingAgainstTheWorldRectangle) {
    RenderedObject object;
    object.getSurface(0)->setVertices({{0.f, 0.f}, {0.f, 10.f}, {10.f, 10.f}, {10.f, 0.f}});
    RenderedObject::setWorldRectangle(Vector2<float>(0.f, 0.f), Vector2<float>(100.f, 100.f));
    // The mesh is a 10 x 10 square starting at the object's position. At (95, 95) only its first
    // corner is inside. At (-20, -20) with scale 30 it spans -20 to 280, so none of its own
    // corners are inside the 100 x 100 window. Turned by 45 degrees at x = -5, a corner still
    // reaches -5 + 7.07 = 2.07, past the left edge.
    const struct {
        float x, y, rotation, scale;
        bool onScreen;
    } cases[] = {
        {50.f, 50.f, 0.f, 1.f, true},      // inside
        {95.f, 95.f, 0.f, 1.f, true},      // a corner inside
        {200.f, 50.f, 0.f, 1.f, false},    // right of the window
        {-20.f, -20.f, 0.f, 30.f, true},   // covers the whole window: window corners inside
        {-5.f, 50.f, 45.f, 1.f, true},     // rotated across the left edge
        {-50.f, -50.f, 0.f, 1.f, false},
    };
    RenderedObject::setCullingEnabled(false);
    // This position is far outside the rectangle, so a true result can only come from culling
    // being off.
    object.setPosition(Vector2<float>(-500.f, -500.f));
    object.updateWorldMatrix(nullptr);
    EXPECT_TRUE(object.isOnScreen());  // culling off: always on screen
    RenderedObject::setCullingEnabled(true);
    for (const auto& c : cases) {
        object.setPosition(Vector2<float>(c.x, c.y));
        object.setRotationDeg(c.rotation);
        object.setScale(Vector2<float>(c.scale, c.scale));
        // The matrix is rebuilt after position, rotation and scale are set, so the answer belongs
        // to this row and not to the one before.
        object.updateWorldMatrix(nullptr);
        EXPECT_EQ(object.isOnScreen(), c.onScreen) << c.x << "," << c.y;
    }
    // Both settings are static and outlive the object; left alone, they would carry over into
    // later tests in the same process.
    RenderedObject::setCullingEnabled(false);
    RenderedObject::setWorldRectangle(Vector2<float>(0.f, 0.f), Vector2<float>(1366.f, 768.f));
}

TEST_F(GLTest, TexturesAreRecreatedAfterALostContext) {
    TempFolder folder;
    INSTANCE(ResourceManager)->setRootDirectoryPath(folder.str() + "/");
    std::vector<uint8_t> pixels(4 * 4 * 4, 180);
    ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(4, 4), (folder.path() / "t.png").string()));
    {
        // The textures live in an inner block so that their Ptrs let go before the resource
        // manager is destroyed below.
        Ptr<Texture> texture = GetTexture("t.png", true);
        int reloaded = 0;
        texture->onReloaded.add([&](Resource*) { ++reloaded; });
        texture->reload();
        EXPECT_EQ(reloaded, 1);
        EXPECT_TRUE(texture->isReady());
        // The file was filled with 180 in every byte, so reading 180 back shows that the reload
        // restored the picture and not just an empty texture.
        EXPECT_EQ(texture->extractContent().getPixel(1, 1).r, 180.f);

        Ptr<Texture> empty = CreateEmptyTexture(Vector2<int>(8, 8), PixelFormatRGBA8888, "empty");
        empty->recreateEmpty();
        EXPECT_NE(empty->getHandle(), 0u);
        const std::string png = readFile(folder.path() / "t.png");
        // The texture takes its size from the PNG data, going from 8 x 8 to 4 x 4.
        EXPECT_TRUE(empty->reloadFromPngData(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
        EXPECT_EQ(empty->getOriginalSize(), Vector2<int>(4, 4));
        // Ten bytes end just after the 8-byte PNG signature, so decoding must fail, and the
        // failure must leave the texture ready.
        EXPECT_FALSE(empty->reloadFromPngData(reinterpret_cast<const uint8_t*>(png.data()), 10));
        EXPECT_TRUE(empty->isReady());
    }
    ResourceManager::destroyInstance();
}
