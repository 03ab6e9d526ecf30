#pragma once
// The desktop's modifiers of each key event, carried from the X event to SDL's. The X server
// gives every key event the modifiers in force for it: those of the modifier keys held, and those
// the desktop latched or locked (sticky keys: Ctrl tapped and then S is Ctrl+S, Ctrl tapped twice
// holds Ctrl until it is tapped again). SDL's own modifiers come from the modifier keys' presses
// and releases only, and a latch or a lock holds no key down.
//
// SDL hands the X event over as a window-system event right before the key event it makes of it,
// both through its event filter (DisplayConnection.cpp): the first is noted, then the X event's
// modifier state is written into the key event that follows, in the field SDL leaves unused, so
// that it travels with the key event through SDL's queue however late the game takes it. An X
// event that makes no key event (a release SDL takes for a key repeat) leaves nothing for the
// next; a key event that comes from no X event (a dead key an input method took, the keys SDL
// finds held as the window gets the focus) carries no state, and SDL's modifiers stand alone.
#include <SDL2/SDL_events.h>

union _XEvent;

namespace QOREngine {

// A window-system event SDL passes through its filter (on the thread that reads events).
void noteWindowSystemEvent(const union _XEvent& event);
// Any other event SDL passes through its filter: a key event right after its X event gets that
// event's modifier state; every event ends what was noted.
void stampKeyEvent(SDL_Event& event);
// The X modifier state (ShiftMask, ControlMask, Mod1Mask...) stamped on the key event; false
// when it carries none.
bool desktopStateOf(const SDL_KeyboardEvent& event, unsigned& state);

}  // namespace QOREngine
