/*
 * Turns wheel steps, pointer drags and owner calls into one scroll ratio and places a thumb along
 * a track to match. These inputs all change the ratio through setScrollPosition, which clamps it,
 * reports a change and moves the thumb. For the pointer, findResponderAt records the point, a
 * click fixes the grab offset in grabCursor, and later slides reuse that offset in dragCursor.
 * setContentSize derives the thumb length, which placement and dragging both use, so they must
 * agree on it.
 */
#include "GUI/ScrollBarEntity.h"

#include <cmath>

#include "GameObjects/Rect3dEntity.h"
#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

namespace {

SpriteEntity* lockedSprite(Entity* parent, const char* name) {
    SpriteEntity* s = new SpriteEntity();
    if (name) s->setName(name);
    s->attachAsPart(parent);
    return s;
}

}  // namespace

ScrollBarEntity::ScrollBarEntity(int length) : m_length(length) {
    setShouldHoldFocus(true);
    setName("ScrollBarEntity");

    m_rect = new Rect3dEntity();
    m_rect->setName("m_rect");
    m_rect->attachAsPart(this);
    m_rect->setOrder(0.0f);
    m_rect->setSize(Vector2<float>(10.0f, static_cast<float>(m_length)));
    m_rect->getBackground()->setChanged(true);
    m_rect->getBackground()->setColor(Colorf(0.85f, 0.85f, 0.85f, 1.0f));
    m_rect->getBorder()->setDoubleLine(true);
    m_rect->getBorder()->setRaised(true);
    m_rect->setRespondable(false);

    m_backSprite = lockedSprite(this, "m_backSprite");
    lockedSprite(this, "m_backSpriteTop");
    lockedSprite(this, "m_backSpriteBottom");

    // Parent of the three thumb pieces: moving it moves the whole thumb, and the pieces' own y
    // values are relative to the thumb's centre.
    m_cursorHolder = lockedSprite(this, nullptr);
    m_cursorHolder->setOrder(1.0f);
    m_cursorHolder->setPosition(Vector2<float>(1.0f, 0.0f));
    m_cursor_center = lockedSprite(m_cursorHolder, "m_cursor_center");
    m_cursor_center->setChanged(true);
    m_cursor_center->setColor(Colorf(0.5f, 0.5f, 0.5f, 1.0f));
    m_cursor_center->setSize(Vector2<float>(6.0f, static_cast<float>(m_cursorLength)));
    m_cursor_up = lockedSprite(m_cursorHolder, "m_cursor_up");
    m_cursor_down = lockedSprite(m_cursorHolder, nullptr);

    // Must follow the creation of m_cursorHolder, which setScrollPosition dereferences from here.
    setRectSize(10.0f, static_cast<float>(m_length));
    setBoundingBox(Rectangle<float>(10.0f, static_cast<float>(m_length)));

    connectOwnSlot(onFocusIn, [this](Entity*, ScreenFocusInfo*) { colourCursor(0.4f); });
    connectOwnSlot(onFocusOut, [this](Entity*, ScreenFocusInfo*) { colourCursor(0.5f); });
    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo*) { grabCursor(); });
    connectOwnSlot(onSlide, [this](Entity*, ScreenFocusInfo*) { dragCursor(); });
}

ScrollBarEntity::~ScrollBarEntity() = default;

// The thumb moves to fit the new track but keeps its length, which setContentSize takes from
// m_length, not from this height.
void ScrollBarEntity::setRectSize(float width, float height) {
    m_activeRect = Rectangle<float>(width, height);
    m_isActive = true;
    setScrollPosition(m_scrollPosition);
}

void ScrollBarEntity::setScrollPosition(float ratio) {
    // NaN fails every comparison: it is taken as the start, never stored.
    if (!(ratio > 0.0f))
        ratio = 0.0f;
    else if (ratio >= 1.0f)
        ratio = 1.0f;
    if (!(m_viewSize < m_contentSize)) ratio = 0.0f;  // the content fits (or is no number)
    if (ratio != m_scrollPosition) {
        m_scrollPosition = ratio;
        // The ratio is stored before the call, and the placement below reads m_scrollPosition
        // again, so a position set by a handler is the one shown.
        if (!isLeaving()) onScrollPositionChange.notify(this, ratio);
    }
    const float top = std::min(m_activeRect.getLeftTop().y, m_activeRect.getLeftBottom().y);
    const float height = std::fabs(m_activeRect.getHeight());
    // The holder's y is the thumb's centre, hence the half length. With top -100, height 200,
    // thumb 50 and ratio 0.5: -100 + 25 + 0.5 * 150 = 0.
    const float y = top + static_cast<float>(m_cursorLength / 2) + m_scrollPosition * (height - m_cursorLength);
    m_cursorHolder->setY(std::isfinite(y) ? y : 0.0f);
    m_cursorHolder->setTransformChanged(true);
    m_cursorHolder->setChanged(true);
}

