#pragma once
// Fonts: the abstract Font resource and the bitmap font described by an XML file in the common
// bitmap-font generator layout ("common", "pages", "chars"), its glyphs cut from page textures.
// FreeTypeFont (FreeTypeFont.h) is the other kind. Glyph metrics are in units of the font's
// size: a bitmap font divides its pixel metrics by its line height, so a layout multiplies them
// by the text size in pixels.
//
// Font files are input: an unreadable number, a missing attribute, "chars" before "common", a
// zero line height or a page id without a page are reported and never crash; glyphs that name
// a page the font does not have are dropped.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Math/Rectangle.h"
#include "Core/Math/Vector2.h"
#include "ResourceManager/Resource.h"

namespace QOREngine {

class DataStream;
class Texture;
struct FontStyleSettings;

// The buffers one font page of a text layout is written into (TextEntity::Page). Bitmap fonts
// fill quads (4 vertices, 4 texture coordinates and 6 indices each); a TrueType font draws
// into the RGBA image of page 0.
struct TextPage {
    int filled = 0;  // quads written so far
    int quads = 0;   // quads this page holds
    std::unique_ptr<Vector2<float>[]> vertices;
    std::unique_ptr<Vector2<float>[]> texCoords;
    std::unique_ptr<uint16_t[]> indices;
    std::vector<uint8_t> pixels;  // width x height x 4
    int width = 0;
    int height = 0;
    int scale = 1;  // image pixels per layout pixel

    // 16-bit indices address 65536 vertices: 16384 quads of 4, minus one to stay clear of the top.
    static constexpr int kMaxQuads = 16383;
};

class Font : public Resource {
public:
    class GlyphData {
    public:
        virtual ~GlyphData() = default;
        // Horizontal advance in units of the font size.
        virtual float getAdvance() const = 0;
    };

    Font(const std::string& relativePath, const std::string& fullPath) : Resource(relativePath, fullPath) {}

    // Resource load: opens the font's path and reads it (loader thread).
    void load() override;

    virtual const GlyphData* getGlyphData(uint16_t code) = 0;
    // The word gap per unit of size.
    virtual float getBaseline() const = 0;
    virtual float getLineHeight() const = 0;
    // Reads a font file; page, when given, is the font's page 0 (the "pages" element is skipped).
    virtual bool load(DataStream* stream, Texture* page) = 0;
    virtual int getPagesCount() const = 0;
    virtual bool isBitmapFont() const { return false; }
    virtual void applyStyle(const FontStyleSettings& style) {}
    // Writes one glyph into the page buffer at the pen and advances the pen by the glyph's
    // advance x size.
    virtual void fillGlyph(TextPage& page, const GlyphData* glyph, Vector2<float>& pen, float size,
                           const GlyphData* previous) = 0;
    // The page a glyph of this font lies on.
    virtual int getGlyphPage(const GlyphData* glyph) const { return 0; }
    // The texture of a page (bitmap fonts), else null.
    virtual Texture* getPageTexture(int page) const { return nullptr; }
};

class BitmapFont : public Font {
public:
    class BitmapGlyphData : public GlyphData {
    public:
        float getAdvance() const override { return xoffset + width + restAdvance; }

        int page = 0;
        Rectangle<float> texRect;  // in texture units
        float width = 0.f;         // the rest in line heights
        float height = 0.f;
        float xoffset = 0.f;
        float yoffset = 0.f;
        float restAdvance = 0.f;
    };

    BitmapFont(const std::string& relativePath, const std::string& fullPath);
    ~BitmapFont() override;

    using Font::load;
    bool load(DataStream* stream, Texture* page) override;
    const GlyphData* getGlyphData(uint16_t code) override;
    float getBaseline() const override { return m_baseline; }
    float getLineHeight() const override { return m_lineHeight; }
    int getPagesCount() const override { return static_cast<int>(m_pages.size()); }
    bool isBitmapFont() const override { return true; }
    void fillGlyph(TextPage& page, const GlyphData* glyph, Vector2<float>& pen, float size,
                   const GlyphData* previous) override;
    int getGlyphPage(const GlyphData* glyph) const override;
    Texture* getPageTexture(int page) const override;

    const std::map<uint16_t, std::unique_ptr<BitmapGlyphData>>& glyphs() const { return m_glyphs; }

private:
    std::map<uint16_t, std::unique_ptr<BitmapGlyphData>> m_glyphs;
    float m_lineHeight = 0.f;
    float m_baseline = 0.35f;
    std::vector<Ptr<Texture>> m_pages;
};

}  // namespace QOREngine
