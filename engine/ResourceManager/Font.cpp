/*
 * Loads fonts described in XML and turns their glyphs into textured quads. Loading reads the line
 * height and page size first, then stores each glyph's measures as fractions of them, so one glyph
 * table serves every text size. Layout code looks a glyph up by character code, asks for its page,
 * and passes it to the fill step, which scales it, appends one quad to that page's buffers and
 * moves the pen. Glyphs whose page does not exist are removed at the end of loading, so a stored
 * page number is a valid index.
 */
#include "ResourceManager/Font.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "ResourceManager/XMLDocument.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace {

// Strict number reading of font attributes: the whole text must be the number.
bool ParseFontInteger(const std::string& text, int& value) {
    // strtol() would accept an empty text as 0, with the end pointer at the terminator.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The end check refuses text such as "12px". The range fits an int and is also exact in a
    // float, which the glyph divisions rely on.
    if (errno != 0 || !end || *end != '\0' || number < -1000000 || number > 1000000) return false;
    value = static_cast<int>(number);
    return true;
}

bool ParseFontNumber(const std::string& text, float& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod() also accepts "inf" and "nan", so finiteness is tested separately.
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(number) || std::fabs(number) > 1e6) return false;
    value = static_cast<float>(number);
    return true;
}

}  // namespace

// A failure is only logged, so the caller cannot tell from this call. The null page makes the font
// load the pages its description names.
void Font::load() {
    Ptr<DataStream> stream = openDataStream();
    if (!stream) {
        QOR_LOG_ERROR("Invalid font path: \"%s\".", getRelativePath().c_str());
        return;
    }
    if (!load(stream.get(), nullptr)) QOR_LOG_ERROR("Invalid font data: \"%s\".", getRelativePath().c_str());
}

// --- bitmap fonts ----------------------------------------------------------------------------

namespace {

using Element = XMLDocument::XMLElement;

// Reads the named integer attributes; false (with an error row) when one is missing or bad.
bool readIntegers(const Element& element, const char* const* names, int* values, size_t count,
                  const std::string& font) {
    // Stops at the first bad attribute; values before it are already written, so the caller must
    // discard the array on false.
    for (size_t i = 0; i < count; ++i) {
        if (!element.HasAttribute(names[i]) || !ParseFontInteger(element.GetAttributeValue(names[i]), values[i])) {
            QOR_LOG_ERROR("Font '%s': <%s> has no valid number '%s'.", font.c_str(), element.GetName().c_str(),
                          names[i]);
            return false;
        }
    }
    return true;
}

}  // namespace

BitmapFont::BitmapFont(const std::string& relativePath, const std::string& fullPath) : Font(relativePath, fullPath) {}

BitmapFont::~BitmapFont() = default;

