/*
 * Keeps two sprites in step with a checked flag: a press flips the flag, swaps the visible sprite,
 * plays the sound and then notifies onCheck, while setChecked() stops after the swap.
 */
#include "GUI/CheckBoxEntity.h"

#include "AudioManager/SFXTrack.h"
#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

CheckBoxEntity::CheckBoxEntity(SpriteEntity* up, SpriteEntity* down) : m_stateUpSprite(up), m_stateDownSprite(down) {
    setName("CheckBoxEntity");
    for (SpriteEntity* sprite : {up, down})
        if (sprite) sprite->attachAsPart(this);
    setHandlingChildEvents(true);
    if (up) up->show();
    if (down) down->hide();
    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo*) { toggle(); });
}

void CheckBoxEntity::toggle() {
    setChecked(!m_isChecked);
    if (m_sfxTrack) m_sfxTrack->play();
    // Flag and sprites have already changed here, so a listener sees the new state.
    if (!isLeaving()) onCheck.notify(this, m_isChecked);
}

void CheckBoxEntity::setChecked(bool checked) {
    // The constructor's visible up sprite and hidden down sprite match the initial false, so
    // returning early leaves nothing out of step.
    if (checked == m_isChecked) return;
    m_isChecked = checked;
    if (m_stateUpSprite) m_stateUpSprite->setVisible(!checked);
    if (m_stateDownSprite) m_stateDownSprite->setVisible(checked);
}

void CheckBoxEntity::setSFXTrack(SFXTrack* track) {
    replaceSoundTrack(m_sfxTrack, track, getName() + "_SFXTrack", "newTrack != NULL");
}

void CheckBoxEntity::setActiveRectSize(float width, float height) {
    m_activeRect.reset(new Rectangle<float>(width, height));
}

InputResponder* CheckBoxEntity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    if (!m_activeRect) return ControlEntity::findResponderAt(localPoint, query);
    // The point is stored before the test, so a miss updates it too.
    m_lastHitPosition = localPoint;
    return insideRect(*m_activeRect, localPoint) ? this : nullptr;
}

}  // namespace QOREngine
