#include "GameObjects/ZoomEntity.h"

#include <algorithm>
#include <cmath>

#include "Core/Log/Log.h"
#include "Main/IWindow.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

namespace {

Vector2<float> worldSize() {
    IWindow* window = IWindow::m_instance;
    return window ? window->getExtendedWorldSize() : Vector2<float>(1366.f, 768.f);
}

}  // namespace

ZoomEntity::ZoomEntity(const std::string& texturePath) {
    m_name = "ZoomEntity";
    setMultiTouchable(true);
    IWindow* window = IWindow::m_instance;
    m_boundRect = window ? window->getWorldRect() : Rectangle<float>(Vector2<float>(0.f, 0.f), worldSize());
    if (!texturePath.empty()) setTexture(texturePath);
}

void ZoomEntity::setSize(const Vector2<float>& size) {
    // The sprite sizes itself once from a ready texture; that is the only size taken.
    Texture* texture = getTexture();
    if (getSize() == Vector2<float>(0.f, 0.f) && texture && texture->isReady()) {
        SpriteEntity::setSize(size);
        return;
    }
    QOR_LOG_WARNING("setSize for ZoomEntity don't work");
}

void ZoomEntity::setHotSpot(const Vector2<float>&) {
    QOR_LOG_WARNING("setHotSpot for ZoomEntity don't work");
}

// The limits are stored as given; only values no zoom can take (not finite, not positive) are
// refused. Limits in the wrong order are reported and kept: the minimum then wins.
void ZoomEntity::setMinZoom(float zoom) {
    if (!(zoom > 0.f) || !std::isfinite(zoom)) {
        QOR_LOG_ERROR("ZoomEntity::setMinZoom: %f refused (must be positive and finite).", zoom);
        return;
    }
    m_minZoom = zoom;
}

void ZoomEntity::setMaxZoom(float zoom) {
    if (!(zoom > 0.f) || !std::isfinite(zoom)) {
        QOR_LOG_ERROR("ZoomEntity::setMaxZoom: %f refused (must be positive and finite).", zoom);
        return;
    }
    m_maxZoom = zoom;
}

void ZoomEntity::setZoomLimits(float minZoom, float maxZoom) {
    if (!(minZoom > 0.f && maxZoom > 0.f && minZoom <= maxZoom))
        QOR_LOG_ERROR("Assertion failed: min > 0.f && max > 0.f && min <= max (ZoomEntity::setZoomLimits %f, %f)", minZoom,
                      maxZoom);
    if (!(minZoom > 0.f && maxZoom > 0.f) || !std::isfinite(minZoom) || !std::isfinite(maxZoom)) {
        QOR_LOG_ERROR("ZoomEntity::setZoomLimits: %f, %f refused; the limits stay %f, %f.", minZoom, maxZoom, m_minZoom,
                      m_maxZoom);
        return;
    }
    m_minZoom = minZoom;
    m_maxZoom = maxZoom;
}

void ZoomEntity::resetZoom() {
    setZoomAtPoint(m_minZoom, worldSize() * 0.5f);
}

void ZoomEntity::setZoomAnimationProperties(float time, float panInertiaFactor, float zoomInertiaFactor) {
    if (!(time >= 0.f)) QOR_LOG_ERROR("Assertion failed: time >= 0.f (ZoomEntity::setZoomAnimationProperties %f)", time);
    m_animationTime = std::isfinite(time) ? time : 0.f;
    m_panInertiaFactor = panInertiaFactor;
    m_zoomInertiaFactor = zoomInertiaFactor;
}

void ZoomEntity::performZoomToPoint(const Vector2<float>& point, float zoom) {
    zoom = std::max(m_minZoom, std::min(zoom, m_maxZoom));
    const float current = getScrScale().x;
    if (zoom == current) return;
    m_panSpeed = 0.f;
    m_animationPoint = point;
    if (!(m_animationTime > 0.f)) {
        // No animation time: the zoom happens at once.
        m_animationRemaining = 0.f;
        m_zoomSpeed = m_deceleration = 0.f;
        setZoomAtPoint(zoom, point);
        return;
    }
    m_targetZoom = zoom;
    m_zoomFreePosition = m_zoomPlacedPosition = getPosition();
    m_animationRemaining = m_animationTime;
    m_zoomSpeed = 2.f * (zoom - current) / m_animationTime;
    m_deceleration = -m_zoomSpeed / m_animationTime;
}

