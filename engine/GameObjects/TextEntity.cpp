/*
 * Turns a UTF-8 string into drawable surfaces, with the layout put off until someone needs it.
 * Changes to things such as the text, bounds or font mark the mesh dirty, and recalculateMesh then
 * runs from drawing and from the size and box getters. It passes one MeshData through splitting,
 * measuring, fitting, allocation, glyph placement and hand-over, and the order is fixed because
 * each step reads what the previous ones stored. A bitmap font gives one surface of quads per font
 * page. A TrueType font gives a single image on surface 0, placed in a shared atlas page or,
 * failing that, in a texture of its own.
 */
#include "GameObjects/TextEntity.h"

#include <algorithm>
#include <cmath>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "Render/Surface.h"
#include "Render/TextImageAtlas.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/FreeTypeFont.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Utilities/LineBreak.h"
#include "Utilities/TextEncoding.h"

namespace QOREngine {

namespace {

// A text too big for its bounds is tried again this many times, each a tenth of the size smaller.
constexpr int kShrinkSteps = 10;

const Rectangle<float> kZeroRect{Vector2<float>(), Vector2<float>(), Vector2<float>(), Vector2<float>()};

// The working RGBA image of TrueType texts, kept from one rebuild to the next (up to the
// atlas's bound), so that texts made one after the other do not each allocate and fault in a
// large buffer. Main thread only; a rebuild inside another finds it taken and makes its own.
std::vector<uint8_t>& keptImage() {
    static auto* kept = new std::vector<uint8_t>();  // outlives every text
    return *kept;
}

// The larger of the two buffers stays, provided it is within the bound. After a swap the caller
// holds the old buffer, which is freed along with the caller's page.
void keepImage(std::vector<uint8_t>& pixels) {
    std::vector<uint8_t>& kept = keptImage();
    if (pixels.capacity() <= TextImageAtlas::kKeptScratchBytes && pixels.capacity() > kept.capacity())
        kept.swap(pixels);
}

}  // namespace

TextEntity::TextEntity() {
    m_name = "TextEntity";
    setFont(static_cast<Font*>(nullptr));
}

// The reload callback captures a raw this, and an atlas page's texture can live on for other
// texts, so the connection has to go before the object does.
TextEntity::~TextEntity() { m_textureConnection.remove(); }

TextEntity* CreateTextEntity() { return new TextEntity(); }

size_t TextEntity::getKeptImageBytes() { return keptImage().capacity(); }

// --- settings ---------------------------------------------------------------------------------

void TextEntity::setText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    m_meshDirty = true;
}

void TextEntity::setBounds(const Vector2<float>& bounds) {
    if (bounds == m_bounds) return;
    m_bounds = bounds;
    m_meshDirty = true;
}

Vector2<float> TextEntity::getBounds() {
    recalculateMesh();
    return m_bounds;
}

void TextEntity::setFont(const std::string& path) {
    Ptr<Font> font = INSTANCE(ResourceManager)->getFont(path);
    setFont(font.get());
}

// Null selects the system font. A different font also resets the size to its line height and makes
// one surface per font page, limited to what the 16-bit count can hold; the same font keeps the
// current size. The style is dropped in both cases.
void TextEntity::setFont(Font* font) {
    Ptr<Font> chosen(font);
    if (!chosen) chosen = INSTANCE(ResourceManager)->getSystemFont();
    if (chosen.get() != m_font.get()) {
        m_font = chosen;
        const int pages = m_font ? std::max(0, std::min(m_font->getPagesCount(), 0xFFFF)) : 0;
        setSurfacesCount(static_cast<uint16_t>(pages));
        m_fontSize = m_font ? m_font->getLineHeight() : 0.f;
        m_meshDirty = true;
    }
    m_fontStyle = nullptr;
}

void TextEntity::setTextAlignment(int alignment) {
    if (alignment == m_textAlignment) return;
    m_textAlignment = alignment;
    m_meshDirty = true;
}

void TextEntity::setHotSpotType(int type) {
    if (type == m_hotSpotType) return;
    m_hotSpotType = type;
    m_meshDirty = true;
}

// While a style is set it owns the size and both indents, so these setters are ignored until
// setFont drops the style.
void TextEntity::setFontSize(float size) {
    if (m_fontStyle || size == m_fontSize) return;
    m_fontSize = size;
    m_meshDirty = true;
}

