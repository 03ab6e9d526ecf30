#pragma once
// TrueType and OpenType fonts (".ttf", ".ttc", ".otf") through FreeType 2: the whole file in
// memory, one named style per face, glyphs measured on demand and drawn, with an optional
// outline, straight into the RGBA image of a text (TextPage::pixels).
//
// Threads: a font is loaded on the loader thread and used on the main thread afterwards. The
// one FreeType library is shared: every call that touches it (opening and closing faces, the
// stroker, rendering) runs under one process-wide mutex.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ResourceManager/Font.h"

struct FT_FaceRec_;

namespace QOREngine {

class FreeTypeFont : public Font {
public:
    class FreeTypeGlyphData : public GlyphData {
    public:
        float getAdvance() const override { return advance; }
        uint16_t code = 0;
        float advance = 0.f;        // per unit of size
        float descentOffset = 0.f;  // per unit of rendered size
        uint32_t glyphIndex = 0;
    };

    struct FreeTypeStyle {
        ~FreeTypeStyle();
        int faceIndex = 0;
        FT_FaceRec_* face = nullptr;
        // Glyphs by size and outline width: metrics are hinted at the size they are drawn at,
        // so each size keeps its own (what one size measured never changes another's layout).
        std::map<std::pair<float, float>, std::map<uint16_t, std::unique_ptr<FreeTypeGlyphData>>> glyphCache;
        float spaceAdvance = 0.f;
        bool kerning = false;
    };

    // A font collection is read up to this many faces.
    static constexpr long kMaxFaces = 64;

    FreeTypeFont(const std::string& relativePath, const std::string& fullPath);
    ~FreeTypeFont() override;

    using Font::load;
    bool load(DataStream* stream, Texture* page) override;
    const GlyphData* getGlyphData(uint16_t code) override;
    float getBaseline() const override;
    float getLineHeight() const override { return m_size; }
    int getPagesCount() const override { return 1; }
    void applyStyle(const FontStyleSettings& style) override;
    // The kerning between two glyphs drawn one after the other, in units of the font size (added
    // to the pen after previous, usually negative); 0 when the face has none.
    float getKerning(const GlyphData* previous, const GlyphData* glyph);
    void fillGlyph(TextPage& page, const GlyphData* glyph, Vector2<float>& pen, float size,
                   const GlyphData* previous) override;

    // Size below 1 becomes 1; the outline is clamped to [0, 0.2 x size).
    void update(float size, float outlineWidth);
    void setDrawingTarget(TextPage& page);
    void logStyles() const;
    void selectStyle(const std::string& name);
    // The descender of the current style at the character size last set, per rendered pixel
    // of size (0 without a style).
    float getDescent() const;

    float getSize() const { return m_size; }
    float getOutlineWidth() const { return m_outlineWidth; }
    float getInnerScale() const { return m_innerScale; }
    std::vector<std::string> getStyleNames() const;
    std::string getCurrentStyleName() const;
    const uint8_t* getTextColor() const { return m_textColor; }
    const uint8_t* getOutlineColor() const { return m_outlineColor; }

    // The span blender: coverage runs of row y blended into an RGBA image with a colour.
    struct Target {
        uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        uint8_t color[4] = {0, 0, 0, 0};
    };
    static void blendSpan(Target& target, int y, int x, int length, uint8_t coverage);

private:
    static bool setCharSize(FT_FaceRec_* face, float pixels);

    std::map<std::string, std::unique_ptr<FreeTypeStyle>> m_styles;
    FreeTypeStyle* m_currentStyle = nullptr;
    uint8_t m_textColor[4] = {255, 255, 255, 255};
    uint8_t m_outlineColor[4] = {255, 255, 255, 255};
    float m_outlineWidth = 0.f;
    float m_size = 32.f;
    float m_innerScale = 1.f;
    std::vector<uint8_t> m_fontData;
    Target m_target;
};

// Releases the shared FreeType library (at shutdown, after every font is gone).
void ReleaseFreeTypeLibrary();

}  // namespace QOREngine
