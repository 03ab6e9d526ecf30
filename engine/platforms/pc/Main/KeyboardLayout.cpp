#include "platforms/pc/Main/KeyboardLayout.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Core/Log/Log.h"
#include "platforms/pc/Main/DisplayConnection.h"
#include "platforms/pc/Main/KeyEventState.h"
#include "platforms/pc/Main/KeyTable.h"
#include "platforms/pc/Main/WaylandConnection.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace QOREngine {

namespace {

// The keys that SDL reports as Alt or Ctrl and that a layout or an option can make its
// third-level shift, by their XKB names, with the modifier bit SDL sets for them. (A third-level
// shift on another key, such as Caps Lock or the key left of Z, sets no Alt or Ctrl and stands in
// no character's way.) The layouts' virtual keys (<LVL3>, <MDSW>) are on no keyboard and are left
// out: they only carry the modifier mapping, though SDL names <LVL3> Right Alt too.
struct ShiftCandidate {
    const char* name;
    SDL_Scancode scancode;
    Uint16 modifier;
};
const ShiftCandidate kCandidates[] = {
    {"RALT", SDL_SCANCODE_RALT, KMOD_RALT},
    {"LALT", SDL_SCANCODE_LALT, KMOD_LALT},
    {"RCTL", SDL_SCANCODE_RCTRL, KMOD_RCTRL},
    {"LCTL", SDL_SCANCODE_LCTRL, KMOD_LCTRL},
};
constexpr size_t kCandidateCount = sizeof(kCandidates) / sizeof(kCandidates[0]);
constexpr int kGroups = XkbNumKbdGroups;  // 4

// The X key code of each candidate (0: none), read from the keyboard's key names once (see
// readKeyboardKeyNames); and what each was found to be at its last press (for the log row).
struct KeyNames {
    bool read = false;
    std::array<int, kCandidateCount> keycodes{};
    std::array<int, kCandidateCount> lastFound{};  // 0 unknown, 1 Alt or Ctrl, 2 third-level shift
};
KeyNames g_names;

// A key held down: what its press stood for, and for a third-level shift the modifier bit SDL set
// for it. SDL sets the bit of the key's symbol in the keymap (Right Alt for ISO_Level3_Shift), not
// of its scan code: on a keymap that puts the shift on the left Alt key's code, that key sets the
// Right Alt bit.
struct Held {
    bool down = false;
    bool thirdLevelShift = false;
    QORKey key = KeyNone;
    Uint16 modifier = 0;
    // The modifiers the desktop gave the press that no key held did (latched or locked ones).
    Uint16 desktopModifiers = 0;
};
std::array<Held, SDL_NUM_SCANCODES> g_held;

Display* displayOf(SDL_Window* window) {
    if (!window || isDisplayConnectionLost()) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

bool isShiftSymbol(KeySym symbol) { return symbol == XK_ISO_Level3_Shift || symbol == XK_Mode_switch; }

// Reads the key codes of the candidates: two requests, once.
void readKeyNames(SDL_Window* window) {
    g_names = KeyNames();
    g_names.read = true;
    Display* display = displayOf(window);
    if (!display) return;
    FragileDisplayCalls fragile;
    XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb) return;
    if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
        for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode)
            for (size_t i = 0; i < kCandidateCount; ++i)
                if (!g_names.keycodes[i] &&
                    std::strncmp(xkb->names->keys[keycode].name, kCandidates[i].name, XkbKeyNameLength) == 0)
                    g_names.keycodes[i] = keycode;
    }
    XkbFreeKeyboard(xkb, 0, True);
}

