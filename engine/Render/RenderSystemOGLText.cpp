// Debug text: a line of glyph quads from a bitmap font (the system font by default), drawn
// without blending so that it stays readable over anything.
#include <GL/glew.h>

#include <algorithm>
#include <memory>

#include "Core/Assert.h"
#include "Render/RenderSystemOGL.h"
#include "ResourceManager/Font.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Utilities/TextEncoding.h"

namespace QOREngine {

void RenderSystemOGL::drawDebugText(const std::string& text, const Vector2<float>& position, float size, Font* font) {
    // Holds a reference to the system font until the function returns, because font is only a raw
    // pointer into it.
    Ptr<Font> fallback;
    if (!font) {
        ResourceManager* manager = ResourceManager::existingInstance();
        if (manager) fallback = manager->getSystemFont();
        font = fallback.get();
    }
    if (!font || !font->isBitmapFont() || text.empty()) return;
    // 16-bit indices: at most as many quads as a text page holds.
    std::vector<uint32_t> codes = DecodeUTF8CodePoints(text);
    if (codes.size() > size_t(TextPage::kMaxQuads)) codes.resize(size_t(TextPage::kMaxQuads));
    const size_t n = codes.size();
    std::vector<Vector2<float>> points(n * 4), coords(n * 4);
    std::vector<uint16_t> indices(n * 6);
    const BitmapFont::BitmapGlyphData* space =
        static_cast<const BitmapFont::BitmapGlyphData*>(font->getGlyphData(32));
    float pen = 0.f;
    size_t quads = 0;
    for (uint32_t code : codes) {
        // Codes above 0xFFFF are not narrowed: 0x10041 would otherwise wrap to 0x41 and draw an A.
        // They take the space glyph, as do codes the font lacks.
        const Font::GlyphData* data = code <= 0xFFFF ? font->getGlyphData(static_cast<uint16_t>(code)) : nullptr;
        const auto* glyph = data ? static_cast<const BitmapFont::BitmapGlyphData*>(data) : space;
        // A skipped glyph moves neither the pen nor quads, so the filled part of the arrays stays
        // contiguous.
        if (!glyph || glyph->page != 0) continue;
        // Glyph metrics are fractions of size. With size 20, xoffset 0.1, width 0.5 and
        // restAdvance 0.1, the quad spans 2 to 12 from the pen's start and the next glyph begins
        // at 14.
        pen += glyph->xoffset * size;
        const float x0 = position.x + pen;
        pen += glyph->width * size;
        const float x1 = position.x + pen;
        pen += glyph->restAdvance * size;
        const float y0 = position.y, y1 = position.y + size;
        Vector2<float>* p = &points[quads * 4];
        p[0] = Vector2<float>(x0, y0);
        p[1] = Vector2<float>(x0, y1);
        p[2] = Vector2<float>(x1, y1);
        p[3] = Vector2<float>(x1, y0);
        Vector2<float>* t = &coords[quads * 4];
        t[0] = glyph->texRect.getLeftTop();
        t[1] = glyph->texRect.getLeftBottom();
        t[2] = glyph->texRect.getRightBottom();
        t[3] = glyph->texRect.getRightTop();
        uint16_t* i = &indices[quads * 6];
        const uint16_t b = static_cast<uint16_t>(quads * 4);
        // Two triangles share the diagonal from corner 0 to corner 2; the third quad has b = 8 and
        // gives 8, 9, 10, 10, 11, 8.
        i[0] = b, i[1] = uint16_t(b + 1), i[2] = uint16_t(b + 2), i[3] = uint16_t(b + 2), i[4] = uint16_t(b + 3), i[5] = b;
        ++quads;
    }
    Texture* page = font->getPageTexture(0);
    // Leaves before beginDebugPrimitive, so no state needs to be restored on this path.
    if (quads == 0 || !page || !QOR_CHECK(page->isReady())) return;

    beginDebugPrimitive();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // OpenGL is given the vectors' own memory, so they must stay alive and unresized until
    // glDrawElements returns.
    glVertexPointer(2, GL_FLOAT, 0, points.data());
    glTexCoordPointer(2, GL_FLOAT, 0, coords.data());
    bindTexture(page->getHandle());
    setBlendMode(0);
    applyColor(m_color);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, indices.data());
    endDebugPrimitive();
}

}  // namespace QOREngine
