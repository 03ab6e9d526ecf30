#pragma once
// What the main loop and the window's event translation drive: the frame routine, the render
// notification and the raw input calls. The input dispatcher is the engine's driver; the
// application installs it on the platform at start-up.
#include "Core/Input/QORKey.h"

namespace QOREngine {

class IFrameDriver {
public:
    enum ETouchSignalType { ETouchBegin = 0, ETouchMove = 1, ETouchEnd = 2, ETouchCancel = 3 };

    virtual ~IFrameDriver() = default;

    // One frame step with the frame time; true when the main loop renders this turn.
    virtual bool processFrame(float dt) = 0;
    // Draws and presents a frame (the render notification).
    virtual void render() = 0;

    virtual void clearKeyStates() = 0;
    virtual void activityChanged(bool active) = 0;
    // A key press (count incremented) or release (count erased) with its ASCII character or 0,
    // and the modifiers the desktop has for the event (KeyModifier bits: held, latched or locked).
    virtual void processKey(QORKey key, bool pressed, int character, unsigned modifiers) = 0;
    // A mouse button press or release with the desktop's click count: 2 for the second press of
    // a double click (and for its release), 1 for a single click.
    virtual void mouseButton(QORKey button, bool pressed, int clicks) = 0;
    virtual void processMouseMove(float x, float y) = 0;
    virtual void onMouseWheel(float delta) = 0;
    virtual void touch(ETouchSignalType type, float x, float y, int id) = 0;
    virtual bool isTouchSimulation() const { return false; }
    // The press count of a key or button (0 when up); Shift, Ctrl and Alt also read as 1 during a
    // key event whose modifiers hold them.
    virtual int getKeyState(QORKey key) const = 0;
};

}  // namespace QOREngine
