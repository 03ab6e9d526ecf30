#pragma once
// A two-state toggle: an up (unchecked) and a down (checked) sprite, flipped on every left
// press that reaches it (its own or bubbled up from a child), with a sound and onCheck.
#include <memory>

#include "GUI/ControlEntity.h"

namespace QOREngine {

class SFXTrack;
class SpriteEntity;

class CheckBoxEntity : public ControlEntity {
public:
    CheckBoxEntity(SpriteEntity* up, SpriteEntity* down);

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;

    // Silent: no sound, no notification.
    void setChecked(bool checked);
    bool isChecked() const { return m_isChecked; }
    SpriteEntity* getStateUpSprite() const { return m_stateUpSprite; }
    SpriteEntity* getStateDownSprite() const { return m_stateDownSprite; }
    void setSFXTrack(SFXTrack* track);
    SFXTrack* getSFXTrack() const { return m_sfxTrack; }
    void setActiveRectSize(float width, float height);
    void setActiveRectSize(const Vector2<float>& size) { setActiveRectSize(size.x, size.y); }
    const Rectangle<float>* getActiveRect() const { return m_activeRect.get(); }

    Notification<void(Entity*, bool)> onCheck;
    SpriteEntity* m_stateUpSprite = nullptr;
    SpriteEntity* m_stateDownSprite = nullptr;
    bool m_isChecked = false;
    std::unique_ptr<Rectangle<float>> m_activeRect;
    SFXTrack* m_sfxTrack = nullptr;

private:
    void toggle();
};

}  // namespace QOREngine
