#include "platforms/pc/Main/DisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "Core/Log/Log.h"
#include "Main/ImmediateEnd.h"
#include "platforms/pc/Main/DesktopArea.h"
#include "platforms/pc/Main/KeyEventState.h"
#include "platforms/pc/Main/WaylandConnection.h"

// Xlib's own view of a display (the names of the extensions in use); last, for its macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace QOREngine {

namespace {

std::atomic<bool> g_lost{false};
Display* g_watched = nullptr;
void (*g_onLost)(bool) = nullptr;
int g_fragileDepth = 0;
// Where SDL's event read in progress on this thread is left when the connection breaks inside it
// (null outside one; see pollDisplayEvents).
thread_local std::jmp_buf* t_leaveEventRead = nullptr;

// The game window's X id (0: none now), and the one another client destroyed (0: none).
std::atomic<unsigned long> g_gameWindow{0};
std::atomic<unsigned long> g_goneWindow{0};
SDL_EventFilter g_previousFilter = nullptr;
void* g_previousFilterData = nullptr;

// Once: the row, and the main loop ends at its next turn (isGameWindowGone).
void noteGameWindowGone(unsigned long window) {
    unsigned long none = 0;
    if (window == 0 || !g_goneWindow.compare_exchange_strong(none, window)) return;
    QOR_LOG_WARNING("The game window was destroyed by another program: the game closes as on the window's close.");
}

// SDL's filter of the events it queues: the window system's own events (which SDL hands over
// once they are enabled) are read for the game window's destruction and for the desktop's
// modifiers of the key events (KeyEventState.h), and then dropped, so that the queue holds what
// it held before, but for the desktop's changes, which take their place as the game's own event;
// the rest goes to the filter that was in place.
int filterWindowSystemEvents(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) {
        stampKeyEvent(*event);
        return g_previousFilter ? g_previousFilter(g_previousFilterData, event) : 1;
    }
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& xevent = message->msg.x11.event;
    noteWindowSystemEvent(xevent);
    if (xevent.type == DestroyNotify) {
        const unsigned long window = xevent.xdestroywindow.window;
        if (window == g_gameWindow.load()) noteGameWindowGone(window);
    } else if (turnIntoDesktopChange(xevent, *event)) {
        // The desktop changed: queued for the game's turn, as the event the game knows.
        return g_previousFilter ? g_previousFilter(g_previousFilterData, event) : 1;
    }
    return 0;
}

// Called by Xlib for any connection that breaks, before the connection's exit handler: it only
// has to return (the default one prints and ends the process).
int onInputOutputError(Display*) { return 0; }

// Xlib's lock record begins with its mutex (its locking.h, which is not installed); without
// threads there is none.
pthread_mutex_t* displayMutex(Display* display) {
    return display && display->lock ? *reinterpret_cast<pthread_mutex_t**>(display->lock) : nullptr;
}

// Before a jump out of the Xlib call that noticed the loss: its lock as outside any call. Xlib let
// go of it before calling the exit handler, except inside XIfEvent and its kin (XCheckIfEvent,
// XPeekIfEvent, which SDL's event read uses): those hold it from their start to their end, and on
// their thread the lock calls in between (Xlib's own letting go among them) do nothing. Left by
// the jump, such a call would keep it for good, and the thread would pass for one inside it.
void leaveTheIfEventCall(Display* display) {
    pthread_mutex_t* mutex = displayMutex(display);
    if (!mutex || display->in_ifevent == 0 || !::pthread_equal(display->ifevent_thread, ::pthread_self())) return;
    display->in_ifevent = 0;
    ::pthread_mutex_unlock(mutex);
}

// Called in place of exit() once the watched connection broke; Xlib then returns to its caller,
// and every later call on the connection does nothing.
void onConnectionLost(Display* display, void*) {
    if (!g_lost.exchange(true)) {
        const char* name = display ? DisplayString(display) : "";
        QOR_LOG_ERROR("The connection to the display '%s' was lost: the game closes without its window.",
                      name ? name : "");
        if (g_fragileDepth > 0) {
            if (g_onLost) g_onLost(true);
            // The players' save and the log's last rows, then the end, from inside the call.
            endGameNow("The display went while the window was being set up: the game ends now.", "", EXIT_FAILURE);
        }
        if (g_onLost) g_onLost(false);
    }
    // Inside SDL's event read the call is left here instead of returned into.
    if (std::jmp_buf* wayOut = t_leaveEventRead) {
        t_leaveEventRead = nullptr;
        leaveTheIfEventCall(display);
        std::longjmp(*wayOut, 1);
    }
}

