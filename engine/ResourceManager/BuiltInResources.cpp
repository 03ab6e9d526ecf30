// The resources that exist without a file: the system font and the nine built-in shaders, made
// once the render system exists, kept out of the caches, and made again after a new rendering
// context. Also the resource manager's font getters.
#include <cctype>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/Font.h"
#include "ResourceManager/FreeTypeFont.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

// A const array at namespace scope has internal linkage unless it is declared extern, so the
// definition of these arrays must also be extern or see this declaration.
extern const unsigned char kSystemFontDescription[];
extern const unsigned long kSystemFontDescriptionSize;
// PNG bytes of the font's single page. They are decoded when the font is made and again after a
// context change, so they stay needed for the whole run.
extern const unsigned char kSystemFontPage[];
extern const unsigned long kSystemFontPageSize;

namespace {

// Stands in for both the relative and the full path of the font and its page texture. No file is
// opened by this name, since the bytes come from the arrays above, but log rows show it.
const char kSystemFontName[] = "(system font)";

// GLSL 1.10 (no version line): what a compatibility context accepts everywhere.
const char kVertex2D[] =
    "uniform mat4 projMatrix;\n"
    "uniform mat4 worldMatrix;\n"
    "attribute vec4 vert_position;\n"
    "attribute vec2 tex_coords;\n"
    "varying vec2 texture_coordinate;\n"
    "void main() {\n"
    "    gl_Position = projMatrix * worldMatrix * vert_position;\n"
    "    texture_coordinate = tex_coords;\n"
    "}\n";

// Differs from kVertex2D only in the name of its varying. The YUV pixel shaders read
// TextureCoordOut, and a varying read by one stage must be written under the same name by the
// other, or the program does not link.
const char kVertexVideo[] =
    "uniform mat4 projMatrix;\n"
    "uniform mat4 worldMatrix;\n"
    "attribute vec4 vert_position;\n"
    "attribute vec2 tex_coords;\n"
    "varying vec2 TextureCoordOut;\n"
    "void main() {\n"
    "    gl_Position = projMatrix * worldMatrix * vert_position;\n"
    "    TextureCoordOut = tex_coords;\n"
    "}\n";

// The product applies right to left: the vertex goes to world space, then view space, then clip
// space. The varying keeps the name used by kVertex2D, so kPixelTextured can be paired with either
// vertex shader.
const char kVertex3D[] =
    "uniform mat4 projMatrix;\n"
    "uniform mat4 worldMatrix;\n"
    "uniform mat4 viewMatrix;\n"
    "attribute vec4 vert_position;\n"
    "attribute vec2 tex_coords;\n"
    "varying vec2 texture_coordinate;\n"
    "void main() {\n"
    "    gl_Position = projMatrix * viewMatrix * worldMatrix * vert_position;\n"
    "    texture_coordinate = tex_coords;\n"
    "}\n";

// The light sits at the world origin and the eye at (0, 0, 10), both fixed here, so l and v are
// world-space directions and do not follow the view matrix. Normals need the inverse transposed
// matrix to stay perpendicular under uneven scaling: with x doubled, a normal along (1, 1, 0) must
// turn to (0.5, 1, 0), while the plain world matrix would give (2, 1, 0).
const char kVertexLit3D[] =
    "uniform mat4 projMatrix;\n"
    "uniform mat4 worldMatrix;\n"
    "uniform mat4 viewMatrix;\n"
    "uniform mat4 inversTransposedWorldMatrix;\n"
    "attribute vec4 vert_position;\n"
    "attribute vec2 tex_coords;\n"
    "attribute vec4 g_normals;\n"
    "varying vec2 texture_coordinate;\n"
    "varying vec3 m_normals;\n"
    "varying vec3 l;\n"
    "varying vec3 v;\n"
    "void main() {\n"
    "    vec3 light = vec3(0.0, 0.0, 0.0);\n"
    "    vec3 eye = vec3(0.0, 0.0, 10.0);\n"
    "    vec3 p = (worldMatrix * vert_position).xyz;\n"
    "    l = normalize(light - p);\n"
    "    v = normalize(eye - p);\n"
    "    m_normals = normalize((inversTransposedWorldMatrix * g_normals).xyz);\n"
    "    gl_Position = projMatrix * viewMatrix * worldMatrix * vert_position;\n"
    "    texture_coordinate = tex_coords;\n"
    "}\n";

// Used by both the 2D and the 3D textured program, so a change here shows in both.
const char kPixelTextured[] =
    "uniform vec4 g_color;\n"
    "uniform sampler2D g_texture;\n"
    "varying vec2 texture_coordinate;\n"
    "void main() {\n"
    "    gl_FragColor = g_color * texture2D(g_texture, texture_coordinate);\n"
    "}\n";

const char kPixelFlat2D[] =
    "uniform vec4 g_color;\n"
    "uniform sampler2D g_texture;\n"
    "void main() {\n"
    "    gl_FragColor = g_color;\n"
    "}\n";

// Reads no varying. It still links with kVertex3D, because a vertex shader may write a varying
// that the pixel shader ignores.
const char kPixelFlat3D[] =
    "uniform vec4 g_color;\n"
    "void main() {\n"
    "    gl_FragColor = g_color;\n"
    "}\n";

// The test looks at the texel's own alpha before g_color is applied, so fading through g_color
// does not change which pixels are dropped. With 8-bit alpha, 2 (0.0078) is discarded and 3
// (0.0118) is kept. A discarded pixel writes no depth either, which plain blending would not
// achieve.
const char kPixelAlphaTest[] =
    "uniform vec4 g_color;\n"
    "uniform sampler2D g_texture;\n"
    "varying vec2 texture_coordinate;\n"
    "void main() {\n"
    "    vec4 texel = texture2D(g_texture, texture_coordinate);\n"
    "    if (texel.a <= 0.01) discard;\n"
    "    gl_FragColor = g_color * texel;\n"
    "}\n";

// Both macros are string pieces that the compiler joins with the literals next to them. The header
// belongs before main, and QOR_YUV_RGB inside it, where it leaves r, g and b as locals for the
// last line of each shader.
#define QOR_YUV_HEADER                        \
    "uniform vec4 g_color;\n"                 \
    "uniform sampler2D yTexture;\n"           \
    "uniform sampler2D uTexture;\n"           \
    "uniform sampler2D vTexture;\n"           \
    "uniform sampler2D aTexture;\n"           \
    "varying vec2 TextureCoordOut;\n"
// BT.601 studio range, as the software conversion (YUVConversion) does it: luma 16..235 and
// chroma 16..240 about 128 stretched to the full range.
#define QOR_YUV_RGB                                                                   \
    "    float y = (texture2D(yTexture, TextureCoordOut).r - 0.0627451) * 1.1640625;\n" \
    "    float cb = texture2D(uTexture, TextureCoordOut).r - 0.5019608;\n"            \
    "    float cr = texture2D(vTexture, TextureCoordOut).r - 0.5019608;\n"            \
    "    float r = y + 1.5957031 * cr;\n"                                             \
    "    float g = y - 0.3916016 * cb - 0.8125 * cr;\n"                               \
    "    float b = y + 2.0175781 * cb;\n"

// Worked value: luma 235 samples as 0.9216, and (0.9216 - 0.0627) * 1.1641 gives about 1.0, while
// luma 16 gives 0. Chroma 128 makes cb and cr zero, so the pixel is a pure grey.
const char kPixelYUV[] = QOR_YUV_HEADER
    "void main() {\n" QOR_YUV_RGB
    "    gl_FragColor = vec4(r, g, b, 1.0) * g_color;\n"
    "}\n";

// The alpha plane is stretched like luma, so a stored 16 is fully transparent and 235 opaque.
const char kPixelYUVA[] = QOR_YUV_HEADER
    "void main() {\n" QOR_YUV_RGB
    "    float a = (texture2D(aTexture, TextureCoordOut).r - 0.0627451) * 1.1640625;\n"
    "    gl_FragColor = vec4(r, g, b, a) * g_color;\n"
    "}\n";

// An edge factor of 0 (or less) leaves its axis unfaded.
const char kPixelYUVSoftEdge[] = QOR_YUV_HEADER
    "uniform float edge_x;\n"
    "uniform float edge_y;\n"
    "void main() {\n" QOR_YUV_RGB
    "    float sx = edge_x > 0.0 ? clamp(TextureCoordOut.x * edge_x, 0.0, 1.0) * clamp((1.0 - TextureCoordOut.x) * edge_x, 0.0, 1.0) : 1.0;\n"
    "    float sy = edge_y > 0.0 ? clamp(TextureCoordOut.y * edge_y, 0.0, 1.0) * clamp((1.0 - TextureCoordOut.y) * edge_y, 0.0, 1.0) : 1.0;\n"
    "    gl_FragColor = vec4(r, g, b, sx * sy) * g_color;\n"
    "}\n";

#undef QOR_YUV_HEADER
#undef QOR_YUV_RGB

// Interpolating between vertices shortens unit vectors, so all three are normalized again for each
// pixel before the dot products. Both terms are clamped at zero, which keeps surfaces facing away
// from the light from going negative.
const char kPixelLit3D[] =
    "uniform vec4 g_color;\n"
    "uniform sampler2D g_texture;\n"
    "varying vec2 texture_coordinate;\n"
    "varying vec3 m_normals;\n"
    "varying vec3 l;\n"
    "varying vec3 v;\n"
    "void main() {\n"
    "    vec3 N = normalize(m_normals);\n"
    "    vec3 L = normalize(l);\n"
    "    vec3 V = normalize(v);\n"
    "    vec3 R = reflect(-V, N);\n"
    "    float diff = max(dot(N, L), 0.0);\n"
    "    float spec = pow(max(dot(L, R), 0.0), 60.0);\n"
    "    float d = diff + spec;\n"
    "    gl_FragColor = vec4(d, d, d, 1.0);\n"
    "}\n";

// The matrices argument takes that many entries from the front of kMatrices, so the order of the
// table matters: 2 binds projection and world, 3 adds view, 4 adds the inverse transposed world
// matrix. It must cover the matrix uniforms the vertex text declares and may not exceed 4.
Ptr<Shader> makeShader(const char* vertex, const char* pixel, int matrices) {
    Ptr<Shader> shader(new Shader());
    shader->setProgramTexts(vertex, pixel);
    shader->postLoad();
    shader->setReady(true);
    static const struct {
        const char* name;
        Shader::MatrixSemantic semantic;
    } kMatrices[] = {
        {"projMatrix", Shader::EMatrixProj},
        {"worldMatrix", Shader::EMatrixWorld},
        {"viewMatrix", Shader::EMatrixView},
        {"inversTransposedWorldMatrix", Shader::EMatrixWorldInverseTransposed},
    };
    for (int i = 0; i < matrices; ++i) shader->setMatrixSemantic(kMatrices[i].name, kMatrices[i].semantic);
    return shader;
}

}  // namespace

