#include "platforms/pc/Main/DesktopArea.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platforms/pc/Main/DisplayConnection.h"

namespace QOREngine {

namespace {

// The display SDL's video opened (its event reads bring RandR's notifications), RandR's first
// event code on it (-1: no RandR), and whether its monitors can be asked for (RandR 1.3: the
// current resources and the primary output without a new probe of the outputs).
Display* g_display = nullptr;
int g_randrEventBase = -1;
bool g_haveMonitors = false;
std::atomic<uint32_t> g_eventType{0};
bool g_xwayland = false;

// Xwayland names itself: newer servers by an extension of that name, every one by the names of
// its RandR outputs ("XWAYLAND0", ...), which no other X server uses.
bool serverIsXwayland(Display* display) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) return true;
    if (g_randrEventBase < 0) return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources) return false;
    bool found = false;
    for (int i = 0; i < resources->noutput && !found; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (!info) continue;
        found = info->name && std::strncmp(info->name, "XWAYLAND", 8) == 0;
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    return found;
}

// The area of an output that shows a picture now (a monitor on, with a mode on its controller).
bool shownArea(Display* display, XRRScreenResources* resources, RROutput output, DesktopArea& area) {
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    bool shown = false;
    if (info && info->connection != RR_Disconnected && info->crtc != 0) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
            // The controller's size is the picture's as it stands: a monitor turned to portrait
            // has its width and height swapped there.
            if (crtc->mode != 0 && crtc->width > 0 && crtc->height > 0) {
                area.x = crtc->x;
                area.y = crtc->y;
                area.width = int(crtc->width);
                area.height = int(crtc->height);
                shown = true;
            }
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (info) XRRFreeOutputInfo(info);
    return shown;
}

// The area of the primary monitor (else of the first that shows a picture, as SDL numbers them)
// and the bounds of all that show one; `probe` has the server look at its outputs again first
// (slow on some hardware). False when none shows a picture.
bool readMonitors(Display* display, Window root, bool probe, DesktopArea& chosen, DesktopArea& bounds) {
    XRRScreenResources* resources =
        probe ? XRRGetScreenResources(display, root) : XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return false;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    bool found = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (int i = -1; i < resources->noutput; ++i) {
        const RROutput output = i < 0 ? primary : resources->outputs[i];
        DesktopArea area;
        if (output == 0 || (i >= 0 && output == primary) || !shownArea(display, resources, output, area)) continue;
        if (!found) {
            chosen = area;
            left = area.x;
            top = area.y;
            right = area.x + area.width;
            bottom = area.y + area.height;
            found = true;
        }
        left = std::min(left, area.x);
        top = std::min(top, area.y);
        right = std::max(right, area.x + area.width);
        bottom = std::max(bottom, area.y + area.height);
    }
    XRRFreeScreenResources(resources);
    if (found) {
        bounds.x = left;
        bounds.y = top;
        bounds.width = right - left;
        bounds.height = bottom - top;
    }
    return found;
}

}  // namespace

void watchDesktopChanges(_XDisplay* display) {
    if (!display || display == g_display) return;
    g_display = display;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor)) {
        g_randrEventBase = eventBase;
        g_haveMonitors = major > 1 || (major == 1 && minor >= 3);
        // SDL asked for the outputs' changes (monitors plugged and unplugged) on the same root,
        // and those stay asked for. The X server keeps the first selection a client made on a
        // window and takes no later one in its place: SDL's is undone first.
        int mask = RRScreenChangeNotifyMask;
        if (major > 1 || (major == 1 && minor >= 2)) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
        XRRSelectInput(display, DefaultRootWindow(display), 0);
        XRRSelectInput(display, DefaultRootWindow(display), mask);
    }
    g_xwayland = serverIsXwayland(display);
    // Without RandR the screen keeps the size it started with.
    if (g_eventType.load() == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        if (type != Uint32(-1)) g_eventType.store(type);
    }
}

uint32_t desktopChangeEventType() { return g_eventType.load(); }

bool turnIntoDesktopChange(const _XEvent& xevent, SDL_Event& event) {
    const uint32_t type = g_eventType.load();
    if (g_randrEventBase < 0 || type == 0 || xevent.xany.display != g_display) return false;
    const int code = xevent.type - g_randrEventBase;
    if (code != RRScreenChangeNotify && code != RRNotify) return false;
    // Xlib's own record of the screen's size follows the change.
    if (code == RRScreenChangeNotify) XRRUpdateConfiguration(const_cast<XEvent*>(&xevent));
    const Uint32 timestamp = event.common.timestamp;
    SDL_zero(event);
    event.type = type;
    event.common.timestamp = timestamp;
    return true;
}

bool readDesktopArea(DesktopArea& area) {
    Display* display = g_display;
    if (!display || isDisplayConnectionLost()) return false;
    const Window root = DefaultRootWindow(display);
    DesktopArea screen;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes)) {
        screen.width = attributes.width;
        screen.height = attributes.height;
    }
    DesktopArea found, bounds;
    bool shown = g_haveMonitors && readMonitors(display, root, false, found, bounds);
    // The monitors as the server last looked at them span the screen. A server that changed the
    // screen's size without looking again (a nested desktop resized through its window keeps
    // its monitor's old mode) is asked to look now: once per new screen size, since on some
    // hardware the look takes long, and a screen larger than its monitors (panning) stays so.
    static DesktopArea lookedAgainFor;
    if (shown && !screen.isEmpty() && bounds != screen && screen != lookedAgainFor) {
        lookedAgainFor = screen;
        shown = readMonitors(display, root, true, found, bounds);
    }
    if (!shown) {
        found = screen;
    } else if (!screen.isEmpty()) {
        // No more of a monitor than the screen holds.
        const int right = std::min(found.x + found.width, screen.width);
        const int bottom = std::min(found.y + found.height, screen.height);
        found.x = std::max(found.x, 0);
        found.y = std::max(found.y, 0);
        found.width = right - found.x;
        found.height = bottom - found.y;
        if (found.isEmpty()) found = screen;
    }
    // A connection that broke inside these answered nothing true.
    if (found.isEmpty() || isDisplayConnectionLost()) return false;
    area = found;
    return true;
}

bool isXwayland() { return g_display && g_xwayland; }

bool isWindowManagerRunning() {
    Display* display = g_display;
    if (!display || isDisplayConnectionLost()) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) &&
           (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

void coverDesktopArea(SDL_Window* window, const DesktopArea& area) {
    if (!window || area.isEmpty() || isDisplayConnectionLost()) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    XMoveResizeWindow(display, info.info.x11.window, area.x, area.y, unsigned(area.width), unsigned(area.height));
    XRaiseWindow(display, info.info.x11.window);
    XFlush(display);
}

}  // namespace QOREngine
