// The shared pages of TrueType text images: the shelf packer (no overlaps, freed places taken
// again, emptied shelves given back), the atlas (gutters that repeat the image's edges, images
// too large for a page, pages freed with their last slot, a page in use taken before the emptied
// one, which goes with the render system; the buffers kept between images, and the texts'
// working image, bounded) and texts drawn from the pages: the
// same image batched and unbatched, the image of textures of their own (but for the filter's
// rounding, see expectSameAsOwnTextures) in fewer calls, after a text changes or goes, and after
// the rendering resources are made again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GLFixture.h"
#include "text/TextTestSupport.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Render/Surface.h"
#include "Render/TextImageAtlas.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Scripting/ScriptManager.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

using Rect = AtlasShelfPacker::Rect;

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void expectDisjointInside(const std::vector<Rect>& rects, int side) {
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= side && r.y + r.height <= side) << i;
        for (size_t j = i + 1; j < rects.size(); ++j) ASSERT_FALSE(overlap(r, rects[j])) << i << " and " << j;
    }
}

}  // namespace

TEST(AtlasShelfPackerTest, PacksWithoutOverlapsAndRefusesWhatDoesNotFit) {
    AtlasShelfPacker packer(256, 256);
    std::mt19937 random(7);
    std::vector<Rect> placed;
    for (int i = 0; i < 400; ++i) {
        Rect r;
        const int w = 4 + int(random() % 60), h = 10 + int(random() % 20);
        if (packer.insert(w, h, r)) {
            EXPECT_EQ(r.width, w);
            EXPECT_EQ(r.height, h);
            placed.push_back(r);
        }
    }
    expectDisjointInside(placed, 256);
    EXPECT_EQ(packer.liveCount(), int(placed.size()));
    // Most of the page is used before it refuses.
    long area = 0;
    for (const Rect& r : placed) area += long(r.width) * r.height;
    EXPECT_GT(area, 256L * 256L * 6 / 10);

    Rect r;
    AtlasShelfPacker small(64, 64);
    EXPECT_FALSE(small.insert(65, 10, r));
    EXPECT_FALSE(small.insert(10, 65, r));
    EXPECT_FALSE(small.insert(0, 10, r));
    EXPECT_TRUE(small.insert(64, 64, r));
    EXPECT_FALSE(small.insert(1, 1, r));
}

TEST(AtlasShelfPackerTest, FreedPlacesAreTakenAgainAndAFullPageOfFreedSlotsIsReused) {
    AtlasShelfPacker packer(128, 128);
    std::vector<Rect> placed;
    Rect r;
    while (packer.insert(30, 14, r)) placed.push_back(r);
    ASSERT_EQ(placed.size(), 4u * 9u);  // 4 to a shelf of 128, 9 shelves of 14
    // A freed place in the middle takes an item of its size (and no larger one fits anywhere).
    const Rect middle = placed[13];
    packer.remove(middle);
    EXPECT_FALSE(packer.insert(31, 14, r));
    ASSERT_TRUE(packer.insert(30, 14, r));
    EXPECT_EQ(r.x, middle.x);
    EXPECT_EQ(r.y, middle.y);
    // Two neighbours freed merge into one span that takes a wider item.
    packer.remove(placed[20]);
    packer.remove(placed[21]);
    ASSERT_TRUE(packer.insert(60, 12, r));
    EXPECT_EQ(r.x, placed[20].x);
    EXPECT_EQ(r.y, placed[20].y);
    packer.remove(r);

    // Everything freed: the shelves are given back and the whole page takes other sizes.
    for (size_t i = 0; i < placed.size(); ++i)
        if (i != 20 && i != 21) packer.remove(placed[i]);
    EXPECT_TRUE(packer.empty());
    EXPECT_EQ(packer.usedHeight(), 0);
    EXPECT_EQ(packer.shelfCount(), 0);
    ASSERT_TRUE(packer.insert(128, 100, r));
    packer.remove(r);

    // Churn: repeated fill and free of random sizes never overlaps and never loses room.
    std::mt19937 random(11);
    std::vector<Rect> live;
    for (int round = 0; round < 2000; ++round) {
        if (!live.empty() && (random() % 3 == 0 || live.size() > 40)) {
            const size_t k = random() % live.size();
            packer.remove(live[k]);
            live.erase(live.begin() + long(k));
        } else if (packer.insert(8 + int(random() % 40), 8 + int(random() % 12), r)) {
            live.push_back(r);
        }
    }
    expectDisjointInside(live, 128);
    for (const Rect& each : live) packer.remove(each);
    EXPECT_TRUE(packer.empty());
    EXPECT_EQ(packer.usedHeight(), 0);
}

