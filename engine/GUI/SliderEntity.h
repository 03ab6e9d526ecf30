#pragma once
// A horizontal slider: a bar and a cursor (thumb). While the left button is held on it, the
// value follows the pointer's x between a minimum and a maximum (optionally whole numbers) and
// the cursor moves along the track.
#include "GUI/ControlEntity.h"

namespace QOREngine {

class SpriteEntity;

class SliderEntity : public ControlEntity {
public:
    // A null cursor is reported; the slider then has no thumb and never moves one.
    SliderEntity(SpriteEntity* bar, SpriteEntity* cursor);
    // Cancels the bar-texture readiness callback.
    ~SliderEntity() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    void drawDebugBorder() override;

    void setRange(float min, float max);
    void setDigitalRange(int min, int max);
    // Clamps, fires onValueChange when the value changes (before storing it), places the cursor.
    void setValue(float value);
    float getValue() const { return m_value; }
    float getMin() const { return m_min; }
    float getMax() const { return m_max; }
    bool isDigital() const { return m_isDigital; }
    void setActiveRectSize(float width, float height);
    void setVisualRectSize(float width, float height);
    bool hasActiveRect() const { return m_hasActiveRect; }
    const Rectangle<float>& getActiveRect() const { return m_activeRect; }
    const Rectangle<float>& getVisualRect() const { return m_visualRect; }
    SpriteEntity* getBarSprite() const { return m_barSprite; }
    SpriteEntity* getCursorSprite() const { return m_cursorSprite; }

    Notification<void(Entity*, float)> onValueChange;
    SpriteEntity* m_barSprite = nullptr;
    SpriteEntity* m_cursorSprite = nullptr;
    float m_min = 0.0f;
    float m_max = 1.0f;
    bool m_isDigital = false;
    float m_value = 0.0f;
    bool m_hasActiveRect = false;
    Rectangle<float> m_activeRect;
    Rectangle<float> m_visualRect;

private:
    // The value at the pointer's place on the track; from a slide of the held pointer, only when
    // that place moved since the last one taken.
    void onDrag(bool slide);
    void placeCursor();

    Vector2<float> m_draggedAt;

    Connection m_barReady;
};

}  // namespace QOREngine
