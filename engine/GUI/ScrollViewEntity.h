#pragma once
// A clipped window onto a larger content entity: the player drags the content, and after the
// release it coasts, slowing by the attenuation every frame (per frame, not per second), until
// it rests or reaches an edge; then onScrollingFinish fires once. Scripts attach their items to
// getContent() and give the window and content sizes; positions can be set and read as ratios.
#include "GUI/ControlEntity.h"

namespace QOREngine {

class ScrollViewEntity : public ControlEntity {
public:
    ScrollViewEntity();
    ~ScrollViewEntity() override;

    void setSize(const Vector2<float>& size);
    void setContentSize(const Vector2<float>& size);
    // Ratios outside [0, 1] are reported and applied. Ratio 0 lines the content's top (left)
    // edge up with the window's, ratio 1 its bottom (right) edge, also for content shorter than
    // the window; along such an axis dragging and coasting leave the content where it is.
    void setContentPosRatio(const Vector2<float>& posRatio);
    Vector2<float> getContentPosRatio() const;
    RenderedObject* getContent() const { return m_content; }
    void setAttenuation(float attenuation) { m_attenuation = attenuation; }
    float getAttenuation() const { return m_attenuation; }
    const Vector2<float>& getSize() const { return m_size; }
    const Vector2<float>& getContentSize() const { return m_contentSize; }
    const Vector2<float>& getVelocity() const { return m_velocity; }
    bool isScrolling() const { return m_isScrolling; }

    // One frame of the coasting; runs from the view's onUpdate.
    void updateScrolling();

    Notification<void()> onScrollingFinish;

    Vector2<float> m_size;
    Vector2<float> m_contentSize;
    RenderedObject* m_content = nullptr;
    Vector2<float> m_velocity;
    bool m_isScrolling = false;
    float m_attenuation = 2.0f;

private:
    void startScrollDrag(ScreenFocusInfo* focus);
    void trackDrag(ScreenFocusInfo* focus);
    // Whether a pointer drags the view now.
    bool isDragged() const;
};

}  // namespace QOREngine