namespace {

class TextImageAtlasTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
        useFontDataRoot(m_folder.path());
        INSTANCE(FontManager)->setDefaultFontStyleSettings("small", "Fonts/Sans.ttf", 9.f, 0.f, 0.f, false);
        INSTANCE(FontManager)->setDefaultFontStyleSettings("latin", "Fonts/Sans.ttf", 13.f, 0.f, 0.f, false);
        INSTANCE(FontManager)->setDefaultFontStyleSettings("large", "Fonts/Sans.ttf", 30.f, 0.f, 0.f, false);
        INSTANCE(FontManager)->setDefaultFontStyleSettings("cjk", "Fonts/MicroHei.ttc", 15.f, 0.f, 0.f, false);
        INSTANCE(FontManager)->setDefaultFontStyleSettings("outlined", "Fonts/Sans.ttf", 16.f, 0.f, 0.f, false);
        INSTANCE(FontManager)->setDefaultFontStyleSettings("huge", "Fonts/Sans.ttf", 150.f, 0.f, 0.f, false);
        // Light glyphs (the default glyph colour is black).
        for (const char* style : {"small", "latin", "large", "cjk"})
            INSTANCE(FontManager)->setTTFFontStyleSettings(style, 0.f, "Book", Colorf(0.95f, 0.95f, 0.9f, 1.f),
                                                           Colorf(0.f, 0.f, 0.f, 1.f), false);
        INSTANCE(FontManager)->setTTFFontStyleSettings("outlined", 2.f, "Book", Colorf(1.f, 0.9f, 0.2f, 1.f),
                                                       Colorf(0.1f, 0.2f, 1.f, 1.f), false);
        m_root = INSTANCE(EntityManager)->getRoot();
    }
    void TearDown() override {
        m_textures.clear();
        EntityManager::destroyInstance();
        ScriptManager::destroyInstance();
        FontManager::destroyInstance();
        ResourceManager::destroyInstance();
        TextImageAtlas::instance().setEnabled(true);
        TextImageAtlas::instance().setPageSide(1024);
        EXPECT_EQ(TextImageAtlas::instance().getPageCount(), 0);  // every page went with its texts
        GLTest::TearDown();
    }

    TextEntity* text(const char* style, const std::string& content, float x, float y, float degrees = 0.f,
                     Entity* parent = nullptr) {
        TextEntity* object = CreateTextEntity();
        object->setFontStyle(style);
        object->setText(content);
        object->setXY(x, y);
        object->setRotationDeg(degrees);
        object->attachTo(parent ? parent : m_root);
        return object;
    }

    Texture* gradient(int w, int h) {
        m_textures.push_back(gradientTexture(w, h));
        return m_textures.back().get();
    }

    // Every text rebuilt, so that its image takes a slot (or a texture of its own) anew.
    void rebuildTexts(Entity* entity) {
        if (entity->isOfKind(QORKindText)) static_cast<TextEntity*>(entity)->refreshProperties();
        for (Entity* child : entity->getChilds())
            if (child) rebuildTexts(child);
    }

    struct Comparison {
        int batchedDiffering = 0;  // batched against unbatched, both from the pages
        int differing = 0;          // the pages against textures of their own
        int largest = 0;
        int ownDraws = 0;
        int batchedDraws = 0;
        int pages = 0;
        int lit = 0;
        int ownLit = 0;
    };
    // The texts as they stand (changes since the last frame included) drawn from the pages with
    // and without batching, then as today: every image in a texture of its own, no batching.
    Comparison compare() {
        Comparison result;
        drawFrame();
        int draws = m_renderSystem->getSurfaceDrawCount();
        drawFrame();
        result.batchedDraws = m_renderSystem->getSurfaceDrawCount() - draws;
        result.pages = TextImageAtlas::instance().getPageCount();
        const std::vector<uint8_t> batched = readWindow();
        m_renderSystem->setBatchingEnabled(false);
        drawFrame();
        const std::vector<uint8_t> unbatched = readWindow();
        TextImageAtlas::instance().setEnabled(false);
        rebuildTexts(m_root);
        drawFrame();  // the images made again
        EXPECT_EQ(TextImageAtlas::instance().getPageCount(), 0);
        draws = m_renderSystem->getSurfaceDrawCount();
        drawFrame();
        result.ownDraws = m_renderSystem->getSurfaceDrawCount() - draws;
        const std::vector<uint8_t> own = readWindow();
        TextImageAtlas::instance().setEnabled(true);
        m_renderSystem->setBatchingEnabled(true);
        rebuildTexts(m_root);
        drawFrame();
        for (size_t i = 0; i < batched.size(); i += 4) {
            const int difference = pixelDifference(batched, own, i);
            if (difference != 0) ++result.differing;
            if (pixelDifference(batched, unbatched, i) != 0) ++result.batchedDiffering;
            result.largest = std::max(result.largest, difference);
        }
        result.lit = countLit(batched);
        result.ownLit = countLit(own);
        return result;
    }
    // The texts of the pages sample the same texels with the same weights as their own textures,
    // but the filter's weights (1/256 steps with Mesa's software renderer) are taken from the
    // texture coordinate after a product whose rounding depends on the texture's size and the
    // image's place in it: a few pixels may land one step apart on each axis (a turned text
    // steps both), one or two levels of a channel.
    static void expectSameAsOwnTextures(const Comparison& result) {
        EXPECT_EQ(result.batchedDiffering, 0);
        EXPECT_LE(result.largest, 2);
        EXPECT_LE(result.differing, std::max(2, result.ownLit / 100)) << "of " << result.ownLit << " lit";
        EXPECT_EQ(result.lit, result.ownLit);
    }

    TempFolder m_folder;
    RenderedObject* m_root = nullptr;
    std::vector<Ptr<Texture>> m_textures;
};

}  // namespace

