#pragma once
// The game window's connection to a Wayland display, where SDL runs on its Wayland back end (a
// Wayland desktop without an X server, or a player who asks for it with SDL_VIDEODRIVER=wayland).
//
// The keyboard. The layout code (KeyboardLayout.h) asks, for each key, the keymap in force and
// the modifiers the desktop had for the key; on X both come from the X server. A Wayland
// compositor gives each keyboard object of a client the keymap, the keys and the modifier state
// (the modifiers held, latched and locked, and the group) as events. The game keeps a keyboard
// object of its own on SDL's connection, read on an event queue of its own (SDL never reads it),
// and compiles the keymap with xkbcommon. SDL makes its key events from its own keyboard object's
// events; the compositor sends every key to both, one after the other, so the two streams hold the
// same keys in the same order. As SDL makes a key event (in the event filter, on the thread that
// reads the display), the game's queue is read up to what SDL read, and the first of the game's
// keys not yet paired that can be that key (a press for a press, a release for a release, the
// same character where both type one) is paired with it: its key code and the modifier state in
// force for it are written into the key event as an X key's are (KeyEventState.h), and travel
// with it through SDL's queue however late the game takes it. Keys that no key event comes from
// are skipped: SDL makes none for a key without a scan code, nor for a release of a key it never
// saw pressed. The keys SDL makes by itself get: its repeats of a held key, the key code of that
// key's press and the state in force; the modifier keys it presses as the window gets the focus
// and the keys it releases as the window loses it, nothing (as on X). A key of the game's that
// stays unpaired through two reads is dropped. The game's keyboard object is made after SDL's
// (again once the seat gets a keyboard back): compositors send a key to a client's newest
// keyboard object first, so the game's copy of a key is read no later than SDL's.
//
// The display's loss. SDL's event read, when the connection fails (the compositor ended), logs
// and queues a quit request. The failed connection tells it apart (wl_display_get_error): it is
// taken as the loss of an X display is outside the fragile calls (DisplayConnection.h), with its
// row, the game closing as on a quit request and ending with a failure status, and nothing more
// sent to the display.
#include <cstdint>

struct SDL_Window;

namespace QOREngine {

// Takes the Wayland display behind the window in hand, once per display (watchDisplayConnection
// calls it for a window on Wayland): the game's keyboard object, its event filter, the watch for
// the connection's loss, which calls `lost` once, with the display's name. Main thread.
void watchWaylandConnection(SDL_Window* window, void (*lost)(const char* name));
// After each read of SDL's events, on the thread that read them: the game's queue is read (the
// keymap, the modifiers), the connection looked at, and a keyboard object made for a seat that
// got a keyboard.
void afterWaylandEventRead();
// Lets go of the game's objects on the display before SDL's video ends (nothing is sent once the
// display is lost). Main thread.
void releaseWaylandConnection();

// Whether the keys come with a Wayland compositor's keymap (the game's keyboard object has one).
bool hasWaylandKeymap();
// Whether the key is a third-level shift (its first-level symbol ISO_Level3_Shift or Mode_switch)
// in the group in force: the key code and group of the key event's stamp when it has one, else
// the key with the XKB name `keyName` and the group in force now.
bool isWaylandThirdLevelShift(bool stamped, unsigned keycode, unsigned state, const char* keyName);
// The modifier bits (of the stamps' state, X's order) that stand for Alt in the keymap in force:
// those the keys with an Alt symbol set, less those of the third-level shifts; `anyAlt`, when
// given, gets all the Alt keys' bits.
unsigned waylandAltModifierBits(unsigned* anyAlt = nullptr);
// The character the keymap in force gives the key code in the stamp's modifier state and group
// (0: none, or a control character).
uint32_t waylandCharacterOf(unsigned keycode, unsigned state);

}  // namespace QOREngine
