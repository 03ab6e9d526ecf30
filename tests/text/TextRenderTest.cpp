// Texts drawn in a real window: a bitmap-font string and TrueType strings with and without an
// outline where their hot spots put them, a paragraph wrapped to a width, a CJK line wrapped
// by its rules, and the system font in debug text.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <filesystem>

#include "Core/Entity/EntityManager.h"
#include "GameObjects/TextEntity.h"
#include "render/GLFixture.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"
#include "TextTestSupport.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    void add(int x, int y) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
};

class TextRenderTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        // The Debian fonts under a data root of their own.
        useFontDataRoot(m_folder.path());
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
    }
    void TearDown() override {
        EntityManager::destroyInstance();
        FontManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }

    // The box of the pixels (y downwards) that match.
    template <class Match>
    Box ink(Match match, int fromY = 0, int toY = kHeight) const {
        const std::vector<uint8_t> frame = readWindow();
        Box box;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &frame[((kHeight - 1 - y) * kWidth + x) * 4];
                if (match(p[0], p[1], p[2])) box.add(x, y);
            }
        return box;
    }
    static bool bright(int r, int g, int b) { return r + g + b > 200; }

    TextEntity* makeText(const std::string& text, float x, float y, int hotSpot) {
        TextEntity* entity = CreateTextEntity();
        entity->setText(text);
        entity->setHotSpotType(hotSpot);
        entity->setXY(x, y);
        return entity;
    }

    TempFolder m_folder;
};

}  // namespace

TEST_F(TextRenderTest, BitmapStringSitsAtItsHotSpot) {
    struct Case {
        int hotSpot;
        float x, y;
    };
    const Case cases[] = {
        {TextEntity::ETextHotSpotTypeLeftTop, 10.f, 10.f},
        {TextEntity::ETextHotSpotTypeCenter, 64.f, 48.f},
        {TextEntity::ETextHotSpotTypeRightBottom, 120.f, 90.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotSpot);
        TextEntity* text = makeText("HIH", c.x, c.y, c.hotSpot);
        drawFrame();
        const Rectangle<float>& box = text->getBoundingBox();
        const Box drawn = ink(bright);
        ASSERT_FALSE(drawn.empty());
        EXPECT_GE(drawn.left, int(c.x + box.getLeftTop().x) - 1);
        EXPECT_LE(drawn.right, int(c.x + box.getRightBottom().x) + 1);
        EXPECT_GE(drawn.top, int(c.y + box.getLeftTop().y) - 1);
        EXPECT_LE(drawn.bottom, int(c.y + box.getRightBottom().y) + 1);
        // "H" starts at its left bearing, a pixel or two inside the box; caps sit above the base.
        EXPECT_LE(drawn.left, int(c.x + box.getLeftTop().x) + 3);
        EXPECT_FLOAT_EQ(box.getHeight(), 23.f);
        EntityManager::instance()->destroyEntity(text);
        INSTANCE(EntityManager)->reattach();
    }
}

TEST_F(TextRenderTest, TrueTypeWithAndWithoutOutline) {
    FontManager* fonts = INSTANCE(FontManager);
    fonts->setDefaultFontStyleSettings("plain", "Fonts/Sans.ttf", 40.f, 0.f, 0.f, false);
    fonts->setTTFFontStyleSettings("plain", 0.f, "Book", Colorf(1.f, 0.f, 0.f, 1.f), Colorf(0.f, 0.f, 1.f, 1.f), false);
    fonts->setDefaultFontStyleSettings("outlined", "Fonts/Sans.ttf", 40.f, 0.f, 0.f, false);
    fonts->setTTFFontStyleSettings("outlined", 4.f, "Book", Colorf(1.f, 0.f, 0.f, 1.f), Colorf(0.f, 0.f, 1.f, 1.f), false);
    auto red = [](int r, int g, int b) { return r > 180 && g < 80 && b < 80; };
    auto blue = [](int r, int g, int b) { return b > 150 && r < 80; };

    TextEntity* text = makeText("HI", 64.f, 48.f, TextEntity::ETextHotSpotTypeCenter);
    text->setFontStyle("plain");
    drawFrame();
    const Box body = ink(red);
    ASSERT_FALSE(body.empty());
    EXPECT_TRUE(ink(blue).empty());
    const Rectangle<float>& box = text->getBoundingBox();
    EXPECT_GE(body.left, int(64.f + box.getLeftTop().x) - 1);
    EXPECT_LE(body.right, int(64.f + box.getRightBottom().x) + 1);
    EXPECT_GE(body.top, int(48.f + box.getLeftTop().y) - 1);
    EXPECT_LE(body.bottom, int(48.f + box.getRightBottom().y) + 1);
    EXPECT_NEAR((body.left + body.right) / 2.0, 64.0, 4.0);

    text->setFontStyle("outlined");
    drawFrame();
    const Box rim = ink(blue);
    const Box inner = ink(red);
    ASSERT_FALSE(rim.empty());
    ASSERT_FALSE(inner.empty());
    // The outline surrounds the body.
    EXPECT_LT(rim.left, inner.left);
    EXPECT_GT(rim.right, inner.right);
    EXPECT_LT(rim.top, inner.top);
    EXPECT_GT(rim.bottom, inner.bottom);
}

TEST_F(TextRenderTest, ParagraphWrapsToTheWidth) {
    TextEntity* text = makeText("one two three four five six seven", 4.f, 2.f, TextEntity::ETextHotSpotTypeLeftTop);
    text->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    text->setBounds(100.f, 0.f);
    drawFrame();
    const Box all = ink(bright);
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.right, 104);
    EXPECT_GE(all.left, 4);
    EXPECT_GE(text->getSize().y, 69.f);  // three lines of 23 at least
    // Every line band holds ink.
    for (int line = 0; line < 3; ++line) EXPECT_FALSE(ink(bright, 2 + line * 23, 2 + (line + 1) * 23).empty()) << line;
}