TEST_F(TextImageAtlasTest, GutterRepeatsTheImageEdgesAndTooLargeImagesAreRefused) {
    TextImageAtlas& atlas = TextImageAtlas::instance();
    atlas.setPageSide(64);
    // A 5 x 3 image, every texel its own colour, opaque at the edges.
    const int w = 5, h = 3;
    std::vector<uint8_t> image(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &image[(y * w + x) * 4];
            p[0] = uint8_t(40 * x), p[1] = uint8_t(70 * y), p[2] = uint8_t(10 + x + y), p[3] = uint8_t(200 + x);
        }
    std::unique_ptr<TextImageSlot> slot = atlas.place(image.data(), w, h);
    ASSERT_TRUE(slot);
    EXPECT_EQ(atlas.getPageCount(), 1);
    EXPECT_EQ(slot->getPageSide(), 64);
    EXPECT_EQ(slot->getWidth(), w);
    EXPECT_EQ(slot->getHeight(), h);
    const PixelsBuffer page = slot->getTexture()->extractContent(slot->getX() - 1, slot->getY() - 1, w + 2, h + 2);
    ASSERT_EQ(page.width, w + 2);
    for (int gy = 0; gy < h + 2; ++gy)
        for (int gx = 0; gx < w + 2; ++gx) {
            const int x = std::min(std::max(gx - 1, 0), w - 1), y = std::min(std::max(gy - 1, 0), h - 1);
            const uint8_t* expected = &image[(y * w + x) * 4];
            const uint8_t* actual = &page.data[(gy * (w + 2) + gx) * 4];
            for (int c = 0; c < 4; ++c) ASSERT_EQ(actual[c], expected[c]) << gx << "," << gy << " channel " << c;
        }

    // Too large for a page with its gutter: the caller keeps a texture of its own.
    std::vector<uint8_t> wide(63 * 2 * 4, 255);
    EXPECT_FALSE(atlas.place(wide.data(), 63, 2));
    EXPECT_TRUE(atlas.place(wide.data(), 62, 2));  // made and freed at once
    EXPECT_EQ(atlas.getPageCount(), 1);
    // Off: nothing is placed.
    atlas.setEnabled(false);
    EXPECT_FALSE(atlas.place(image.data(), w, h));
    atlas.setEnabled(true);

    // The last slot of a page frees the page.
    slot.reset();
    EXPECT_EQ(atlas.getPageCount(), 0);
    EXPECT_EQ(atlas.getSlotCount(), 0);
}

