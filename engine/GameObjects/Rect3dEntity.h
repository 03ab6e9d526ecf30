#pragma once
// The bevelled look of a classic control: Border3dEntity draws light and dark edge lines in
// screen space around a centred rectangle; Rect3dEntity is a grey filled rectangle with such a
// border, used by the GUI's default buttons. Neither has a script class.
#include "GameObjects/RenderedObject.h"
#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

class Border3dEntity : public RenderedObject {
public:
    Border3dEntity();

    // Lines go through the render system's debug primitives, one unit apart, without rotation.
    void drawSelf() override;

    void setSize(const Vector2<float>& size) { m_size = size; }
    const Vector2<float>& getSize() const { return m_size; }
    void setDoubleLine(bool doubleLine) { m_doubleLine = doubleLine; }
    bool isDoubleLine() const { return m_doubleLine; }
    void setRaised(bool raised) { m_raised = raised; }
    bool isRaised() const { return m_raised; }

private:
    Vector2<float> m_size = Vector2<float>(10.f, 10.f);
    bool m_doubleLine = false;
    bool m_raised = true;
};

class Rect3dEntity : public SpriteEntity {
public:
    Rect3dEntity();

    // The fill, the hit box and the border take the size, centred on the origin; the sprite's
    // own quad stays as it is.
    void setSize(const Vector2<float>& size) override;
    using SpriteEntity::setSize;
    const Vector2<float>& getRectSize() const { return m_rectSize; }

    SpriteEntity* getBackground() const { return m_background; }
    Border3dEntity* getBorder() const { return m_border; }

private:
    SpriteEntity* m_background = nullptr;  // part, owned by the tree
    Border3dEntity* m_border = nullptr;    // part "m_border", owned by the tree
    Vector2<float> m_rectSize = Vector2<float>(10.f, 10.f);
};

}  // namespace QOREngine
