/*
 * Draws a sprite as a grid of nine cells whose outer cells keep their size when the sprite is
 * resized. The source size comes from the loaded image, or from the first size set where it is
 * still zero, and fixes how the cuts map to the texture. Both setSize and setInsets rebuild the
 * whole mesh from the source size, the cuts and the current size.
 */
#include "GameObjects/NinePatchSpriteEntity.h"

#include "Render/Surface.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

NinePatchSpriteEntity::NinePatchSpriteEntity(const std::string& texturePath) {
    m_name = "NinePatchSpriteEntity";
    // Without a texture the source size stays zero, so the first setSize supplies it.
    if (texturePath.empty()) return;
    Ptr<Texture> texture = GetTexture(texturePath, true);
    setTexture(texture.get());
}

void NinePatchSpriteEntity::setSize(const Vector2<float>& size) {
    SpriteEntity::setSize(size);
    if (m_sourceSize.x == 0.f) m_sourceSize.x = size.x;
    if (m_sourceSize.y == 0.f) m_sourceSize.y = size.y;
    buildMesh(size.x, size.y);
}

void NinePatchSpriteEntity::updateOnTextureLoad(Texture* texture) {
    SpriteEntity::updateOnTextureLoad(texture);
    if (!texture) return;
    const Vector2<int> image = texture->getOriginalSize();
    m_sourceSize = Vector2<float>(static_cast<float>(image.x), static_cast<float>(image.y));
}

// For an image 100 wide with borders of 20, left is 20 and right is 80, not 20.
void NinePatchSpriteEntity::setInsets(float left, float top, float right, float bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    buildMesh(getWidth(), getHeight());
}

void NinePatchSpriteEntity::buildMesh(float width, float height) {
    const float sw = m_sourceSize.x, sh = m_sourceSize.y;
    // The right cut keeps its distance from the right edge. With that image drawn 300 wide the
    // cuts are 0, 20, 80 + 200 = 280 and 300, so the last column is still 20 wide and the middle
    // one takes the stretch.
    const float xs[4] = {0.f, m_left, m_right + (width - sw), width};
    const float ys[4] = {0.f, m_top, m_bottom + (height - sh), height};
    // Fractions of the image, scaled to the part of a padded allocation that the image covers;
    // a source without size (a failed texture) maps every cut to the edge instead of 0 / 0.
    Texture* texture = getTexture();
    const Vector2<float> extent = texture ? texture->getTexCoordsExtent() : Vector2<float>(1.f, 1.f);
    // Texture cuts depend on the source size alone: the same example gives 0, 0.2, 0.8 and 1 at
    // any drawn width.
    const float ss[4] = {0.f, sw > 0.f ? m_left / sw : 0.f, sw > 0.f ? m_right / sw : 0.f, 1.f};
    const float ts[4] = {0.f, sh > 0.f ? m_top / sh : 0.f, sh > 0.f ? m_bottom / sh : 0.f, 1.f};
    std::vector<Vector2<float>> vertices, texCoords;
    vertices.reserve(16);
    texCoords.reserve(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            vertices.emplace_back(xs[c], ys[r]);
            texCoords.emplace_back(ss[c] * extent.x, ts[r] * extent.y);
        }
    std::vector<uint16_t> indices;
    indices.reserve(54);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // k is the cell's top-left vertex in rows of four. For r = 1 and c = 2 it is 6, and
            // the two triangles are 6, 10, 11 and 11, 7, 6.
            const uint16_t k = static_cast<uint16_t>(4 * r + c);
            const uint16_t cell[6] = {k, static_cast<uint16_t>(k + 4), static_cast<uint16_t>(k + 5),
                                      static_cast<uint16_t>(k + 5), static_cast<uint16_t>(k + 1), k};
            indices.insert(indices.end(), cell, cell + 6);
        }
    Surface* surface = getSurface(0);
    surface->setVertices(vertices);
    surface->setTexCoords(texCoords);
    surface->setIndices(indices);
    m_boundingBoxDirty = true;
    setChanged(true);
}

NinePatchSpriteEntity* CreateNinePatchSpriteEntity(const std::string& texturePath) {
    return new NinePatchSpriteEntity(texturePath);
}

}  // namespace QOREngine
