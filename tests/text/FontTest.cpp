// Bitmap fonts from descriptions (metrics and malformed files), the built-in system font,
// TrueType fonts (styles, sizes, the span blender, broken files) and the font manager.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Core/Log/Log.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/FreeTypeFont.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "TextTestSupport.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// Each test starts with fresh managers: both singletons are destroyed after every test, so a root
// directory, a loaded font or a style set in one test cannot reach the next.
class FontTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The style records hold fonts that came from the resource manager, so the holder of those
        // references goes before their source.
        Singleton<FontManager>::destroyInstance();
        Singleton<ResourceManager>::destroyInstance();
    }
};

// Reads the file whole into memory and loads the font straight from those bytes, without going
// through ResourceManager. A file that cannot be opened simply gives no bytes. The font is
// returned even when loading fails, so a caller that needs a working one must pass ok and check
// it.
Ptr<FreeTypeFont> loadTrueType(const std::string& path, bool* ok = nullptr) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Ptr<FreeTypeFont> font(new FreeTypeFont(path, path));
    Ptr<DataStream> stream(new MemoryDataStream(std::move(bytes)));
    const bool loaded = font->load(stream.get(), nullptr);
    if (ok) *ok = loaded;
    return font;
}

// The cast is unchecked, so the font must be a BitmapFont. A code without a glyph stays null
// through the cast, and callers that read fields have to know the glyph exists.
const BitmapFont::BitmapGlyphData* bitmapGlyph(Font& font, uint16_t code) {
    return static_cast<const BitmapFont::BitmapGlyphData*>(font.getGlyphData(code));
}

}  // namespace

