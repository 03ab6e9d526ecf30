#include "platforms/pc/Main/KeyEventState.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace QOREngine {

namespace {

// The stamp in SDL_Keysym::unused: a mark, and the X state's modifier bits below it.
constexpr Uint32 kStamped = 0x80000000u;
constexpr Uint32 kStateBits = 0xFFFFu;

// The X key event just noted on this thread, waiting for the key event SDL makes of it (SDL reads
// events on one thread; an event another thread pushes meanwhile does not end it).
struct Noted {
    bool waiting = false;
    bool press = false;
    unsigned state = 0;
};
thread_local Noted t_noted;

}  // namespace

void noteWindowSystemEvent(const XEvent& event) {
    t_noted = Noted();
    if (event.type != KeyPress && event.type != KeyRelease) return;
    t_noted.waiting = true;
    t_noted.press = event.type == KeyPress;
    t_noted.state = event.xkey.state;
}

void stampKeyEvent(SDL_Event& event) {
    const Noted noted = t_noted;
    t_noted = Noted();
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const bool matches = noted.waiting && noted.press == (event.type == SDL_KEYDOWN);
    event.key.keysym.unused = matches ? kStamped | (noted.state & kStateBits) : 0;
}

bool desktopStateOf(const SDL_KeyboardEvent& event, unsigned& state) {
    if (!(event.keysym.unused & kStamped)) return false;
    state = event.keysym.unused & kStateBits;
    return true;
}

}  // namespace QOREngine