void ScrollBarEntity::setContentSize(float contentSize, float viewSize) {
    m_contentSize = contentSize;
    m_viewSize = viewSize;
    // Content of no length (or NaN, or a view at least as long) fits: nothing to scroll.
    const float r = contentSize > 0.0f ? viewSize / contentSize : 1.0f;
    // The negated test also catches NaN. Infinite content gives a ratio of 0 and needs its own
    // check.
    if (!(r <= 0.999f) || r < 0.0f || !std::isfinite(contentSize)) {
        m_cursorHolder->setVisible(false);
        m_cursorHolder->setRespondable(false);
        m_isActive = false;
        // Called after the sizes are stored, so listeners hear of the return to the start if the
        // bar was scrolled.
        setScrollPosition(0.0f);
        return;
    }
    m_cursorHolder->setVisible(true);
    m_cursorHolder->setRespondable(true);
    m_isActive = true;
    // The thumb takes the visible share of the length: length 200, content 400 and view 100 give
    // 50.
    m_cursorLength = static_cast<int>(m_length * r);
    const float c = std::fabs(m_cursor_up->getBoundingBox().getHeight());
    const float w = std::fabs(m_cursor_center->getBoundingBox().getWidth());
    const int half = m_cursorLength / 2;
    // The end pieces keep their height c and the centre fills the rest. Thumb 50 with c = 8 gives
    // a centre of 34 and ends at -21 and 21.
    if (m_cursorLength > 2.0f * c) {
        m_cursor_center->setSize(Vector2<float>(std::trunc(w), std::trunc(m_cursorLength - 2.0f * c)));
        m_cursor_up->setY(c / 2.0f - half);
        m_cursor_down->setY(half - c / 2.0f);
    } else {
        // Too short for both ends: they meet at the centre, and the length grows by c so that
        // placement and grabbing allow for them. Thumb 10 with c = 8 becomes 18.
        m_cursor_center->setSize(Vector2<float>(std::trunc(w), 1.0f));
        m_cursor_up->setY(-c / 2.0f);
        m_cursor_down->setY(c / 2.0f);
        m_cursorLength = static_cast<int>(m_cursorLength + c);
    }
    setScrollPosition(m_scrollPosition);
}

// The whole bar turns, so thumb and pointer code keep working along local y. The track rectangle
// swaps its sides and turns back, covering the same area.
void ScrollBarEntity::setHorizontal() {
    setTransformChanged(true);
    setChanged(true);
    setRotationDeg(-90.0f);
    m_rect->setSize(Vector2<float>(static_cast<float>(m_length), 10.0f));
    m_rect->setTransformChanged(true);
    m_rect->setChanged(true);
    m_rect->setRotationDeg(90.0f);
}

InputResponder* ScrollBarEntity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery&) {
    if (!m_isActive) return nullptr;
    // Recorded even when the point misses the track; grabCursor and dragCursor read it from here.
    m_lastHitPosition = localPoint;
    return insideRect(m_activeRect, localPoint) ? this : nullptr;
}

void ScrollBarEntity::drawDebugBorder() {
    if (m_isActive) drawActiveRectOutline(m_activeRect);
    ControlEntity::drawDebugBorder();
}

void ScrollBarEntity::onScroll(float delta) {
    const float range = m_contentSize - m_viewSize;
    if (!(range > 0.001f) || !std::isfinite(delta)) {
        setScrollPosition(0.0f);
        return;
    }
    // A positive delta moves towards the start. With content 400 and view 100, a delta of 1 lowers
    // the ratio by 10 / 300, about 0.033.
    setScrollPosition(m_scrollPosition - delta * 10.0f / range);
}

bool ScrollBarEntity::takesPointer() const {
    const bool respondable = getInputParent() ? isGlobalRespondable() : isRespondable();
    return getFocusCount() == 1 && m_isHoldingFocus && respondable;
}

void ScrollBarEntity::grabCursor() {
    if (!takesPointer()) return;
    const float y = m_lastHitPosition.y;
    const float c = m_cursorHolder->getY();
    const int half = m_cursorLength / 2;
    // Pressing on the thumb keeps it from jumping: centre 0 and pointer 10 give an offset of -10.
    // Pressing elsewhere gives 0, so the thumb centres on the pointer.
    m_grabOffset = (c - half < y && y < c + half) ? c - y : 0.0f;
    moveCursorToPointer();
}

void ScrollBarEntity::dragCursor() {
    if (!takesPointer()) return;
    // A pointer held still slides every frame: it moves nothing again. A position a handler set
    // meanwhile (a snap) stays until the pointer moves.
    if (m_lastHitPosition.x == m_draggedAt.x && m_lastHitPosition.y == m_draggedAt.y) return;
    moveCursorToPointer();
}

void ScrollBarEntity::moveCursorToPointer() {
    m_draggedAt = m_lastHitPosition;
    // The thumb centre follows the pointer plus the grab offset: the inverse of the placement in
    // setScrollPosition. A thumb as long as the track has no travel: the position is the start.
    const float top = std::min(m_activeRect.getLeftTop().y, m_activeRect.getLeftBottom().y);
    const float height = std::fabs(m_activeRect.getHeight());
    const float travel = height - m_cursorLength;
    if (!(travel > 0.001f)) {
        setScrollPosition(0.0f);
        return;
    }
    const float centre = m_lastHitPosition.y + m_grabOffset;
    // With top -100, travel 150, thumb 50 and centre 40: (40 + 100 - 25) / 150, about 0.77. Points
    // beyond the ends are clamped by setScrollPosition.
    setScrollPosition((centre - top - static_cast<float>(m_cursorLength / 2)) / travel);
}

void ScrollBarEntity::colourCursor(float grey) {
    for (SpriteEntity* s : {m_cursor_center, m_cursor_up, m_cursor_down}) {
        s->setChanged(true);
        s->setColor(Colorf(grey, grey, grey, 1.0f));
    }
}

}  // namespace QOREngine
