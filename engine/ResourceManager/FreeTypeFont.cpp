/*
 * Reads a TrueType or OpenType file held in memory, measures glyphs as fractions of the font size
 * and rasterises them into a text's RGBA image. load opens the faces as named styles; applyStyle
 * picks one and sets the colours, size and outline that getGlyphData and fillGlyph work with.
 * These settings sit in the font, not in the text, so a style has to be applied before measuring
 * or drawing, and setDrawingTarget has to come before fillGlyph for pixels to appear. The mutex is
 * not recursive: code that holds it cannot call a method that takes it.
 */
#include "ResourceManager/FreeTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/FontManager.h"

namespace QOREngine {

namespace {

// The one FreeType library; every use of it (faces opened and closed, strokers, rendering)
// holds this mutex, since the loader thread and the main thread both reach it.
std::mutex& freeTypeMutex() {
    static std::mutex mutex;
    return mutex;
}
FT_Library g_library = nullptr;

// With the mutex held.
FT_Library sharedLibrary() {
    // Created on first use. After a failure the pointer stays null, so the next call tries again.
    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        QOR_LOG_ERROR("FreeType cannot be initialised.");
    }
    return g_library;
}

// FreeType calls this for the covered runs of a row; user is the Target that fillGlyph put into
// the raster parameters.
void spanFunction(int y, int count, const FT_Span* spans, void* user) {
    auto* target = static_cast<FreeTypeFont::Target*>(user);
    for (int i = 0; i < count; ++i) FreeTypeFont::blendSpan(*target, y, spans[i].x, spans[i].len, spans[i].coverage);
}

uint8_t toByte(float channel) {
    const float value = channel * 255.f;
    // Written as a negated test so that NaN also gives 0. Fractions are cut off: 0.5 gives 127.
    if (!(value > 0.f)) return 0;
    return value >= 255.f ? 255 : static_cast<uint8_t>(value);
}

}  // namespace

void ReleaseFreeTypeLibrary() {
    std::lock_guard<std::mutex> lock(freeTypeMutex());
    // This also frees faces still open in the library, so a style destroyed later would close its
    // face twice. The null pointer lets a later use start the library anew.
    if (g_library) FT_Done_FreeType(g_library);
    g_library = nullptr;
}

// Takes the mutex, so a style must not be destroyed while the caller holds it.
FreeTypeFont::FreeTypeStyle::~FreeTypeStyle() {
    if (!face) return;
    std::lock_guard<std::mutex> lock(freeTypeMutex());
    FT_Done_Face(face);
}

FreeTypeFont::FreeTypeFont(const std::string& relativePath, const std::string& fullPath) : Font(relativePath, fullPath) {}

// Members are destroyed in reverse order of declaration, which would free m_fontData before
// m_styles; hence the explicit clear.
FreeTypeFont::~FreeTypeFont() {
    m_currentStyle = nullptr;
    m_styles.clear();  // the faces go before the data they read
}

bool FreeTypeFont::load(DataStream* stream, Texture*) {
    if (!stream || stream->getSize64() <= 0) return false;
    std::vector<uint8_t> bytes = stream->readRemaining();
    if (bytes.empty()) return false;
    m_fontData = std::move(bytes);
    // FreeType does not copy a memory font: the faces read from this buffer as long as they are
    // open, so it must not change or move.
    const FT_Byte* data = m_fontData.data();
    const FT_Long size = static_cast<FT_Long>(m_fontData.size());

    FT_Long faces = 0;
    {
        std::lock_guard<std::mutex> lock(freeTypeMutex());
        FT_Library library = sharedLibrary();
        // Face 0 is opened just to learn how many faces the file holds.
        FT_Face first = nullptr;
        if (!library || FT_New_Memory_Face(library, data, size, 0, &first) != 0) return false;
        faces = first->num_faces;
        FT_Done_Face(first);
    }
    if (faces <= 0) return false;
    if (faces > kMaxFaces) {
        QOR_LOG_ERROR("Font '%s' claims %ld faces: only the first %ld are read.", getRelativePath().c_str(), long(faces),
                      long(kMaxFaces));
        faces = kMaxFaces;
    }
    for (FT_Long i = 0; i < faces; ++i) {
        // Declared outside the locked block, so that on continue the lock is released before the
        // style's destructor asks for it.
        auto style = std::make_unique<FreeTypeStyle>();
        style->faceIndex = static_cast<int>(i);
        {
            std::lock_guard<std::mutex> lock(freeTypeMutex());
            FT_Face face = nullptr;
            if (FT_New_Memory_Face(sharedLibrary(), data, size, i, &face) != 0) {
                QOR_LOG_ERROR("Font '%s': face %ld cannot be opened.", getRelativePath().c_str(), long(i));
                continue;
            }
            style->face = face;
            // 6400 is 100 points in 1/64 units, which at 72 dpi is 100 pixels. Measuring and
            // drawing set their own size later.
            if (FT_Set_Char_Size(face, 0, 6400, 72, 72) != 0) {
                QOR_LOG_ERROR("Font '%s': face %ld cannot be sized.", getRelativePath().c_str(), long(i));
                continue;  // the style's destructor closes the face (it takes the mutex itself)
            }
            style->kerning = FT_HAS_KERNING(face);
        }
        // FreeType may leave the style name out.
        const char* styleName = style->face->style_name;
        const std::string name = styleName && *styleName ? styleName : "face" + std::to_string(i);
        FreeTypeStyle* raw = style.get();
        m_styles[name] = std::move(style);  // a later face of the same name replaces (and closes) the earlier
        // Set at once, since the replaced style may have been the current one. getGlyphData below
        // measures the current style, and after the loop the last face read stays selected.
        m_currentStyle = raw;
        const GlyphData* space = getGlyphData(32);
        raw->spaceAdvance = space ? space->getAdvance() : 0.25f;
    }
    QOR_ASSERT(m_currentStyle != NULL);
    return m_currentStyle != nullptr;
}