TEST_F(TextRenderTest, KerningMovesThePenAndTheLayoutMeasuresIt) {
    // The same strings laid out by FreeType itself (DejaVu Sans at 24 pixels, kerning between the
    // glyphs of a word): the text's measured width and its ink span match.
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kDejaVuSans, 0, &face), 0);
    ASSERT_TRUE(FT_HAS_KERNING(face));
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 24 * 64, 72, 72), 0);
    FontManager* fonts = INSTANCE(FontManager);
    fonts->setDefaultFontStyleSettings("kern", "Fonts/Sans.ttf", 24.f, 0.f, 0.f, false);
    fonts->setTTFFontStyleSettings("kern", 0.f, "Book", Colorf(1.f, 1.f, 1.f, 1.f), Colorf(1.f, 1.f, 1.f, 1.f), false);

    for (const char* string : {"AVATAR", "Your", "To yo", "WAVE"}) {
        SCOPED_TRACE(string);
        float pen = 0.f, left = 1e9f, right = -1e9f, kerned = 0.f;
        FT_UInt previous = 0;
        for (const char* c = string; *c; ++c) {
            const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(*c));
            ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP), 0);
            if (*c == ' ') {
                pen += float(face->glyph->metrics.horiAdvance) / 64.f;
                previous = 0;  // words are kerned within themselves
                continue;
            }
            if (previous) {
                FT_Vector delta{0, 0};
                ASSERT_EQ(FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &delta), 0);
                pen += float(delta.x) * 24.f / float(face->units_per_EM);
                kerned += float(delta.x) * 24.f / float(face->units_per_EM);
            }
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            left = std::min(left, pen + float(box.xMin) / 64.f);
            right = std::max(right, pen + float(box.xMax) / 64.f);
            pen += float(face->glyph->metrics.horiAdvance) / 64.f;
            previous = index;
        }
        EXPECT_LT(kerned, -0.9f);  // the strings are chosen for their kerned pairs

        TextEntity* text = makeText(string, 4.f, 4.f, TextEntity::ETextHotSpotTypeLeftTop);
        text->setFontStyle("kern");
        text->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
        drawFrame();
        EXPECT_NEAR(text->getSize().x, pen, 0.75f);
        const Box drawn = ink(bright);
        ASSERT_FALSE(drawn.empty());
        EXPECT_NEAR(float(drawn.right + 1 - drawn.left), right - left, 1.5f);
        EXPECT_NEAR(float(drawn.left), 4.f + left, 1.5f);
        EntityManager::instance()->destroyEntity(text);
        INSTANCE(EntityManager)->reattach();
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(TextRenderTest, CJKLineWrapsByItsRules) {
    TextEntity* text = makeText("\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE3\x80\x82", 4.f, 4.f,
                                TextEntity::ETextHotSpotTypeLeftTop);
    text->setFont("Fonts/MicroHei.ttc");
    text->setFontSize(20.f);
    text->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    text->setBounds(65.f, 0.f);  // three ideographs wide
    drawFrame();
    const Vector2<float> size = text->getSize();
    EXPECT_GT(size.y, 40.f);
    EXPECT_LT(size.y, 60.f);  // two lines
    // The full stop may not start a line: the first line holds two ideographs, the second
    // the third one with the full stop.
    const Box first = ink(bright, 0, 4 + 20);
    const Box second = ink(bright, 4 + 21, kHeight);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_LT(first.right, 4 + 44);
    EXPECT_LT(second.left, 4 + 6);
}

TEST_F(TextRenderTest, DebugTextUsesTheSystemFont) {
    // Drawn after a frame of the tree: the state the texts leave does not leak into it.
    TextEntity* text = makeText("Title", 64.f, 80.f, TextEntity::ETextHotSpotTypeCenter);
    text->setFont("Fonts/Sans.ttf");
    text->setFontSize(12.f);
    drawFrame();
    m_renderSystem->setClearColor(Colorf(0.5f, 0.5f, 0.5f, 1.f));
    m_renderSystem->setColor(Colorf(1.f, 1.f, 1.f, 1.f));
    m_renderSystem->beginFrame();
    m_renderSystem->drawDebugText("Ab", Vector2<float>(10.f, 10.f), 23.f, nullptr);
    m_renderSystem->endFrame();
    auto grey = [](int r, int g, int b) { return std::abs(r - 128) < 6 && std::abs(g - 128) < 6 && std::abs(b - 128) < 6; };
    auto notGrey = [&](int r, int g, int b) { return !grey(r, g, b); };
    const Box quads = ink(notGrey, 0, 40);
    ASSERT_FALSE(quads.empty());
    // Drawn without blending: every quad is exactly 23 rows high, from y = 10.
    EXPECT_EQ(quads.top, 10);
    EXPECT_EQ(quads.bottom, 32);
    EXPECT_FALSE(ink([](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }).empty());
    // White glyphs on black boxes: most of a quad is empty.
    const std::vector<uint8_t> frame = readWindow();
    int black = 0, white = 0;
    for (int y = 10; y < 33; ++y)
        for (int x = quads.left; x <= quads.right; ++x) {
            const uint8_t* p = &frame[((kHeight - 1 - y) * kWidth + x) * 4];
            if (p[0] < 40 && p[1] < 40 && p[2] < 40) ++black;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
        }
    EXPECT_GT(black, white);
}
