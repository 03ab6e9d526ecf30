#pragma once
// What a key event stands for in the player's keyboard layout. Many layouts type characters with a
// third-level shift (AltGr: the "@" and "€" of a German keyboard, every Polish "ą ę ś ł ż"). SDL
// names that key Right Alt whatever the layout makes of it, and sets the Right Alt modifier on
// the keys typed under it. When an Alt or Ctrl key is pressed, the layout in force says what it
// is: a third-level shift when its first-level symbol in the current group is ISO_Level3_Shift or
// Mode_switch. Such a key is not Alt: it is no key of the game (no key state, no key
// notification, no standard output row), and its modifier does not count as Alt for the keys
// typed under it, so their characters reach a text field. On a layout whose right Alt is plain
// Alt (us) nothing changes. A key is found by its XKB name (<RALT>, <LALT>, <RCTL>, <LCTL>): the
// keyboard's key names are read once, when the game window is made, since SDL's scan codes are
// fixed when its video starts. A keymap loaded later may give the names other key codes, but the
// key SDL calls Right Alt is still the one whose code had that name. The symbols come from Xlib's
// copy of the keymap in force, so a press costs no request to the X server unless the key is a
// third-level shift in some groups of the layout and not in others. Nothing is asked per frame.
// On SDL's Wayland back end the compositor's keymap answers the same questions, for the key code,
// group and modifiers each key came with (WaylandConnection.h).
//
// A key is released as what it was pressed as: a layout changed while the key is held (a group
// switch, a new keymap) leaves no key counted as down, and the modifiers the desktop latched or
// locked for its press are its release's too (a latch ends at the key's press).
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include <cstdint>

#include "Core/Input/QORKey.h"

namespace QOREngine {

struct LayoutKey {
    QORKey key = KeyNone;            // KeyNone: no key of the game (a third-level shift, a key without a code)
    // The event's: Shift, Ctrl and Alt as the desktop had them for it where the event carries
    // its state (latched and locked ones included, see KeyEventState.h), else SDL's, less the
    // bits of the third-level shifts held.
    SDL_Keymod modifiers = KMOD_NONE;
};

// The key event on the window, in the layout in force. Main thread only.
LayoutKey layoutKeyOf(SDL_Window* window, const SDL_KeyboardEvent& event, bool pressed);

// The keys the game holds down whose releases SDL dropped, to be released before the key event:
// the event's own key when it is a press of its own that SDL marks as a repeat (see
// KeyEventState.h), and the modifier keys (Shift, Ctrl, Alt) whose modifier the desktop's state
// for the event says is neither held, latched nor locked (SDL drops a key's release when a press of
// that key follows within 2 ms anywhere in what it has read, other keys between them). Their scan
// codes go into `keys` (at most `room`); the count is returned. Main thread only.
int releasesDroppedBefore(SDL_Window* window, const SDL_KeyboardEvent& event, SDL_Scancode* keys, int room);

// The character the layout in force gives a key-down's X key code and modifier state (see
// KeyEventState.h), as the desktop's text input types it for a key that composes nothing: 0 for a
// key that types no character, a key typed with Ctrl, or an event that carries no X key. For the
// keys read while the desktop's text input was off that reach a text field. Main thread only.
uint32_t layoutCharacterOf(SDL_Window* window, const SDL_KeyboardEvent& event);

// Reads the keyboard's key names from the window's X display, once (later calls do nothing); the
// first key pressed reads them if this was not called. Main thread only.
void readKeyboardKeyNames(SDL_Window* window);

}  // namespace QOREngine
