#include "GUI/SliderEntity.h"

#include <cmath>

#include "Core/Assert.h"
#include "GameObjects/SpriteEntity.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

SliderEntity::SliderEntity(SpriteEntity* bar, SpriteEntity* cursor) : m_barSprite(bar), m_cursorSprite(cursor) {
    setName("SliderEntity");
    QOR_ASSERT(cursor != NULL);
    setShouldHoldFocus(true);
    if (bar) {
        bar->assertValidity();
        bar->attachAsPart(this);
        if (Texture* texture = bar->getTexture()) {
            m_barReady = texture->setReadinessCallback([this](Resource* resource) {
                Texture* ready = static_cast<Texture*>(resource);
                if (!m_hasActiveRect)
                    setActiveRectSize(static_cast<float>(ready->getOriginalWidth()), static_cast<float>(ready->getOriginalHeight()));
            });
        }
    }
    if (cursor) {
        cursor->assertValidity();
        cursor->attachAsPart(this);
        cursor->setOrder(1.0f);
    }
    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo*) { onDrag(false); });
    connectOwnSlot(onSlide, [this](Entity*, ScreenFocusInfo*) { onDrag(true); });
}

SliderEntity::~SliderEntity() { m_barReady.remove(); }

void SliderEntity::onDrag(bool slide) {
    const bool respondable = getInputParent() ? isGlobalRespondable() : isRespondable();
    if (getFocusCount() != 1 || !m_isHoldingFocus || !respondable) return;
    // A pointer held still slides every frame: it sets nothing again. A value a handler set
    // meanwhile (a snap to a step) stays until the pointer moves.
    if (slide && m_lastHitPosition.x == m_draggedAt.x && m_lastHitPosition.y == m_draggedAt.y) return;
    m_draggedAt = m_lastHitPosition;
    const float left = m_activeRect.getLeftTop().x;
    const float width = m_activeRect.getRightTop().x - left;
    // A zero-width track or range has one place: the minimum.
    float value = m_min;
    if (width != 0.0f) value = m_min + (m_max - m_min) * (m_lastHitPosition.x - left) / width;
    setValue(value);
}

void SliderEntity::setValue(float value) {
    if (std::isnan(value)) {  // never stored: the value stays a number
        placeCursor();
        return;
    }
    if (value > m_max)
        value = m_max;
    else if (value < m_min)
        value = m_min;
    if (value != m_value) {
        if (m_isDigital) value = std::trunc(value);
        // Stored before anyone hears of it: a handler reads the new value, and the value a
        // handler sets (a snap to a step) is the one that stays, reported once as its own change.
        m_value = value;
        if (!isLeaving()) onValueChange.notify(this, value);
    }
    placeCursor();
}

void SliderEntity::placeCursor() {
    if (!m_cursorSprite) return;
    const float left = m_activeRect.getLeftTop().x;
    const float width = m_activeRect.getRightTop().x - left;
    const float span = m_max - m_min;
    float x = left;
    if (span != 0.0f && std::isfinite(span)) x = left + (m_value - m_min) / span * width;
    if (!std::isfinite(x)) x = left;
    m_cursorSprite->setX(x);
}

void SliderEntity::setRange(float min, float max) {
    if (std::isnan(min) || std::isnan(max)) return;
    m_min = min;
    m_max = max;
    m_isDigital = false;
}

void SliderEntity::setDigitalRange(int min, int max) {
    m_min = static_cast<float>(min);
    m_max = static_cast<float>(max);
    m_isDigital = true;
}

void SliderEntity::setActiveRectSize(float width, float height) {
    m_hasActiveRect = true;
    m_activeRect = Rectangle<float>(width, height);
    const float cursorWidth = m_cursorSprite ? m_cursorSprite->getWidth() : 0.0f;
    m_visualRect = Rectangle<float>(width + cursorWidth, height);
    setValue(m_value);
}

void SliderEntity::setVisualRectSize(float width, float height) { m_visualRect = Rectangle<float>(width, height); }

InputResponder* SliderEntity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery&) {
    if (!m_hasActiveRect) return nullptr;
    m_lastHitPosition = localPoint;
    return insideRect(m_visualRect, localPoint) ? this : nullptr;
}

void SliderEntity::drawDebugBorder() {
    if (m_hasActiveRect) drawActiveRectOutline(m_activeRect);
    ControlEntity::drawDebugBorder();
}

}  // namespace QOREngine
