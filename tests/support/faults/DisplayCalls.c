// The SDL calls that make or change what the game has on the display, its event read and the
// replies that the read waits for (see Faults.h): each asks the plan first. A failed call returns
// what SDL returns on failure (nothing, for those without a result); with kill= the process named
// there (the test's own X server) ends first, and with pass=1 the call then goes on, on a display
// that is gone. RandR's selection of the notices a client gets is here too.
#define _GNU_SOURCE
#include <SDL.h>
#include <X11/extensions/randr.h>
#include <dlfcn.h>

#include "support/faults/Faults.h"

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    struct qor_fault fault;
    if (qor_faults_check("window", NULL, &fault)) return NULL;
    NEXT(SDL_Window* (*)(const char*, int, int, int, int, Uint32), SDL_CreateWindow);
    return next_SDL_CreateWindow(title, x, y, w, h, flags);
}

void SDL_SetWindowBordered(SDL_Window* window, SDL_bool bordered) {
    struct qor_fault fault;
    if (qor_faults_check("restyle", NULL, &fault)) return;
    NEXT(void (*)(SDL_Window*, SDL_bool), SDL_SetWindowBordered);
    next_SDL_SetWindowBordered(window, bordered);
}

void SDL_SetWindowIcon(SDL_Window* window, SDL_Surface* icon) {
    struct qor_fault fault;
    if (qor_faults_check("icon", NULL, &fault)) return;
    NEXT(void (*)(SDL_Window*, SDL_Surface*), SDL_SetWindowIcon);
    next_SDL_SetWindowIcon(window, icon);
}

SDL_Cursor* SDL_CreateColorCursor(SDL_Surface* surface, int hotX, int hotY) {
    struct qor_fault fault;
    if (qor_faults_check("cursor", NULL, &fault)) return NULL;
    NEXT(SDL_Cursor* (*)(SDL_Surface*, int, int), SDL_CreateColorCursor);
    return next_SDL_CreateColorCursor(surface, hotX, hotY);
}

// Whether SDL's event read is under way on this thread. A jump out of the read (the engine leaves
// it when the display breaks inside) leaves the mark set: there is no display to ask by then.
static __thread int t_in_event_read;

int SDL_PollEvent(SDL_Event* event) {
    struct qor_fault fault;
    if (qor_faults_check("events", NULL, &fault)) return 0;
    NEXT(int (*)(SDL_Event*), SDL_PollEvent);
    t_in_event_read = 1;
    const int got = next_SDL_PollEvent(event);
    t_in_event_read = 0;
    return got;
}

// Xlib's wait for the reply to a request: every Xlib call that asks the X server something comes
// here to read the answer (SDL's look at the keyboard after a focus change, say). Only the waits
// inside SDL's event read count, as "eventreply", their "path" the name of the Xlib call that
// waits (XGetModifierMapping); a failed one answers 0, as on a broken connection. Declared
// without Xlib's headers: Status is an int, the reply a buffer.
int _XReply(void* display, void* reply, int extra, int discard) {
    if (t_in_event_read) {
        Dl_info caller;
        const char* name = dladdr(__builtin_return_address(0), &caller) && caller.dli_sname ? caller.dli_sname : "";
        struct qor_fault fault;
        if (qor_faults_check("eventreply", name, &fault)) return 0;
    }
    NEXT(int (*)(void*, void*, int, int), _XReply);
    return next__XReply(display, reply, extra, discard);
}

SDL_Cursor* SDL_CreateSystemCursor(SDL_SystemCursor id) {
    struct qor_fault fault;
    if (qor_faults_check("cursor", NULL, &fault)) return NULL;
    NEXT(SDL_Cursor* (*)(SDL_SystemCursor), SDL_CreateSystemCursor);
    return next_SDL_CreateSystemCursor(id);
}

// RandR's selection of the notices sent to a client (declared without Xlib's headers: the display
// a pointer, the window an XID). A failed one asks for what it was asked for but the screen's own
// change notices: the server then tells this client of a monitor's change through the monitor's
// (the controller's and the output's) notices alone, as a server may.
void XRRSelectInput(void* display, unsigned long window, int mask) {
    struct qor_fault fault;
    if (qor_faults_check("randrselect", NULL, &fault)) mask &= ~RRScreenChangeNotifyMask;
    NEXT(void (*)(void*, unsigned long, int), XRRSelectInput);
    if (next_XRRSelectInput) next_XRRSelectInput(display, window, mask);
}