bool FreeTypeFont::setCharSize(FT_FaceRec_* face, float pixels) {
    // FreeType sizes are in 1/64 pixel here, as 72 dpi makes a point one pixel: 28 becomes 1792.
    // The minimum of 1 keeps a tiny size from becoming 0.
    const FT_F26Dot6 size = std::max<FT_F26Dot6>(1, static_cast<FT_F26Dot6>(pixels * 64.f));
    return FT_Set_Char_Size(face, 0, size, 72, 72) == 0;
}

const Font::GlyphData* FreeTypeFont::getGlyphData(uint16_t code) {
    if (!m_currentStyle || !m_currentStyle->face) return nullptr;
    // The returned pointers stay valid when size or outline changes, since other sizes go to their
    // own map and the glyphs are held by pointer.
    auto& cache = m_currentStyle->glyphCache[std::make_pair(m_size, m_outlineWidth)];
    auto found = cache.find(code);
    if (found != cache.end()) return found->second.get();

    FT_Face face = m_currentStyle->face;
    std::lock_guard<std::mutex> lock(freeTypeMutex());
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 means the face lacks the character. Nothing is cached, so the next request looks it
    // up again.
    if (index == 0) return nullptr;
    const float c = m_innerScale * m_size;
    if (!setCharSize(face, c) || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return nullptr;
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    auto glyph = std::make_unique<FreeTypeGlyphData>();
    glyph->code = code;
    // The glyph is measured at the inner size and gains an outline width on both sides, 2 x 64
    // units. With size 32 and outline 2 the inner size is 28; a 14 pixel advance gives (896 + 256)
    // / 2048 = 0.5625, or 18 pixels at size 32.
    glyph->advance = (float(metrics.horiAdvance) + m_outlineWidth * 128.f) / (m_size * 64.f);
    glyph->descentOffset = (float(metrics.height - metrics.horiBearingY) - m_outlineWidth * 64.f) / (c * 64.f);
    glyph->glyphIndex = index;
    const GlyphData* result = glyph.get();
    cache[code] = std::move(glyph);
    return result;
}

// The space's advance as load measured it; later size or outline changes do not alter it.
float FreeTypeFont::getBaseline() const { return m_currentStyle ? m_currentStyle->spaceAdvance : 0.f; }

float FreeTypeFont::getDescent() const {
    if (!m_currentStyle || !m_currentStyle->face || !m_currentStyle->face->size) return 0.f;
    const float c = m_size * m_innerScale;
    // The face is shared by every size of the style and keeps the size it was last set to (by
    // another text's glyphs or drawing): the descent is read at this text's own size.
    FT_Face face = m_currentStyle->face;
    std::lock_guard<std::mutex> lock(freeTypeMutex());
    if (!setCharSize(face, c)) return 0.f;
    // FreeType's descender is negative below the baseline, so the sign is turned: -448 units at 28
    // pixels give 0.25.
    return -float(face->size->metrics.descender) / (64.f * c);
}

void FreeTypeFont::update(float size, float outlineWidth) {
    // The size is settled first because the outline limit depends on it. Size 20 with outline 10
    // gets outline 4 and inner scale (20 - 8) / 20 = 0.6.
    if (size < 1.f) size = 1.f;
    if (outlineWidth < 0.f) outlineWidth = 0.f;
    if (outlineWidth >= 0.2f * size) outlineWidth = 0.2f * size;
    if (size == m_size && outlineWidth == m_outlineWidth) return;
    m_size = size;
    m_outlineWidth = outlineWidth;
    m_innerScale = (size - 2.f * outlineWidth) / size;
}

void FreeTypeFont::applyStyle(const FontStyleSettings& style) {
    selectStyle(style.faceStyleName);
    const Colorf& o = style.outlineColor;
    const Colorf& t = style.textColor;
    m_outlineColor[0] = toByte(o.r), m_outlineColor[1] = toByte(o.g), m_outlineColor[2] = toByte(o.b),
    m_outlineColor[3] = toByte(o.a);
    m_textColor[0] = toByte(t.r), m_textColor[1] = toByte(t.g), m_textColor[2] = toByte(t.b), m_textColor[3] = toByte(t.a);
    update(style.fontSize, style.outlineWidth);
}

void FreeTypeFont::selectStyle(const std::string& name) {
    auto found = m_styles.find(name);
    // An unknown name keeps the style that was current.
    if (found != m_styles.end()) m_currentStyle = found->second.get();
}

std::vector<std::string> FreeTypeFont::getStyleNames() const {
    std::vector<std::string> names;
    for (const auto& entry : m_styles) names.push_back(entry.first);
    return names;
}

std::string FreeTypeFont::getCurrentStyleName() const {
    for (const auto& entry : m_styles)
        if (entry.second.get() == m_currentStyle) return entry.first;
    return std::string();
}

void FreeTypeFont::logStyles() const {
    std::string text = "FreeType Font ('" + getRelativePath() + "') Available Styles:";
    for (const auto& entry : m_styles) text += "\n " + entry.first;
    QOR_LOG_INFO("%s", text.c_str());
}

void FreeTypeFont::setDrawingTarget(TextPage& page) {
    // Keeps a bare pointer into the page's image, which must not be resized or freed while glyphs
    // are drawn. An image smaller than its stated size gets zero dimensions, so blendSpan writes
    // nothing.
    m_target.pixels = page.pixels.empty() ? nullptr : page.pixels.data();
    const bool sized = page.width > 0 && page.height > 0 &&
                       page.pixels.size() >= static_cast<size_t>(page.width) * page.height * 4;
    m_target.width = sized ? page.width : 0;
    m_target.height = sized ? page.height : 0;
}

void FreeTypeFont::blendSpan(Target& target, int y, int x, int length, uint8_t coverage) {
    if (!target.pixels || y < 0 || y >= target.height) return;
    // Clips the run to the row: x -3 with length 10 covers pixels 0 to 6.
    int from = std::max(x, 0);
    const int to = std::min(x + length, target.width);
    const unsigned e = unsigned(coverage) * target.color[3] / 255u;
    for (; from < to; ++from) {
        uint8_t* p = target.pixels + (static_cast<size_t>(y) * target.width + from) * 4;
        // Colour is mixed by e, alpha is added and capped. With e 51, colour 200 over 100 gives
        // (200 x 51 + 204 x 100) / 255 = 120, and alpha 230 becomes 255.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255u, (target.color[c] * e + (255u - e) * p[c]) / 255u));
        p[3] = static_cast<uint8_t>(std::min(255u, e + p[3]));
    }
}

float FreeTypeFont::getKerning(const GlyphData* previous, const GlyphData* glyph) {
    FT_Face face = m_currentStyle ? m_currentStyle->face : nullptr;
    if (!face || !previous || !glyph || !m_currentStyle->kerning || face->units_per_EM == 0) return 0.f;
    // Both glyphs must come from a FreeTypeFont, as the casts are unchecked.
    const auto* before = static_cast<const FreeTypeGlyphData*>(previous);
    const auto* after = static_cast<const FreeTypeGlyphData*>(glyph);
    FT_Vector delta{0, 0};
    {
        std::lock_guard<std::mutex> lock(freeTypeMutex());
        if (FT_Get_Kerning(face, before->glyphIndex, after->glyphIndex, FT_KERNING_UNSCALED, &delta) != 0) return 0.f;
    }
    // Font units per em, drawn at the inner size (the outline keeps its own width).
    return float(delta.x) * m_innerScale / float(face->units_per_EM);
}

void FreeTypeFont::fillGlyph(TextPage& page, const GlyphData* data, Vector2<float>& pen, float size,
                             const GlyphData* previous) {
    const auto* glyph = static_cast<const FreeTypeGlyphData*>(data);
    if (!glyph) return;
    const float advance = glyph->advance * size;
    // The kerning moves this glyph and, through the pen, every one after it on the line, as the
    // layout measured it.
    pen.x += getKerning(previous, glyph) * size;
    // With nothing to draw into, the pen still moves, so positions match the measured layout.
    if (!m_currentStyle || !m_currentStyle->face || !m_target.pixels) {
        pen.x += advance;
        return;
    }
    FT_Face face = m_currentStyle->face;
    const float k = float(page.scale);
    // The outline was set for m_size and is rescaled to the size drawn. At scale 2, size 32 and
    // outline 2, o is 4 and r is 56, and 56 + 2 x 4 fills the 64 image pixels.
    const float o = m_outlineWidth * k * size / m_size;
    const float r = k * size * m_innerScale;
    // A glyph wholly outside the image (a long word runs far past it) is not rasterised: a margin
    // of two sizes covers every overhang of the outline.
    const float margin = 2.f * (r + o);
    const float left = pen.x * k, top = pen.y * k;
    if (left - margin > float(m_target.width) || left + advance * k + margin < 0.f ||
        top - margin > float(m_target.height) || top + 2.f * margin < 0.f) {
        pen.x += advance;
        return;
    }

    // Taken only now, because getKerning above locks the same mutex.
    std::lock_guard<std::mutex> lock(freeTypeMutex());
    FT_Library library = sharedLibrary();
    FT_Glyph outline = nullptr;
    if (library && r * 64.f >= 1.f && setCharSize(face, r) &&
        FT_Load_Glyph(face, glyph->glyphIndex, FT_LOAD_NO_BITMAP) == 0 && FT_Get_Glyph(face->glyph, &outline) == 0 &&
        outline->format == FT_GLYPH_FORMAT_OUTLINE) {
        // FreeType's y axis points up and image rows run down, so y is negated (0x10000 is 1.0 in
        // 16.16).
        FT_Matrix flip = {0x10000, 0, 0, -0x10000};
        FT_Glyph_Transform(outline, &flip, nullptr);
        FT_Pos x = static_cast<FT_Pos>((pen.x * k + o) * 64.f);
        // The pen marks the top of the line; the ascender, already in 1/64 pixel at the size just
        // set, leads down to the baseline.
        const FT_Pos y = static_cast<FT_Pos>((pen.y * k + o) * 64.f + float(face->size->metrics.ascender));
        FT_Raster_Params params{};
        // Direct mode sends spans to the callback instead of a bitmap, and the clip box keeps them
        // within the image.
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = &spanFunction;
        params.user = &m_target;
        params.clip_box.xMin = 0;
        params.clip_box.yMin = 0;
        params.clip_box.xMax = m_target.width;
        params.clip_box.yMax = m_target.height;

        // Moves the shape it is given, so the border and the body are separate copies of the
        // outline.
        auto draw = [&](FT_Glyph shape, const uint8_t* color) {
            std::copy(color, color + 4, m_target.color);
            FT_Outline* points = &reinterpret_cast<FT_OutlineGlyph>(shape)->outline;
            FT_Outline_Translate(points, x, y);
            FT_Outline_Render(library, points, &params);
        };
        // The border goes first because the body is painted over its filled middle.
        if (o > 0.f) {
            FT_Glyph stroked = nullptr;
            FT_Stroker stroker = nullptr;
            if (FT_Glyph_Copy(outline, &stroked) == 0 && FT_Stroker_New(library, &stroker) == 0) {
                FT_Stroker_Set(stroker, static_cast<FT_Fixed>(o * 64.f), FT_STROKER_LINECAP_ROUND,
                               FT_STROKER_LINEJOIN_ROUND, 0);
                // Picks the outer border and, on success, replaces and frees the copy, so stroked
                // is released once below either way.
                if (FT_Glyph_StrokeBorder(&stroked, stroker, 0, 1) == 0 && stroked->format == FT_GLYPH_FORMAT_OUTLINE)
                    draw(stroked, m_outlineColor);
            }
            if (stroker) FT_Stroker_Done(stroker);
            if (stroked) FT_Done_Glyph(stroked);
        }
        FT_Glyph body = nullptr;
        if (FT_Glyph_Copy(outline, &body) == 0) {
            draw(body, m_textColor);
            FT_Done_Glyph(body);
        }
    }
    // Also frees a glyph that was fetched but is not an outline. The pen advances even when
    // drawing failed.
    if (outline) FT_Done_Glyph(outline);
    pen.x += advance;
}

}  // namespace QOREngine
