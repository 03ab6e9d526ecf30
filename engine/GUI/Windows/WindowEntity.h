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

    // A control already in another window leaves that window first.
    void registerControl(ControlEntity* control);
    void unregisterControl(ControlEntity* control);
    // Any control (registered or not); null takes the focus away.
    void switchControlFocus(ControlEntity* control, ScreenFocusInfo* focus);
    // Called by a control's destructor: drops it without any focus operation.
    void forgetControl(ControlEntity* control);

    WindowLayerEntity* getLayer() const { return m_layer; }
    ControlEntity* getFocusedControl() const { return m_focusedControl; }
    const std::vector<ControlEntity*>& getControls() const { return m_controls; }
    bool isModal() const { return m_isModal; }

    void onControlFocusGain(ScreenFocusInfo* focus) override;
    void onControlFocusLost() override;
    void onKeyEvent(QORKey key, int count, int character) override;
    void onScroll(float delta) override;

    ControlEntity* m_focusedControl = nullptr;
    std::vector<ControlEntity*> m_controls;
    WindowLayerEntity* m_layer = nullptr;
    Notification<void(Entity*, bool)> onModalFocusGain;
    bool m_isModal = false;
};

}  // namespace QOREngine