void ZoomEntity::updateSelf(float dt) {
    SpriteEntity::updateSelf(dt);
    m_panBlockTime -= dt;
    if (!m_zoomEnabled) return;
    animationStep(dt);
}

void ZoomEntity::animationStep(float dt) {
    if (m_animationRemaining <= 0.f || !(dt > 0.f)) return;
    m_animationRemaining -= dt;
    if (m_animationRemaining < 0.f) {
        dt += m_animationRemaining;
        m_animationRemaining = 0.f;
    }
    const bool over = m_animationRemaining == 0.f;
    // Each step moves by the distance the linearly falling speed covers in it, so the
    // animation ends at its target whatever the frame times were.
    if (m_panSpeed > 0.f) {
        const float distance = m_panSpeed * dt + 0.5f * m_deceleration * dt * dt;
        setPositionClamped(getPosition() + m_animationPoint * distance);
        m_panSpeed = over ? 0.f : m_panSpeed + m_deceleration * dt;
    } else if (m_zoomSpeed != 0.f) {
        const float next = over ? m_targetZoom : getScrScale().x + m_zoomSpeed * dt + 0.5f * m_deceleration * dt * dt;
        // The animation zooms its free position (where the picture would be without the bound)
        // and shows it clamped, so every frame is the whole zoom so far held by the bound, and the
        // end does not depend on the frame times. A picture moved meanwhile zooms on from there.
        if (getPosition() != m_zoomPlacedPosition) m_zoomFreePosition = getPosition();
        zoomAtPoint(next, m_animationPoint, m_zoomFreePosition);
        m_zoomPlacedPosition = getPosition();
        m_zoomSpeed = over ? 0.f : m_zoomSpeed + m_deceleration * dt;
    }
}

void ZoomEntity::setZoomAtPoint(float scale, const Vector2<float>& point) {
    Vector2<float> freePosition = getPosition();
    zoomAtPoint(scale, point, freePosition);
}

void ZoomEntity::zoomAtPoint(float scale, const Vector2<float>& point, Vector2<float>& freePosition) {
    scale = std::max(m_minZoom, std::min(scale, m_maxZoom));
    const float current = getScrScale().x;
    if (!(current != 0.f)) return;
    const float ratio = scale / current;
    if (ratio == 1.f) return;
    setScrScale(Vector2<float>(scale, scale));
    freePosition = point + (freePosition - point) * ratio;
    setPositionClamped(freePosition);
}

namespace {

// One axis: the picture, centred on its position with the extent e, may lie anywhere between
// the place where its low edge meets the bound's low edge and the place where its high edge meets
// the bound's high edge. Larger than the bound, that keeps the bound covered; smaller, it keeps
// the picture inside; equal, there is one place. The range moves smoothly with e, so a zoom never
// makes the picture jump from one edge to the other.
float clampToBound(float position, float lo, float hi, float extent) {
    const float a = lo + extent / 2.f, b = hi - extent / 2.f;
    return std::max(std::min(a, b), std::min(position, std::max(a, b)));
}

}  // namespace

void ZoomEntity::setPositionClamped(const Vector2<float>& p) {
    // The position and the bound are in the parent's space, where the picture's extent is its
    // own scale times its size (the parent's scale and turn apply to both alike).
    const Vector2<float>& scale = getScale();
    const Vector2<float>& a = m_boundRect.getLeftTop();
    const Vector2<float>& b = m_boundRect.getRightBottom();
    setPosition(Vector2<float>(
        clampToBound(p.x, std::min(a.x, b.x), std::max(a.x, b.x), std::fabs(scale.x) * getWidth()),
        clampToBound(p.y, std::min(a.y, b.y), std::max(a.y, b.y), std::fabs(scale.y) * getHeight())));
}

ZoomEntity* CreateZoomEntity(const std::string& texturePath) {
    return new ZoomEntity(texturePath);
}

}  // namespace QOREngine
