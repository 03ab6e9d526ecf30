#pragma once
// A vertical scroll bar (turned horizontal on request): a grey track and a draggable thumb whose
// position is a ratio from 0 (start) to 1 (end). The owner tells it the content and view
// lengths and listens to onScrollPositionChange to move the content. While the view shows the
// whole content the bar is inactive: the thumb is hidden and the position stays 0.
#include "GUI/ControlEntity.h"

namespace QOREngine {

class Rect3dEntity;
class SpriteEntity;

class ScrollBarEntity : public ControlEntity {
public:
    explicit ScrollBarEntity(int length);
    ~ScrollBarEntity() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    void drawDebugBorder() override;
    // One wheel step moves by 10 content units.
    void onScroll(float delta) override;

    void setRectSize(float width, float height);
    // Clamped to [0, 1] (NaN gives 0), 0 while the content fits; notifies only on a change but
    // re-places the thumb every time.
    void setScrollPosition(float ratio);
    float getScrollPosition() const { return m_scrollPosition; }
    void setContentSize(float contentSize, float viewSize);
    void setHorizontal();

    bool isBarActive() const { return m_isActive; }
    int getLength() const { return m_length; }
    int getCursorLength() const { return m_cursorLength; }
    float getGrabOffset() const { return m_grabOffset; }
    SpriteEntity* getCursorHolder() const { return m_cursorHolder; }
    SpriteEntity* getCursorCenter() const { return m_cursor_center; }
    const Rectangle<float>& getActiveRect() const { return m_activeRect; }

    Notification<void(Entity*, float)> onScrollPositionChange;

    int m_length = 0;
    int m_cursorLength = 50;
    float m_grabOffset = 0.0f;
    float m_contentSize = 0.0f;
    float m_viewSize = 0.0f;
    SpriteEntity* m_backSprite = nullptr;
    SpriteEntity* m_cursorHolder = nullptr;
    SpriteEntity* m_cursor_center = nullptr;
    SpriteEntity* m_cursor_up = nullptr;
    SpriteEntity* m_cursor_down = nullptr;
    Rect3dEntity* m_rect = nullptr;
    float m_scrollPosition = 0.0f;
    bool m_isActive = false;
    Rectangle<float> m_activeRect;

private:
    bool takesPointer() const;
    void grabCursor();
    void dragCursor();
    void moveCursorToPointer();
    void colourCursor(float grey);

    // Where the pointer held the thumb at the last step taken.
    Vector2<float> m_draggedAt;
};

}  // namespace QOREngine
