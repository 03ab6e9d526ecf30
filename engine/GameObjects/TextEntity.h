#pragma once
// The text label: one UTF-8 string in one font, laid out inside an optional area (a side of 0
// or less leaves that axis unbounded), aligned left, centre, right or justified, shrunk in
// tenths of its size until it fits, and anchored at one of nine hot-spot points of its area.
// The mesh (glyph quads per bitmap-font page, or one quad showing an RGBA image of the block
// for a TrueType font) is rebuilt lazily by recalculateMesh when the text is next drawn,
// measured or hit-tested. Lines break at LF and at blanks, and inside CJK runs by the
// line-break classes (Utilities/LineBreak.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Notification/Notification.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/Font.h"

namespace QOREngine {

struct FontStyleSettings;
class TextImageSlot;

class TextEntity : public RenderedObject {
public:
    enum ETextHorizontalAlignment {
        ETextHorizontalAlignmentLeft = 0,
        ETextHorizontalAlignmentCenter = 1,
        ETextHorizontalAlignmentRight = 2,
        ETextHorizontalAlignmentJustify = 3,
    };
    enum ETextHotSpotType {
        ETextHotSpotTypeLeftTop = EHotSpotTypeLeftTop,
        ETextHotSpotTypeTop = EHotSpotTypeTop,
        ETextHotSpotTypeRightTop = EHotSpotTypeRightTop,
        ETextHotSpotTypeLeft = EHotSpotTypeLeft,
        ETextHotSpotTypeCenter = EHotSpotTypeCenter,
        ETextHotSpotTypeRight = EHotSpotTypeRight,
        ETextHotSpotTypeLeftBottom = EHotSpotTypeLeftBottom,
        ETextHotSpotTypeBottom = EHotSpotTypeBottom,
        ETextHotSpotTypeRightBottom = EHotSpotTypeRightBottom,
    };

    using Page = TextPage;

    // One rebuild's working data.
    struct MeshData {
        struct Word {
            std::u16string text;
            std::vector<const Font::GlyphData*> glyphs;
            float width = 0.f;  // size-independent
            bool joined = false;
        };
        struct Line {
            std::vector<Word> words;
            float width = 0.f;
            bool wrapped = false;
        };
        float size = 0.f;
        Vector2<float> actualBounds;
        std::vector<Line> lines;
        std::vector<Page> pages;
    };

    TextEntity();
    ~TextEntity() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    void render() override;
    bool isOfKind(int kind) const override {
        return kind == QORKindEntity || kind == QORKindRenderedObject || kind == QORKindText;
    }
    const Rectangle<float>& getBoundingBox() override;
    void drawDebugBorder() override;

    void setText(const std::string& text);
    const std::string& getText() const { return m_text; }
    void setBounds(const Vector2<float>& bounds);
    void setBounds(float width, float height) { setBounds(Vector2<float>(width, height)); }
    Vector2<float> getBounds();
    // The font of a path through the resource manager (null path or unknown kind: the default).
    void setFont(const std::string& path);
    // Null means the default (system) font; ends any font style.
    void setFont(Font* font);
    Font* getFont() const { return m_font.get(); }
    void setTextAlignment(int alignment);
    int getTextAlignment() const { return m_textAlignment; }
    void setHotSpotType(int type);
    int getHotSpotType() const { return m_hotSpotType; }
    void setFontSize(float size);
    void setHeight(float size) { setFontSize(size); }
    float getFontSize() const { return m_fontSize; }
    float getHeight() const { return m_fontSize; }
    // (width, height) of the laid-out text block.
    Vector2<float> getSize();
    void setLettersIndent(float indent);
    float getLettersIndent() const { return m_lettersIndent; }
    void setLinesIndent(float indent);
    float getLinesIndent() const { return m_linesIndent; }
    void setFontStyle(const std::string& name);
    const FontStyleSettings* getFontStyle() const { return m_fontStyle; }
    void refreshProperties() { m_meshDirty = true; }
    bool isMeshDirty() const { return m_meshDirty; }
    const Rectangle<float>& getTextRect() const { return m_textRect; }

    // The rebuild (does nothing while the text is clean).
    void recalculateMesh();
    // A TrueType image drawn from the shared text image pages moves into a texture of its own
    // (as texts had before the pages), for callers that are handed the text's texture. The next
    // rebuild puts the new image into the pages again.
    void useOwnTexture();
    // The TrueType image's place in the shared pages; null while it has a texture of its own.
    const TextImageSlot* getImageSlot() const { return m_imageSlot.get(); }
    // The bytes of the TrueType working image kept for the next rebuild (at most
    // TextImageAtlas::kKeptScratchBytes).
    static size_t getKeptImageBytes();
    // The horizontal offset placed before word i of a line.
    static float GetWordSpacing(const MeshData& mesh, const MeshData::Line& line, size_t i, int alignment, float gap);

private:
    void splitIntoWords(MeshData& mesh, const std::u16string& text) const;
    void measureWords(MeshData& mesh);
    void fitToBounds(MeshData& mesh);
    bool layoutLines(MeshData& mesh, float size);
    void allocatePageBuffers(MeshData& mesh);
    void generateGlyphsGeometry(MeshData& mesh);
    void applyMeshToSurfaces(MeshData& mesh);
    // Hands a TrueType image to the surface: a slot of the shared text image pages, or (too
    // large for a page, or the pages switched off) a texture of its own.
    void applyImageToSurface(Surface* surface, Page& page);
    void applyOwnTexture(Surface* surface, Page& page);

    float m_fontSize = 0.f;
    Ptr<Font> m_font;
    std::string m_text;
    Vector2<float> m_bounds;
    Rectangle<float> m_textRect{Vector2<float>(), Vector2<float>(), Vector2<float>(), Vector2<float>()};
    float m_lettersIndent = 0.f;
    float m_linesIndent = 0.f;
    // Kept as numbers: scripts may pass any value, which the layout reports.
    int m_hotSpotType = ETextHotSpotTypeCenter;
    int m_textAlignment = ETextHorizontalAlignmentCenter;
    const FontStyleSettings* m_fontStyle = nullptr;
    bool m_meshDirty = false;
    // The TrueType texture's re-creation rebuilds the text; held so it ends with the text.
    Connection m_textureConnection;
    // The TrueType image's place in the shared pages (none while it has its own texture).
    std::unique_ptr<TextImageSlot> m_imageSlot;
};

TextEntity* CreateTextEntity();

}  // namespace QOREngine