// This is the extent of the laid-out text rather than of the bounds, after any shrinking; it is
// zero for an empty text.
Vector2<float> TextEntity::getSize() {
    recalculateMesh();
    return Vector2<float>(m_textRect.getWidth(), m_textRect.getHeight());
}

void TextEntity::setLettersIndent(float indent) {
    if (!m_fontStyle) m_lettersIndent = indent;
}

// Lines advance by (indent + 1) times the size: at size 20 an indent of 0.5 gives 30, and -1 gives
// 0. The clamp keeps later lines from climbing above earlier ones.
void TextEntity::setLinesIndent(float indent) {
    if (!m_fontStyle) m_linesIndent = std::max(indent, -1.f);
}

// The address of the style is kept, so the style must outlive its use here. Size and indents are
// copied now, while recalculateMesh applies the style to the font, and reads its double resolution
// setting, at each rebuild.
void TextEntity::setFontStyle(const std::string& name) {
    FontStyleSettings& style = INSTANCE(FontManager)->getStyleForText(name);
    // Must come first: setFont clears m_fontStyle and may overwrite m_fontSize, both of which are
    // set below.
    setFont(style.font.get());
    m_fontStyle = &style;
    m_fontSize = style.fontSize;
    m_lettersIndent = style.lettersIndent;
    m_linesIndent = style.linesIndent;
    m_meshDirty = true;
}

// --- the entity's hooks -----------------------------------------------------------------------

void TextEntity::render() {
    // The surfaces must match the current text before the base class draws them.
    recalculateMesh();
    RenderedObject::render();
}

const Rectangle<float>& TextEntity::getBoundingBox() {
    recalculateMesh();
    m_boundingBoxDirty = false;  // the layout stores the box; the vertices never replace it
    return m_boundingBox;
}

InputResponder* TextEntity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    // The whole box is hittable, gaps between letters included.
    const bool polygon = m_polygonHitTest;
    // The flag is only borrowed for the base class call and put back afterwards, so the caller's
    // own setting survives.
    m_polygonHitTest = false;
    InputResponder* result = RenderedObject::findResponderAt(localPoint, query);
    m_polygonHitTest = polygon;
    return result;
}

// Adds a half-transparent red outline of the text area to the base class border. The two differ
// when the bounds are larger than the text.
void TextEntity::drawDebugBorder() {
    RenderedObject::drawDebugBorder();
    if (m_textRect == kZeroRect) return;
    RenderSystem* renderSystem = RenderSystem::getInstance();
    if (!renderSystem) return;
    const Vector2<float> corners[4] = {m_textRect.getLeftTop(), m_textRect.getLeftBottom(), m_textRect.getRightBottom(),
                                       m_textRect.getRightTop()};
    renderSystem->drawRectOutline(m_worldMatrix, corners, Colorf(1.f, 0.f, 0.f, 0.5f));
}

// --- the layout -------------------------------------------------------------------------------

void TextEntity::recalculateMesh() {
    if (!m_meshDirty) return;
    // Cleared before the work, so a getter reached during the layout returns at once instead of
    // recursing, and a change made meanwhile stays marked for the next call.
    m_meshDirty = false;
    m_textureConnection.remove();
    // The old image's place is free for the new one.
    m_imageSlot.reset();
    // The zero rectangles also tell drawDebugBorder that there is no text area to outline.
    if (m_text.empty() || !m_font) {
        clearSurfaces();
        m_boundingBox = kZeroRect;
        m_textRect = kZeroRect;
        return;
    }
    QOR_LOG_DEBUG("text", "recalculateMesh('%s')", m_text.c_str());
    std::u16string text;
    // An invalid string is only logged; whatever was decoded into the buffer is still laid out.
    if (!DecodeUTF8ToUTF16(m_text, text)) QOR_LOG_ERROR("Invalid utf-8 string '%s'", m_text.c_str());
    // Has to precede measureWords, which takes its advances and kerning from the font.
    if (m_fontStyle) m_font->applyStyle(*m_fontStyle);

    MeshData mesh;
    splitIntoWords(mesh, text);
    measureWords(mesh);
    fitToBounds(mesh);
    allocatePageBuffers(mesh);
    generateGlyphsGeometry(mesh);
    applyMeshToSurfaces(mesh);
    // Comes after the surfaces are filled, as they are filled from these pixels. With a bitmap
    // font the buffer is empty and nothing is kept.
    if (!mesh.pages.empty()) keepImage(mesh.pages[0].pixels);
}

