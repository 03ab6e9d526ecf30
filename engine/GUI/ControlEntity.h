#pragma once
// The base of every GUI control: membership of a window, the control-focus protocol, key events
// with a per-control table of hotkeys, and the mouse-wheel notification. Key events and wheel
// steps arrive through the window manager's keyboard-focus chain (modal window or active layer,
// then its window, then that window's focused control); each link passes the event down first
// and then handles it itself as ControlEntity::onKeyEvent does.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Core/Input/QORKey.h"
#include "Core/Notification/Notification.h"
#include "GameObjects/RenderedObject.h"

namespace QOREngine {

class ScreenFocusInfo;
class SFXTrack;
class WindowEntity;

// A key together with the Ctrl, Alt and Shift modifiers; ordered lexicographically by
// (withCtrl, withAlt, withShift, key).
struct Hotkey {
    bool withCtrl = false;
    bool withAlt = false;
    bool withShift = false;
    QORKey key = static_cast<QORKey>(0);

    Hotkey() = default;
    Hotkey(bool ctrl, bool alt, bool shift, QORKey k) : withCtrl(ctrl), withAlt(alt), withShift(shift), key(k) {}

    // The key's state is exactly 1 (or, with repeats, held) and the three modifiers are down
    // exactly as the hotkey says.
    bool isPressed(bool includeRepeat) const;
    bool matches(QORKey pressed) const { return pressed == key && isPressed(false); }
    bool matchesHeld(QORKey pressed) const { return pressed == key && isPressed(true); }

    // The hotkey made of the key and the modifiers that are down now.
    static Hotkey current(QORKey key);

    bool operator<(const Hotkey& o) const {
        if (withCtrl != o.withCtrl) return !withCtrl;
        if (withAlt != o.withAlt) return !withAlt;
        if (withShift != o.withShift) return !withShift;
        return static_cast<int32_t>(key) < static_cast<int32_t>(o.key);
    }
    bool operator==(const Hotkey& o) const {
        return withCtrl == o.withCtrl && withAlt == o.withAlt && withShift == o.withShift && key == o.key;
    }
};

Hotkey Hotkey_Raw(QORKey key);
Hotkey Hotkey_Ctrl(QORKey key);
Hotkey Hotkey_Alt(QORKey key);
Hotkey Hotkey_Shift(QORKey key);
Hotkey Hotkey_CtrlAlt(QORKey key);
Hotkey Hotkey_AltShift(QORKey key);
Hotkey Hotkey_CtrlAltShift(QORKey key);

class ControlEntity : public RenderedObject {
public:
    typedef Notification<void(Hotkey)> HotkeyNotification;

    ControlEntity();
    // Leaves its window, and every window that has it as its focused control, quietly (no focus
    // operation runs): a script may destroy a control that a window holds, registered or not, and
    // the window must not keep it.
    ~ControlEntity() override;

    WindowEntity* getWindow() const { return m_window; }
    // Whether the control is on its way out: it, an ancestor, or the window it belongs to (or one
    // of that window's ancestors) is going. Such a control notifies nothing more and takes no
    // keyboard, whatever still reaches it before it is deleted.
    bool isLeaving() const;

    // The notification of exactly this hotkey, made on the first request; lives with the control.
    HotkeyNotification& getHotkeySignal(const Hotkey& hotkey);
    HotkeyNotification& getHotkeySignal(QORKey key) { return getHotkeySignal(Hotkey_Raw(key)); }
    bool hasHotkeySignal(const Hotkey& hotkey) const { return m_hotkeys.count(hotkey) != 0; }

    // The control-focus protocol (focus: the screen focus of the click that caused it, or null).
    virtual void onControlFocusGain(ScreenFocusInfo* focus) {}
    virtual void onControlFocusLost() {}
    // The keys reach this control again, without a focus gain: a modal window over it closed.
    virtual void onKeysReturned() {}
    // The keys no longer come through a window that had this control focused, without a focus
    // loss: that window is being destroyed (the control may outlive it).
    virtual void onKeysGone() {}
    // count: 1 first key-down, 2.. auto-repeats, 0 release; character: the produced character.
    virtual void onKeyEvent(QORKey key, int count, int character);
    virtual void onScroll(float delta);

    // Written by WindowEntity only.
    WindowEntity* m_window = nullptr;
    // The windows whose focused control this is (it need not be registered there).
    std::vector<WindowEntity*> m_focusedIn;
    Notification<void(QORKey, int, int)> onKey;
    std::map<Hotkey, HotkeyNotification> m_hotkeys;
    Notification<void(float)> onScrolling;

protected:
    // Replaces a sound slot: the old track is released and destroyed unless another slot of the
    // control still holds it (oldStillHeld); the new one (reported when null) takes the name,
    // becomes a part and is stored.
    void replaceSoundTrack(SFXTrack*& slot, SFXTrack* track, const std::string& name, const char* nullReport,
                           bool oldStillHeld = false);
    // Whether the point lies inside the axis-aligned rectangle, edges included.
    static bool insideRect(const Rectangle<float>& rect, const Vector2<float>& p) {
        const Vector2<float>& a = rect.getLeftTop();
        const Vector2<float>& b = rect.getRightBottom();
        return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
               p.y <= std::max(a.y, b.y);
    }
    // Outlines an active rectangle in red at half opacity (debug outlines).
    void drawActiveRectOutline(const Rectangle<float>& rect);

private:
    void onOwnClick(Entity* entity, ScreenFocusInfo* focus);
};

}  // namespace QOREngine
