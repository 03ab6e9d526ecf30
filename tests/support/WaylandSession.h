#pragma once
// A Wayland desktop of the test's own: a headless sway (Debian's sway package), with Xwayland or
// without it, one output of the size the test picks, and input made through the compositor's own
// protocols (a virtual pointer that moves absolutely or relatively, and a virtual keyboard with a
// real layout's keymap). The game connects to it as a player's program does: natively through
// WAYLAND_DISPLAY, or through Xwayland's DISPLAY.
//
// sway refuses to run as root, and the tests run as root in CI: it runs as the user nobody, with
// a runtime folder of its own (mode 0700, owned by nobody, removed with the object). A root
// process may connect to its Wayland socket; Xwayland is told to take connections of root's
// local clients (xhost +si:localuser:root) before the session counts as ready.
//
// Every call that sends input or a command returns once the compositor has taken it (a round
// trip on the Wayland connection, or swaymsg's answer). None waits for the game: a test gates on
// the game's own log row or look for that.
//
// Typical use:
//     WaylandSession desktop({1024, 768, /*xwayland=*/true});
//     ASSERT_TRUE(desktop.ok()) << desktop.error();
//     GameProcess game(executable, desktop.gameVariables(/*native=*/false), output);
//     WaylandWindow window = desktop.waitForWindow(game.pid());
//     desktop.click(window.x + 10, window.y + 20);
#include <linux/input-event-codes.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QORTest {

struct WaylandSessionOptions {
    // The output's mode, in pixels (the layout's coordinates are the output's: it sits at 0,0).
    int width = 1024;
    int height = 768;
    // Xwayland started with the compositor (DISPLAY for X programs), or no X server at all.
    bool xwayland = true;
    // The virtual keyboard's layout as xkbcommon names it (rules evdev, model pc105).
    std::string layout = "de";
    std::string variant;
    // More lines for sway's configuration (e.g. "for_window [app_id=x] floating enable").
    std::vector<std::string> config;
};

// A window as the compositor's tree tells it: its content area (without borders) in layout
// coordinates, and its state.
struct WaylandWindow {
    bool found = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool focused = false;
    bool fullscreen = false;
    bool floating = false;
    // "xdg_shell" for a native window, "xwayland" for one through Xwayland.
    std::string shell;
    // The node's id, for commands: "[con_id=<id>] focus".
    long id = 0;
};

class WaylandSession {
public:
    // Starts the compositor and waits until its Wayland socket takes clients, its IPC answers,
    // and, with Xwayland, the X display takes root's connections; then makes the virtual pointer
    // and keyboard (the keyboard's keymap uploaded). On any failure ok() is false and error() says
    // why (with the end of sway's log).
    explicit WaylandSession(const WaylandSessionOptions& options = {});
    // Ends the compositor (and with it Xwayland and the programs it started), waits for it, and
    // removes its runtime folder.
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    bool ok() const;
    const std::string& error() const { return m_error; }

    // The Wayland socket's absolute path (WAYLAND_DISPLAY takes it; no XDG_RUNTIME_DIR needed).
    std::string waylandDisplay() const;
    // Xwayland's display (":N"); empty without Xwayland.
    const std::string& xDisplay() const { return m_xDisplay; }
    // The variables a game started on this desktop gets (for GameProcess): WAYLAND_DISPLAY and
    // DISPLAY (Xwayland's; empty without it), as a desktop session sets them; with `native`,
    // SDL_VIDEODRIVER=wayland, as players who want SDL's Wayland back end set it. In a sanitizer
    // build also LSAN_OPTIONS, whose suppressions then name what SDL's Wayland back end leaves.
    std::map<std::string, std::string> gameVariables(bool native) const;

    // sway's IPC through swaymsg: a message of the type ("command", "get_tree", "get_outputs",
    // ...) with its payload; waits for swaymsg's answer and returns it (its JSON). `succeeded`
    // tells whether swaymsg ended with status 0 (for a command: every command succeeded).
    std::string message(const std::string& type, const std::string& payload = std::string(),
                        bool* succeeded = nullptr) const;
    // A command (e.g. "fullscreen toggle", "[con_id=7] focus"); true when sway ran it.
    bool command(const std::string& text) const;
    // The tree's answer to a jq filter (jq -r over swaymsg -t get_tree): one string.
    std::string queryTree(const std::string& jqFilter) const;