// Each line gets at least one word, possibly an empty one, so blank lines keep their height. Two
// blanks in a row make an empty word between them: "a", "", "b" for a and b two blanks apart,
// which gives two word gaps. A text ending in LF ends with an empty line.
void TextEntity::splitIntoWords(MeshData& mesh, const std::u16string& text) const {
    // One pass over the text: lines at LF, words at blanks, and inside a word a joined word at
    // every break opportunity of a CJK run.
    const size_t n = text.size();
    size_t lineStart = 0;
    while (true) {
        size_t lineEnd = text.find(u'\n', lineStart);
        if (lineEnd == std::u16string::npos) lineEnd = n;
        MeshData::Line line;
        size_t wordStart = lineStart;
        while (true) {
            const size_t wordEnd = static_cast<size_t>(
                std::find(text.begin() + static_cast<std::ptrdiff_t>(wordStart),
                          text.begin() + static_cast<std::ptrdiff_t>(lineEnd), u' ') -
                text.begin());
            size_t pieceStart = wordStart;
            bool joined = false;
            // In a run of three units that may break anywhere, this loop stores the first two as
            // separate pieces and the code after it stores the third. The second and third are
            // marked joined, so they get a letter gap instead of a word gap.
            for (size_t j = wordStart; j + 1 < wordEnd; ++j) {
                if (CanBreakBetween(static_cast<uint16_t>(text[j]), static_cast<uint16_t>(text[j + 1]))) {
                    MeshData::Word piece;
                    piece.text = text.substr(pieceStart, j + 1 - pieceStart);
                    piece.joined = joined;
                    line.words.push_back(std::move(piece));
                    pieceStart = j + 1;
                    joined = true;
                }
            }
            MeshData::Word word;
            word.text = text.substr(pieceStart, wordEnd - pieceStart);
            word.joined = joined;
            line.words.push_back(std::move(word));
            if (wordEnd == lineEnd) break;
            wordStart = wordEnd + 1;
        }
        mesh.lines.push_back(std::move(line));
        if (lineEnd == n) break;
        lineStart = lineEnd + 1;
    }
}

// Widths are stored for a font size of 1 and scaled later, so one measurement serves each size
// that fitToBounds tries.
void TextEntity::measureWords(MeshData& mesh) {
    auto* trueType = m_font->isBitmapFont() ? nullptr : dynamic_cast<FreeTypeFont*>(m_font.get());
    for (MeshData::Line& line : mesh.lines)
        for (MeshData::Word& word : line.words) {
            // The lookup goes by UTF-16 unit, so a character outside the basic plane is looked up
            // as two separate units.
            for (char16_t unit : word.text) {
                const Font::GlyphData* glyph = m_font->getGlyphData(static_cast<uint16_t>(unit));
                if (!glyph) glyph = m_font->getGlyphData('?');
                if (!glyph) continue;  // a font without '?' draws nothing for the unit
                // Kerning after the word's previous glyph moves the pen as drawing does.
                if (trueType && !word.glyphs.empty()) word.width += trueType->getKerning(word.glyphs.back(), glyph);
                word.glyphs.push_back(glyph);
                word.width += glyph->getAdvance();
            }
            // Indents lie between glyphs, not after the last: four glyphs with an indent of 0.1
            // add 0.3.
            if (word.glyphs.size() > 1) word.width += float(word.glyphs.size() - 1) * m_lettersIndent;
        }
}

// Starting at size 20 the tries are 20, 18, 16 and so on down to 2, and the loop ends at 0. The
// count of attempts bounds the loop when rounding leaves a tiny remainder above zero. A failed try
// leaves the mesh untouched, so the next one starts from the same unwrapped lines.
void TextEntity::fitToBounds(MeshData& mesh) {
    float size = m_fontSize;
    const double step = double(m_fontSize) / double(kShrinkSteps);
    bool fitted = false;
    int attempts = 0;
    while (size > 0.f && attempts <= kShrinkSteps) {
        ++attempts;
        if (layoutLines(mesh, size)) {
            fitted = true;
            break;
        }
        size = static_cast<float>(double(size) - step);
    }
    mesh.size = size;
    if (!fitted) {
        // Nothing fits: the lines stay unwrapped; their widths at the last size place them.
        float widest = 0.f;
        const float gap = size * m_font->getBaseline(), joinGap = size * m_lettersIndent;
        for (MeshData::Line& line : mesh.lines) {
            float width = 0.f;
            for (size_t k = 0; k < line.words.size(); ++k)
                width += line.words[k].width * size + (k == 0 ? 0.f : line.words[k].joined ? joinGap : gap);
            line.width = width;
            widest = std::max(widest, width);
        }
        mesh.actualBounds = Vector2<float>(widest, 0.f);
    }
}