// Returns false only for a missing stream, unreadable XML or a bad <common>. Bad pages and glyphs
// are skipped, and the font still loads without them.
bool BitmapFont::load(DataStream* stream, Texture* page) {
    if (!stream) return false;
    XMLDocument document("font");
    // The temporary pointer takes a reference and drops it again, so the caller must hold its own
    // for the stream to survive.
    if (!document.Load(Ptr<DataStream>(stream), "")) return false;
    const std::string& name = getRelativePath();
    if (page) m_pages.assign(1, Ptr<Texture>(page));

    Vector2<int> pageSize;
    bool haveCommon = false;
    size_t dropped = 0;
    // Elements are handled in file order. <common> has to precede <chars>, which divides by its
    // values, but <pages> may come anywhere because page numbers are checked after the loop.
    for (const auto& element : document.GetRootElement()->children()) {
        const std::string& kind = element->GetName();
        if (kind == "common") {
            static const char* const kInts[] = {"scaleW", "scaleH"};
            int scale[2] = {0, 0};
            float lineHeight = 0.f, base = 0.f;
            // A positive line height and page size are required because every glyph measure is
            // divided by them.
            if (!readIntegers(*element, kInts, scale, 2, name) ||
                !ParseFontNumber(element->GetAttributeValue("lineHeight"), lineHeight) ||
                !ParseFontNumber(element->GetAttributeValue("base"), base) || lineHeight <= 0.f || scale[0] <= 0 ||
                scale[1] <= 0) {
                QOR_LOG_ERROR("Font '%s': <common> needs a positive lineHeight, base, scaleW and scaleH.", name.c_str());
                return false;
            }
            // Texture coordinates refer to the allocated texture, which the rules may make larger
            // than the stated size. If 200 were allocated as 256, a glyph at x = 50 would start at
            // 50/256, not 50/200.
            const TextureSizeRules rules = TextureSizeRules::current();
            pageSize = Vector2<int>(rules.allocationSide(scale[0]), rules.allocationSide(scale[1]));
            m_lineHeight = lineHeight;
            m_baseline = base * 0.5f / lineHeight;
            haveCommon = true;
        } else if (kind == "pages") {
            if (page) continue;
            const auto& pages = element->children();
            // Sized by the number of entries, so ids must run from 0 to count - 1. A skipped entry
            // leaves its slot empty.
            m_pages.assign(pages.size(), Ptr<Texture>());
            const std::string folder = GetParentFolderPath(name);
            for (const auto& entry : pages) {
                int id = -1;
                if (entry->GetName() != "page" || !ParseFontInteger(entry->GetAttributeValue("id"), id) || id < 0 ||
                    static_cast<size_t>(id) >= m_pages.size() || !entry->HasAttribute("file")) {
                    QOR_LOG_ERROR("Font '%s': a page entry without a valid id and file is skipped.", name.c_str());
                    continue;
                }
                // Without a manager the slot stays empty, and getPageTexture() returns null for
                // it.
                if (ResourceManager* manager = ResourceManager::existingInstance())
                    m_pages[static_cast<size_t>(id)] = manager->getTexture(folder + entry->GetAttributeValue("file"), false);
            }
        } else if (kind == "chars") {
            if (!haveCommon) {
                QOR_LOG_ERROR("Font '%s': <chars> comes before <common>; its glyphs are skipped.", name.c_str());
                continue;
            }
            static const char* const kNames[] = {"id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page"};
            for (const auto& entry : element->children()) {
                if (entry->GetName() != "char") continue;
                int v[9];
                // Codes above 0xFFFF would be cut to 16 bits as a map key and replace another
                // glyph.
                if (!readIntegers(*entry, kNames, v, 9, name) || v[0] < 0 || v[0] > 0xFFFF) {
                    ++dropped;
                    continue;
                }
                auto glyph = std::make_unique<BitmapGlyphData>();
                glyph->page = v[8];
                const float px = float(pageSize.x), py = float(pageSize.y);
                const float x0 = v[1] / px, y0 = v[2] / py, x1 = (v[1] + v[3]) / px, y1 = (v[2] + v[4]) / py;
                glyph->texRect = Rectangle<float>(Vector2<float>(x0, y0), Vector2<float>(x0, y1), Vector2<float>(x1, y1),
                                                  Vector2<float>(x1, y0));
                glyph->width = v[3] / m_lineHeight;
                glyph->height = v[4] / m_lineHeight;
                glyph->xoffset = v[5] / m_lineHeight;
                glyph->yoffset = v[6] / m_lineHeight;
                // What is left of the advance after offset and width. With xadvance 20, xoffset 2,
                // width 15 and line height 30 this is 3/30 = 0.1.
                glyph->restAdvance = (v[7] - v[5] - v[3]) / m_lineHeight;
                // When a code occurs twice, the later entry wins.
                m_glyphs[static_cast<uint16_t>(v[0])] = std::move(glyph);
            }
        }
    }
    // A glyph must lie on a page the font has: the layout indexes its pages by it.
    for (auto it = m_glyphs.begin(); it != m_glyphs.end();) {
        if (it->second->page < 0 || static_cast<size_t>(it->second->page) >= m_pages.size()) {
            // erase() returns the next element; advancing the erased iterator would be undefined.
            it = m_glyphs.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    if (dropped) QOR_LOG_ERROR("Font '%s': %u glyph(s) with invalid data were dropped.", name.c_str(), unsigned(dropped));
    return true;
}

const Font::GlyphData* BitmapFont::getGlyphData(uint16_t code) {
    auto found = m_glyphs.find(code);
    return found == m_glyphs.end() ? nullptr : found->second.get();
}

// A null glyph counts as page 0. Any other pointer must come from a bitmap font, since the cast is
// unchecked.
int BitmapFont::getGlyphPage(const GlyphData* glyph) const {
    return glyph ? static_cast<const BitmapGlyphData*>(glyph)->page : 0;
}

Texture* BitmapFont::getPageTexture(int page) const {
    return page >= 0 && static_cast<size_t>(page) < m_pages.size() ? m_pages[static_cast<size_t>(page)].get() : nullptr;
}

// The pen is the caller's and moves on with each glyph, but only in x; line breaks are left to the
// caller.
void BitmapFont::fillGlyph(TextPage& page, const GlyphData* data, Vector2<float>& pen, float size,
                           const GlyphData* previous) {
    const BitmapGlyphData* glyph = static_cast<const BitmapGlyphData*>(data);
    Vector2<float>* vertexBuf = page.vertices.get();
    uint16_t* indexBuf = page.indices.get();
    if (!QOR_CHECK(vertexBuf != NULL) || !QOR_CHECK(indexBuf != NULL) || !glyph) return;
    // Buffers are sized for page.quads glyphs, so the count is checked before a quad is claimed.
    if (!QOR_CHECK(page.filled < page.quads)) return;
    const int n = page.filled++;
    const float x0 = pen.x + glyph->xoffset * size, y0 = pen.y + glyph->yoffset * size;
    const float x1 = x0 + glyph->width * size, y1 = y0 + glyph->height * size;
    Vector2<float>* v = vertexBuf + n * 4;
    v[0] = Vector2<float>(x0, y0);
    v[1] = Vector2<float>(x0, y1);
    v[2] = Vector2<float>(x1, y1);
    v[3] = Vector2<float>(x1, y0);
    // Texture coordinates are optional, and their corner order must match the vertices above.
    if (Vector2<float>* t = page.texCoords.get()) {
        t += n * 4;
        t[0] = glyph->texRect.getLeftTop();
        t[1] = glyph->texRect.getLeftBottom();
        t[2] = glyph->texRect.getRightBottom();
        t[3] = glyph->texRect.getRightTop();
    }
    uint16_t* i = indexBuf + n * 6;
    // Indices are 16-bit, so a page can address at most 16384 quads: the last one starts at vertex
    // 65532.
    const uint16_t base = static_cast<uint16_t>(n * 4);
    // Two triangles share the diagonal: quad 2 gives 8, 9, 10 and 10, 11, 8.
    i[0] = base;
    i[1] = base + 1;
    i[2] = base + 2;
    i[3] = base + 2;
    i[4] = base + 3;
    i[5] = base;
    // The pen has now moved by exactly the scaled xadvance. With the glyph above at size 60 and
    // pen 100: offset 4, width 30 and rest 6 give 140, which is 100 + 20 * 60/30.
    pen.x = x1 + glyph->restAdvance * size;
}

}  // namespace QOREngine