// Whether the candidate's key is a third-level shift in the layout and group in force. The
// symbols come from Xlib's copy of the keymap, which Xlib itself renews when the server announces
// a new one (SDL's event reading takes those announcements in); only a key that is a third-level
// shift in some groups and not in others asks the server for the group, at its press.
bool readThirdLevelShift(Display* display, int keycode) {
    FragileDisplayCalls fragile;
    KeySym symbols[kGroups];
    int groups = 0;
    for (int group = 0; group < kGroups; ++group) {
        symbols[group] = XkbKeycodeToKeysym(display, KeyCode(keycode), group, 0);
        if (symbols[group] != NoSymbol) groups = group + 1;
    }
    if (groups == 0) return false;
    bool some = false, all = true;
    for (int group = 0; group < kGroups; ++group) {
        // A group the key does not have is taken from the ones it has, as XKB wraps it.
        const bool shift = isShiftSymbol(symbols[group < groups ? group : group % groups]);
        some = some || shift;
        all = all && shift;
    }
    if (all || !some) return all;
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    const int group = state.group % kGroups;
    return isShiftSymbol(symbols[group < groups ? group : group % groups]);
}

// The modifier bit SDL sets for a key with this symbol (the candidate's own for another symbol).
Uint16 modifierOfSymbol(SDL_Keycode symbol, SDL_Scancode scancode) {
    switch (symbol) {
        case SDLK_LALT: return KMOD_LALT;
        case SDLK_RALT: return KMOD_RALT;
        case SDLK_LCTRL: return KMOD_LCTRL;
        case SDLK_RCTRL: return KMOD_RCTRL;
        case SDLK_MODE: return KMOD_MODE;
        default: break;
    }
    for (const ShiftCandidate& candidate : kCandidates)
        if (candidate.scancode == scancode) return candidate.modifier;
    return 0;
}

// Whether the key pressed is a third-level shift of the layout in force (no X call for a key that
// is not one of the candidates). On a Wayland display, the compositor's keymap says it, for the
// key code and group the key came with (see WaylandConnection.h).
bool isThirdLevelShift(SDL_Window* window, const SDL_KeyboardEvent& event) {
    const SDL_Scancode scancode = event.keysym.scancode;
    size_t candidate = 0;
    while (candidate < kCandidateCount && kCandidates[candidate].scancode != scancode) ++candidate;
    if (candidate == kCandidateCount) return false;
    if (!g_names.read) readKeyNames(window);
    const int keycode = g_names.keycodes[candidate];
    Display* display = keycode ? displayOf(window) : nullptr;
    DesktopKey desktop;
    const bool stamped = desktopKeyOf(event, desktop) && desktop.fromWayland;
    const bool shift = (stamped || hasWaylandKeymap())
                           ? isWaylandThirdLevelShift(stamped, desktop.keycode, desktop.state, kCandidates[candidate].name)
                           : display && readThirdLevelShift(display, keycode);
    const int found = shift ? 2 : 1;
    if (g_names.lastFound[candidate] != found) {
        g_names.lastFound[candidate] = found;
        const char* name = SDL_GetScancodeName(scancode);
        const char* plain = (kCandidates[candidate].modifier & KMOD_ALT) ? "Alt" : "Ctrl";
        if (shift) QOR_LOG_INFO("Keyboard layout: %s is the third-level shift (AltGr).", name);
        else QOR_LOG_INFO("Keyboard layout: %s is %s.", name, plain);
    }
    return shift;
}

// The X modifier bits that stand for Alt in the keymap in force: those of the keys with an Alt
// symbol, less those of the third-level shifts (AltGr is no Alt, whatever bit it sets); `any`
// gets all the Alt keys' bits. Read from Xlib's copy of the keymap.
unsigned altModifierBits(Display* display, unsigned& any) {
    FragileDisplayCalls fragile;
    any = XkbKeysymToModifiers(display, XK_Alt_L) | XkbKeysymToModifiers(display, XK_Alt_R);
    const unsigned thirdLevel =
        XkbKeysymToModifiers(display, XK_ISO_Level3_Shift) | XkbKeysymToModifiers(display, XK_Mode_switch);
    return any & ~thirdLevel;
}