// Returns false when the text does not fit at this size. A bound of zero or less means no limit in
// that direction.
bool TextEntity::layoutLines(MeshData& mesh, float size) {
    // Each word is placed once, onto the current line or the start of a new one: linear in the
    // text whatever the number of wrapped lines.
    std::vector<MeshData::Line> lines;
    lines.reserve(mesh.lines.size());
    // The font's baseline value, scaled by the size, serves as the width of a blank. Joined words
    // had no blank between them and take the letter gap.
    const float wordGap = size * m_font->getBaseline();
    const float joinGap = size * m_lettersIndent;
    float height = 0.f;
    float widest = 0.f;  // of this attempt only
    // Closes a line, adds its height and tells whether the total is still within the bounds.
    auto finishLine = [&](MeshData::Line&& line) {
        widest = std::max(widest, line.width);
        lines.push_back(std::move(line));
        height += (m_linesIndent + 1.f) * size;
        return !(m_bounds.y > 0.f && height > m_bounds.y);
    };
    for (const MeshData::Line& source : mesh.lines) {
        MeshData::Line line;
        float lineWidth = 0.f;
        for (const MeshData::Word& word : source.words) {
            float w = word.width * size;
            if (!line.words.empty()) w += word.joined ? joinGap : wordGap;
            // With a bound of 100, a gap of 5 and words of 60 and 50, the second needs 60 + 55 =
            // 115, so the first line closes at 60 and the second word starts a new line at 50,
            // without the gap.
            if (m_bounds.x > 0.f && lineWidth + w > m_bounds.x) {
                if (line.words.empty() || w > m_bounds.x) return false;
                // Only lines ended by wrapping carry this mark; GetWordSpacing stretches no
                // others.
                line.wrapped = true;
                if (!finishLine(std::move(line))) return false;
                line = MeshData::Line();
                lineWidth = 0.f;
                w = word.width * size;
                if (w > m_bounds.x) return false;
            }
            lineWidth += w;
            line.words.push_back(word);
            line.width = lineWidth;
        }
        if (!finishLine(std::move(line))) return false;
    }
    // The descent is added once, below the last line, so the height has to be checked again.
    if (!m_font->isBitmapFont()) {
        const auto* trueType = dynamic_cast<FreeTypeFont*>(m_font.get());
        height += size * (trueType ? trueType->getDescent() : 0.f);
        if (m_bounds.y > 0.f && height > m_bounds.y) return false;
    }
    // The mesh is written only here, once the whole text is known to fit.
    mesh.actualBounds = Vector2<float>(widest, height);
    mesh.lines = std::move(lines);
    return true;
}

// Gives the pen's advance before word i; for the first word that is the start of the line.
// Centring a line of 120 in 200 starts it at 40. Justifying a wrapped line of 170 with four
// blank-separated words in 200 adds 30 / 3 = 10 to each gap, while the last line of a paragraph
// keeps its natural gaps.
float TextEntity::GetWordSpacing(const MeshData& mesh, const MeshData::Line& line, size_t i, int alignment, float gap) {
    const float W = mesh.actualBounds.x;
    const float S = mesh.size;
    switch (alignment) {
        case ETextHorizontalAlignmentLeft: return i == 0 ? 0.f : S * gap;
        case ETextHorizontalAlignmentCenter: return i == 0 ? (W - line.width) * 0.5f : S * gap;
        case ETextHorizontalAlignmentRight: return i == 0 ? W - line.width : S * gap;
        case ETextHorizontalAlignmentJustify:
            if (i == 0) return 0.f;
            if (line.wrapped && line.words.size() > 1) return S * gap + (W - line.width) / float(line.words.size() - 1);
            return S * gap;
        default: break;
    }
    QOR_ASSERT(false && "Invalid m_textAlignment");
    return S * gap;
}

