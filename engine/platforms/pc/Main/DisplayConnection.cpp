#include "platforms/pc/Main/DisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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
    if (!endsNow) {
        if (g_onLost) g_onLost(false);
        return;
    }
    // This may run in a fault's handler, where a lock the fault left held (the allocator's, the
    // log's) would stop the save or the log for good: the alarm's default action ends the
    // process then.
    ::alarm(10);
    if (g_onLost) g_onLost(true);
    QOR_LOG_ERROR("The display went while the window was being set up: the game ends now.");
    Singleton<Log>::destroyInstance();
    // Not exit(): the exit handlers would tear down what the frame is still using.
    ::_exit(EXIT_FAILURE);
}

// Whether the X server closed the connection (unread bytes before the end or not).
bool isConnectionGone(Display* display) {
    pollfd socket{ConnectionNumber(display), POLLRDHUP, 0};
    return ::poll(&socket, 1, 0) > 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The GL driver asks the X server through XCB, past Xlib's handlers, and reads the reply that a
// broken connection never brings without looking: while a fragile call runs, such a fault is the
// display gone, and ends the game as a broken connection does there. Any other fault goes to the
// handler that was in place (the sanitizers', or the default one).
struct sigaction g_previousSegv, g_previousBus;
bool g_faultHandlerInstalled = false;

void onFaultInFragileCall(int number) {
    if (g_watched && isConnectionGone(g_watched)) onConnectionLost(g_watched, nullptr);
    // Not the display: the fault comes back at once, to the previous handler.
    sigaction(number, number == SIGBUS ? &g_previousBus : &g_previousSegv, nullptr);
}

}  // namespace

FragileDisplayCalls::FragileDisplayCalls() {
    if (g_fragileDepth++ > 0 || !g_watched) return;
    struct sigaction action {};
    action.sa_handler = &onFaultInFragileCall;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    g_faultHandlerInstalled = sigaction(SIGSEGV, &action, &g_previousSegv) == 0;
    if (g_faultHandlerInstalled && sigaction(SIGBUS, &action, &g_previousBus) != 0) {
        sigaction(SIGSEGV, &g_previousSegv, nullptr);
        g_faultHandlerInstalled = false;
    }
}

FragileDisplayCalls::~FragileDisplayCalls() {
    if (--g_fragileDepth > 0 || !g_faultHandlerInstalled) return;
    sigaction(SIGSEGV, &g_previousSegv, nullptr);
    sigaction(SIGBUS, &g_previousBus, nullptr);
    g_faultHandlerInstalled = false;
}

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