// Returns a texture even when decoding fails. It then has no adopted image but is still marked
// ready, so callers need no null check.
Ptr<Texture> ResourceManager::createSystemFontTexture() {
    Ptr<Texture> texture(new Texture(kSystemFontName, kSystemFontName));
    DecodedImage image;
    if (DecodePng(kSystemFontPage, kSystemFontPageSize, kSystemFontName, TextureSizeRules::current(), image))
        texture->adoptDecodedImage(std::move(image));
    else
        QOR_LOG_ERROR("The system font's page image cannot be decoded.");
    texture->postLoad();
    texture->setReady(true);
    return texture;
}

// Passing the page to load() makes the font ignore the page list in its description and keep this
// one texture as page 0. A failed load is only logged, and the font is returned ready but without
// usable glyphs.
Ptr<Font> ResourceManager::createSystemFont() {
    Ptr<BitmapFont> font(new BitmapFont(kSystemFontName, kSystemFontName));
    Ptr<Texture> page = createSystemFontTexture();
    // This stream form does not copy the bytes, which is fine here because the array has static
    // lifetime.
    Ptr<DataStream> stream(new MemoryDataStream(kSystemFontDescription, static_cast<int64_t>(kSystemFontDescriptionSize)));
    if (!font->load(stream.get(), page.get())) QOR_LOG_ERROR("The system font's description cannot be read.");
    font->setReady(true);
    return Ptr<Font>(font.get());
}