// Counts the glyphs per font page first, so that the arrays can be allocated once at their exact
// size. TrueType text needs no quad arrays; its image is sized in generateGlyphsGeometry.
void TextEntity::allocatePageBuffers(MeshData& mesh) {
    const int pages = std::max(0, m_font->getPagesCount());
    mesh.pages.clear();
    mesh.pages.resize(static_cast<size_t>(pages));
    for (const MeshData::Line& line : mesh.lines)
        for (const MeshData::Word& word : line.words)
            for (const Font::GlyphData* glyph : word.glyphs) {
                const int page = m_font->getGlyphPage(glyph);
                if (page >= 0 && page < pages) ++mesh.pages[static_cast<size_t>(page)].quads;
            }
    if (!m_font->isBitmapFont()) return;
    for (Page& page : mesh.pages) {
        // Indices are 16 bits wide and a quad takes four vertices, so one surface cannot address
        // an unlimited number of quads.
        if (page.quads > TextPage::kMaxQuads) {
            QOR_LOG_ERROR("Text of %d glyphs on one font page: only the first %d are drawn.", page.quads, TextPage::kMaxQuads);
            page.quads = TextPage::kMaxQuads;
        }
        if (page.quads <= 0) continue;
        page.vertices.reset(new Vector2<float>[static_cast<size_t>(page.quads) * 4]);
        page.texCoords.reset(new Vector2<float>[static_cast<size_t>(page.quads) * 4]);
        page.indices.reset(new uint16_t[static_cast<size_t>(page.quads) * 6]);
    }
}

