#include "platforms/pc/Main/KeyEventState.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <atomic>

namespace QOREngine {

namespace {

// The stamp in SDL_Keysym::unused: a mark, the two flags, the X key code and the X state's
// modifier and group bits.
constexpr Uint32 kStamped = 0x80000000u;
constexpr Uint32 kReadWithText = 0x40000000u;
constexpr Uint32 kPressedAgain = 0x20000000u;
constexpr Uint32 kFromWayland = 0x10000000u;
constexpr int kKeycodeShift = 16;
constexpr Uint32 kStateBits = 0xFFFFu;

// The X key event just noted on this thread, waiting for the key event SDL makes of it (SDL reads
// events on one thread; an event another thread pushes meanwhile does not end it).
struct Noted {
    bool waiting = false;
    bool press = false;
    bool pressedAgain = false;
    unsigned state = 0;
    unsigned keycode = 0;
};
thread_local Noted t_noted;
// Per X key code: released since its last press. (The script watch's thread reads the display
// while a script call holds the main thread up: a release it read counts for the press after it.)
std::array<std::atomic<bool>, 256> g_released{};
std::atomic<bool> g_detectableRepeats{false};

}  // namespace

void noteDetectableRepeats(Display* display) {
    Bool detectable = False;
    g_detectableRepeats.store(display && XkbGetDetectableAutoRepeat(display, &detectable) && detectable);
}

void noteWindowSystemEvent(const XEvent& event) {
    t_noted = Noted();
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const unsigned keycode = event.xkey.keycode & 0xFFu;
    t_noted.waiting = true;
    t_noted.press = event.type == KeyPress;
    t_noted.state = event.xkey.state;
    t_noted.keycode = keycode;
    if (t_noted.press) {
        t_noted.pressedAgain = g_released[keycode].exchange(false, std::memory_order_relaxed);
    } else {
        g_released[keycode].store(true, std::memory_order_relaxed);
    }
}

void stampKeyEvent(SDL_Event& event) {
    const Noted noted = t_noted;
    t_noted = Noted();
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const bool press = event.type == SDL_KEYDOWN;
    if (!noted.waiting || noted.press != press) {
        event.key.keysym.unused = 0;
        return;
    }
    Uint32 stamp = kStamped | (noted.keycode << kKeycodeShift) | (noted.state & kStateBits);
    if (press && SDL_GetEventState(SDL_TEXTINPUT) == SDL_ENABLE) stamp |= kReadWithText;
    if (press && event.key.repeat && noted.pressedAgain && g_detectableRepeats.load()) stamp |= kPressedAgain;
    event.key.keysym.unused = stamp;
}

void stampWaylandKeyEvent(SDL_KeyboardEvent& event, unsigned keycode, unsigned state) {
    if (keycode == 0 || keycode > 0xFFu) {
        event.keysym.unused = 0;
        return;
    }
    Uint32 stamp = kStamped | kFromWayland | (keycode << kKeycodeShift) | (state & kStateBits);
    if (event.type == SDL_KEYDOWN && SDL_GetEventState(SDL_TEXTINPUT) == SDL_ENABLE) stamp |= kReadWithText;
    event.keysym.unused = stamp;
}

bool desktopKeyOf(const SDL_KeyboardEvent& event, DesktopKey& key) {
    const Uint32 stamp = event.keysym.unused;
    if (!(stamp & kStamped)) return false;
    key.state = stamp & kStateBits;
    key.keycode = (stamp >> kKeycodeShift) & 0xFFu;
    key.readWithText = (stamp & kReadWithText) != 0;
    key.pressedAgain = (stamp & kPressedAgain) != 0;
    key.fromWayland = (stamp & kFromWayland) != 0;
    return true;
}

bool isPressedAgain(const SDL_KeyboardEvent& event) {
    DesktopKey key;
    return desktopKeyOf(event, key) && key.pressedAgain;
}

bool desktopStateOf(const SDL_KeyboardEvent& event, unsigned& state) {
    DesktopKey key;
    if (!desktopKeyOf(event, key)) return false;
    state = key.state;
    return true;
}

}  // namespace QOREngine
