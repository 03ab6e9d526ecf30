#include "GUI/ScrollViewEntity.h"

#include <cmath>

#include "Core/Assert.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"

namespace QOREngine {

namespace {

bool isZero(const Vector2<float>& v) { return v.x == 0.0f && v.y == 0.0f; }

// The content offset of a ratio on one axis. Ratio 0 lines the content's top (left) edge up
// with the window's and ratio 1 its bottom (right) edge, whether the content is longer or
// shorter than the window; a size or ratio that is no number leaves the content at 0.
float offsetFor(float ratio, float content, float window) {
    const float range = content - window;
    if (!std::isfinite(ratio) || !std::isfinite(range)) return 0.0f;
    return (0.5f - ratio) * range;
}

float ratioFor(float position, float content, float window) {
    const float range = content - window;
    if (!std::isfinite(range) || std::fabs(range) <= 0.001f) return 0.0f;
    const float r = 0.5f - position / range;
    return std::isfinite(r) ? r : 0.0f;
}

float limitFor(float content, float window) {
    const float l = (content - window) * 0.5f;
    return std::isfinite(l) && l > 0.0f ? l : 0.0f;
}

// Content shorter than the window on an axis cannot be scrolled along it.
bool isShort(float content, float window) { return content - window < 0.0f; }

}  // namespace

ScrollViewEntity::ScrollViewEntity() {
    setName("ScrollViewEntity");
    m_content = new RenderedObject();
    m_content->setName("m_content");
    m_content->attachAsPart(this);
    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo* focus) { startScrollDrag(focus); });
    connectOwnSlot(onDragFocusKeep, [this](Entity*, ScreenFocusInfo* focus) { trackDrag(focus); });
    onDragFinish.add([](Entity*, ScreenFocusInfo*) {});
    connectOwnSlot(onUpdate, [this](Entity*, float) { updateScrolling(); });
}

ScrollViewEntity::~ScrollViewEntity() = default;

void ScrollViewEntity::setSize(const Vector2<float>& size) {
    QOR_ASSERT(size.x > 0.f && size.y > 0.f);
    m_size = size;
    const float w = size.x / 2.0f, h = size.y / 2.0f;
    setBoundingBox(Rectangle<float>(Vector2<float>(-w, -h), Vector2<float>(-w, h), Vector2<float>(w, h),
                                    Vector2<float>(w, -h)));
    setScissorBox(Vector2<float>(-w, -h), Vector2<float>(w, h));
    if (!isZero(m_contentSize)) setContentPosRatio(Vector2<float>(0.0f, 0.0f));
}

void ScrollViewEntity::setContentSize(const Vector2<float>& size) {
    QOR_ASSERT(size.x > 0.f && size.y > 0.f);
    m_contentSize = size;
    if (!isZero(m_size)) setContentPosRatio(Vector2<float>(0.0f, 0.0f));
}

void ScrollViewEntity::setContentPosRatio(const Vector2<float>& posRatio) {
    if (isZero(m_contentSize) || isZero(m_size))
        reportAssertion("m_contentSize != 0.f && m_size != 0.f", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    if (!(posRatio.x >= 0.0f && posRatio.x <= 1.0f))
        reportAssertion("0.f <= posRatio.x <= 1.f", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    if (!(posRatio.y >= 0.0f && posRatio.y <= 1.0f))
        reportAssertion("0.f <= posRatio.y <= 1.f", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    m_content->setPosition(Vector2<float>(offsetFor(posRatio.x, m_contentSize.x, m_size.x),
                                          offsetFor(posRatio.y, m_contentSize.y, m_size.y)));
}

Vector2<float> ScrollViewEntity::getContentPosRatio() const {
    const Vector2<float>& p = m_content->getPosition();
    return Vector2<float>(ratioFor(p.x, m_contentSize.x, m_size.x), ratioFor(p.y, m_contentSize.y, m_size.y));
}

bool ScrollViewEntity::isDragged() const {
    if (!Singleton<InputDispatcher>::exists()) return false;
    for (ScreenFocusInfo* focus : INSTANCE(InputDispatcher)->getScreenFocuses())
        if (focus->getDragResponder() == this) return true;
    return false;
}

void ScrollViewEntity::startScrollDrag(ScreenFocusInfo* focus) {
    m_velocity = Vector2<float>(0.0f, 0.0f);
    if (focus) focus->startDrag(this);
}

void ScrollViewEntity::trackDrag(ScreenFocusInfo* focus) {
    if (!focus) return;
    const Vector2<float> scale = getScrScale();
    const Vector2<float>& move = focus->getLastMove();
    Vector2<float> v(scale.x * move.x, scale.y * move.y);
    if (!std::isfinite(v.x)) v.x = 0.0f;
    if (!std::isfinite(v.y)) v.y = 0.0f;
    m_velocity = v;
}

void ScrollViewEntity::updateScrolling() {
    if (m_velocity.x == 0.0f && m_velocity.y == 0.0f) {
        // Held still while the button is down (a frame without a move, which comes or not with
        // how often the mouse reports and frames come): the scroll is not over until the drag
        // is and the content has coasted to rest.
        if (m_isScrolling && isDragged()) return;
        // Settled before it is told: a handler's own scroll starts anew.
        const bool finished = m_isScrolling;
        m_isScrolling = false;
        if (finished && !isLeaving()) onScrollingFinish.notify();
        return;
    }
    const float limit[2] = {limitFor(m_contentSize.x, m_size.x), limitFor(m_contentSize.y, m_size.y)};
    const bool held[2] = {isShort(m_contentSize.x, m_size.x), isShort(m_contentSize.y, m_size.y)};
    const Vector2<float>& position = m_content->getPosition();
    const float start[2] = {position.x, position.y};
    float target[2] = {position.x + m_velocity.x, position.y + m_velocity.y};
    float* velocity[2] = {&m_velocity.x, &m_velocity.y};
    const float attenuation = std::isfinite(m_attenuation) ? m_attenuation : 0.0f;
    for (int axis = 0; axis < 2; ++axis) {
        float& v = *velocity[axis];
        if (v == 0.0f) v = 0.001f;
        v -= attenuation * (v > 0.0f ? 1.0f : -1.0f);
        if (std::fabs(v) <= attenuation) v = 0.0f;
        float& t = target[axis];
        if (held[axis]) {
            // Short content stays where its ratio put it (its top edge on the window's, say);
            // clamping it to the limit 0 would snap it to the middle of the window.
            t = std::isfinite(start[axis]) ? start[axis] : 0.0f;
            v = 0.0f;
            continue;
        }
        if (!std::isfinite(t)) t = 0.0f;
        if (t >= limit[axis]) {
            t = limit[axis];
            v = 0.0f;
        } else if (t <= -limit[axis]) {
            t = -limit[axis];
            v = 0.0f;
        }
    }
    m_content->setPosition(Vector2<float>(target[0], target[1]));
    m_isScrolling = true;
}

}  // namespace QOREngine
