/*
 * Builds a bevelled rectangle from two parts held in the tree: a grey one-by-one sprite stretched
 * to the wanted size, and a border that draws its edges as lines. A new size goes to the hit box,
 * the fill and the border together, so the three stay in step.
 */
#include "GameObjects/Rect3dEntity.h"

#include "Render/RenderSystem.h"

namespace QOREngine {

namespace {
const Colorf kLight(1.f, 1.f, 1.f, 1.f);
const Colorf kDark(0.2f, 0.2f, 0.2f, 1.f);
}  // namespace

Border3dEntity::Border3dEntity() {
    m_name = "Border3dEntity";
}

void Border3dEntity::drawSelf() {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) return;
    const Vector2<float> scale = getScrScale();
    // With a width of 100, a scale of 2 and the centre at x = 300, w is 200 and the edges fall at
    // 200 and 400.
    const float w = m_size.x * scale.x, h = m_size.y * scale.y;
    const Vector2<float> c = getScrPosition();
    // render() has already multiplied the colour's alpha by the screen opacity.
    const float a = m_color.a;
    const float left = c.x - w / 2, right = c.x + w / 2, top = c.y - h / 2, bottom = c.y + h / 2;
    const int lines = m_doubleLine ? 2 : 1;

    // Each colour draws the two edges that meet at one corner (top-left or bottom-right), once
    // per line, the second one unit further out.
    auto edges = [&](const Colorf& color, bool topLeft) {
        Colorf withAlpha = color;
        withAlpha.a = a;
        renderSystem->setColor(withAlpha);
        for (int i = 0; i < lines; ++i) {
            // A left edge at 200 gives a first line at 200 and, when doubled, a second at 199.
            const float l = left - i, t = top - i, r = right + i, b = bottom + i;
            const Vector2<float> corner = topLeft ? Vector2<float>(l, t) : Vector2<float>(r, b);
            renderSystem->drawLine(corner, Vector2<float>(l, b));
            renderSystem->drawLine(corner, Vector2<float>(r, t));
        }
    };
    edges(m_raised ? kLight : kDark, true);
    edges(m_raised ? kDark : kLight, false);
}

Rect3dEntity::Rect3dEntity() {
    m_name = "Rect3dEntity";
    setBoundingBox(Rectangle<float>(m_rectSize.x, m_rectSize.y));

    // The border gets no size here because its default of 10 by 10 already equals that of
    // m_rectSize.
    m_border = new Border3dEntity();
    m_border->setName("m_border");
    m_border->attachAsPart(this);
    m_border->setDoubleLine(false);
    m_border->setRaised(false);

    m_background = new SpriteEntity();
    m_background->setName("Rect3dEntity Background");
    m_background->attachAsPart(this);
    m_background->SpriteEntity::setSize(Vector2<float>(1.f, 1.f));
    m_background->setColor(Colorf(0.5f, 0.5f, 0.5f, 1.f));
    // The quad is 1 by 1, so the scale is the size in units; setSize relies on this.
    m_background->setScale(m_rectSize);
    m_background->setOrder(-1.f);
    m_background->setRespondable(false);
}

void Rect3dEntity::setSize(const Vector2<float>& size) {
    m_rectSize = size;
    setBoundingBox(Rectangle<float>(size.x, size.y));
    m_background->setScale(size);
    m_border->setSize(size);
}

}  // namespace QOREngine