// Whether the desktop's state has Shift, Ctrl or Alt (held, latched or locked) in force: 1 yes, 0
// no, -1 cannot tell (Alt where the state's only Alt bit is the third-level shift's too, or the
// keymap cannot be read).
int inForce(SDL_Window* window, unsigned state, Uint16 modifier) {
    if (modifier & KMOD_SHIFT) return (state & ShiftMask) ? 1 : 0;
    if (modifier & KMOD_CTRL) return (state & ControlMask) ? 1 : 0;
    // Alt is one of the bits Mod1 to Mod5, which the keymap gives out: asked only when one is set.
    const unsigned modBits = Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    if (!(state & modBits)) return 0;
    Display* display = displayOf(window);
    if (!display && !hasWaylandKeymap()) return -1;
    unsigned anyAlt = 0;
    // On a Wayland display the compositor's keymap says which bits are Alt (WaylandConnection.h).
    const unsigned alt = display ? altModifierBits(display, anyAlt) : waylandAltModifierBits(&anyAlt);
    if (state & alt) return 1;
    return (state & anyAlt) ? -1 : 0;
}

// The SDL modifier bits a modifier key stands for (Shift, Ctrl, Alt); none for another key.
Uint16 modifiersOfKey(QORKey key) {
    return key == KeyShift ? KMOD_SHIFT : key == KeyControl ? KMOD_CTRL : key == KeyMenu ? KMOD_ALT : 0;
}

// The scan codes of the modifier keys (Shift, Ctrl, Alt) held down, in scan code order: the only
// keys whose dropped releases releasesDroppedBefore looks for, on every key event. Kept as the
// keys are pressed and released rather than a fixed list of the modifier keys' codes: a layout
// option can make another key one (Caps Lock as Ctrl).
std::vector<SDL_Scancode> g_heldModifierKeys;

// Brings the scan code's place in g_heldModifierKeys in line with what g_held says of its key.
void noteHeldModifierKey(SDL_Scancode scancode) {
    const Held& held = g_held[scancode];
    const bool modifier = held.down && modifiersOfKey(held.key) != 0;
    const auto at = std::lower_bound(g_heldModifierKeys.begin(), g_heldModifierKeys.end(), scancode);
    const bool listed = at != g_heldModifierKeys.end() && *at == scancode;
    if (modifier && !listed) g_heldModifierKeys.insert(at, scancode);
    else if (!modifier && listed) g_heldModifierKeys.erase(at);
}

// The event's Shift, Ctrl and Alt as the desktop had them for it, latched and locked ones included
// (see KeyEventState.h), in place of SDL's. SDL's come from the modifier keys' presses and
// releases it kept, and it drops a key's release when a press of that key follows within 2 ms
// anywhere in what it has read (a typing tool's Shift, let go after a capital and pressed for the
// next one with an Enter between them): its Shift would stay on the keys in between. The state is
// the one before the event, so a modifier key's own modifier stays as SDL has it. An event that
// carries no state keeps SDL's.
Uint16 withDesktopModifiers(SDL_Window* window, const SDL_KeyboardEvent& event, Uint16 modifiers) {
    unsigned state = 0;
    if (!desktopStateOf(event, state)) return modifiers;
    const Uint16 own = modifiersOfKey(keyFromSDL(event.keysym.sym));
    const Uint16 modifierBits[] = {KMOD_SHIFT, KMOD_CTRL, KMOD_ALT};
    const Uint16 added[] = {KMOD_LSHIFT, KMOD_LCTRL, KMOD_LALT};
    for (int i = 0; i < 3; ++i) {
        if (modifierBits[i] & own) continue;
        const int desktop = inForce(window, state, modifierBits[i]);
        if (desktop == 0) modifiers &= Uint16(~modifierBits[i]);
        else if (desktop == 1 && !(modifiers & modifierBits[i])) modifiers |= added[i];
    }
    return modifiers;
}

}  // namespace