TEST_F(TextImageAtlasTest, TextsShareAPageAndALargeTextKeepsItsOwnTexture) {
    TextImageAtlas& atlas = TextImageAtlas::instance();
    atlas.setPageSide(128);
    std::vector<TextEntity*> texts;
    for (int i = 0; i < 6; ++i) texts.push_back(text("latin", "Label " + std::to_string(i), 30.f, 8.f + 14.f * i));
    TextEntity* large = text("large", "A much wider line of text", 10.f, 80.f);
    drawFrame();
    EXPECT_EQ(atlas.getSlotCount(), 6);
    EXPECT_EQ(atlas.getPageCount(), 1);
    Texture* page = texts[0]->getTexture();
    ASSERT_TRUE(page);
    for (TextEntity* each : texts) EXPECT_EQ(each->getTexture(), page);
    ASSERT_TRUE(large->getTexture());
    EXPECT_NE(large->getTexture(), page);

    // A changed text gives its slot back and takes a new one; destroyed texts give theirs back;
    // the last one frees the page.
    texts[2]->setText("Changed");
    drawFrame();
    EXPECT_EQ(atlas.getSlotCount(), 6);

    // Handed to a caller (a script asking for the text's texture), the image moves into a texture
    // of its own with the same texels, and draws the same.
    drawFrame();
    const std::vector<uint8_t> shared = readWindow();
    texts[3]->useOwnTexture();
    EXPECT_EQ(atlas.getSlotCount(), 5);
    Texture* own = texts[3]->getTexture();
    ASSERT_TRUE(own);
    EXPECT_NE(own, page);
    const PixelsBuffer image = own->extractContent(0, 0, own->getOriginalWidth(), own->getOriginalHeight());
    EXPECT_GT(image.width, 20);
    EXPECT_GT(image.height, 8);
    int inked = 0;
    for (size_t i = 3; i < image.data.size(); i += 4) inked += image.data[i] != 0 ? 1 : 0;
    EXPECT_GT(inked, 20);
    drawFrame();
    EXPECT_EQ(readWindow(), shared);
    // Rebuilt, the image goes back into the pages.
    texts[3]->setText("Label 3 again");
    drawFrame();
    EXPECT_EQ(texts[3]->getTexture(), page);
    EXPECT_EQ(atlas.getSlotCount(), 6);
    for (TextEntity* each : texts) INSTANCE(EntityManager)->destroyEntity(each);
    INSTANCE(EntityManager)->reattach();
    drawFrame();
    EXPECT_EQ(atlas.getSlotCount(), 0);
    EXPECT_EQ(atlas.getPageCount(), 0);
}

