// The text entity and its layout with a bitmap font built in code (line height 10, word gap
// 0.4 of the size): lines and words, fitting, alignment, hot spots and hits, CJK breaks, bad
// UTF-8, settings and font styles, glyph offsets at several sizes.
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputResponder.h"
#include "Core/Log/Log.h"
#include "GameObjects/TextEntity.h"
#include "Render/Surface.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "TextTestSupport.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE(EntityManager);
        m_page = Ptr<Texture>(new Texture("page", "page"));
        m_page->setReady(true);  // a stand-in page: no GPU upload in these tests
        std::vector<int> codes = {'a', 'b', 'c', '?', 0x4E00, 0x4E8C, 0x4E09, 0x3002, 0x300C};
        m_font = loadBitmapFont(simpleFontXml(codes, 5), m_page.get());
        m_text = new TextEntity();
        m_text->setFont(m_font.get());
        m_text->setHotSpotType(TextEntity::ETextHotSpotTypeLeftTop);
        m_text->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    }
    void TearDown() override {
        Singleton<EntityManager>::destroyInstance();  // owns the text
        Singleton<FontManager>::destroyInstance();
        m_font = Ptr<BitmapFont>();
        m_page = Ptr<Texture>();
        Singleton<ResourceManager>::destroyInstance();
    }
    // The x of the first vertex of each quad on page 0.
    std::vector<float> quadLefts() {
        m_text->getSize();
        std::vector<float> xs;
        Surface* surface = m_text->getSurface(0);
        for (uint32_t i = 0; surface && i < surface->getVerticesCount(); i += 4) xs.push_back(surface->getVertices()[i].x);
        return xs;
    }
    std::vector<float> quadTops() {
        m_text->getSize();
        std::vector<float> ys;
        Surface* surface = m_text->getSurface(0);
        for (uint32_t i = 0; surface && i < surface->getVerticesCount(); i += 4) ys.push_back(surface->getVertices()[i].y);
        return ys;
    }

    Ptr<Texture> m_page;
    Ptr<BitmapFont> m_font;
    TextEntity* m_text = nullptr;
};

}  // namespace

