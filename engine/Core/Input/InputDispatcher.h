#pragma once
// The frame driver and the router of raw input.
//
// The main loop calls processFrame(dt) once per turn and, when it answers true, fires
// m_renderSignal (or calls render()). The window's event loop hands input over through the
// entry calls below, all in window (client-area pixel) coordinates:
//   processKey(key, pressed, character, modifiers)
//                                           key down / repeat / up (virtual-key codes) with the
//                                           desktop's modifiers for the event
//   processMouseButton(button, pressed, clicks)
//                                           KeyMouseLeft / KeyMouseRight / KeyMouseMiddle with
//                                           the desktop's click count (IFrameDriver::mouseButton)
//   processMouseMove(position)             (IFrameDriver::processMouseMove(x, y))
//   onMouseWheel(delta)                     wheel steps (already divided by 120)
//   processActivation(active)               window focus gained / lost (activityChanged)
//   onWindowOpened()                        once the window exists: makes the mouse focus even
//                                           when no activation ever comes (no window manager)
//   touch(type, x, y, id)                   native touches (none on this platform yet)
// A mouse move or button that arrives while no mouse focus exists (and the window was not
// reported inactive) also makes it, so clicks reach the tree on a bare X server.
#include <map>
#include <memory>
#include <vector>

#include "Core/Input/InputHost.h"
#include "Core/Input/QORKey.h"
#include "Core/Math/Vector2.h"
#include "Core/Notification/Notification.h"
#include "Core/Singleton.h"
#include "Main/FrameDriver.h"

namespace QOREngine {

class CursorEntity;
class InputResponder;
class ScreenFocusInfo;

// The engine's frame driver: the application installs INSTANCE(InputDispatcher) on the platform
// (IPlatform::setFrameDriver), and the main loop and the window's events reach it through the
// IFrameDriver calls.
class InputDispatcher : public Singleton<InputDispatcher>, public IFrameDriver {
public:

    static constexpr int kMouseTouchId = 1;
    static constexpr int kSimulatedTouchId = -1;

    // The application's services (default: a host that draws nothing and never pauses).
    static InputHost* getHost();
    static void setHost(InputHost* host);

    // Entry calls of the window's event loop.
    //
    // A key event's modifiers are the desktop's for that event: a modifier key held down, or one
    // the desktop latched or locked (sticky keys) and gives the event. While the event's
    // notification is delivered, Shift, Ctrl and Alt read as down (getKeyState 1) when the event
    // carries them, so that hotkeys, the screenshot key, text fields and every other reader of
    // modifiers agree with the desktop. A modifier key's own release does not carry it: a key let
    // go is not held. Outside a key event, and for a key given without modifiers, only the keys
    // held count.
    void processKey(QORKey key, bool pressed, int character, unsigned modifiers) override;
    void processKey(QORKey key, bool pressed, int character) { processKey(key, pressed, character, KeyModifiersNone); }
    // The click count is the desktop's: 2 on the second press of a double click and on its
    // release; a count below 1 is taken as a single click.
    void processMouseButton(QORKey button, bool pressed, int clicks = 1);
    void processMouseMove(const Vector2<float>& windowPosition);
    void onMouseWheel(float delta) override;
    void processActivation(bool active);
    void onWindowOpened();
    void clearKeyStates() override { m_keyStates.clear(); }
    // A key typed by software (the on-screen keyboard): the key state rises as for a real
    // key-down and the key notification fires (key, count, character); then the state is
    // removed and it fires (key, 0, character). A physically held key of the same code ends
    // with the injected release.
    void injectKey(QORKey key, int character);
    // The key event whose notification is being delivered (each processKey is a new one; the one
    // around it again once a nested one ends), 0 outside any: a receiver that hears a key along
    // two ways (the console) tells the second delivery of the same event by it.
    unsigned currentKeyEvent() const { return m_currentKeyEvent; }

    // Frame routine: true when the main loop should render this turn.
    bool processFrame(float dt) override;
    void render() override { m_renderSignal.notify(); }