// Creation happens under the lock, so two threads asking at once share one font. The mutex is not
// recursive, so nothing called from createSystemFont() may come back to this method.
Ptr<Font> ResourceManager::getSystemFont() {
    std::lock_guard<std::mutex> lock(m_builtInMutex);
    if (!m_systemFont) m_systemFont = createSystemFont();
    return m_systemFont;
}

// Replaces whatever is there, including a font that getSystemFont() made earlier; holders of the
// old one keep it alive through their own reference.
void ResourceManager::createBuiltInResources() {
    {
        // Built before the lock is taken, so other threads wait only for the assignment and not
        // for the decoding.
        Ptr<Font> font = createSystemFont();
        std::lock_guard<std::mutex> lock(m_builtInMutex);
        m_systemFont = font;
    }
    // The last argument has to follow the vertex text: 2 for the 2D and video ones, 3 for
    // kVertex3D, 4 for kVertexLit3D.
    m_texturedShader = makeShader(kVertex2D, kPixelTextured, 2);
    m_flatColorShader = makeShader(kVertex2D, kPixelFlat2D, 2);
    m_alphaTestShader = makeShader(kVertex2D, kPixelAlphaTest, 2);
    m_yuvShader = makeShader(kVertexVideo, kPixelYUV, 2);
    m_yuvaShader = makeShader(kVertexVideo, kPixelYUVA, 2);
    m_yuvSoftEdgeShader = makeShader(kVertexVideo, kPixelYUVSoftEdge, 2);
    m_textured3DShader = makeShader(kVertex3D, kPixelTextured, 3);
    m_lit3DShader = makeShader(kVertexLit3D, kPixelLit3D, 4);
    m_flatColor3DShader = makeShader(kVertex3D, kPixelFlat3D, 3);
}

