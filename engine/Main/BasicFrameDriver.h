#pragma once
// A frame driver with the input dispatcher's frame routine, key states and notifications but no
// scene: it pauses with the application, fires the update and render notifications, and draws
// an empty black frame. The application uses it until an input dispatcher is installed.
#include <map>

#include "Core/Notification/Notification.h"
#include "Main/FrameDriver.h"

namespace QOREngine {

class BasicFrameDriver : public IFrameDriver {
public:
    BasicFrameDriver();

    bool processFrame(float dt) override;
    void render() override;
    void clearKeyStates() override { m_keyStates.clear(); }
    void activityChanged(bool active) override { m_activitySignal.notify(active); }
    void processKey(QORKey key, bool pressed, int character) override;
    void mouseButton(QORKey button, bool pressed) override { m_mouseButtonSignal.notify(button, pressed, 1); }
    void processMouseMove(float x, float y) override { m_mouseMoveSignal.notify(x, y); }
    void onMouseWheel(float delta) override { m_wheelSignal.notify(delta); }
    void touch(ETouchSignalType type, float x, float y, int id) override { m_touchSignal.notify(int(type), x, y, id); }

    int getKeyState(QORKey key) const override;
    bool isKeyPressed(QORKey key) const { return getKeyState(key) > 0; }

    Notification<void(bool)> m_activitySignal;
    Notification<void(QORKey, int, int)> m_keySignal;
    Notification<void(float, float)> m_mouseMoveSignal;
    Notification<void(QORKey, bool, int)> m_mouseButtonSignal;
    Notification<void(float)> m_wheelSignal;
    Notification<void(int, float, float, int)> m_touchSignal;
    Notification<void(float)> m_gameUpdateSignal;
    Notification<void(float)> m_postUpdateSignal;
    Notification<void()> m_renderSignal;

private:
    void onGameUpdate(float dt);
    void onGameRender();

    std::map<QORKey, int> m_keyStates;
};

}  // namespace QOREngine