    // The window of the process (its pid, which sway knows for native and Xwayland windows), or
    // found=false when it has none (yet).
    WaylandWindow windowOf(pid_t pid) const;
    // Whether the X server has the process's window where the compositor's tree shows `window`
    // (true for a native one). Through Xwayland the X server is told a window's new place by the
    // compositor a moment after its tree shows it, and places pointer events against the window it
    // has until then.
    bool xServerPlaces(pid_t pid, const WaylandWindow& window) const;
    // The window with that title (found=false when there is none).
    WaylandWindow windowTitled(const std::string& title) const;
    // Asks the tree every 20 ms until the process's window holds the condition (found, by
    // default), or until the time is up (the last look is returned; check the condition again).
    WaylandWindow waitForWindow(pid_t pid, const std::function<bool(const WaylandWindow&)>& condition = {},
                                double seconds = 60) const;

    // The virtual pointer: moved absolutely to a layout position (as a tablet, a touch screen's
    // pointer, a virtual machine's or a remote desktop's), or relatively (as a mouse); a button
    // (BTN_LEFT, BTN_RIGHT, ...) pressed or released where it is; a click is both. Each call ends
    // its events with a frame and returns once the compositor has taken them.
    bool pointerTo(int x, int y);
    bool pointerBy(double dx, double dy);
    bool button(bool down, int code = BTN_LEFT);
    bool click(int x, int y, int code = BTN_LEFT);

    // The virtual keyboard: an evdev key code (KEY_Q, KEY_RIGHTALT, ...) pressed or released; the
    // keyboard works the modifiers out from its keymap and reports them after a modifier key, as a
    // desktop's keyboard has them (wlroots takes a virtual keyboard's modifiers from its reports
    // alone). tap() presses the keys in order and
    // releases them in reverse (tap({KEY_RIGHTALT, KEY_Q}) is AltGr+q, "@" on the German layout).
    bool key(int code, bool down);
    bool tap(const std::vector<int>& codes);
    // The modifier state the virtual keyboard reports to the compositor, as xkbcommon's masks of the
    // keymap's modifiers (Shift 1, Lock 2, Control 4, Mod1 8, ..., Mod5 128) and the group: what a
    // desktop's sticky keys or an on-screen keyboard make of a modifier latched or locked. The
    // compositor passes it to the focused window's keyboards, and it holds until the next call or
    // the next modifier key.
    bool modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group = 0);

    // Another program's window, a plain Wayland client of the session's own (app_id and title
    // "qor-test-other"), of the given size, filled with one colour. Returns once the compositor
    // shows it (it is in the tree, with the focus, as a new window gets it). Its own input is
    // counted: the presses of pointer buttons it received.
    bool openOtherWindow(int width = 320, int height = 240);
    // The other window in the tree (found=false before openOtherWindow).
    WaylandWindow otherWindow() const;
    // The button presses the other window received so far (after a round trip, so that every
    // event the compositor sent before this call is counted).
    int otherWindowClicks();
    // Gives the other window the focus (through sway, as a window switch of the desktop does);
    // true once the tree says it has it.
    bool focusOtherWindow(double seconds = 30);

    // Ends the compositor now with the signal (as a desktop's crash or its session's end ends it
    // under its programs) and waits for it; nothing more can be sent then.
    void endCompositor(int signal);

    // sway's log so far (sway runs with -d: it names pointer locks and constraints as it makes
    // them).
    std::string log() const;

private:
    struct Client;
    bool start(const WaylandSessionOptions& options);
    bool fail(const std::string& why);

    std::filesystem::path m_runtime;
    std::string m_socket;
    std::string m_ipcSocket;
    std::string m_xDisplay;
    std::string m_error;
    pid_t m_sway = -1;
    std::unique_ptr<Client> m_client;
};

}  // namespace QORTest