TEST_F(TextImageAtlasTest, TextsFromPagesLookAsWithTextureOfTheirOwn) {
    Texture* odd = gradient(11, 7);
    struct Case {
        const char* name;
        bool fewerCalls;
        std::function<void(Entity*)> build;
        std::function<void(Entity*)> change;  // between the first and the compared frame (may be empty)
    };
    std::vector<TextEntity*> made;
    auto keep = [&](TextEntity* t) {
        made.push_back(t);
        return t;
    };
    const Case cases[] = {
        {"sizes and scripts", true,
         [&](Entity* p) {
             text("small", "tiny 9 px text", 2.f, 4.f, 0.f, p);
             text("latin", "Label 13", 70.f, 10.f, 0.f, p);
             text("large", "Big", 30.f, 40.f, 0.f, p);
             text("cjk", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 90.f, 50.f, 0.f, p);
             text("outlined", "Rim", 40.f, 76.f, 0.f, p);
             text("latin", "off-pixel", 92.3f, 80.6f, 0.f, p);
         },
         nullptr},
        {"turned and scaled parent", true,
         [&](Entity* p) {
             RenderedObject* parent = quad(64.f, 48.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f), p);
             parent->setRotationDeg(17.f);
             parent->setScale(Vector2<float>(1.7f, 1.35f));
             text("latin", "scaled up", -20.f, -20.f, 0.f, parent);
             text("cjk", "\xE4\xBD\xA0\xE5\xA5\xBD", 10.f, 10.f, -33.f, parent);
             text("outlined", "turned", -10.f, 20.f, 48.f, parent)->setScale(Vector2<float>(0.6f, 0.8f));
             text("small", "down", 20.f, -10.f, 90.f, parent)->setColor(Colorf(1.f, 0.5f, 0.3f, 0.8f));
         },
         nullptr},
        {"interleaved with sprites", false,
         [&](Entity* p) {
             for (int i = 0; i < 6; ++i) {
                 sprite(odd, 12.f + 20.f * i, 20.f + 9.f * i, 25.f * i, 2.5f, p);
                 text(i % 2 ? "cjk" : "latin", i % 2 ? "\xE4\xB8\x96\xE7\x95\x8C" : "Over", 14.f + 19.f * i,
                      22.f + 9.f * i, -12.f * i, p);
             }
         },
         nullptr},
        {"a text changed and one destroyed", true,
         [&](Entity* p) {
             keep(text("latin", "before", 30.f, 20.f, 5.f, p));
             keep(text("latin", "goes away", 60.f, 50.f, 0.f, p));
             text("latin", "stays", 90.f, 70.f, -5.f, p);
             text("cjk", "\xE4\xBD\xA0\xE5\xA5\xBD", 20.f, 70.f, 0.f, p);
         },
         [&](Entity*) {
             made[0]->setText("after, longer");
             INSTANCE(EntityManager)->destroyEntity(made[1]);
             INSTANCE(EntityManager)->reattach();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        RenderedObject* holder = quad(0.f, 0.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
        c.build(holder);
        drawFrame();
        if (c.change) c.change(holder);
        const Comparison result = compare();
        expectSameAsOwnTextures(result);
        if (c.fewerCalls) EXPECT_LT(result.batchedDraws, result.ownDraws);
        EXPECT_GT(result.lit, kWidth * kHeight / 40);  // the case drew something
        INSTANCE(EntityManager)->destroyEntity(holder);
        INSTANCE(EntityManager)->reattach();
        drawFrame();
        EXPECT_EQ(TextImageAtlas::instance().getSlotCount(), 0);
    }
}

TEST_F(TextImageAtlasTest, ManyTextsGoOutInOneCallPerPage) {
    for (int i = 0; i < 200; ++i)
        text(i % 3 ? "latin" : "cjk", i % 3 ? "Label " + std::to_string(i) : "\xE4\xBD\xA0\xE5\xA5\xBD " + std::to_string(i),
             float((i * 37) % 120), float((i * 53) % 90));
    drawFrame();
    rebuildTexts(m_root);
    const Comparison result = compare();
    expectSameAsOwnTextures(result);
    EXPECT_GE(result.ownDraws, 200);
    EXPECT_EQ(result.batchedDraws, result.pages);
    EXPECT_EQ(result.pages, 1);
}

TEST_F(TextImageAtlasTest, ReloadedRenderingResourcesRebuildThePages) {
    for (int i = 0; i < 8; ++i) text(i % 2 ? "cjk" : "latin", i % 2 ? "\xE4\xBD\xA0\xE5\xA5\xBD" : "Reload", 10.f + 13.f * i, 10.f + 10.f * i, 7.f * i);
    drawFrame();
    const std::vector<uint8_t> before = readWindow();
    ASSERT_EQ(TextImageAtlas::instance().getPageCount(), 1);

    // A new context sharing nothing with the old one, then the resources made again in it.
    ASSERT_TRUE(switchToFreshContext());
    m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
    INSTANCE(ResourceManager)->reloadRenderingResources();
    drawFrame();
    EXPECT_EQ(readWindow(), before);
    EXPECT_EQ(TextImageAtlas::instance().getPageCount(), 1);
    EXPECT_EQ(TextImageAtlas::instance().getSlotCount(), 8);

    // Made again in the same context.
    INSTANCE(ResourceManager)->reloadRenderingResources();
    drawFrame();
    EXPECT_EQ(readWindow(), before);

    INSTANCE(EntityManager)->destroyInstance();
    m_textures.clear();
    restoreContext();
}

TEST_F(TextImageAtlasTest, ScriptsAreHandedTheTextsOwnTexture) {
    // What a script reads and writes through a text's texture is that text's image alone.
    ScriptManager* host = INSTANCE(ScriptManager);
    ASSERT_TRUE(host->doString(R"(
        other = CreateTextEntity()
        other:setFontStyle("latin")
        other:setText("Neighbour")
        other:getSize()
        text = CreateTextEntity()
        text:setFontStyle("latin")
        text:setText("Script")
        local size = text:getSize()
        local texture = text:getTexture()
        local image = texture:extractContent()
        local inked = 0
        for y = 0, image:getHeight() - 1 do
            for x = 0, image:getWidth() - 1 do
                if image:getPixel(x, y).a > 0 then inked = inked + 1 end
            end
        end
        result = texture:getOriginalWidth() .. "x" .. texture:getOriginalHeight() .. " " ..
                 image:getWidth() .. "x" .. image:getHeight() .. " " .. tostring(inked > 20) .. " " ..
                 tostring(texture:getOriginalWidth() >= math.floor(size.x))
    )"));
    const std::string result = host->getGlobalString("result");
    EXPECT_EQ(result.find("1024"), std::string::npos) << result;
    EXPECT_NE(result.find(" true true"), std::string::npos) << result;
    // The neighbour stays in the pages; the text asked for left them.
    EXPECT_EQ(TextImageAtlas::instance().getSlotCount(), 1);
    // Changed, the text goes back to the pages; asked again, it has a new texture of its own.
    ASSERT_TRUE(host->doString(R"(
        text:setText("Script, changed")
        text:getSize()
    )"));
    EXPECT_EQ(TextImageAtlas::instance().getSlotCount(), 2);
    ASSERT_TRUE(host->doString(R"(result = tostring(text:getTexture():getOriginalWidth()))"));
    EXPECT_GT(std::stoi(host->getGlobalString("result")), 60);
    EXPECT_EQ(TextImageAtlas::instance().getSlotCount(), 1);
}

TEST_F(TextImageAtlasTest, ATextCountsTheTextureMemoryOfItsOwnImageNotItsPage) {
    // The memory a script is told for a text is the same from a page as from its own texture.
    ScriptManager* host = INSTANCE(ScriptManager);
    ASSERT_TRUE(host->doString(R"(
        group = CreateEntity()
        first = CreateTextEntity()
        first:setFontStyle("latin")
        first:setText("Memory")
        first:getSize()
        first:attachTo(group)
        second = CreateTextEntity()
        second:setFontStyle("latin")
        second:setText("A second, longer line")
        second:getSize()
        second:attachTo(group)
        local firstOnPage = getEntityTexturesMemoryUsage(first)
        local secondOnPage = getEntityTexturesMemoryUsage(second)
        local treeOnPage = getEntityTreeTexturesMemoryUsage(group)
        second:getTexture()
        result = firstOnPage .. " " .. secondOnPage .. " " .. treeOnPage .. " " ..
                 getEntityTexturesMemoryUsage(second)
    )"));
    std::istringstream figures(host->getGlobalString("result"));
    uint64_t firstOnPage = 0, secondOnPage = 0, treeOnPage = 0, secondOwn = 0;
    figures >> firstOnPage >> secondOnPage >> treeOnPage >> secondOwn;
    ASSERT_TRUE(figures) << host->getGlobalString("result");
    EXPECT_GT(firstOnPage, 0u);
    EXPECT_GT(secondOnPage, firstOnPage);
    EXPECT_LT(secondOnPage, 1024u * 1024u);
    EXPECT_EQ(treeOnPage, firstOnPage + secondOnPage);
    // Moved into a texture of its own, the text reports that texture's size: the same figure.
    EXPECT_EQ(secondOwn, secondOnPage);
    EXPECT_EQ(TextImageAtlas::instance().getSlotCount(), 1);
}

TEST_F(TextImageAtlasTest, TextsMadeAnewTakeThePageTheirPredecessorsEmptiedWhichGoesAfterAFewFrames) {
    // A room of three outlined texts destroyed and built anew from a script frame after frame, as
    // room changes do: the new texts take the page the old ones emptied instead of a page freed
    // and made again each time (a large texture in the driver, whose freed copies fragment the
    // heap). An emptied page no text takes goes after kEmptyPageFrames frames.
    TextImageAtlas& atlas = TextImageAtlas::instance();
    ResourceManager* resources = INSTANCE(ResourceManager);
    ScriptManager* host = INSTANCE(ScriptManager);
    ASSERT_TRUE(host->doString(R"(
        rebuilds = 0
        function rebuildRoom(texts)
            if room then room:destroy() end
            room = CreateEntity()
            rebuilds = rebuilds + 1
            for i = 1, texts do
                local text = CreateTextEntity()
                text:setFontStyle("outlined")
                text:setText("Room " .. rebuilds .. "." .. i)
                text:setXY(60, 8 * i)
                text:attachTo(room)
            end
        end
        function leaveRoom()
            room:destroy()
            room = nil
        end
    )"));
    // The pages the texts of the tree draw from.
    std::function<void(Entity*, std::vector<Texture*>&)> pagesOf = [&](Entity* entity, std::vector<Texture*>& pages) {
        if (entity->isOfKind(QORKindText)) {
            const TextImageSlot* slot = static_cast<TextEntity*>(entity)->getImageSlot();
            pages.push_back(slot ? slot->getTexture() : nullptr);
        }
        for (Entity* child : entity->getChilds())
            if (child) pagesOf(child, pages);
    };
    Ptr<Texture> page;
    for (int rebuild = 0; rebuild < 20; ++rebuild) {
        SCOPED_TRACE(rebuild);
        ASSERT_TRUE(host->doString("rebuildRoom(3)"));
        drawFrame();
        std::vector<Texture*> pages;
        pagesOf(m_root, pages);
        ASSERT_EQ(pages.size(), 3u);
        ASSERT_TRUE(pages[0]);
        if (!page) page = pages[0];
        for (Texture* each : pages) EXPECT_EQ(each, page.get());
        EXPECT_EQ(atlas.getPageCount(), 1);
        EXPECT_EQ(atlas.getEmptyPageCount(), 0);
    }
    // The room left: the page is kept empty for a few frames, its memory still counted, then goes.
    const uint32_t withPage = resources->getTextureMemoryUsage();
    ASSERT_TRUE(host->doString("leaveRoom()"));
    for (int frame = 1; frame < TextImageAtlas::kEmptyPageFrames; ++frame) {
        drawFrame();
        ASSERT_EQ(atlas.getPageCount(), 0) << frame;
        ASSERT_EQ(atlas.getEmptyPageCount(), 1) << frame;
    }
    EXPECT_GT(page->getReferencesCount(), 1);
    drawFrame();
    EXPECT_EQ(atlas.getEmptyPageCount(), 0);
    EXPECT_EQ(page->getReferencesCount(), 1);  // this test's reference alone
    const uint32_t pageBytes = page->getDataSize();
    page.reset();
    EXPECT_EQ(resources->getTextureMemoryUsage(), withPage - pageBytes);

    // Texts of three small pages gone together: one page is kept, the other two go at once.
    atlas.setPageSide(128);
    ASSERT_TRUE(host->doString("rebuildRoom(15)"));
    drawFrame();
    ASSERT_GE(atlas.getPageCount(), 3);
    ASSERT_TRUE(host->doString("leaveRoom()"));
    drawFrame();
    EXPECT_EQ(atlas.getPageCount(), 0);
    EXPECT_EQ(atlas.getEmptyPageCount(), 1);
    // A new room takes it.
    ASSERT_TRUE(host->doString("rebuildRoom(1)"));
    drawFrame();
    EXPECT_EQ(atlas.getPageCount(), 1);
    EXPECT_EQ(atlas.getEmptyPageCount(), 0);
}

TEST_F(TextImageAtlasTest, APageInUseIsTakenBeforeTheEmptiedOneWhichGoesWithTheRenderSystem) {
    TextImageAtlas& atlas = TextImageAtlas::instance();
    atlas.setPageSide(64);
    const std::vector<uint8_t> image(60 * 60 * 4, 200);
    // A small image, then one that does not fit beside it: a second page, emptied again.
    std::unique_ptr<TextImageSlot> small = atlas.place(image.data(), 20, 10);
    std::unique_ptr<TextImageSlot> large = atlas.place(image.data(), 60, 60);
    ASSERT_TRUE(small && large);
    ASSERT_NE(small->getTexture(), large->getTexture());
    large.reset();
    ASSERT_EQ(atlas.getPageCount(), 1);
    ASSERT_EQ(atlas.getEmptyPageCount(), 1);
    // The next small image goes beside the first one; the emptied page stays empty.
    std::unique_ptr<TextImageSlot> next = atlas.place(image.data(), 20, 10);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->getTexture(), small->getTexture());
    EXPECT_EQ(atlas.getPageCount(), 1);
    EXPECT_EQ(atlas.getEmptyPageCount(), 1);
    // Emptied in turn, the first page is kept (the one emptied before goes); the render system
    // that made it goes, and the page with it.
    const Ptr<Texture> kept(small->getTexture());
    next.reset();
    small.reset();
    ASSERT_EQ(atlas.getPageCount(), 0);
    ASSERT_EQ(atlas.getEmptyPageCount(), 1);
    EXPECT_GT(kept->getReferencesCount(), 1);
    m_renderSystem.reset();
    EXPECT_EQ(atlas.getEmptyPageCount(), 0);
    EXPECT_EQ(kept->getReferencesCount(), 1);  // this test's reference alone
}

TEST_F(TextImageAtlasTest, TheBuffersKeptForTheNextImageStayWithinTheirBound) {
    // The gutter-framed copy of an image, and a text's working image, are kept for the next one
    // when they are within the bound; a larger one is given back after use.
    TextImageAtlas& atlas = TextImageAtlas::instance();
    const size_t bound = TextImageAtlas::kKeptScratchBytes;
    const std::vector<uint8_t> image(700 * 700 * 4, 200);
    std::unique_ptr<TextImageSlot> small = atlas.place(image.data(), 200, 200);
    ASSERT_TRUE(small);
    EXPECT_GE(atlas.getKeptCopyBytes(), size_t(202) * 202 * 4);
    EXPECT_LE(atlas.getKeptCopyBytes(), bound);
    std::unique_ptr<TextImageSlot> large = atlas.place(image.data(), 700, 700);
    ASSERT_TRUE(large);
    EXPECT_LE(atlas.getKeptCopyBytes(), bound);
    small.reset();
    large.reset();

    TextEntity* label = text("latin", "A label", 10.f, 10.f);
    drawFrame();
    ASSERT_TRUE(label->getImageSlot());
    EXPECT_GT(TextEntity::getKeptImageBytes(), 0u);
    EXPECT_LE(TextEntity::getKeptImageBytes(), bound);
    EXPECT_GT(atlas.getKeptCopyBytes(), 0u);
    TextEntity* poster = text("huge", "Memory\nMemory\nMemory\nMemory\nMemory", 0.f, 0.f);
    drawFrame();
    const TextImageSlot* slot = poster->getImageSlot();
    ASSERT_TRUE(slot);
    ASSERT_GT(size_t(slot->getWidth()) * slot->getHeight() * 4, bound);  // a working image over the bound
    EXPECT_LE(TextEntity::getKeptImageBytes(), bound);
    EXPECT_LE(atlas.getKeptCopyBytes(), bound);
}