// First fixes the rectangles, then walks a pen over the words. In bounds of 200 by 100, a centred
// text of 120 by 40 gets the offsets 40 and 30, and the box takes the full bounds. Vertical
// centring applies whenever a height is given.
void TextEntity::generateGlyphsGeometry(MeshData& mesh) {
    float offsetX = 0.f, offsetY = 0.f;
    // Must precede m_textRect, since justified lines reach across the whole bound and the image
    // has to be that wide.
    if (m_textAlignment == ETextHorizontalAlignmentJustify && m_bounds.x > 0.f) mesh.actualBounds.x = m_bounds.x;
    m_textRect = Rectangle<float>(mesh.actualBounds.x, mesh.actualBounds.y);
    if (m_bounds.y > 0.f) {
        QOR_ASSERT(mesh.actualBounds.y <= m_bounds.y);
        offsetY = (m_bounds.y - mesh.actualBounds.y) * 0.5f;
        mesh.actualBounds.y = m_bounds.y;
    }
    if (m_bounds.x > 0.f) {
        if (m_textAlignment == ETextHorizontalAlignmentCenter)
            offsetX = (m_bounds.x - mesh.actualBounds.x) * 0.5f;
        else if (m_textAlignment == ETextHorizontalAlignmentRight)
            offsetX = m_bounds.x - mesh.actualBounds.x;
        QOR_ASSERT(mesh.actualBounds.x <= m_bounds.x);
        mesh.actualBounds.x = m_bounds.x;
    }
    Rectangle<float> box(Vector2<float>(0.f, 0.f), mesh.actualBounds);
    const bool knownType = m_hotSpotType >= EHotSpotTypeLeftTop && m_hotSpotType <= EHotSpotTypeRightBottom;
    QOR_ASSERT(knownType);  // another value anchors the area at its left-top corner
    const Vector2<float> hs =
        knownType ? box.getHotSpotForType(static_cast<EHotSpotType>(m_hotSpotType)) : Vector2<float>(0.f, 0.f);
    // Shifts the box so that the hot spot falls on the local origin: for a centre anchor a box of
    // 200 by 100 starts at (-100, -50).
    box.setOrigin(Vector2<float>(-hs.x, -hs.y));
    m_boundingBox = box;
    m_boundingBoxDirty = false;
    m_hotSpot = hs;
    m_textRect.setOrigin(Vector2<float>(-hs.x + offsetX, -hs.y + offsetY));

    const float S = mesh.size;
    const float letterGap = m_lettersIndent * S;
    const float lineAdvance = (m_linesIndent + 1.f) * S;
    const bool bitmap = m_font->isBitmapFont();
    Vector2<float> pen;
    auto* trueType = bitmap ? nullptr : dynamic_cast<FreeTypeFont*>(m_font.get());
    if (!bitmap) {
        if (mesh.pages.empty() || !trueType) return;
        Page& page = mesh.pages[0];
        // Double resolution enlarges only the image; the vertices still come from m_textRect, so
        // the size on screen is unchanged.
        page.scale = (m_fontStyle && m_fontStyle->doubleResolution) ? 2 : 1;
        const float w = m_textRect.getWidth(), h = m_textRect.getHeight();
        int width = static_cast<int>(page.scale * w), height = static_cast<int>(page.scale * h);
        if (width <= 0 || height <= 0) return;
        // The conversion above cuts fractions off, so a width of 120.4 gets 121 pixels at scale 1.
        // A fraction of up to 0.05 is ignored.
        if (w - std::floor(w) > 0.05f) ++width;
        if (h - std::floor(h) > 0.05f) ++height;
        RenderSystem* renderSystem = RenderSystem::getInstance();
        const int maxSide = renderSystem && renderSystem->getMaxTextureSize() ? int(renderSystem->getMaxTextureSize()) : 4096;
        page.width = std::min(width, maxSide);
        page.height = std::min(height, maxSide);
        // Leaves the page's empty buffer in place of the kept one. The assign then clears the old
        // image while reusing the capacity.
        page.pixels.swap(keptImage());
        page.pixels.assign(static_cast<size_t>(page.width) * page.height * 4, 0);
        trueType->setDrawingTarget(page);
        pen.y = 0.f;
    } else {
        // Bitmap quads are placed directly in the entity's space, so the pen includes the offset
        // and hot spot. A TrueType pen moves inside the image, which m_textRect positions.
        pen.y = offsetY - hs.y;
    }
    const float gap = m_font->getBaseline();
    for (const MeshData::Line& line : mesh.lines) {
        // GetWordSpacing measures from the bounds by now, but the image starts offsetX inside
        // them. With a bound of 200, a widest line of 120 and a centred line of 80, that is 60 -
        // 40 = 20, the right margin within an image 120 wide.
        pen.x = bitmap ? -hs.x : -offsetX;
        for (size_t i = 0; i < line.words.size(); ++i) {
            const MeshData::Word& word = line.words[i];
            if (i > 0 && word.joined)
                pen.x += letterGap;
            else
                pen.x += GetWordSpacing(mesh, line, i, m_textAlignment, gap);
            for (size_t g = 0; g < word.glyphs.size(); ++g) {
                if (g > 0) pen.x += letterGap;
                const Font::GlyphData* glyph = word.glyphs[g];
                const int p = bitmap ? m_font->getGlyphPage(glyph) : 0;
                // A glyph without a page, or beyond the quads allocated, is not drawn but still
                // moves the pen, so the following glyphs keep their places.
                if (p < 0 || static_cast<size_t>(p) >= mesh.pages.size() ||
                    (bitmap && mesh.pages[static_cast<size_t>(p)].filled >= mesh.pages[static_cast<size_t>(p)].quads)) {
                    pen.x += glyph->getAdvance() * S;
                    continue;
                }
                // The previous glyph is null at the start of a word, so kerning does not reach
                // across words, just as in measureWords.
                m_font->fillGlyph(mesh.pages[static_cast<size_t>(p)], glyph, pen, S, g > 0 ? word.glyphs[g - 1] : nullptr);
            }
        }
        pen.y += lineAdvance;
    }
    if (trueType) {
        Page none;
        trueType->setDrawingTarget(none);  // the image is handed over next
    }
}

void TextEntity::applyMeshToSurfaces(MeshData& mesh) {
    const int pages = std::min<int>(m_font->getPagesCount(), int(mesh.pages.size()));
    if (!m_font->isBitmapFont()) {
        Surface* surface = getSurface(0);
        if (mesh.pages.empty() || !surface) return;
        Page& page = mesh.pages[0];
        if (page.width <= 0 || page.height <= 0) return;
        const Rectangle<float>& rect = m_textRect == kZeroRect ? m_boundingBox : m_textRect;
        // The corner order here must match that of the texture coordinates set in
        // applyImageToSurface and applyOwnTexture.
        surface->setVertices({rect.getLeftTop(), rect.getLeftBottom(), rect.getRightBottom(), rect.getRightTop()});
        applyImageToSurface(surface, page);
        return;
    }
    for (int p = 0; p < pages; ++p) {
        Surface* surface = getSurface(static_cast<uint32_t>(p));
        if (!surface) continue;
        Page& page = mesh.pages[static_cast<size_t>(p)];
        // A page this text does not use may still hold quads of the previous text.
        if (page.filled <= 0) {
            surface->clear();
            continue;
        }
        // Counts the quads really written, which can be fewer than were allocated. The page gives
        // up its arrays below, leaving them to the surface.
        const uint32_t quads = static_cast<uint32_t>(page.filled);
        surface->setVerticesData(quads * 4, page.vertices.release(), true);
        surface->setTexCoordsData(quads * 4, page.texCoords.release(), true);
        surface->setIndicesData(quads * 6, page.indices.release(), true);
        surface->setTexture(m_font->getPageTexture(p));
    }
}

