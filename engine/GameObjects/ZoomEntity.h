#pragma once
// A sprite that zooms about a point and pans within zoom limits and a bound rectangle, with a
// short eased animation for every programmatic zoom (close-ups of a large picture).
#include <string>
#include <vector>

#include "Core/Math/Rectangle.h"
#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

class ScreenFocusInfo;

class ZoomEntity : public SpriteEntity {
public:
    explicit ZoomEntity(const std::string& texturePath = std::string());

    void updateSelf(float dt) override;
    // Refused with a warning: the picture keeps the texture's size (it takes that size once,
    // when the texture becomes ready) and its centred hot spot.
    void setSize(const Vector2<float>& size) override;
    using SpriteEntity::setSize;
    void setHotSpot(const Vector2<float>& hotSpot) override;

    // The area the picture must keep covered (default: the window's world rectangle).
    void setBoundRect(const Rectangle<float>& rect) { m_boundRect = rect; }
    const Rectangle<float>& getBoundRect() const { return m_boundRect; }
    // Limits must be positive: a non-positive one is refused with an error row and the limits
    // stay as they were.
    void setMinZoom(float zoom);
    void setMaxZoom(float zoom);
    // Also refused (logged, unchanged) when min > max.
    void setZoomLimits(float minZoom, float maxZoom);
    float getMinZoom() const { return m_minZoom; }
    float getMaxZoom() const { return m_maxZoom; }
    void resetZoom();
    // A time of 0 or less makes every zoom happen at once.
    void setZoomAnimationProperties(float time, float panInertiaFactor, float zoomInertiaFactor);
    void setZoomEnabled(bool enabled) { m_zoomEnabled = enabled; }
    bool isZoomEnabled() const { return m_zoomEnabled; }
    // Animates the screen scale to the zoom (clamped to the limits) keeping the point in place.
    void performZoomToPoint(const Vector2<float>& point, float zoom);
    // Sets the scale at once (clamped), keeping the point where it is on the screen as far as the
    // bound allows.
    void setZoomAtPoint(float scale, const Vector2<float>& point);
    // Moves as near to the position as the bound allows (both in the parent's space): on each
    // axis, a picture larger than the bound keeps it covered, a smaller one stays inside it.
    void setPositionClamped(const Vector2<float>& position);

    float getZoomSpeed() const { return m_zoomSpeed; }
    float getDeceleration() const { return m_deceleration; }
    float getAnimationRemaining() const { return m_animationRemaining; }
    float getAnimationTime() const { return m_animationTime; }

private:
    void animationStep(float dt);
    // setZoomAtPoint from a free position (the unclamped one), which moves with the zoom.
    void zoomAtPoint(float scale, const Vector2<float>& point, Vector2<float>& freePosition);

    Rectangle<float> m_boundRect;
    bool m_zoomEnabled = true;
    float m_panInertiaFactor = 2.f;
    float m_zoomInertiaFactor = 0.5f;
    float m_animationTime = 0.5f;
    float m_panSpeed = 0.f;
    float m_zoomSpeed = 0.f;
    float m_deceleration = 0.f;
    float m_animationRemaining = 0.f;
    float m_panBlockTime = 0.f;
    Vector2<float> m_animationPoint;
    float m_minZoom = 1.f;
    float m_maxZoom = 3.f;
    float m_targetZoom = 1.f;
    // Where the running zoom animation would have put the picture without the bound, and where
    // it did put it.
    Vector2<float> m_zoomFreePosition;
    Vector2<float> m_zoomPlacedPosition;
};

ZoomEntity* CreateZoomEntity(const std::string& texturePath);

}  // namespace QOREngine