TEST_F(TextLayoutTest, LinesAndWords) {
    struct Case {
        const char* text;
        float width, height;
        size_t quads;
    };
    // Glyphs are 5 wide at size 10, the word gap 4.
    const Case cases[] = {
        {"a", 5.f, 10.f, 1},
        {"a\nb", 5.f, 20.f, 2},
        {"a\n", 5.f, 20.f, 1},        // a final LF adds an empty line
        {"a  b", 18.f, 10.f, 2},      // two gaps around an empty word
        {" a", 9.f, 10.f, 1},         // a leading gap
        {"ab c", 19.f, 10.f, 3},
        {"a\rb", 15.f, 10.f, 3},      // CR is a character ('?')
        {"\n\n", 0.f, 30.f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_text->setText(c.text);
        const Vector2<float> size = m_text->getSize();
        EXPECT_FLOAT_EQ(size.x, c.width);
        EXPECT_FLOAT_EQ(size.y, c.height);
        EXPECT_EQ(m_text->getSurface(0)->getVerticesCount(), c.quads * 4);
        EXPECT_EQ(m_text->getSurface(0)->getIndicesCount(), c.quads * 6);
    }
    m_text->setText("a\nb");
    EXPECT_EQ(quadTops(), (std::vector<float>{0.f, 10.f}));
}

TEST_F(TextLayoutTest, ShrinksToFitTheBounds) {
    m_text->setText("a\nb\nc");
    m_text->setBounds(0.f, 20.f);
    const Vector2<float> size = m_text->getSize();
    EXPECT_NEAR(size.y, 18.f, 1e-4f);  // 10, 9, 8, 7 fail; 6 fits
    EXPECT_NEAR(size.x, 3.f, 1e-4f);
    // The area is the bounds on the bounded axis, the block on the other.
    const Rectangle<float>& box = m_text->getBoundingBox();
    EXPECT_NEAR(box.getHeight(), 20.f, 1e-4f);
    EXPECT_NEAR(box.getWidth(), 3.f, 1e-4f);

    // A word wider than the bounds at every size but the last step's (size 1, where its six
    // glyphs of 0.5 fill the 3 exactly): one line, glyphs side by side.
    m_text->setBounds(3.f, 0.f);
    m_text->setText("abcabc");
    LogBuffer buffer;
    const Vector2<float> unfitted = m_text->getSize();
    const std::vector<float> tops = quadTops(), lefts = quadLefts();
    ASSERT_EQ(lefts.size(), 6u);
    for (float top : tops) EXPECT_FLOAT_EQ(top, tops[0]);
    for (size_t i = 1; i < lefts.size(); ++i) EXPECT_GE(lefts[i], lefts[i - 1]);
    EXPECT_FLOAT_EQ(lefts[1] - lefts[0], 0.5f);
    EXPECT_FLOAT_EQ(unfitted.x, 3.f);
}

TEST_F(TextLayoutTest, LongTextsLayOutInLinearTime) {
    // Before, every wrapped line copied all the words after it: these took hours and gigabytes.
    struct Case {
        const char* what;
        std::string text;
        float width, height;
    };
    std::string words;
    for (int i = 0; i < 180000; ++i) words += i ? " aa" : "aa";  // 28 per line of 400 (388 wide)
    std::string ideographs;
    for (int i = 0; i < 65536; ++i) ideographs += "\xE4\xB8\x80";  // 80 per line, each a break
    const Case cases[] = {
        {"540 KB of words", words, 388.f, 10.f * ((180000 + 27) / 28)},
        {"64K ideographs", ideographs, 400.f, 10.f * ((65536 + 79) / 80)},
    };
    LogBuffer buffer;  // more glyphs than a page holds: reported
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_text->setBounds(400.f, 0.f);
        m_text->setText(c.text);
        const Vector2<float> size = m_text->getSize();
        EXPECT_FLOAT_EQ(size.x, c.width);
        EXPECT_FLOAT_EQ(size.y, c.height);
    }
}

TEST_F(TextLayoutTest, WrapsAndJustifies) {
    // "aa" is 10 wide, the gap 4; 50 holds three words (38) but not four (52).
    m_text->setText("aa aa aa aa");
    m_text->setBounds(50.f, 0.f);
    EXPECT_EQ(quadLefts(), (std::vector<float>{0, 5, 14, 19, 28, 33, 0, 5}));
    m_text->setTextAlignment(TextEntity::ETextHorizontalAlignmentJustify);
    // 12 short: 6 more before words 2 and 3; the last line is not stretched.
    EXPECT_EQ(quadLefts(), (std::vector<float>{0, 5, 20, 25, 40, 45, 0, 5}));
    m_text->setTextAlignment(TextEntity::ETextHorizontalAlignmentRight);
    EXPECT_EQ(quadLefts(), (std::vector<float>{12, 17, 26, 31, 40, 45, 40, 45}));
    m_text->setTextAlignment(TextEntity::ETextHorizontalAlignmentCenter);
    EXPECT_EQ(quadLefts(), (std::vector<float>{6, 11, 20, 25, 34, 39, 20, 25}));

    // A word that exactly fills what is left of the line stays on it.
    m_text->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    m_text->setBounds(38.f, 0.f);
    EXPECT_EQ(quadLefts(), (std::vector<float>{0, 5, 14, 19, 28, 33, 0, 5}));
    EXPECT_EQ(quadTops(), (std::vector<float>{0, 0, 0, 0, 0, 0, 10, 10}));
}

TEST_F(TextLayoutTest, CJKRunsBreakByTheirRules) {
    // 一二三。: breaks fall between the ideographs, never before the full stop.
    m_text->setText("\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE3\x80\x82");
    m_text->setBounds(17.f, 0.f);
    EXPECT_EQ(quadLefts(), (std::vector<float>{0, 5, 0, 5}));
    EXPECT_EQ(quadTops(), (std::vector<float>{0, 0, 10, 10}));
    // 「一: no break after the opening bracket.
    m_text->setText("\xE4\xB8\x80\xE3\x80\x8C\xE4\xBA\x8C");
    m_text->setBounds(12.f, 0.f);
    EXPECT_EQ(quadTops(), (std::vector<float>{0, 10, 10}));
    // Latin words next to each other never break inside.
    m_text->setText("abc");
    m_text->setBounds(12.f, 0.f);
    m_text->getSize();
    EXPECT_EQ(quadTops(), (std::vector<float>{0, 0, 0}));
}

