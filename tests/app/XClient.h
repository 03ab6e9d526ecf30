#pragma once
// The test's own X client on a game's X server (Xlib): include it after the engine's headers, for
// Xlib's macros (None, Status, True...).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace QORTest {

// The test's own connection to the game's X server: the game's window found by its title, the
// requests a window manager or another program would send.
class XClient {
public:
    // A request the server refuses (a window of the game's that went with it) fails alone: the
    // row sees what follows instead of Xlib's default handler ending the test program.
    explicit XClient(const std::string& name) : m_display(XOpenDisplay(name.c_str())) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XClient() {
        if (m_display) XCloseDisplay(m_display);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    Display* display() const { return m_display; }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    // The first window with that (non-empty) title (0: none).
    // The first window with the title, other than `except`.
    Window findWindow(const std::string& title, Window except = 0) const {
        std::function<Window(Window)> search = [&](Window window) -> Window {
            if (window != except && titleOf(window) == title) return window;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(m_display, window, &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !found; ++i) found = search(children[i]);
                if (children) XFree(children);
            }
            return found;
        };
        return search(DefaultRootWindow(m_display));
    }
    // Whether the window has the property at all.
    bool hasProperty(Window window, const char* name) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_display, window, atom(name), 0, 1, False, AnyPropertyType, &type, &format, &count, &left,
                           &data);
        if (data) XFree(data);
        return type != None;
    }
    // The process that owns the window, as it says itself (_NET_WM_PID); 0 when it does not.
    long processOf(Window window) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(m_display, window, atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &left, &data) == Success &&
            data && count == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return pid;
    }
    void sendMessage(Window to, Atom type, std::vector<long> values) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        for (size_t i = 0; i < values.size() && i < 5; ++i) event.xclient.data.l[i] = values[i];
        XSendEvent(m_display, to, False, NoEventMask, &event);
        XFlush(m_display);
    }
    // What a window manager sends when the player closes the window.
    void closeAsAWindowManager(Window window) const {
        sendMessage(window, atom("WM_PROTOCOLS"), {long(atom("WM_DELETE_WINDOW")), CurrentTime});
    }
    // A small window of the test's own, shown at the top-left corner (another program's window).
    // It does not ask for the focus as it shows (a user time of 0): a window manager leaves the
    // focus where it is.
    Window showOwnWindow() {
        if (!m_ownWindow) {
            m_ownWindow = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
            const long never = 0;
            XChangeProperty(m_display, m_ownWindow, atom("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&never), 1);
            XMapWindow(m_display, m_ownWindow);
            XSync(m_display, False);
        }
        return m_ownWindow;
    }
    // The same, with the keyboard focus.
    Window focusOwnWindow() {
        showOwnWindow();
        XSetInputFocus(m_display, m_ownWindow, RevertToParent, CurrentTime);
        XSync(m_display, False);
        return m_ownWindow;
    }
    void focus(Window window) const {
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    // The server repeats held keys again (the pointer helper turned that off), 30 times a second
    // after half a second, as a player's desktop does.
    void repeatHeldKeys() const {
        XAutoRepeatOn(m_display);
        XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, 500, 33);
        XSync(m_display, False);
    }

    // The desktop's keyboard controls for players who need them, as an accessibility panel or
    // `xkbset accessx` sets them on the X server (for every client, until changed): sticky keys (a
    // modifier tapped counts for the next key; with latchToLock, tapped twice it counts until
    // tapped again), slow keys (a key counts only once held for slowKeysDelay ms; 0: off) and
    // bounce keys (a press within debounceDelay ms of the key's release is dropped; 0: off). They
    // are not switched off after a time without keys. False when the server did not take them.
    struct KeyboardControls {
        bool sticky = false;
        bool latchToLock = false;
        unsigned slowKeysDelay = 0;
        unsigned debounceDelay = 0;
    };
    bool setKeyboardControls(const KeyboardControls& controls) {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(m_display, &opcode, &m_xkbEventBase, &error, &major, &minor)) return false;
        const unsigned controlled = XkbStickyKeysMask | XkbSlowKeysMask | XkbBounceKeysMask;
        unsigned wanted = (controls.sticky ? XkbStickyKeysMask : 0u) | (controls.slowKeysDelay ? XkbSlowKeysMask : 0u) |
                          (controls.debounceDelay ? XkbBounceKeysMask : 0u);
        XkbDescPtr xkb = XkbGetMap(m_display, 0, XkbUseCoreKbd);
        if (!xkb || XkbGetControls(m_display, XkbAllControlsMask, xkb) != Success) {
            if (xkb) XkbFreeKeyboard(xkb, 0, True);
            return false;
        }
        XkbControlsPtr ctrls = xkb->ctrls;
        ctrls->enabled_ctrls = (ctrls->enabled_ctrls & ~(controlled | XkbAccessXTimeoutMask)) | wanted;
        ctrls->ax_options &= ~(XkbAX_TwoKeysMask | XkbAX_LatchToLockMask);
        if (controls.latchToLock) ctrls->ax_options |= XkbAX_LatchToLockMask;
        if (controls.slowKeysDelay) ctrls->slow_keys_delay = static_cast<unsigned short>(controls.slowKeysDelay);
        if (controls.debounceDelay) ctrls->debounce_delay = static_cast<unsigned short>(controls.debounceDelay);
        XkbSetControls(m_display, XkbControlsEnabledMask | controlled, xkb);
        // The server tells this client of the slow keys it takes.
        XkbSelectEventDetails(m_display, XkbUseCoreKbd, XkbAccessXNotify, XkbAllAccessXEventsMask,
                              XkbAllAccessXEventsMask);
        XSync(m_display, False);
        const bool taken = XkbGetControls(m_display, XkbAllControlsMask, xkb) == Success &&
                           (xkb->ctrls->enabled_ctrls & (controlled | XkbAccessXTimeoutMask)) == wanted;
        XkbFreeKeyboard(xkb, 0, True);
        return taken;
    }
    // The server's repeat of held keys off again, as the pointer helper leaves it.
    void repeatNoHeldKeys() const {
        XAutoRepeatOff(m_display);
        XSync(m_display, False);
    }
    // The server's key repeat: the delay before a held key repeats and the time between its
    // repeats, in milliseconds; false when the server did not take it. With `before` the ones in
    // force until then.
    bool setRepeatRate(unsigned delay, unsigned interval, std::pair<unsigned, unsigned>* before = nullptr) {
        unsigned oldDelay = 0, oldInterval = 0;
        if (!XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &oldDelay, &oldInterval)) return false;
        if (before) *before = {oldDelay, oldInterval};
        if (!XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, delay, interval)) return false;
        unsigned nowDelay = 0, nowInterval = 0;
        return XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &nowDelay, &nowInterval) && nowDelay == delay &&
               nowInterval == interval;
    }
    // Waits until the server accepts a key held under slow keys (its press reaches the clients);
    // false when that did not happen within the time.
    bool waitForSlowKeyAccepted(unsigned keycode, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            while (XPending(m_display) > 0) {
                XkbEvent event;
                XNextEvent(m_display, &event.core);
                if (event.type == m_xkbEventBase && event.any.xkb_type == XkbAccessXNotify &&
                    event.accessx.detail == XkbAXN_SKAccept && event.accessx.keycode == int(keycode))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // The windows the server shows at the top level now (mapped children of the root), in
    // stacking order; without a window manager these are the programs' own windows.
    std::vector<Window> shownTopLevelWindows() const {
        std::vector<Window> shown;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                shown.push_back(children[i]);
        }
        if (children) XFree(children);
        return shown;
    }
    // The window's title (WM_NAME, in whatever encoding it was stored: SDL stores UTF-8); empty
    // when it has none.
    std::string titleOf(Window window) const {
        XTextProperty name{};
        std::string title;
        if (XGetWMName(m_display, window, &name) && name.value)
            title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        if (name.value) XFree(name.value);
        return title;
    }
    // Whether the window asks to be a dialog (_NET_WM_WINDOW_TYPE), as a message box does.
    bool isDialog(Window window) const {
        return listsAtom(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    }
    // Whether the window's state, as the window manager keeps it (_NET_WM_STATE), holds `state`
    // ("_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN").
    bool hasState(Window window, const char* state) const { return listsAtom(window, "_NET_WM_STATE", state); }
    // Whether the window's property, a list of atoms, holds `value`.
    bool listsAtom(Window window, const char* property, const char* value) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(m_display, window, atom(property), 0, 32, False, XA_ATOM, &type, &format, &count,
                               &left, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == atom(value);
        if (data) XFree(data);
        return found;
    }
    // The window the window manager is asked to keep this one above (WM_TRANSIENT_FOR); 0: none.
    Window transientFor(Window window) const {
        Window owner = 0;
        return XGetTransientForHint(m_display, window, &owner) ? owner : 0;
    }
    // Whether a window manager runs on the screen (a client redirects the root's children's
    // requests to itself).
    bool windowManagerRunning() const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, DefaultRootWindow(m_display), &attributes) &&
               (attributes.all_event_masks & SubstructureRedirectMask) != 0;
    }
    // The screen's size as the server has it now (Xlib's own record follows no change of it).
    void screenSize(int& width, int& height) const {
        XWindowAttributes attributes;
        width = height = 0;
        if (XGetWindowAttributes(m_display, DefaultRootWindow(m_display), &attributes)) {
            width = attributes.width;
            height = attributes.height;
        }
    }
    // A window's place on the screen and its size (zeros when it has none).
    void geometry(Window window, int& x, int& y, int& width, int& height) const {
        x = y = width = height = 0;
        XWindowAttributes attributes;
        Window child = 0;
        if (!XGetWindowAttributes(m_display, window, &attributes) ||
            !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
            return;
        width = attributes.width;
        height = attributes.height;
    }
    // Whether the window and all its ancestors are mapped (a window manager's frame included).
    bool isViewable(Window window) const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }
    // The window that has the keyboard focus (0: none, or the root's pointer rule).
    Window focused() const {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_display, &window, &revert);
        return window == PointerRoot ? 0 : window;
    }
    void resize(Window window, unsigned width, unsigned height) const {
        XResizeWindow(m_display, window, width, height);
        XSync(m_display, False);
    }
    // The first output's monitor set to a mode of that size at the screen's top-left corner, the
    // screen keeping its own size (`xrandr --newmode`, `--addmode` and `--output --mode` without
    // `--fb`): a mode the output lacks is made for it. Whether the server took it.
    bool setMonitorMode(int width, int height) const {
        const Window root = DefaultRootWindow(m_display);
        XRRScreenResources* resources = XRRGetScreenResources(m_display, root);
        if (!resources || resources->noutput < 1 || resources->ncrtc < 1) {
            if (resources) XRRFreeScreenResources(resources);
            return false;
        }
        RRMode mode = 0;
        for (int i = 0; i < resources->nmode && !mode; ++i)
            if (int(resources->modes[i].width) == width && int(resources->modes[i].height) == height)
                mode = resources->modes[i].id;
        RROutput output = resources->outputs[0];
        if (!mode) {
            std::string name = std::to_string(width) + "x" + std::to_string(height) + "-test";
            XRRModeInfo info;
            std::memset(&info, 0, sizeof(info));
            info.width = unsigned(width);
            info.height = unsigned(height);
            info.hTotal = unsigned(width);
            info.vTotal = unsigned(height);
            info.dotClock = 60ul * unsigned(width) * unsigned(height);
            info.name = name.data();
            info.nameLength = unsigned(name.size());
            mode = XRRCreateMode(m_display, root, &info);
            XRRAddOutputMode(m_display, output, mode);
        }
        XRROutputInfo* outputInfo = XRRGetOutputInfo(m_display, resources, output);
        const RRCrtc crtc = outputInfo && outputInfo->crtc ? outputInfo->crtc : resources->crtcs[0];
        if (outputInfo) XRRFreeOutputInfo(outputInfo);
        const Status status =
            XRRSetCrtcConfig(m_display, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
        XRRFreeScreenResources(resources);
        XSync(m_display, False);
        return status == RRSetConfigSuccess;
    }
    // What another program does to a window it takes away (`xdotool windowclose`).
    void destroy(Window window) const {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
    // A window hidden by another program (`xdotool windowunmap`), as a window manager hides one it
    // minimizes.
    void unmap(Window window) const {
        XUnmapWindow(m_display, window);
        XSync(m_display, False);
    }
    // What `xkill` does: the server closes the connection of the client that made the window, as
    // it does to all of them when it ends.
    void killClientOf(Window window) const {
        XKillClient(m_display, window);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_ownWindow = 0;
    int m_xkbEventBase = -1;
};

}  // namespace QORTest
