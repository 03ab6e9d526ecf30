#pragma once
// A control that groups other controls: it keeps the registered controls and the one holding
// the control focus, moves that focus on clicks and with Tab, passes keys and wheel steps to the
// focused control, and asks its layer to bring it to the top when it or a control in it is
// clicked. It belongs to a WindowLayerEntity (createWindow) or is modal (createModalWindow).
#include <vector>

#include "GUI/ControlEntity.h"

namespace QOREngine {

class WindowLayerEntity;

class WindowEntity : public ControlEntity {
public:
    WindowEntity();
    // Ends modality, leaves the layer, and tells every registered control that the window is
    // gone (a control that is not a descendant may outlive it).
    ~WindowEntity() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;

    // A control already in another window leaves that window first. The window itself, a
    // control above it and one that passes the focus back to it are refused (see below).
    void registerControl(ControlEntity* control);
    void unregisterControl(ControlEntity* control);
    // Any control (registered or not); null takes the focus away. Refused, with nothing changed,
    // for a control that would hand the focus back to this window (see below). The control tells
    // the window when it goes (forgetControl), registered or not.
    void switchControlFocus(ControlEntity* control, ScreenFocusInfo* focus);
    // Called by a control's destructor: drops it, as a registered and as the focused control,
    // without any focus operation.
    void forgetControl(ControlEntity* control);

    WindowLayerEntity* getLayer() const { return m_layer; }
    ControlEntity* getFocusedControl() const { return m_focusedControl; }
    const std::vector<ControlEntity*>& getControls() const { return m_controls; }
    bool isModal() const { return m_isModal; }

    void onControlFocusGain(ScreenFocusInfo* focus) override;
    void onControlFocusLost() override;
    void onKeyEvent(QORKey key, int count, int character) override;
    void onScroll(float delta) override;

    // Focus gains, keys and wheel steps run down from a window to its focused control (a window
    // without one gives it to its first registered control; Tab moves it to any of them), and from
    // a layer to its top window (any of its windows may become that). Whether `from` passes them
    // on, directly or further down, to `to` (true when they are the same control): handing `from`
    // to `to` would close a loop that never ends.
    static bool passesFocusTo(const ControlEntity* from, const ControlEntity* to);
    // Whether the control may not be this window's own control: the window itself, a control
    // above it in the tree, or one that passes the focus back to it.
    bool wouldLoopThrough(const ControlEntity* control) const;

    // Written through setFocusedControl only, which keeps the control's m_focusedIn in step.
    ControlEntity* m_focusedControl = nullptr;
    std::vector<ControlEntity*> m_controls;
    WindowLayerEntity* m_layer = nullptr;
    Notification<void(Entity*, bool)> onModalFocusGain;
    bool m_isModal = false;

private:
    void setFocusedControl(ControlEntity* control);

    // switchControlFocus set the focused control and has not told it of its gain yet.
    bool m_focusGainPending = false;
};

}  // namespace QOREngine
