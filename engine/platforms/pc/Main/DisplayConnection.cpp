#include "platforms/pc/Main/DisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "Core/Log/Log.h"

namespace QOREngine {

namespace {

std::atomic<bool> g_lost{false};
Display* g_watched = nullptr;
void (*g_onLost)(bool) = nullptr;
int g_fragileDepth = 0;

// Called by Xlib for any connection that breaks, before the connection's exit handler: it only
// has to return (the default one prints and ends the process).
int onInputOutputError(Display*) { return 0; }

// Called in place of exit() once the watched connection broke; Xlib then returns to its caller,
// and every later call on the connection does nothing.
void onConnectionLost(Display* display, void*) {
    if (g_lost.exchange(true)) return;
    const char* name = display ? DisplayString(display) : "";
    QOR_LOG_ERROR("The connection to the display '%s' was lost: the game closes without its window.",
                  name ? name : "");
    const bool endsNow = g_fragileDepth > 0;
    if (g_onLost) g_onLost(endsNow);
    if (!endsNow) return;
    QOR_LOG_ERROR("The display went while the window was being set up: the game ends now.");
    Singleton<Log>::destroyInstance();
    // Not exit(): the exit handlers would tear down what the frame is still using.
    ::_exit(EXIT_FAILURE);
}

}  // namespace

FragileDisplayCalls::FragileDisplayCalls() { ++g_fragileDepth; }
FragileDisplayCalls::~FragileDisplayCalls() { --g_fragileDepth; }

void watchDisplayConnection(SDL_Window* window, void (*onLost)(bool endsNow)) {
    if (!window) return;
    g_onLost = onLost;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (!display || display == g_watched) return;
    g_watched = display;
    XSetIOErrorHandler(&onInputOutputError);
    XSetIOErrorExitHandler(display, &onConnectionLost, nullptr);
}

bool isDisplayConnectionLost() { return g_lost.load(); }

}  // namespace QOREngine