// Glyph measures are expected in units of the line height (width 3 of 23), while texture
// rectangles are expected as fractions of the page size given by scaleW and scaleH, here 256 by
// 128.
TEST_F(FontTest, BitmapFontMetrics) {
    const std::string xml =
        "<font><info face=\"x\"/><common lineHeight=\"23\" base=\"19\" scaleW=\"256\" scaleH=\"128\"/>"
        "<chars><char id=\"65\" x=\"16\" y=\"32\" width=\"3\" height=\"12\" xoffset=\"-1\" yoffset=\"4\" xadvance=\"6\" page=\"0\"/>"
        "<char id=\"66\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" xoffset=\"0\" yoffset=\"0\" xadvance=\"1\" page=\"0\"/>"
        "<char id=\"66\" x=\"0\" y=\"0\" width=\"5\" height=\"1\" xoffset=\"0\" yoffset=\"0\" xadvance=\"7\" page=\"0\"/>"
        "</chars></font>";
    Ptr<Texture> page(new Texture("p", "p"));
    bool ok = false;
    Ptr<BitmapFont> font = loadBitmapFont(xml, page.get(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(font->getLineHeight(), 23.f);
    // Half of base over the line height: 19 * 0.5 / 23, about 0.413.
    EXPECT_FLOAT_EQ(font->getBaseline(), 19.f * 0.5f / 23.f);
    EXPECT_EQ(font->getPagesCount(), 1);
    const auto* a = bitmapGlyph(*font, 65);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->getAdvance(), 6.f / 23.f);
    EXPECT_FLOAT_EQ(a->xoffset, -1.f / 23.f);
    EXPECT_FLOAT_EQ(a->width, 3.f / 23.f);
    EXPECT_FLOAT_EQ(a->texRect.getLeftTop().x, 16.f / 256.f);
    // The bottom edge is y plus height, 32 + 12 = 44, over the page height of 128.
    EXPECT_FLOAT_EQ(a->texRect.getRightBottom().y, 44.f / 128.f);
    EXPECT_FLOAT_EQ(bitmapGlyph(*font, 66)->getAdvance(), 7.f / 23.f);  // the later duplicate wins
    EXPECT_EQ(font->getGlyphData(67), nullptr);
}

// Each row is one description with the outcome it must have. Damage to a single char costs only
// that glyph and the font still loads; a bad common element or text that is not XML makes the load
// fail. In both cases the font object must still answer getGlyphData.
TEST_F(FontTest, MalformedDescriptionsNeverCrash) {
    const std::string glyph = "<char id=\"65\" x=\"0\" y=\"0\" width=\"3\" height=\"3\" xoffset=\"0\" yoffset=\"0\" xadvance=\"4\" page=\"0\"/>";
    const std::string common = "<common lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"64\"/>";
    // 50,000 elements inside one another would exhaust the stack of a reader that recurses without
    // a limit. The row that uses this text expects the whole description to be refused, although
    // its glyph comes before the nesting.
    std::string deep;
    for (int i = 0; i < 50000; ++i) deep += "<p>";
    for (int i = 0; i < 50000; ++i) deep += "</p>";
    // loads is the result of the load, hasA tells whether code 65 has a glyph afterwards, and
    // logged is a fragment the log must contain; an empty fragment means the log is not checked.
    struct Case {
        const char* name;
        std::string xml;
        bool loads;
        bool hasA;
        const char* logged;
    };
    // In the row with code 70000 the number does not fit in 16 bits; cut down it would become
    // 70000 - 65536 = 4464. That char must be dropped instead, and the good one after it must
    // still load.
    const Case cases[] = {
        {"chars before common", "<font><chars>" + glyph + "</chars>" + common + "</font>", true, false, "comes before <common>"},
        {"page 5 of one", "<font>" + common + "<chars><char id=\"65\" x=\"0\" y=\"0\" width=\"3\" height=\"3\" xoffset=\"0\" yoffset=\"0\" xadvance=\"4\" page=\"5\"/></chars></font>", true, false, "dropped"},
        {"missing attribute", "<font>" + common + "<chars><char id=\"65\" x=\"0\" y=\"0\" width=\"3\" xoffset=\"0\" yoffset=\"0\" xadvance=\"4\" page=\"0\"/></chars></font>", true, false, "no valid number 'height'"},
        {"not a number", "<font>" + common + "<chars><char id=\"65\" x=\"abc\" y=\"0\" width=\"3\" height=\"3\" xoffset=\"0\" yoffset=\"0\" xadvance=\"4\" page=\"0\"/></chars></font>", true, false, "no valid number 'x'"},
        {"zero line height", "<font><common lineHeight=\"0\" base=\"8\" scaleW=\"64\" scaleH=\"64\"/><chars>" + glyph + "</chars></font>", false, false, "positive lineHeight"},
        {"bad common number", "<font><common lineHeight=\"ten\" base=\"8\" scaleW=\"64\" scaleH=\"64\"/></font>", false, false, "positive lineHeight"},
        {"code out of range", "<font>" + common + "<chars><char id=\"70000\" x=\"0\" y=\"0\" width=\"3\" height=\"3\" xoffset=\"0\" yoffset=\"0\" xadvance=\"4\" page=\"0\"/>" + glyph + "</chars></font>", true, true, "dropped"},
        {"not xml", "this is not a font", false, false, ""},
        {"empty", "", false, false, ""},
        {"good", "<font>" + common + "<chars>" + glyph + "</chars></font>", true, true, ""},
        {"nested 50,000 deep", "<font>" + common + "<chars>" + glyph + "</chars>" + deep + "</font>", false, false,
         "nested deeper than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<Texture> page(new Texture("p", "p"));
        bool ok = false;
        // Created before the load, so that it catches the messages written during it.
        LogBuffer buffer;
        Ptr<BitmapFont> font = loadBitmapFont(c.xml, page.get(), &ok);
        const std::string log = buffer.getContent();
        EXPECT_EQ(ok, c.loads);
        // Runs for the failed loads too: the font is there in every row, only without the glyph.
        EXPECT_EQ(font->getGlyphData(65) != nullptr, c.hasA);
        if (*c.logged) EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(FontTest, PagesOfAFontFileLoadTheirTextures) {
    TempFolder temp;
    // The page ids are 0, 1 and 9, yet three pages are expected below, so the count follows the
    // page elements and not the highest id. The glyph sits on page 1 to show that a page other
    // than the first is accepted.
    writeFile(temp.path() / "Fonts/title.fnt",
              "<font><common lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"64\"/><pages>"
              "<page id=\"0\" file=\"title_0.png\"/><page id=\"1\" file=\"title_1.png\"/><page id=\"9\" file=\"x.png\"/>"
              "</pages><chars><char id=\"65\" x=\"0\" y=\"0\" width=\"3\" height=\"3\" xoffset=\"0\" yoffset=\"0\" "
              "xadvance=\"4\" page=\"1\"/></chars></font>");
    INSTANCE(ResourceManager)->setRootDirectoryPath(temp.str() + "/");
    Ptr<Font> font = INSTANCE(ResourceManager)->getFont("Fonts/title.fnt");
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isBitmapFont());
    EXPECT_EQ(font->getPagesCount(), 3);
    ASSERT_NE(font->getPageTexture(1), nullptr);
    // The page's file name is taken relative to the folder of the font file, not to the root
    // directory. No PNG is written here, so only the path is checked.
    EXPECT_EQ(font->getPageTexture(1)->getRelativePath(), "Fonts/title_1.png");
    EXPECT_NE(font->getGlyphData(65), nullptr);
    // An extension that belongs to no font type gives a null font, unlike the absent .fnt below,
    // which gives an empty one.
    EXPECT_FALSE(INSTANCE(ResourceManager)->getFont("Fonts/title.ttx"));
    // A missing file (reported on the loader thread): an empty, usable font.
    Ptr<Font> missing = INSTANCE(ResourceManager)->getFont("Fonts/none.fnt");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isReady());
    EXPECT_EQ(missing->getPagesCount(), 0);
    EXPECT_EQ(missing->getGlyphData('A'), nullptr);
}

TEST_F(FontTest, SystemFontLayout) {
    Ptr<Font> font = INSTANCE(ResourceManager)->getSystemFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getRelativePath(), "(system font)");
    EXPECT_TRUE(font->isReady());
    EXPECT_FLOAT_EQ(font->getLineHeight(), 23.f);
    EXPECT_FLOAT_EQ(font->getBaseline(), 19.f * 0.5f / 23.f);
    EXPECT_EQ(font->getPagesCount(), 1);
    ASSERT_NE(font->getGlyphData(65), nullptr);
    EXPECT_EQ(font->getGlyphPage(font->getGlyphData(65)), 0);
    EXPECT_EQ(font->getGlyphData(0x4E00), nullptr);
    size_t glyphs = 0;
    // The counter is an int because a uint16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int code = 0; code <= 0xFFFF; ++code)
        if (font->getGlyphData(static_cast<uint16_t>(code))) ++glyphs;
    // The total agrees with three full ranges, whose ends are probed below: 32 to 126 has 95
    // codes, 160 to 255 has 96 and 1024 to 1279 has 256, together 447.
    EXPECT_EQ(glyphs, 447u);
    for (uint16_t code : {uint16_t(32), uint16_t(126), uint16_t(160), uint16_t(255), uint16_t(1024), uint16_t(1279)})
        EXPECT_NE(font->getGlyphData(code), nullptr) << code;
    ASSERT_NE(font->getPageTexture(0), nullptr);
    EXPECT_EQ(font->getPageTexture(0)->getOriginalSize(), Vector2<int>(350, 350));
    // One font for the life of the manager.
    EXPECT_EQ(INSTANCE(ResourceManager)->getSystemFont().get(), font.get());
}

// No file is loaded: update() has to work out these values from its arguments alone. The size is
// raised to at least 1, a negative outline becomes 0, and an outline too wide for the size is cut
// down, as 3 becomes 2 at size 10.
TEST_F(FontTest, TrueTypeUpdateClampsSizeAndOutline) {
    struct Case {
        float size, outline;
        float wantSize, wantOutline, wantInner;
    };
    // The inner scale is what the outline leaves on both sides: 1 - 2 * 2 / 10 = 0.6 in the first
    // row and 1 - 2 * 2 / 40 = 0.9 in the last. It uses the outline after clamping.
    const Case cases[] = {
        {10.f, 3.f, 10.f, 2.f, 0.6f},
        {0.5f, 0.f, 1.f, 0.f, 1.f},
        {20.f, -4.f, 20.f, 0.f, 1.f},
        {40.f, 2.f, 40.f, 2.f, 0.9f},
    };
    for (const Case& c : cases) {
        FreeTypeFont font("f.ttf", "f.ttf");
        font.update(c.size, c.outline);
        EXPECT_FLOAT_EQ(font.getSize(), c.wantSize);
        EXPECT_FLOAT_EQ(font.getOutlineWidth(), c.wantOutline);
        EXPECT_FLOAT_EQ(font.getInnerScale(), c.wantInner);
    }
}

// Two styles of one font at different sizes: what the first measured or drew must not change the
// second's glyphs and descent (both hinted per size), whatever order texts are laid out in.
TEST_F(FontTest, TrueTypeMetricsOfOneSizeDoNotDependOnOtherSizesUsedBefore) {
    const std::u16string sample = u"Wavy text, mIll 0123";
    // The two entries of size 18 differ only in their outline, so a value kept per size but not
    // per outline would show up too.
    const float sizes[][2] = {{13.f, 0.f}, {31.f, 0.f}, {18.f, 1.f}, {18.f, 2.f}};
    auto advances = [&](FreeTypeFont& font, float size, float outline) {
        font.update(size, outline);
        // The descent first: the face is still at whatever size it was last used at.
        std::vector<float> out{font.getDescent()};
        for (char16_t code : sample) {
            const Font::GlyphData* glyph = font.getGlyphData(static_cast<uint16_t>(code));
            // A code without a glyph is recorded as -1, so a glyph found by one font and not by
            // the other makes the lists differ.
            out.push_back(glyph ? glyph->getAdvance() : -1.f);
        }
        return out;
    };
    bool ok = false;
    for (const auto& first : sizes) {
        for (const auto& second : sizes) {
            // A new font for each of the 16 pairs, since one that had already been used would
            // carry over the very state under test.
            Ptr<FreeTypeFont> fresh = loadTrueType(kDejaVuSans, &ok);
            ASSERT_TRUE(ok);
            const std::vector<float> alone = advances(*fresh, second[0], second[1]);
            Ptr<FreeTypeFont> used = loadTrueType(kDejaVuSans, &ok);
            ASSERT_TRUE(ok);
            // The result is dropped on purpose: this call only leaves the font at the first size,
            // with that size's glyphs already asked for.
            advances(*used, first[0], first[1]);
            // The floats are compared exactly, because the same size and outline must give the
            // same values whatever was measured earlier.
            EXPECT_EQ(advances(*used, second[0], second[1]), alone)
                << "size " << second[0] << " outline " << second[1] << " after size " << first[0] << " outline "
                << first[1];
        }
    }
}

TEST_F(FontTest, TrueTypeFacesAndStyles) {
    bool ok = false;
    Ptr<FreeTypeFont> sans = loadTrueType(kDejaVuSans, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(sans->getStyleNames(), std::vector<std::string>{"Book"});
    EXPECT_FALSE(sans->isBitmapFont());
    EXPECT_EQ(sans->getPagesCount(), 1);
    // No update() has run yet, so this is the line height a font has before a style is applied.
    EXPECT_FLOAT_EQ(sans->getLineHeight(), 32.f);
    EXPECT_GT(sans->getBaseline(), 0.2f);  // the space advance per unit of size
    EXPECT_LT(sans->getBaseline(), 0.5f);
    const Font::GlyphData* a = sans->getGlyphData('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(sans->getGlyphData('A'), a);  // cached
    EXPECT_EQ(sans->getGlyphData(0x4E00), nullptr);

    // Two faces in one collection: both listed; the later one is current after loading.
    Ptr<FreeTypeFont> collection = loadTrueType(kMicroHei, &ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(collection->getStyleNames().size(), 1u);
    EXPECT_NE(collection->getGlyphData(0x4E00), nullptr);
    const std::string current = collection->getCurrentStyleName();
    FontStyleSettings style;
    // A face name the font does not have leaves the current face in place, while the size, outline
    // and colours of the same style are still applied.
    style.faceStyleName = "No Such Face";
    style.fontSize = 48.f;
    style.outlineWidth = 3.f;
    style.textColor = Colorf(1.f, 0.5f, 0.f, 1.f);
    style.outlineColor = Colorf(0.f, 0.f, 1.f, 1.f);
    collection->applyStyle(style);
    EXPECT_EQ(collection->getCurrentStyleName(), current);
    EXPECT_FLOAT_EQ(collection->getSize(), 48.f);
    EXPECT_FLOAT_EQ(collection->getOutlineWidth(), 3.f);
    EXPECT_EQ(collection->getTextColor()[0], 255);
    // 0.5 * 255 is 127.5, and the conversion to a byte cuts it to 127 instead of rounding up.
    EXPECT_EQ(collection->getTextColor()[1], 127);
    EXPECT_EQ(collection->getOutlineColor()[2], 255);

    LogBuffer buffer;
    collection->logStyles();
    EXPECT_NE(buffer.getContent().find("FreeType Font ('" + std::string(kMicroHei) + "') Available Styles:\n " + current),
              std::string::npos)
        << buffer.getContent();
}

TEST_F(FontTest, BrokenTrueTypeFilesFailToLoad) {
    TempFolder temp;
    const std::string truncated = temp.str() + "/truncated.ttf";
    {
        // The first 2000 bytes keep the start of a real font file but lose most of the data behind
        // it, so the failure comes later than for the garbage file, which has no font signature at
        // all.
        std::ifstream file(kDejaVuSans, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        writeFile(truncated, bytes.substr(0, 2000));
    }
    writeFile(temp.str() + "/garbage.ttf", std::string(4096, 'x'));
    writeFile(temp.str() + "/empty.ttf", "");
    for (const char* name : {"truncated.ttf", "garbage.ttf", "empty.ttf"}) {
        SCOPED_TRACE(name);
        // Starts as true, the opposite of what is expected, so the check cannot pass on the
        // initial value.
        bool ok = true;
        Ptr<FreeTypeFont> font = loadTrueType(temp.str() + "/" + name, &ok);
        EXPECT_FALSE(ok);
        // A font whose load failed must still be usable by callers: no glyphs and a baseline of 0,
        // without a crash.
        EXPECT_EQ(font->getGlyphData('A'), nullptr);
        EXPECT_FLOAT_EQ(font->getBaseline(), 0.f);
    }
    INSTANCE(ResourceManager)->setRootDirectoryPath(temp.str() + "/");
    // The same broken file through the resource manager gives a font that is not null and counts
    // as ready, so code waiting for it does not wait forever.
    Ptr<Font> font = INSTANCE(ResourceManager)->getFont("garbage.ttf");
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isReady());
    EXPECT_EQ(font->getGlyphData('A'), nullptr);
}

TEST_F(FontTest, SpanBlending) {
    uint8_t pixels[4 * 4] = {};
    // Four RGBA pixels in one row. The second gets a colour and an alpha of its own, to show
    // mixing with what is there; the others start at zero.
    pixels[4] = 100, pixels[5] = 100, pixels[6] = 100, pixels[7] = 200;
    FreeTypeFont::Target target;
    target.pixels = pixels;
    target.width = 4;
    target.height = 1;
    target.color[0] = 255, target.color[1] = 0, target.color[2] = 0, target.color[3] = 128;
    // The arguments are row, first column, length and coverage. In the second pixel red becomes
    // (255 * 128 + 127 * 100) / 255 = 177 and green 12700 / 255 = 49, both rounded down, while
    // alpha 200 + 128 = 328 is held at 255.
    FreeTypeFont::blendSpan(target, 0, 0, 2, 255);  // e = 128
    EXPECT_EQ(pixels[0], 255 * 128 / 255);
    EXPECT_EQ(pixels[3], 128);
    EXPECT_EQ(pixels[4], (255 * 128 + 127 * 100) / 255);
    EXPECT_EQ(pixels[5], (127 * 100) / 255);
    EXPECT_EQ(pixels[7], 255);  // alpha adds up, capped
    FreeTypeFont::blendSpan(target, 0, 3, 10, 255);  // clipped at the right edge
    FreeTypeFont::blendSpan(target, 1, 0, 4, 255);   // a row outside: nothing
    // Covers columns -5 to 0, so only the first pixel is touched again. The last pixel was reached
    // by just one span, which leaves its alpha at 128.
    FreeTypeFont::blendSpan(target, 0, -5, 6, 255);  // clipped at the left edge
    EXPECT_EQ(pixels[15], 128);
}

TEST_F(FontTest, FontManagerStyles) {
    TempFolder temp;
    {
        std::ifstream file(kDejaVuSans, std::ios::binary);
        // The extension is in upper case on purpose: the style below must still get a TrueType
        // font from this file.
        writeFile(temp.path() / "Fonts/Sans.TTF",
                  std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    }
    INSTANCE(ResourceManager)->setRootDirectoryPath(temp.str() + "/");
    FontManager* manager = INSTANCE(FontManager);
    // Asking for a name that was never set makes a record with default values: the system font,
    // size 32 and black text.
    const FontStyleSettings& fresh = manager->getStyle("fresh");
    EXPECT_EQ(fresh.font.get(), INSTANCE(ResourceManager)->getSystemFont().get());
    EXPECT_FLOAT_EQ(fresh.fontSize, 32.f);
    EXPECT_EQ(fresh.textColor, Colorf(0.f, 0.f, 0.f, 1.f));
    // Kept to compare after many more records are added; callers may hold on to the reference that
    // getStyle() returns.
    const FontStyleSettings* address = &fresh;

    manager->setDefaultFontStyleSettings("dialog", "Fonts/Sans.TTF", 24.f, 0.2f, 0.05f, true);
    // Adds the outline, face and colours to the record made by the call before it, and must leave
    // the font and the size of 24 as they were.
    manager->setTTFFontStyleSettings("dialog", 2.f, "Book", Colorf(1.f, 1.f, 1.f, 1.f), Colorf(0.f, 0.f, 0.f, 1.f), true);
    const FontStyleSettings& dialog = manager->getStyle("dialog");
    ASSERT_TRUE(dialog.font);
    EXPECT_FALSE(dialog.font->isBitmapFont());
    EXPECT_FLOAT_EQ(dialog.fontSize, 24.f);
    EXPECT_FLOAT_EQ(dialog.outlineWidth, 2.f);
    EXPECT_FALSE(dialog.doubleResolution);  // no window of content scale 2
    for (int i = 0; i < 50; ++i) manager->getStyle("more" + std::to_string(i));
    EXPECT_EQ(&manager->getStyle("fresh"), address);  // records never move

    // An extension that gives no font must not leave the style without one, so the system font
    // takes its place.
    manager->setDefaultFontStyleSettings("fallback", "Fonts/none.xyz", 10.f, 0.f, 0.f, false);
    EXPECT_EQ(manager->getStyle("fallback").font.get(), INSTANCE(ResourceManager)->getSystemFont().get());

    LogBuffer buffer;
    LogTTFFontAvailableStyles("Fonts/Sans.TTF");
    LogTTFFontAvailableStyles("Fonts/none.fnt");
    const std::string log = buffer.getContent();
    EXPECT_NE(log.find("Available Styles:\n Book"), std::string::npos) << log;
    EXPECT_NE(log.find("FreeType font 'Fonts/none.fnt' is missed."), std::string::npos) << log;
}

TEST_F(FontTest, ACollectionClaimingThousandsOfFacesIsReadUpToTheBound) {
    // DejaVu Sans behind a collection header that lists it 20,000 times (its table offsets moved
    // past the header, as in a real collection).
    std::ifstream in(kDejaVuSans, std::ios::binary);
    std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops the test when the font file could not be read, before the bytes of its header are
    // indexed below.
    ASSERT_GT(font.size(), 1000u);
    const uint32_t faces = 20000;
    // The collection header takes 12 bytes and then 4 for each face, 12 + 4 * 20000 = 80012, which
    // is also where the font itself will begin.
    const uint32_t shift = 12 + 4 * faces;
    // Font files store numbers with the highest byte first, whatever the byte order of the
    // machine.
    auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    // The table count is the 16-bit number at byte 4. The table records follow from byte 12, 16
    // bytes each, with the table's offset 8 bytes into the record.
    const size_t tables = size_t(font[4]) << 8 | font[5];
    for (size_t t = 0; t < tables; ++t) {
        const size_t at = 12 + 16 * t + 8;
        const uint32_t offset = uint32_t(font[at]) << 24 | uint32_t(font[at + 1]) << 16 | uint32_t(font[at + 2]) << 8 | font[at + 3];
        // Table offsets count from the start of the file, not of the font, so each must grow by
        // the header's length. This has to happen before the font is copied into the collection.
        put32(font, at, offset + shift);
    }
    std::vector<uint8_t> collection(shift);
    collection[0] = 't', collection[1] = 't', collection[2] = 'c', collection[3] = 'f';
    put32(collection, 4, 0x00010000);
    put32(collection, 8, faces);
    // Every entry points to the same single font, which keeps the file small although it lists
    // 20,000 faces.
    for (uint32_t i = 0; i < faces; ++i) put32(collection, 12 + 4 * i, shift);
    collection.insert(collection.end(), font.begin(), font.end());
    TempFolder temp;
    const std::string path = temp.str() + "/many.ttc";
    writeFile(path, std::string(collection.begin(), collection.end()));

    LogBuffer buffer;
    bool ok = false;
    Ptr<FreeTypeFont> loaded = loadTrueType(path, &ok);
    // Too many faces are no reason to refuse the file: it loads, and the log tells how many of
    // them were read.
    ASSERT_TRUE(ok);
    EXPECT_NE(loaded->getGlyphData('A'), nullptr);
    EXPECT_NE(buffer.getContent().find("claims 20000 faces: only the first 64 are read"), std::string::npos)
        << buffer.getContent().substr(0, 400);
}