// Refills the existing objects instead of making new ones, so pointers held elsewhere stay valid.
void ResourceManager::reloadBuiltInResources() {
    Ptr<Font> font;
    {
        std::lock_guard<std::mutex> lock(m_builtInMutex);
        // The copied reference keeps the font alive after the lock is released, even if another
        // thread drops m_systemFont meanwhile.
        font = m_systemFont;
    }
    // Page 0 is missing when the description could not be parsed, hence the second check.
    if (font)
        if (Texture* page = font->getPageTexture(0)) page->reloadFromPngData(kSystemFontPage, kSystemFontPageSize);
    // Every built-in program is made again: a name of the old context would draw nothing.
    for (Shader* shader : {m_texturedShader.get(), m_flatColorShader.get(), m_alphaTestShader.get(), m_yuvShader.get(),
                           m_yuvaShader.get(), m_yuvSoftEdgeShader.get(), m_textured3DShader.get(), m_lit3DShader.get(),
                           m_flatColor3DShader.get()})
        if (shader) shader->reload();
}

// Drops only the manager's references. A later getSystemFont() makes the font again on demand,
// whereas the shaders stay empty until createBuiltInResources() runs.
void ResourceManager::releaseBuiltInResources() {
    {
        std::lock_guard<std::mutex> lock(m_builtInMutex);
        m_systemFont = Ptr<Font>();
    }
    for (Ptr<Shader>* shader : {&m_texturedShader, &m_flatColorShader, &m_textured3DShader, &m_flatColor3DShader,
                                &m_lit3DShader, &m_alphaTestShader, &m_yuvShader, &m_yuvaShader, &m_yuvSoftEdgeShader})
        *shader = Ptr<Shader>();
}

// The extension alone picks the font kind, in any letter case. Both kinds share the m_fonts cache,
// and an unknown extension returns an empty pointer without touching it.
Ptr<Font> ResourceManager::getFont(const std::string& path) {
    const std::string extension = ToLowerASCII(ExtractFileExtention(path));
    if (extension == "ttf" || extension == "ttc" || extension == "otf")
        return Ptr<Font>(getResource<FreeTypeFont>(m_fonts, path, true).get());
    if (extension == "fnt") return Ptr<Font>(getResource<BitmapFont>(m_fonts, path, true).get());
    return Ptr<Font>();
}

// Keeps the concrete type for callers that need it, and does not look at the extension.
Ptr<FreeTypeFont> ResourceManager::getFreeTypeFont(const std::string& path) {
    return getResource<FreeTypeFont>(m_fonts, path, true);
}

}  // namespace QOREngine