LayoutKey layoutKeyOf(SDL_Window* window, const SDL_KeyboardEvent& event, bool pressed) {
    LayoutKey result;
    const SDL_Scancode scancode = event.keysym.scancode;
    const bool known = scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES;
    Uint16 modifiers = withDesktopModifiers(window, event, event.keysym.mod);
    if (!known) {
        result.key = keyFromSDL(event.keysym.sym);
    } else if (pressed) {
        Held& held = g_held[scancode];
        // An auto-repeat stands for what the first press stood for.
        if (!(event.repeat && held.down)) {
            held.thirdLevelShift = isThirdLevelShift(window, event);
            held.key = held.thirdLevelShift ? KeyNone : keyFromSDL(event.keysym.sym);
            held.modifier = held.thirdLevelShift ? modifierOfSymbol(event.keysym.sym, scancode) : 0;
            held.desktopModifiers = Uint16(modifiers & ~event.keysym.mod);
            held.down = true;
            noteHeldModifierKey(scancode);
        }
        result.key = held.key;
    } else {
        Held& held = g_held[scancode];
        result.key = held.down ? held.key : keyFromSDL(event.keysym.sym);
        // The desktop ends a latch at the next key's press: that key's release is still typed
        // with the latched modifier, as with the modifier held.
        if (held.down) modifiers |= held.desktopModifiers;
        held = Held();
        noteHeldModifierKey(scancode);
    }
    for (const ShiftCandidate& candidate : kCandidates)
        if (g_held[candidate.scancode].down && g_held[candidate.scancode].thirdLevelShift)
            modifiers &= Uint16(~g_held[candidate.scancode].modifier);
    result.modifiers = SDL_Keymod(modifiers);
    return result;
}

int releasesDroppedBefore(SDL_Window* window, const SDL_KeyboardEvent& event, SDL_Scancode* keys, int room) {
    const SDL_Scancode own = event.keysym.scancode;
    const bool ownKnown = own > SDL_SCANCODE_UNKNOWN && own < SDL_NUM_SCANCODES;
    int count = 0;
    // A press of its own that SDL marks as a repeat: the key's release came first (unless it was
    // released here already, below, for a key between them).
    if (event.type == SDL_KEYDOWN && isPressedAgain(event) && (!ownKnown || g_held[own].down) && count < room)
        keys[count++] = own;
    unsigned state = 0;
    if (!desktopStateOf(event, state)) return count;
    int cached[3] = {2, 2, 2};  // asked once per modifier (2: not asked yet)
    for (const SDL_Scancode scancode : g_heldModifierKeys) {
        if (count == room) break;
        if (scancode == own) continue;
        const Uint16 modifier = modifiersOfKey(g_held[scancode].key);
        const int which = (modifier & KMOD_SHIFT) ? 0 : (modifier & KMOD_CTRL) ? 1 : 2;
        if (cached[which] == 2) cached[which] = inForce(window, state, modifier);
        if (cached[which] == 0) keys[count++] = scancode;
    }
    return count;
}

uint32_t layoutCharacterOf(SDL_Window* window, const SDL_KeyboardEvent& event) {
    DesktopKey key;
    if (!desktopKeyOf(event, key) || key.keycode == 0 || (key.state & ControlMask)) return 0;
    if (key.fromWayland) return waylandCharacterOf(key.keycode, key.state);
    Display* display = displayOf(window);
    if (!display) return 0;
    FragileDisplayCalls fragile;
    // The symbol of the key in the group and level its state picks, from Xlib's copy of the keymap.
    XKeyEvent press{};
    press.type = KeyPress;
    press.display = display;
    press.keycode = key.keycode;
    press.state = key.state;
    KeySym symbol = NoSymbol;
    char bytes[16];
    XLookupString(&press, bytes, sizeof(bytes), &symbol, nullptr);
    const uint32_t character = symbol == NoSymbol ? 0 : xkb_keysym_to_utf32(uint32_t(symbol));
    return character < 0x20 || character == 0x7F ? 0 : character;
}

void readKeyboardKeyNames(SDL_Window* window) {
    if (!g_names.read) readKeyNames(window);
}

}  // namespace QOREngine
