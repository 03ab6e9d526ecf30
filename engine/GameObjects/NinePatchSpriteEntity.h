#pragma once
// A sprite cut by two vertical and two horizontal lines into nine cells: resized, the corners
// keep their pixel size, the edges stretch in one direction and the centre in both. For
// resizable frames and panels; it never animates frames.
#include <string>

#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

class NinePatchSpriteEntity : public SpriteEntity {
public:
    // Loads the texture at once; the first size (the image's) becomes the source size.
    explicit NinePatchSpriteEntity(const std::string& texturePath);

    void updateSelf(float dt) override {}
    void drawSelf() override { RenderedObject::drawSelf(); }
    // The sprite's size; a source size component still 0 takes the new one; the mesh follows.
    void setSize(const Vector2<float>& size) override;
    using SpriteEntity::setSize;
    virtual void updateOnTextureLoad(Texture* texture);

    // Cut positions measured from the image's left or top edge (not border widths).
    void setInsets(float left, float top, float right, float bottom);
    // 16 vertices in a row-major 4 x 4 grid and 54 indices, starting at the local origin.
    void buildMesh(float width, float height);

    const Vector2<float>& getSourceSize() const { return m_sourceSize; }

private:
    Vector2<float> m_sourceSize;
    float m_top = 0.f;
    float m_left = 0.f;
    float m_bottom = 0.f;
    float m_right = 0.f;
};

NinePatchSpriteEntity* CreateNinePatchSpriteEntity(const std::string& texturePath);

}  // namespace QOREngine