// Xlib lets go of the display's lock before it calls the exit handler (the default one's exit()
// runs the exit handlers, which may use the display); when the handler returns instead, Xlib goes
// back into the call that noticed the loss, which lets go of that lock once more at its end: an
// unlock of a mutex that no one holds. The lock is taken again here for that call, as the call
// held it before, unless it is held (inside XIfEvent and its kin, see above, or an Xlib that
// takes it back itself).
void takeTheDisplayLockBack(Display* display) {
    if (pthread_mutex_t* mutex = displayMutex(display)) ::pthread_mutex_trylock(mutex);
}

// A Wayland display's connection failed (WaylandConnection.h): taken as an X connection's loss
// outside the fragile calls, on the thread whose read noticed it.
void onWaylandConnectionLost(const char* name) {
    if (g_lost.exchange(true)) return;
    QOR_LOG_ERROR("The connection to the display '%s' was lost: the game closes without its window.", name);
    if (g_onLost) g_onLost(false);
}

// Xlib's exit handler for the watched connection: returned into, the call that noticed the loss
// holds the display's lock again, as Xlib's own code expects it to.
void onConnectionLostInXlib(Display* display, void* data) {
    onConnectionLost(display, data);
    takeTheDisplayLockBack(display);
}

// The name of a request as Xlib's own report gives it: "X_CreateWindow" for a core request,
// "GLX.X_GLXCreateContext" for an extension's (from the names Xlib keeps of the extensions in use).
void requestName(Display* display, int major, int minor, char* name, int size) {
    char key[64];
    if (major < 128) {
        std::snprintf(key, sizeof(key), "%d", major);
        XGetErrorDatabaseText(display, "XRequest", key, "", name, size);
        return;
    }
    const _XExtension* extension = display->ext_procs;
    while (extension && extension->codes.major_opcode != major) extension = extension->next;
    if (!extension || !extension->name) {
        name[0] = '\0';
        return;
    }
    std::snprintf(key, sizeof(key), "%s.%d", extension->name, minor);
    char found[96] = "";
    XGetErrorDatabaseText(display, "XRequest", key, "", found, sizeof(found));
    std::snprintf(name, size_t(size), "%s.%s", extension->name, found[0] ? found : "?");
}

