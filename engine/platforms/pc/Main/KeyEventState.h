#pragma once
// What the desktop says of each key event, carried from the X event to SDL's. The X server gives
// every key event the modifiers in force for it: those of the modifier keys held, and those the
// desktop latched or locked (sticky keys: Ctrl tapped and then S is Ctrl+S, Ctrl tapped twice
// holds Ctrl until it is tapped again). SDL's own modifiers come from the modifier keys' presses
// and releases only, and a latch or a lock holds no key down.
//
// SDL hands the X event over as a window-system event right before the key event it makes of it,
// both through its event filter (DisplayConnection.cpp): the first is noted, then the X event's
// key code and modifier state are written into the key event that follows, in the field SDL
// leaves unused, so that they travel with the key event through SDL's queue however late the game
// takes it. With them go two things only the moment of the read knows:
// - whether SDL's text input was on as it made the key event: a key-down read while it was off
//   has no typed text queued behind it, however the text input stands when the game takes it;
// - whether a key-down that SDL marks as a repeat is a press of its own: SDL takes a key's release
//   followed within 2 ms by its press (a typing tool, a remote desktop's batched events, a slow
//   game reading both at once) for the desktop's repeat of the key held and drops the release.
//   The server reports no release for the keys it repeats (SDL asks it for detectable repeats),
//   so a release of the key seen since its last press makes the next press one of its own.
// An X event that makes no key event (a release SDL dropped) leaves nothing for the next; a key
// event that comes from no X event (a dead key an input method took, the keys SDL finds held as
// the window gets the focus) carries nothing, and SDL's modifiers stand alone.
//
// On a Wayland display the compositor's key code and modifier state for the key are written into
// the key event the same way, in X's layout (see WaylandConnection.h).
#include <SDL2/SDL_events.h>

union _XEvent;
struct _XDisplay;

namespace QOREngine {

// A window-system event SDL passes through its filter (on the thread that reads events).
void noteWindowSystemEvent(const union _XEvent& event);
// Any other event SDL passes through its filter: a key event right after its X event gets what
// was noted of it; every event ends what was noted.
void stampKeyEvent(SDL_Event& event);
// Whether the X server reports the keys it repeats without releases (asked once of SDL's
// connection as its events are first watched): only then is a release seen the mark of a press.
void noteDetectableRepeats(struct _XDisplay* display);
// Writes what a Wayland compositor gave the key into SDL's key event as it is made: xkbcommon's
// key code and the modifier state in X's layout (the real modifiers in bits 0-7, the group in bits
// 13-14), with SDL's text input as it is now. A key code of 0 or past 255 leaves nothing.
void stampWaylandKeyEvent(SDL_KeyboardEvent& event, unsigned keycode, unsigned state);

struct DesktopKey {
    unsigned state = 0;          // the X modifier state (ShiftMask, ControlMask, Mod1Mask...)
    unsigned keycode = 0;        // the X key code
    bool readWithText = false;   // SDL's text input was on as it made the event
    bool pressedAgain = false;   // a press of its own that SDL marks as a repeat
    bool fromWayland = false;    // a Wayland compositor's key code and state (xkbcommon's keymap)
};
// What was stamped on the key event; false when it carries nothing.
bool desktopKeyOf(const SDL_KeyboardEvent& event, DesktopKey& key);
// Whether the key-down is a press of its own that SDL marks as a repeat.
bool isPressedAgain(const SDL_KeyboardEvent& event);
// The X modifier state stamped on the key event; false when it carries none.
bool desktopStateOf(const SDL_KeyboardEvent& event, unsigned& state);

}  // namespace QOREngine