    // The same entry calls under the frame driver's names.
    void activityChanged(bool active) override { processActivation(active); }
    void mouseButton(QORKey button, bool pressed, int clicks) override { processMouseButton(button, pressed, clicks); }
    void processMouseMove(float x, float y) override { processMouseMove(Vector2<float>(x, y)); }
    void touch(ETouchSignalType type, float x, float y, int id) override {
        m_multiTouchSignal.notify(type, Vector2<float>(x, y), 1, static_cast<unsigned>(id));
    }
    bool isTouchSimulation() const override { return m_touchSimulation; }

    // The press count of a key (0 when up); Shift, Ctrl and Alt read as 1 when not held but carried
    // by the key event being delivered (see processKey).
    int getKeyState(QORKey key) const override;
    bool isKeyPressed(QORKey key) const { return getKeyState(key) > 0; }

    // Screen focuses.
    void beginTouch(const Vector2<float>& windowPosition, int clicks, int id, CursorEntity* cursor);
    void moveTouch(const Vector2<float>& windowPosition, int id);
    void endTouch(const Vector2<float>& windowPosition, int id);
    void cancelTouch(int id, bool destroyCursor, int tap = 1);
    void clearFocuses();
    void abortAllDrags();
    void cancelRespondingTreeFocuses(InputResponder* treeRoot);
    void setTouchSimulation(bool on);
    bool isMultiTouchSupported() const { return m_multiTouchSupported || m_touchSimulation; }
    bool isMultiTouchEnabled() const { return m_multiTouchEnabled; }
    void setMultiTouchEnabled(bool enabled);
    // Deferred to the end of the next game update.
    void requestClearFocuses() { m_clearFocusesRequested = true; }
    void requestAbortDrags() { m_abortDragsRequested = true; }
    void cancelScreenFocuses();

    ScreenFocusInfo* getScreenFocus(int id) const;
    ScreenFocusInfo* getScreenFocusAt(int index) const;
    int getScreenFocusesCount() const { return static_cast<int>(m_activeScreenFocuses.size()); }
    std::vector<ScreenFocusInfo*> getScreenFocuses() const;

    // Handlers connected to the notifications by the constructor.
    void onActivityChange(bool active);
    void onMouseMove(const Vector2<float>& windowPosition);
    void onMouseClick(QORKey button, bool pressed, int clicks);
    void onMultiTouch(int type, const Vector2<float>& windowPosition, int tap, int id);
    void onGameUpdate(float dt);
    void onGameRender();

    Notification<void(bool)> m_activitySignal;
    Notification<void(QORKey, int, int)> m_keySignal;
    Notification<void(const Vector2<float>&)> m_mouseMoveSignal;
    Notification<void(QORKey, bool, int)> m_mouseButtonSignal;
    Notification<void(int, const Vector2<float>&, int, unsigned)> m_multiTouchSignal;
    Notification<void(float)> m_gameUpdateSignal;
    Notification<void(float)> m_postUpdateSignal;
    Notification<void()> m_renderSignal;

protected:
    InputDispatcher();
    ~InputDispatcher() override;

private:
    void updateScreenFocuses();
    // Drains the resource manager's finished loads; the one place the frame calls it.
    void processResourcePostLoading();
    void pressResponder(ScreenFocusInfo* focus, InputResponder* target);
    void destroyCursor(CursorEntity* cursor);
    bool ensureMouseFocus(const Vector2<float>& windowPosition);

    bool m_multiTouchSupported = false;
    bool m_multiTouchEnabled = true;
    bool m_touchSimulation = false;
    Vector2<float> m_lastMousePosition;
    std::map<QORKey, int> m_keyStates;
    unsigned m_keyEvents = 0;
    unsigned m_currentKeyEvent = 0;
    // The modifiers of the key event being delivered (none outside one).
    unsigned m_eventModifiers = KeyModifiersNone;
    std::map<int, ScreenFocusInfo*> m_activeScreenFocuses;
    bool m_clearFocusesRequested = false;
    bool m_abortDragsRequested = false;
    // The window told us it is inactive: the mouse focus waits for the next activation.
    bool m_windowInactive = false;
};

}  // namespace QOREngine