// Called by Xlib for an error the X server answered a request with (a GL driver that cannot be
// loaded makes the server refuse the context asked for). Xlib's default handler prints it and
// ends the process with exit() from inside whatever call read the answer (SDL's handler calls
// the one before it); this one logs it and returns: the call that made the request fails on its
// own, and a window or context that could not be made goes down the path of a missing window.
int onProtocolError(Display* display, XErrorEvent* error) try {
    // A request on the game window that another client destroyed: refused without a row, and
    // the first one tells of the destruction when its DestroyNotify has not been read yet.
    const unsigned long resource = error->resourceid;
    if (resource != 0 && resource == g_goneWindow.load()) return 0;
    // SDL may go on with the gone window in the same turn (a wait of its own for the window's
    // place): the query of its tree is refused above, and SDL names in its next request the parent
    // that the refused reply never gave (whatever its variable held). Once the game window is
    // gone, a request refused as naming no window is one of those.
    if (g_goneWindow.load() != 0 && (error->error_code == BadWindow || error->error_code == BadDrawable)) return 0;
    if (resource != 0 && resource == g_gameWindow.load() &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        noteGameWindowGone(resource);
        return 0;
    }
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof(text));
    char request[160] = "";
    requestName(display, error->request_code, error->minor_code, request, sizeof(request));
    QOR_LOG_ERROR("The X server refused a request: %s (error %d) on %s (%d.%d), resource 0x%lx.", text,
                  int(error->error_code), request[0] ? request : "an unknown request", int(error->request_code),
                  int(error->minor_code), static_cast<unsigned long>(error->resourceid));
    return 0;
} catch (...) {
    return 0;  // nothing is thrown back into Xlib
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
    // What the calls asked of the server is sent while they still count as fragile: a connection
    // that broke under them (a cursor or an icon left in Xlib's buffer) is noticed here, as inside
    // them, and not by a later call that would take it for an ordinary loss.
    if (g_fragileDepth == 1 && g_watched && !g_lost.load()) XFlush(g_watched);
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
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return;
    if (info.subsystem == SDL_SYSWM_WAYLAND) watchWaylandConnection(window, &onWaylandConnectionLost);
    if (info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (!display || display == g_watched) return;
    g_watched = display;
    XSetIOErrorHandler(&onInputOutputError);
    XSetIOErrorExitHandler(display, &onConnectionLostInXlib, nullptr);
    // The window system's events reach the filter (setting it empties SDL's queue: this is done
    // once, as the display is first watched, before the game window is there).
    if (SDL_GetEventFilter(&g_previousFilter, &g_previousFilterData) == SDL_TRUE &&
        g_previousFilter == &filterWindowSystemEvents)
        g_previousFilter = nullptr;
    SDL_SetEventFilter(&filterWindowSystemEvents, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    noteDetectableRepeats(display);
    // The desktop's size is watched on the same connection, its news read with SDL's events.
    watchDesktopChanges(display);
}

void watchGameWindow(SDL_Window* window) {
    unsigned long id = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        id = info.info.x11.window;
    g_gameWindow.store(id);
}

void destroyGameWindow(SDL_Window* window) {
    g_gameWindow.store(0);
    SDL_DestroyWindow(window);
    if (g_watched && !g_lost.load()) XSync(g_watched, False);
}

bool isGameWindowGone() { return g_goneWindow.load() != 0; }

bool isGameWindowGoneBeforeDrawing() {
    if (isGameWindowGone()) return true;
    const unsigned long window = g_gameWindow.load();
    if (!g_watched || g_lost.load() || window == 0) return false;
    // What the server sent since the turn's read is taken into Xlib's queue (a read that does not
    // wait) and looked through for the window's DestroyNotify, which is put back for SDL's read.
    XEvent event;
    if (XCheckTypedWindowEvent(g_watched, window, DestroyNotify, &event) == True) {
        XPutBackEvent(g_watched, &event);
        noteGameWindowGone(window);
    }
    return isGameWindowGone();
}

unsigned long gameWindowId() { return g_gameWindow.load(); }

bool isDisplayConnectionLost() { return g_lost.load(); }

int pollDisplayEvents(SDL_Event* event) {
    // Only C frames (SDL's, Xlib's) and the handler above lie between here and the jump back.
    std::jmp_buf wayOut;
    if (setjmp(wayOut) != 0) return 0;
    t_leaveEventRead = &wayOut;
    const int got = SDL_PollEvent(event);
    t_leaveEventRead = nullptr;
    afterWaylandEventRead();
    return got;
}

void logProtocolErrors() { XSetErrorHandler(&onProtocolError); }

}  // namespace QOREngine

// Xlib's query of a window's size, standing in front of Xlib's own for the libraries the game
// uses (the executable exports it, see engine/CMakeLists.txt): a query the X server refuses
// answers an empty window at the origin instead of leaving the answers unset. Mesa's software driver asks
// the window it draws into for its size when a frame's drawing begins and takes the answers
// without looking at the result: on a window that another program destroyed between the look
// before drawing and the driver's question, it went on with whatever its variables held, and
// cleared a frame of that size (seconds, or for good, while the end waited). Given an empty
// window, it draws nothing, and the turn ends as the window's close.
extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y,
                               unsigned int* width, unsigned int* height, unsigned int* border,
                               unsigned int* depth) {
    using Query = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                             unsigned int*);
    static std::atomic<Query> xlibs{nullptr};
    Query query = xlibs.load(std::memory_order_acquire);
    if (!query) {
        query = reinterpret_cast<Query>(::dlsym(RTLD_NEXT, "XGetGeometry"));
        xlibs.store(query, std::memory_order_release);
    }
    const Status answered = query ? query(display, drawable, root, x, y, width, height, border, depth) : 0;
    if (answered == 0) {
        if (root) *root = 0;
        if (x) *x = 0;
        if (y) *y = 0;
        if (width) *width = 0;
        if (height) *height = 0;
        if (border) *border = 0;
        if (depth) *depth = 0;
    }
    return answered;
}
