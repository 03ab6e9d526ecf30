#pragma once
// The desktop a fullscreen game covers: the area of the X screen's primary monitor (the first
// monitor that shows a picture when none is primary, the whole screen without RandR), read from
// the X server as it is now, and the server's word that it changed. SDL reads the monitors once,
// as its video starts, and on X11 tells of no later change of their size or place: a monitor
// set to another resolution, a nested or remote desktop resized, a screen turned to portrait.
// Kept apart from the window code: Xlib's macros (None, Bool, Status...) stay out of it.
#include <cstdint>

struct _XDisplay;
union _XEvent;
struct SDL_Window;
union SDL_Event;

namespace QOREngine {

struct DesktopArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const DesktopArea& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const DesktopArea& other) const { return !(*this == other); }
};

// Asks the X server to tell of every change of the screen's size and of its monitors (RandR's
// notifications on the root window; SDL's own, for monitors plugged and unplugged, stay asked
// for). Called once, for the display SDL's video opened; nothing per frame reaches the server.
void watchDesktopChanges(_XDisplay* display);
// The SDL event type that a desktop change is queued as (0 before the watch): one event for each
// notification, read in the game's turn like any other event. A burst of notifications for one
// change gives one change: the handler reads the desktop as it is then and compares.
uint32_t desktopChangeEventType();
// For SDL's filter of the window system's events: a RandR notification becomes a desktop-change
// event in place (true: queue it); any other event is left as it is (false).
bool turnIntoDesktopChange(const _XEvent& xevent, SDL_Event& event);

// The desktop's area as the X server has it now (a few round trips: read on a change, never per
// frame). False, the area unchanged, when no display is watched or the server gave no answer.
bool readDesktopArea(DesktopArea& area);
// Whether the watched display is Xwayland's: the X server of a Wayland desktop, which moves no
// pointer for its clients (a warp of a hidden cursor becomes a lock of the desktop's pointer).
bool isXwayland();
// Whether a window manager runs on the screen now (a client redirects what the root window's
// children ask for): without one, nothing carries out a fullscreen request but the game itself.
bool isWindowManagerRunning();
// Puts the window over the area and above the other windows, as a window manager does with a
// fullscreen window: for a screen that has none.
void coverDesktopArea(SDL_Window* window, const DesktopArea& area);

}  // namespace QOREngine