void TextEntity::applyImageToSurface(Surface* surface, Page& page) {
    m_imageSlot = TextImageAtlas::instance().place(page.pixels.data(), page.width, page.height);
    if (m_imageSlot) {
        // The image's texels of the page: the same texels its own texture would give, at the
        // same places between the corners.
        Texture* texture = m_imageSlot->getTexture();
        // On a page with a side of 512, an image of 128 by 64 at (256, 32) spans 0.5 to 0.75
        // across and 0.0625 to 0.1875 down.
        const float side = static_cast<float>(m_imageSlot->getPageSide());
        const float u0 = static_cast<float>(m_imageSlot->getX()) / side;
        const float v0 = static_cast<float>(m_imageSlot->getY()) / side;
        const float u1 = static_cast<float>(m_imageSlot->getX() + page.width) / side;
        const float v1 = static_cast<float>(m_imageSlot->getY() + page.height) / side;
        surface->setTexCoords({{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
        m_textureConnection = texture->onReloaded.add([this](Resource*) { refreshProperties(); });
        surface->setTexture(texture);
        return;
    }
    applyOwnTexture(surface, page);
}

// Used when the atlas has no place for the image, and by useOwnTexture. If no texture can be
// created, the surface stays as it was.
void TextEntity::applyOwnTexture(Surface* surface, Page& page) {
    Ptr<Texture> texture = INSTANCE(ResourceManager)->createEmptyTexture(Vector2<int>(page.width, page.height),
                                                                           PixelFormatRGBA8888, " for TTF rendering");
    if (!texture) return;
    const Vector2<float> extent = texture->getTexCoordsExtent();
    surface->setTexCoords({{0.f, 0.f}, {0.f, extent.y}, {extent.x, extent.y}, {extent.x, 0.f}});
    m_textureConnection = texture->onReloaded.add([this](Resource*) { refreshProperties(); });
    if (RenderSystem* renderSystem = RenderSystem::getInstance())
        renderSystem->setTextureData(texture->getHandle(), 0, 0, page.width, page.height, page.pixels.data(),
                                     PixelFormatRGBA8888);
    surface->setTexture(texture.get());
}

// Moves the text's image out of the shared page. Nothing happens if it has no place there, as with
// a bitmap font, an empty text or a texture of its own. The move lasts until the next rebuild,
// which tries the atlas again.
void TextEntity::useOwnTexture() {
    recalculateMesh();
    Surface* surface = getSurface(0);
    if (!m_imageSlot || !surface) return;
    // The image read back from its page (a script may read or change the texture it is given;
    // it must not see or touch the other texts of the page).
    PixelsBuffer pixels = m_imageSlot->getTexture()->extractContent(m_imageSlot->getX(), m_imageSlot->getY(),
                                                                    m_imageSlot->getWidth(), m_imageSlot->getHeight());
    Page page;
    page.width = pixels.width;
    page.height = pixels.height;
    page.pixels = std::move(pixels.data);
    // The pixels are already copied out, so the place can be given up. The callback goes first, as
    // it belongs to the shared page's texture.
    m_textureConnection.remove();
    m_imageSlot.reset();
    if (page.width <= 0 || page.height <= 0 ||
        page.pixels.size() != static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * 4) {
        QOR_LOG_ERROR("The image of text '%s' could not be read back from its page.", m_text.c_str());
        // The place in the atlas is gone by now, so the image has to be made again from the text
        // at the next layout.
        m_meshDirty = true;
        return;
    }
    applyOwnTexture(surface, page);
}

}  // namespace QOREngine