TEST_F(TextLayoutTest, InvalidUTF8IsShownAsReplacement) {
    LogBuffer buffer;
    m_text->setText("a\xFF" "b\xE4");
    EXPECT_FLOAT_EQ(m_text->getSize().x, 20.f);  // a, ?, b, ?
    EXPECT_NE(buffer.getContent().find("Invalid utf-8 string"), std::string::npos);
}

TEST_F(TextLayoutTest, HotSpotsAndHits) {
    struct Case {
        int type;
        Vector2<float> leftTop, rightBottom;
    };
    const Case cases[] = {
        {TextEntity::ETextHotSpotTypeLeftTop, {0, 0}, {200, 100}},
        {TextEntity::ETextHotSpotTypeCenter, {-100, -50}, {100, 50}},
        {TextEntity::ETextHotSpotTypeRightBottom, {-200, -100}, {0, 0}},
        {TextEntity::ETextHotSpotTypeTop, {-100, 0}, {100, 100}},
    };
    m_text->setText("a");
    m_text->setBounds(200.f, 100.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_text->setHotSpotType(c.type);
        const Rectangle<float>& box = m_text->getBoundingBox();
        EXPECT_EQ(box.getLeftTop(), c.leftTop);
        EXPECT_EQ(box.getRightBottom(), c.rightBottom);
        HitTestQuery query;
        const Vector2<float> inside(c.rightBottom.x - 1.f, c.rightBottom.y - 1.f);  // far from the glyph
        EXPECT_EQ(m_text->findResponderAt(inside, query), m_text);
        EXPECT_EQ(m_text->findResponderAt(c.rightBottom + Vector2<float>(1.f, 1.f), query), nullptr);
    }
    EXPECT_EQ(m_text->getBounds(), Vector2<float>(200.f, 100.f));
    m_text->setBounds(300.f, 0.f);
    EXPECT_EQ(m_text->getBounds(), Vector2<float>(300.f, 0.f));
}

TEST_F(TextLayoutTest, SettingsAndDirtiness) {
    TextEntity* fresh = new TextEntity();
    EXPECT_EQ(fresh->getFont(), INSTANCE(ResourceManager)->getSystemFont().get());
    EXPECT_FLOAT_EQ(fresh->getFontSize(), 23.f);
    EXPECT_EQ(fresh->getTextAlignment(), TextEntity::ETextHorizontalAlignmentCenter);
    EXPECT_EQ(fresh->getHotSpotType(), TextEntity::ETextHotSpotTypeCenter);
    EXPECT_TRUE(fresh->isMeshDirty());
    EXPECT_EQ(fresh->getSize(), Vector2<float>(0.f, 0.f));
    EXPECT_TRUE(fresh->isOfKind(QORKindText));

    m_text->setText("ab");
    m_text->getSize();
    m_text->setText("ab");
    EXPECT_FALSE(m_text->isMeshDirty());
    m_text->setLettersIndent(0.5f);  // not dirty: takes effect at the next rebuild
    EXPECT_FLOAT_EQ(m_text->getSize().x, 10.f);
    m_text->refreshProperties();
    EXPECT_FLOAT_EQ(m_text->getSize().x, 15.f);
    m_text->setLinesIndent(-3.f);
    EXPECT_FLOAT_EQ(m_text->getLinesIndent(), -1.f);

    m_text->setText("");
    EXPECT_EQ(m_text->getSize(), Vector2<float>(0.f, 0.f));
    EXPECT_EQ(m_text->getBoundingBox().getRightBottom(), Vector2<float>(0.f, 0.f));
    EXPECT_EQ(m_text->getSurface(0)->getVerticesCount(), 0u);
}

