#pragma once
// What the scene graph and the input dispatcher need from the application, its window, its
// renderer and the GUI. The engine's default host (InputHost.cpp) asks the running application,
// platform, window and render system, and gives the neutral answers below while they do not
// exist: window and world coordinates are the same, nothing is paused and nothing is drawn.
// InputDispatcher::setHost() replaces it (tests, tools).
#include "Core/Math/Vector2.h"

namespace QOREngine {

class CursorEntity;

class InputHost {
public:
    virtual ~InputHost() = default;

    // The application's input-log level: 0 none, 1 clicks and drags, 2 also focus switches.
    virtual int getInputLogLevel() const { return 0; }

    // Window (client-area pixel) position to world position.
    virtual Vector2<float> screenToWorld(const Vector2<float>& windowPosition) const { return windowPosition; }
    // The base world's origin in the extended world; the root entity is placed there.
    virtual Vector2<float> getBaseWorldOrigin() const { return Vector2<float>(0.0f, 0.0f); }
    virtual bool isBaseWorldAtOrigin() const { return true; }
    // The pointer's current position in window coordinates (SDL_GetMouseState).
    virtual Vector2<float> getMouseWindowPosition() const { return Vector2<float>(0.0f, 0.0f); }

    // The pause after the window lost the focus: whether the application is paused, its
    // remaining delay, and the platform's quit flag.
    virtual bool isPaused() const { return false; }
    virtual float getPauseDelay() const { return 0.0f; }
    virtual void setPauseDelay(float delay) {}
    virtual bool isQuitRequested() const { return false; }
    virtual void pauseAudio() {}

    // Drawing a frame: beginFrame answers false when there is no render system yet (nothing
    // is drawn then); endFrame ends the frame and presents it.
    virtual bool beginFrame() { return false; }
    virtual void endFrame() {}
    // A display-mode change requested during the frame is applied at its end.
    virtual void applyPendingDisplayMode() {}

    // The application's mouse cursor entity (the cursor of the mouse focus), or null.
    virtual CursorEntity* getMouseCursor() { return nullptr; }
    // Shows or hides the system cursor (touch simulation shows it).
    virtual void setVisibleSystemCursor(bool visible) {}
    // The wheel goes to the keyboard-focus control of the window manager, when there is one.
    virtual void scrollKeyboardFocus(float delta) {}
    // Writes the running script call stack into the log; false when no script code runs.
    virtual bool printScriptCallStack() { return false; }
};

}  // namespace QOREngine
