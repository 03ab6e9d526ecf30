/*
 * Passes the keys, wheel steps and clicks that reach a control on to its notifications, and takes
 * the control out of its windows when it dies. A key goes to onKey first; a first press then also
 * looks up the hotkey made of that key and the modifiers down at that moment. Keys and wheel steps
 * are dropped once isLeaving holds. A click is handed to the window, which switches the control
 * focus.
 */
#include "GUI/ControlEntity.h"

#include "AudioManager/SFXTrack.h"
#include "Core/Assert.h"
#include "Core/Input/InputDispatcher.h"
#include "Render/RenderSystem.h"
#include "GUI/Windows/WindowEntity.h"

namespace QOREngine {

namespace {
int keyState(QORKey key) { return INSTANCE(InputDispatcher)->getKeyState(key); }
}  // namespace

bool Hotkey::isPressed(bool includeRepeat) const {
    const int state = keyState(key);
    // A key in state 3 passes with includeRepeat and fails without it, where only state 1 counts.
    if (includeRepeat ? state == 0 : state != 1) return false;
    // Modifiers must match both ways: a Ctrl hotkey is not pressed while Shift is down too.
    return (keyState(KeyControl) > 0) == withCtrl && (keyState(KeyMenu) > 0) == withAlt &&
           (keyState(KeyShift) > 0) == withShift;
}

Hotkey Hotkey::current(QORKey key) {
    return Hotkey(keyState(KeyControl) > 0, keyState(KeyMenu) > 0, keyState(KeyShift) > 0, key);
}

Hotkey Hotkey_Raw(QORKey key) { return Hotkey(false, false, false, key); }
Hotkey Hotkey_Ctrl(QORKey key) { return Hotkey(true, false, false, key); }
Hotkey Hotkey_Alt(QORKey key) { return Hotkey(false, true, false, key); }
Hotkey Hotkey_Shift(QORKey key) { return Hotkey(false, false, true, key); }
Hotkey Hotkey_CtrlAlt(QORKey key) { return Hotkey(true, true, false, key); }
Hotkey Hotkey_AltShift(QORKey key) { return Hotkey(false, true, true, key); }
Hotkey Hotkey_CtrlAltShift(QORKey key) { return Hotkey(true, true, true, key); }

ControlEntity::ControlEntity() {
    setName("ControlEntity");
    setHandlingChildEvents(true);
    setSendEventsToParent(false);
    // Connected first, so it runs before every handler scripts connect later.
    connectOwnSlot(onClickBegin, [this](Entity* entity, ScreenFocusInfo* focus) { onOwnClick(entity, focus); });
}

ControlEntity::~ControlEntity() {
    // The loop runs over a copy, so it stays valid even if forgetControl changes m_focusedIn.
    const std::vector<WindowEntity*> focusedIn = m_focusedIn;
    for (WindowEntity* window : focusedIn) window->forgetControl(this);
    m_focusedIn.clear();
    if (m_window) m_window->forgetControl(this);
    m_window = nullptr;
}

ControlEntity::HotkeyNotification& ControlEntity::getHotkeySignal(const Hotkey& hotkey) {
    // An existing entry is returned untouched, and a map does not move its entries, so the
    // reference survives the adding of further hotkeys.
    return m_hotkeys.try_emplace(hotkey).first->second;
}

bool ControlEntity::isLeaving() const {
    for (const Entity* e = this; e; e = e->getParent())
        if (e->isGoing()) return true;
    // Walked separately, because the window need not be among the control's ancestors.
    for (const Entity* e = m_window; e; e = e->getParent())
        if (e->isGoing()) return true;
    return false;
}

void ControlEntity::onKeyEvent(QORKey key, int count, int character) {
    if (isLeaving()) return;
    onKey.notify(key, count, character);
    // Releases (0) and repeats (2 and up) end here, so holding a key fires its hotkey once.
    if (count != 1) return;
    const Hotkey hotkey = Hotkey::current(key);
    auto it = m_hotkeys.find(hotkey);
    // A handler of onKey may have destroyed the control (or its window).
    if (it != m_hotkeys.end() && !isLeaving()) it->second.notify(hotkey);
}

void ControlEntity::onScroll(float delta) {
    if (!isLeaving()) onScrolling.notify(delta);
}

void ControlEntity::onOwnClick(Entity*, ScreenFocusInfo* focus) {
    if (m_window) m_window->switchControlFocus(this, focus);
}

void ControlEntity::replaceSoundTrack(SFXTrack*& slot, SFXTrack* track, const std::string& name,
                                     const char* nullReport, bool oldStillHeld) {
    if (!track) reportAssertion(nullReport, __FILE__, __LINE__, __PRETTY_FUNCTION__);
    // Setting the same track again must not destroy it, since the slot goes on pointing to it.
    if (slot && slot != track && !oldStillHeld) {
        // The old track would otherwise stay behind as a locked child.
        slot->releasePart();
        slot->destroy();
    }
    slot = track;
    if (!track) return;
    track->setName(name);
    track->attachAsPart(this);
}

void ControlEntity::drawActiveRectOutline(const Rectangle<float>& rect) {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) return;
    // Listed in order around the rectangle, so that neighbouring entries share an edge.
    const Vector2<float> corners[4] = {rect.getLeftTop(), rect.getLeftBottom(), rect.getRightBottom(), rect.getRightTop()};
    renderSystem->drawRectOutline(m_worldMatrix, corners, Colorf(1.0f, 0.0f, 0.0f, 0.5f));
}

}  // namespace QOREngine