TEST_F(TextLayoutTest, FontStylesLockTheSize) {
    FontManager* manager = INSTANCE(FontManager);
    manager->setDefaultFontStyleSettings("title", "Fonts/none.fnt", 40.f, 0.5f, 0.25f, false);
    m_text->setFontStyle("title");
    EXPECT_FLOAT_EQ(m_text->getFontSize(), 40.f);
    EXPECT_FLOAT_EQ(m_text->getLinesIndent(), 0.5f);
    m_text->setFontSize(12.f);
    m_text->setLettersIndent(3.f);
    EXPECT_FLOAT_EQ(m_text->getFontSize(), 40.f);
    EXPECT_FLOAT_EQ(m_text->getLettersIndent(), 0.25f);
    m_text->setFont(m_font.get());
    EXPECT_EQ(m_text->getFontStyle(), nullptr);
    m_text->setFontSize(12.f);
    EXPECT_FLOAT_EQ(m_text->getFontSize(), 12.f);
}

TEST_F(TextLayoutTest, TooManyGlyphsForOnePageAreCut) {
    m_text->setText(std::string(17000, 'a'));
    LogBuffer buffer;
    m_text->getSize();
    EXPECT_NE(buffer.getContent().find("only the first 16383 are drawn"), std::string::npos);
    Surface* surface = m_text->getSurface(0);
    EXPECT_EQ(surface->getVerticesCount(), 16383u * 4);
    EXPECT_TRUE(surface->isDrawable());
}

TEST_F(TextLayoutTest, AFontWithoutQuestionMarkSkipsUnknownCharacters) {
    Ptr<BitmapFont> font = loadBitmapFont(simpleFontXml({'a'}, 5), m_page.get());
    m_text->setFont(font.get());
    m_text->setText("a\xE4\xB8\x80" "a");
    EXPECT_FLOAT_EQ(m_text->getSize().x, 10.f);
    EXPECT_EQ(m_text->getSurface(0)->getVerticesCount(), 8u);
}

TEST_F(TextLayoutTest, GlyphOffsetsScaleWithTheSize) {
    // "d" is 6 high and starts 3 below its line's top, in a font whose lines are 10 high: at any
    // size its quad spans 0.3 to 0.9 of the size below the line's top.
    Ptr<BitmapFont> font = loadBitmapFont(
        simpleFontXml({'a'}, 5,
                      "<char id=\"100\" x=\"0\" y=\"0\" width=\"5\" height=\"6\" xoffset=\"0\" yoffset=\"3\" "
                      "xadvance=\"5\" page=\"0\"/>"),
        m_page.get());
    m_text->setFont(font.get());
    m_text->setText("a\nd");
    for (float size : {10.f, 25.f, 4.f}) {
        SCOPED_TRACE(size);
        m_text->setFontSize(size);
        m_text->getSize();
        const Surface* surface = m_text->getSurface(0);
        ASSERT_EQ(surface->getVerticesCount(), 8u);
        const Vector2<float>* d = surface->getVertices() + 4;  // on the second line, one size down
        EXPECT_FLOAT_EQ(d[0].y, size + 0.3f * size);
        EXPECT_FLOAT_EQ(d[1].y, size + 0.9f * size);
        EXPECT_FLOAT_EQ(d[0].x, 0.f);
    }
}

TEST_F(TextLayoutTest, ValuesOutsideTheEnumerationsAreReported) {
    m_text->setText("aa aa");
    m_text->setTextAlignment(7);
    m_text->setHotSpotType(12);
    LogBuffer buffer;
    // Each word one gap after the previous position, the first of the line included.
    EXPECT_EQ(quadLefts(), (std::vector<float>{4, 9, 18, 23}));
    const std::string log = buffer.getContent();
    EXPECT_EQ(countOf(log, "Invalid m_textAlignment"), 2) << log;
    EXPECT_EQ(m_text->getBoundingBox().getLeftTop(), Vector2<float>(0.f, 0.f));  // anchored at the left-top
}
