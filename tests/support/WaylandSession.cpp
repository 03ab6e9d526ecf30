/*
 * Runs a headless sway as the user nobody in a runtime folder of its own, and drives it as a
 * test's desktop. Input goes over a Wayland connection held by Client, whose virtual pointer and
 * keyboard act on sway's seat; questions about windows go through swaymsg, and jq reduces the tree
 * to one line that parseWindow reads. start must succeed before the input methods do anything,
 * which ok() tells. Events for the session's own client are handled only inside its round trips
 * and dispatches, on the calling thread. The compositor's process id, its sockets and the runtime
 * folder are shared by nearly all methods.
 */
#include "support/WaylandSession.h"

#include "support/TestSupport.h"
#include "app/XClient.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// Handed on by runProgram, so that swaymsg and jq see this process's variables.
extern char** environ;

namespace QORTest {
namespace {

// Both the name the other window gives itself and the one it is searched by, so the two cannot
// drift apart.
const char* const kOtherAppId = "qor-test-other";

// Gives the first executable match in the order of PATH, or an empty string, which start turns
// into a message about what is not installed. An unset PATH falls back to the two usual folders.
std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Runs a program (no shell) with its standard input from a file (or /dev/null) and its output into
// a file, and waits for it: its exit status, -1 when it could not start or a signal ended it.
int runProgram(const std::vector<std::string>& words, const std::filesystem::path& input,
               const std::filesystem::path& output, const std::vector<std::string>& env = {}) {
    // The argument array takes pointers to writable characters, so the words are copied first. The
    // pointers stay good only while the copy is neither changed nor resized, which is why they are
    // collected after it is complete.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) variables.push_back(*entry);
    variables.insert(variables.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& entry : variables) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The result is the error number itself, not -1 with errno; no child exists when it is not 0,
    // so there is nothing to wait for.
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    // A signal handled by the test program can interrupt the wait; giving up then would leave the
    // child unreaped and its output perhaps half written.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Event times are 32-bit milliseconds: 12 s and 345678901 ns give 12345. The value wraps after
// about 49.7 days of the monotonic clock, so it serves as a time stamp and not as a measure of
// long spans.
uint32_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

// The session's own Wayland client: the virtual pointer and keyboard, and the other window.
struct WaylandSession::Client {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    // The version that was bound, 2 at most; it decides in start which request may create the
    // pointer.
    uint32_t pointerManagerVersion = 0;
    zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // The keyboard's own state of its keymap: wlroots takes a virtual keyboard's keys as they come
    // and its modifiers only from the keyboard's modifiers requests, as the protocol has it.
    xkb_state* keyState = nullptr;
    // The output's size in pixels, which pointerTo sends as the extent of its coordinates.
    int width = 0;
    int height = 0;

    // The other window.
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    wl_pointer* seatPointer = nullptr;
    // Set by the surface's configure event with its serial; openOtherWindow may attach a buffer
    // only after that.
    bool configured = false;
    uint32_t configureSerial = 0;
    // Enter and leave events keep this up to date, and a press is counted only while it is true.
    bool pointerOverOther = false;
    int otherClicks = 0;

    // Objects go before the ones they were made from: xdg-shell wants the toplevel gone before its
    // xdg_surface, and that before the wl_surface. The display comes last, as every proxy belongs
    // to its connection. Without a display nothing else was made, since start connects first.
    ~Client() {
        if (!display) return;
        if (seatPointer) wl_pointer_destroy(seatPointer);
        if (toplevel) xdg_toplevel_destroy(toplevel);
        if (xdgSurface) xdg_surface_destroy(xdgSurface);
        if (buffer) wl_buffer_destroy(buffer);
        if (surface) wl_surface_destroy(surface);
        if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
        if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (keyState) xkb_state_unref(keyState);
        if (pointerManager) zwlr_virtual_pointer_manager_v1_destroy(pointerManager);
        if (keyboardManager) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager);
        if (wmBase) xdg_wm_base_destroy(wmBase);
        if (shm) wl_shm_destroy(shm);
        if (compositor) wl_compositor_destroy(compositor);
        if (output) wl_output_destroy(output);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        wl_display_disconnect(display);
    }

    // Sends what is queued and blocks until the compositor has worked through it, running the
    // listeners for the events that arrive meanwhile. False means that the connection is broken.
    bool roundtrip() { return display && wl_display_roundtrip(display) >= 0; }

    // Called for each global the compositor announces, during the first round trip. The first seat
    // and the first output are kept. Most interfaces are bound at version 1, which limits the
    // events that can arrive to those of that version.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<Client*>(data);
        const std::string kind = interface;
        if (kind == wl_seat_interface.name && !self->seat)
            self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (kind == wl_output_interface.name && !self->output)
            self->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        else if (kind == wl_compositor_interface.name)
            self->compositor =
                static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
        else if (kind == wl_shm_interface.name)
            self->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (kind == xdg_wm_base_interface.name) {
            self->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            // The listener is static because libwayland keeps a pointer to it. The compositor
            // pings to see whether a client still responds; the answer goes out only when this
            // client handles its events.
            static const xdg_wm_base_listener pong = {
                [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }};
            xdg_wm_base_add_listener(self->wmBase, &pong, self);
        } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name) {
            // Binding a higher version than the compositor offers is a protocol error, and nothing
            // above version 2 is used here.
            self->pointerManagerVersion = std::min<uint32_t>(version, 2);
            self->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface,
                                 self->pointerManagerVersion));
        } else if (kind == zwp_virtual_keyboard_manager_v1_interface.name)
            self->keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    // Does nothing, but must be there: libwayland calls through the listener's entry when a global
    // goes.
    static void globalRemove(void*, wl_registry*, uint32_t) {}
};

// Returns false in every case, so that start can leave with one statement. Of a long log only the
// last 4000 characters are kept: one of 10000 is quoted from position 6000. Before the runtime
// folder exists the log is empty and the reason stands alone.
bool WaylandSession::fail(const std::string& why) {
    m_error = why;
    const std::string text = log();
    if (!text.empty()) m_error += "\n--- end of sway's log ---\n" + text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    return false;
}

// A failed start does not throw. Dropping the client makes ok() false, while the process id and
// the folder stay for the destructor to clean up and the reason stays in m_error.
WaylandSession::WaylandSession(const WaylandSessionOptions& options) {
    if (!start(options)) {
        m_client.reset();
    }
}

// Works in a strict order: check the programs, prepare the folder and configuration, spawn sway,
// wait for its ready file, then connect the client and give its keyboard a keymap. Each stage uses
// what the one before left in the members. Changing owner and user needs root's rights.
bool WaylandSession::start(const WaylandSessionOptions& options) {
    namespace fs = std::filesystem;
    const passwd* user = ::getpwnam("nobody");
    const group* users = ::getgrnam("nogroup");
    if (!user || !users) return fail("no user nobody or group nogroup to run sway as");
    const std::string sway = programOnPath("sway");
    const std::string setpriv = programOnPath("setpriv");
    if (sway.empty() || setpriv.empty()) return fail("sway or setpriv is not installed (tools/install-deps.sh)");
    if (options.xwayland && programOnPath("xhost").empty()) return fail("xhost is not installed");

    // Under /tmp itself, not TMPDIR: the test session's folders are root's and closed to nobody.
    std::string pattern = "/tmp/qor-wayland-XXXXXX";
    if (!::mkdtemp(pattern.data())) return fail("cannot make a runtime folder");
    m_runtime = pattern;
    // Xwayland's sockets go into /tmp/.X11-unix: made here as the X servers make it (root's,
    // open to all), else wlroots makes it as nobody's and no one else could put a socket there.
    if (options.xwayland && ::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777);

    std::ostringstream config;
    // With the only configured output at 0 0, layout coordinates equal the output's pixels, so a
    // window's rectangle can be used for the pointer directly. Xwayland is forced to start at once
    // instead of at the first X client, because the ready script already needs its display.
    config << "output HEADLESS-1 mode " << options.width << "x" << options.height << " position 0 0\n"
           << "xwayland " << (options.xwayland ? "force" : "disable") << "\n"
           << "default_border none\ndefault_floating_border none\nfocus_follows_mouse no\n"
           << "seat * hide_cursor 0\n";
    // The caller's lines come after the defaults, so they can replace them.
    for (const std::string& line : options.config) config << line << "\n";
    // Run once the compositor has started (sway runs the config's exec lines then): says that the
    // session is ready, and with which sockets, after Xwayland took root's connections (xhost's
    // connection waits for the server to take clients).
    const std::string ready = (m_runtime / "ready").string();
    // The three lines go to a temporary name first and are then renamed. A rename within one
    // folder is atomic, so the loop that waits for the file cannot read it half written. The steps
    // are chained: when xhost fails no ready file appears, and the wait ends with its time limit.
    std::string script = std::string(options.xwayland ? "xhost +si:localuser:root >/dev/null && " : "") +
                         "printf '%s\\n%s\\n%s\\n' \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" \"$DISPLAY\" > '" + ready +
                         ".tmp' && mv '" + ready + ".tmp' '" + ready + "'";
    config << "exec sh -c \"" << script << "\"\n";
    writeFile(m_runtime / "config", config.str());
    const fs::path logFile = m_runtime / "sway.log";
    // Made empty in advance, because the spawn below opens the log without asking for it to be
    // created.
    writeFile(logFile, "");
    // sway runs as nobody and must read its configuration and make its sockets here. Ownership is
    // handed over only after root has written the files.
    for (const fs::path& path : {m_runtime, m_runtime / "config", logFile})
        if (::chown(path.c_str(), user->pw_uid, users->gr_gid) != 0) return fail("cannot give " + path.string() + " to nobody");
    ::chmod(m_runtime.c_str(), 0700);

    // setpriv replaces itself with sway, so the spawned process id is the compositor's own and
    // signals and waits reach it directly. The parent death signal ends sway when the test program
    // dies without running the destructor. Linux ties that signal to the thread that spawned it,
    // so this thread must live as long as the session.
    std::vector<std::string> words = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                      "--pdeathsig=TERM", sway, "-d", "-c", (m_runtime / "config").string()};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A clean environment: no DISPLAY or WAYLAND_DISPLAY that would make wlroots nest itself.
    std::vector<std::string> env = {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                                    "HOME=" + m_runtime.string(), "XDG_RUNTIME_DIR=" + m_runtime.string(),
                                    "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                    "LANG=C.UTF-8"};
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_APPEND, 0);
    // Comes after standard output was opened, so that the error output, where sway writes its log,
    // shares the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, m_runtime.c_str());
    const int spawned = posix_spawn(&m_sway, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // The process id is not defined after a failed spawn; -1 keeps the destructor from sending
        // a signal to it.
        m_sway = -1;
        return fail("sway could not be started");
    }

    // Gate: the ready file, written once the sockets take clients.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(m_runtime / "ready")) {
        int status = 0;
        // Notices a compositor that died, for instance over a bad configuration line, without
        // sitting out the 120 seconds. The call also reaps the process, so its id is dropped at
        // once: the system may give it to another one.
        if (::waitpid(m_sway, &status, WNOHANG) == m_sway) {
            m_sway = -1;
            return fail("sway ended while starting");
        }
        if (std::chrono::steady_clock::now() > deadline) return fail("sway did not get ready in 120 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One line each for the Wayland display, the IPC socket and the X display; the last is empty
    // when there is no Xwayland.
    std::istringstream lines(readFile(m_runtime / "ready"));
    std::string wayland;
    std::getline(lines, wayland);
    std::getline(lines, m_ipcSocket);
    std::getline(lines, m_xDisplay);
    if (wayland.empty() || m_ipcSocket.empty()) return fail("sway named no sockets");
    // A bare name is relative to sway's runtime folder, not to this process's: "wayland-1" becomes
    // the full path below m_runtime. libwayland takes an absolute path as it stands.
    m_socket = wayland[0] == '/' ? wayland : (m_runtime / wayland).string();
    if (options.xwayland && m_xDisplay.empty()) return fail("sway started no Xwayland");
    // One harmless question shows that swaymsg works and that the socket answers before any test
    // relies on it.
    bool answered = false;
    message("get_version", "", &answered);
    if (!answered) return fail("sway's IPC does not answer");

    // The session's own client: the virtual pointer and keyboard.
    m_client = std::make_unique<Client>();
    Client& client = *m_client;
    client.width = options.width;
    client.height = options.height;
    client.display = wl_display_connect(m_socket.c_str());
    if (!client.display) return fail("cannot connect to " + m_socket);
    client.registry = wl_display_get_registry(client.display);
    static const wl_registry_listener registryListener = {&Client::global, &Client::globalRemove};
    wl_registry_add_listener(client.registry, &registryListener, &client);
    // The registry announces its globals during this round trip, so all the bindings are made, or
    // known to be missing, when it returns.
    if (!client.roundtrip()) return fail("the Wayland connection failed");
    if (!client.seat || !client.pointerManager || !client.keyboardManager || !client.compositor || !client.shm ||
        !client.wmBase)
        return fail("sway offers no seat, virtual pointer, virtual keyboard, compositor, shm or xdg_wm_base");
    // Version 2 can tie the pointer to the output, so that absolute positions are measured on it.
    // Version 1 has no such request, and an output is not required, hence the plain pointer
    // otherwise.
    client.pointer = client.pointerManagerVersion >= 2 && client.output
                         ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
                               client.pointerManager, client.seat, client.output)
                         : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(client.pointerManager, client.seat);
    client.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(client.keyboardManager, client.seat);

    // The keyboard's keymap: the layout's, as xkbcommon compiles it from its names.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return fail("no xkbcommon context");
    const xkb_rule_names names = {"evdev", "pc105", options.layout.c_str(), options.variant.c_str(), ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The text goes to the compositor and the state stays with the client, both from one keymap,
    // so the two sides agree on what a key means. The state holds a reference of its own, which is
    // why the keymap and the context can be released right after.
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    client.keyState = keymap ? xkb_state_new(keymap) : nullptr;
    if (keymap) xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!text) return fail("xkbcommon cannot compile the layout " + options.layout);
    // The terminating zero is part of the size, as a client that maps an XKB text keymap reads it
    // as a C string.
    const size_t size = std::strlen(text) + 1;
    const int fd = ::memfd_create("qor-test-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text, size) == ssize_t(size);
    std::free(text);
    if (!written) {
        if (fd >= 0) ::close(fd);
        return fail("cannot write the keymap");
    }
    // libwayland duplicates the descriptor when it queues the request, so this one can be closed
    // at once. The keymap must be set before the first key, since the protocol refuses keys
    // without one.
    zwp_virtual_keyboard_v1_keymap(client.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
    ::close(fd);
    // A refused request shows only as a broken connection, so the round trip is what brings the
    // error to light here instead of in a test's first input.
    if (!client.roundtrip()) return fail("sway refused the virtual pointer or keyboard");
    return true;
}

// The client disconnects while its compositor still runs, then the process is ended, and the
// folder goes last because sway has its log and sockets in it. After a failed start or
// endCompositor the parts that are already gone are skipped.
WaylandSession::~WaylandSession() {
    m_client.reset();
    if (m_sway > 0) {
        ::kill(m_sway, SIGTERM);
        // sway ends Xwayland and its clients first; a compositor stuck past that is killed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        // Polled instead of a blocking wait, so that the deadline can be kept; the loop also reaps
        // the process.
        while (::waitpid(m_sway, &status, WNOHANG) != m_sway) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_sway, SIGKILL);
                ::waitpid(m_sway, &status, 0);
                // The blocking wait above has already reaped it, and another turn of the loop
                // would wait for a process id that is no longer a child.
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!m_runtime.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_runtime, ec);
    }
}

// True only while there is both a connected client and a running compositor; a client exists after
// the constructor only when the whole start succeeded.
bool WaylandSession::ok() const { return m_client && m_client->display && m_sway > 0; }

// An absolute path, so a game finds the socket although its own runtime folder is another one.
std::string WaylandSession::waylandDisplay() const { return m_socket; }

// Builds the variables a game needs to open its windows on this desktop. DISPLAY is there even
// without Xwayland, with an empty value. Asking for the native back end pins SDL to Wayland;
// otherwise SDL chooses by itself.
std::map<std::string, std::string> WaylandSession::gameVariables(bool native) const {
    std::map<std::string, std::string> variables = {{"WAYLAND_DISPLAY", m_socket}, {"DISPLAY", m_xDisplay}};
    if (native) variables["SDL_VIDEODRIVER"] = "wayland";
    // SDL 2.26's Wayland back end leaves memory behind whatever a game released itself: as its
    // video ends it drops its displays without freeing their names and modes (SDL_DelVideoDisplay
    // frees neither, and SDL_VideoQuit then finds no display left to free them from) nor an output
    // object they hold, and a keymap the compositor sends replaces its keymap, state and compose
    // state without freeing the ones before (the virtual keyboard's keymap replaces the seat's
    // first one). The leak checker of a sanitizer build is told so, on top of the suppressions it
    // has (a game on this desktop may take SDL's Wayland back end by itself).
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    const std::string options = leakOptions ? leakOptions : "";
    const std::string key = "suppressions=";
    const size_t at = options.find(key);
    // The match must start an option, at the beginning or behind a colon, so that
    // "print_suppressions=" is not taken for it.
    if (at != std::string::npos && (at == 0 || options[at - 1] == ':')) {
        const size_t from = at + key.size();
        // The value runs to the next colon; when there is none, the search gives npos and the
        // minimum turns that into the end of the string.
        const size_t end = std::min(options.find(':', from), options.size());
        const std::filesystem::path own = m_runtime / "lsan.supp";
        writeFile(own, readFile(options.substr(from, end - from)) +
                           "\n# what SDL 2.26's Wayland back end leaves\nleak:libSDL2\n"
                           "leak:libwayland-client\nleak:libxkbcommon\n");
        // Only the path is exchanged: "suppressions=a.supp:exitcode=0" keeps its second option and
        // names the merged file, which holds the old rules and the new ones.
        variables["LSAN_OPTIONS"] = options.substr(0, from) + own.string() + options.substr(end);
    }
    return variables;
}

// Each question runs swaymsg once and takes its raw JSON from an answer file, which is removed
// again. The text is returned even when swaymsg failed, so a caller that must know passes
// succeeded, which follows the exit status.
std::string WaylandSession::message(const std::string& type, const std::string& payload, bool* succeeded) const {
    if (succeeded) *succeeded = false;
    if (m_ipcSocket.empty()) return {};
    // Each call's own answer file: tests may ask from more than one thread.
    static std::atomic<int> counter{0};
    // The process id is part of the name because a forked child starts with a copy of the counter
    // and would otherwise use the same file names.
    const std::filesystem::path answer =
        m_runtime / ("answer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::vector<std::string> words = {"swaymsg", "-s", m_ipcSocket, "-r", "-t", type};
    if (!payload.empty()) words.push_back(payload);
    const int status = runProgram(words, {}, answer);
    std::string text = readFile(answer);
    std::error_code ec;
    std::filesystem::remove(answer, ec);
    if (succeeded) *succeeded = status == 0;
    return text;
}

bool WaylandSession::command(const std::string& text) const {
    bool succeeded = false;
    message("command", text, &succeeded);
    return succeeded;
}

// Saves the tree to a file and feeds it to jq. The filter is passed as one argument without a
// shell, so it needs no shell quoting. A failure of swaymsg or jq shows as empty text, which
// parseWindow takes for a window that was not found.
std::string WaylandSession::queryTree(const std::string& jqFilter) const {
    static std::atomic<int> counter{0};
    const std::string stem = "tree-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const std::filesystem::path tree = m_runtime / (stem + ".json");
    const std::filesystem::path result = m_runtime / (stem + ".out");
    writeFile(tree, message("get_tree"));
    runProgram({"jq", "-r", jqFilter}, tree, result);
    std::string text = readFile(result);
    std::error_code ec;
    std::filesystem::remove(tree, ec);
    std::filesystem::remove(result, ec);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Trailing line ends are gone by now, so no match compares equal to an empty string.
    return text;
}

namespace {

// The jq filter that writes a window's line for windowOf: its content's rectangle in layout
// coordinates, and its state.
std::string windowFilter(const std::string& selector) {
    // Searches every level of the tree and takes the first match. An empty list would give null,
    // which the second select drops, so nothing is printed. window_rect is relative to rect: a
    // container at 100 50 with its content at 2 2 gives 102 52.
    return "[.. | objects | select((.type == \"con\" or .type == \"floating_con\") and " + selector +
           ")] | first | select(. != null) | \"\\(.id) \\(.rect.x + .window_rect.x) \\(.rect.y + .window_rect.y) "
           "\\(.window_rect.width) \\(.window_rect.height) \\(.focused) \\(.fullscreen_mode) \\(.type) "
           "\\(.shell)\"";
}

// Reads the words in the order in which windowFilter prints them, so the two must change together.
// "7 100 50 640 480 true 0 floating_con xdg_shell" gives a focused, floating window of 640 by 480
// that is not fullscreen.
WaylandWindow parseWindow(const std::string& line) {
    WaylandWindow window;
    std::istringstream in(line);
    std::string focused, type;
    int fullscreen = 0;
    // One missing or unreadable word fails the whole chain, and found keeps its default; that is
    // how an empty line ends up as no window.
    if (in >> window.id >> window.x >> window.y >> window.width >> window.height >> focused >> fullscreen >> type >>
        window.shell) {
        window.found = true;
        window.focused = focused == "true";
        window.fullscreen = fullscreen != 0;
        window.floating = type == "floating_con";
    }
    return window;
}

}  // namespace

// Compares sway's rectangle with the one the X server reports, since the two are told separately
// and may differ for a moment after a move. A window that is not Xwayland's has no X side, so the
// answer is true at once.
bool WaylandSession::xServerPlaces(pid_t pid, const WaylandWindow& window) const {
    if (window.shell != "xwayland") return true;
    XClient x(m_xDisplay);
    if (!x.display()) return false;
    for (const Window shown : x.shownTopLevelWindows()) {
        if (x.processOf(shown) != long(pid)) continue;
        int left = 0, top = 0, width = 0, height = 0;
        x.geometry(shown, left, top, width, height);
        // A process may show several top-level windows; one with exactly this rectangle is enough.
        if (left == window.x && top == window.y && width == window.width && height == window.height) return true;
    }
    return false;
}

// With several windows of one process this gives the first one in sway's tree.
WaylandWindow WaylandSession::windowOf(pid_t pid) const {
    return parseWindow(queryTree(windowFilter(".pid == " + std::to_string(pid))));
}

WaylandWindow WaylandSession::windowTitled(const std::string& title) const {
    std::string quoted;
    for (char c : title) {
        // The title becomes a jq string literal, so quotes and backslashes are escaped: a"b is
        // written as a\"b. Escaping the backslash also keeps a title from starting a jq
        // interpolation.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return parseWindow(queryTree(windowFilter(".name == \"" + quoted + "\"")));
}

// Without a condition the first sight of the window is enough. When the time is up, the last state
// seen is returned, perhaps with found set although the condition never held, so the caller must
// check the fields it waited for.
WaylandWindow WaylandSession::waitForWindow(pid_t pid, const std::function<bool(const WaylandWindow&)>& condition,
                                            double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        WaylandWindow window = windowOf(pid);
        if (window.found && (!condition || condition(window))) return window;
        if (std::chrono::steady_clock::now() > deadline) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Takes layout coordinates such as those in WaylandWindow. Negative ones are refused because the
// request carries unsigned numbers, in which -1 would become a huge position.
bool WaylandSession::pointerTo(int x, int y) {
    if (!ok() || x < 0 || y < 0) return false;
    Client& client = *m_client;
    // Extents of the output's size put the pointer on that very pixel.
    zwlr_virtual_pointer_v1_motion_absolute(client.pointer, nowMs(), uint32_t(x), uint32_t(y), uint32_t(client.width),
                                           uint32_t(client.height));
    // The frame closes a group of pointer events that belong together; each pointer method here
    // ends its group this way.
    zwlr_virtual_pointer_v1_frame(client.pointer);
    // When this returns, sway has handled the motion; the game may still have to read its own
    // event, so tests wait for the effect separately.
    return client.roundtrip();
}

bool WaylandSession::pointerBy(double dx, double dy) {
    if (!ok()) return false;
    Client& client = *m_client;
    // Wayland's fixed-point numbers have 8 fractional bits, so steps are kept to 1/256 of a unit:
    // 0.5 is sent as 128.
    zwlr_virtual_pointer_v1_motion(client.pointer, nowMs(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
    zwlr_virtual_pointer_v1_frame(client.pointer);
    return client.roundtrip();
}

// The code is a Linux input event code, as in the kernel's headers, not an X button number.
bool WaylandSession::button(bool down, int code) {
    if (!ok()) return false;
    Client& client = *m_client;
    zwlr_virtual_pointer_v1_button(client.pointer, nowMs(), uint32_t(code),
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(client.pointer);
    return client.roundtrip();
}

// Stops at the first step that fails, so no button is pressed when the pointer could not be moved.
bool WaylandSession::click(int x, int y, int code) { return pointerTo(x, y) && button(true, code) && button(false, code); }

// Sends the key and then works out from keyState whether the modifiers changed, because the
// compositor does not derive them from a virtual keyboard's keys. The code is the kernel's key
// code; XKB's codes are 8 higher, so key 30 is looked up as 38.
bool WaylandSession::key(int code, bool down) {
    if (!ok()) return false;
    Client& client = *m_client;
    zwp_virtual_keyboard_v1_key(client.keyboard, nowMs(), uint32_t(code),
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // A modifier key's press or release changes the modifiers the keyboard reports, after the key.
    const xkb_state_component changed =
        client.keyState ? xkb_state_update_key(client.keyState, uint32_t(code) + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP)
                        : xkb_state_component(0);
    // A letter leaves the modifiers alone and sends nothing more. Shift changes them at both its
    // press and its release, and without this request the letters typed between would stay small.
    if (changed & (XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE))
        zwp_virtual_keyboard_v1_modifiers(client.keyboard,
                                          xkb_state_serialize_mods(client.keyState, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(client.keyState, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(client.keyState, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(client.keyState, XKB_STATE_LAYOUT_EFFECTIVE));
    return client.roundtrip();
}

bool WaylandSession::modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (!ok()) return false;
    Client& client = *m_client;
    // keyState takes the same masks as the compositor, with the group as its locked layout, so
    // that the modifiers a later key() reports are worked out from this state.
    if (client.keyState) xkb_state_update_mask(client.keyState, depressed, latched, locked, 0, 0, group);
    zwp_virtual_keyboard_v1_modifiers(client.keyboard, depressed, latched, locked, group);
    return client.roundtrip();
}

// Ends sway under a running game, to show the game the loss of its desktop. The wait has no time
// limit, so the signal must be one that ends the compositor. Afterwards ok() is false and input
// calls return false, while log() still reads the file until the session goes.
void WaylandSession::endCompositor(int signal) {
    // The session's own client goes after the compositor: its keyboard's and pointer's leaving
    // would reach the game first.
    if (m_sway > 0) {
        ::kill(m_sway, signal);
        int status = 0;
        while (::waitpid(m_sway, &status, 0) < 0 && errno == EINTR) {
        }
        // The process is reaped; without this the destructor would signal an id that may belong to
        // another process by then.
        m_sway = -1;
    }
    m_client.reset();
}

// Presses in the given order and releases in reverse, as a hand does with a shortcut: 42, 30
// presses Shift, then A, and lets go of A first, so the modifier covers the whole stroke.
bool WaylandSession::tap(const std::vector<int>& codes) {
    for (int code : codes)
        if (!key(code, true)) return false;
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        if (!key(*code, false)) return false;
    return true;
}

// Shows a plain window of the session's own client, which can take the focus and clicks away from
// the game, and returns once sway reports it focused. A session has room for one: a second call
// returns false.
bool WaylandSession::openOtherWindow(int width, int height) {
    if (!ok()) return false;
    Client& client = *m_client;
    if (client.surface) return false;
    // Its buffer: one colour (a mid grey), in shared memory.
    const int stride = width * 4;
    // Four bytes for each pixel: 200 by 100 gives a stride of 800 and 80000 bytes.
    const size_t size = size_t(stride) * size_t(height);
    const int fd = ::memfd_create("qor-test-other-window", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // Each byte is 0x80, so red, green and blue are equal, and the unused fourth byte does not
    // matter.
    std::memset(pixels, 0x80, size);
    ::munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, int32_t(size));
    client.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, so the pool, the mapping
    // and the descriptor can all go before the window is shown.
    wl_shm_pool_destroy(pool);
    ::close(fd);

    // Its pointer input: presses counted while the pointer is over it.
    client.seatPointer = wl_seat_get_pointer(client.seat);
    // The null entries are events of later versions. The seat was bound at version 1 and its
    // pointer inherits that, so they cannot arrive; binding a higher version would need real
    // handlers here, as libwayland aborts on a null one.
    static const wl_pointer_listener pointerListener = {
        [](void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
            auto* self = static_cast<Client*>(data);
            self->pointerOverOther = surface == self->surface;
        },
        [](void* data, wl_pointer*, uint32_t, wl_surface*) { static_cast<Client*>(data)->pointerOverOther = false; },
        [](void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {},
        [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
            auto* self = static_cast<Client*>(data);
            // Releases are left out, so one click counts once.
            if (self->pointerOverOther && state == WL_POINTER_BUTTON_STATE_PRESSED) ++self->otherClicks;
        },
        [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
        nullptr, nullptr, nullptr, nullptr};
    wl_pointer_add_listener(client.seatPointer, &pointerListener, &client);

    client.surface = wl_compositor_create_surface(client.compositor);
    client.xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
    static const xdg_surface_listener surfaceListener = {[](void* data, xdg_surface*, uint32_t serial) {
        auto* self = static_cast<Client*>(data);
        self->configured = true;
        self->configureSerial = serial;
    }};
    xdg_surface_add_listener(client.xdgSurface, &surfaceListener, &client);
    client.toplevel = xdg_surface_get_toplevel(client.xdgSurface);
    static const xdg_toplevel_listener toplevelListener = {
        [](void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}, [](void*, xdg_toplevel*) {}};
    xdg_toplevel_add_listener(client.toplevel, &toplevelListener, &client);
    xdg_toplevel_set_app_id(client.toplevel, kOtherAppId);
    xdg_toplevel_set_title(client.toplevel, kOtherAppId);
    // Its size is its own: it floats at the size of its buffer.
    xdg_toplevel_set_min_size(client.toplevel, width, height);
    xdg_toplevel_set_max_size(client.toplevel, width, height);
    // The first commit carries no buffer: xdg-shell wants the role announced this way and a
    // configure event answered before any content is attached.
    wl_surface_commit(client.surface);
    // Blocks for events until the configure arrives; a lost connection ends the wait with false.
    while (!client.configured)
        if (wl_display_dispatch(client.display) < 0) return false;
    // The acknowledgement must come before the commit that brings the buffer, and it names the
    // serial of the latest configure event.
    xdg_surface_ack_configure(client.xdgSurface, client.configureSerial);
    wl_surface_attach(client.surface, client.buffer, 0, 0);
    wl_surface_damage(client.surface, 0, 0, width, height);
    wl_surface_commit(client.surface);
    if (!client.roundtrip()) return false;
    // Gate: the compositor shows it, with the focus.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const WaylandWindow window = otherWindow();
        if (window.found && window.focused) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Keeps the client's events flowing while the tree is polled, so that sway's pings are
        // answered meanwhile.
        client.roundtrip();
    }
}

// Found by its app_id, as the process id would be that of the test program itself.
WaylandWindow WaylandSession::otherWindow() const {
    return parseWindow(queryTree(windowFilter(".app_id == \"" + std::string(kOtherAppId) + "\"")));
}

int WaylandSession::otherWindowClicks() {
    if (!ok()) return 0;
    // Fetches the presses that sway has already sent but nobody has read yet; without it the count
    // could lag behind the last click. The number is the total since the window was opened.
    m_client->roundtrip();
    return m_client->otherClicks;
}

// Asks sway to move the focus and then polls the tree until the window has it. Returns false at
// once when the command fails, for example because the compositor has ended.
bool WaylandSession::focusOtherWindow(double seconds) {
    if (!command("[app_id=\"" + std::string(kOtherAppId) + "\"] focus")) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (ok()) m_client->roundtrip();
        if (otherWindow().focused) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Reads the file afresh at each call, so it shows what sway has written so far. It is empty before
// the log exists, which lets fail() use it at any stage of the start.
std::string WaylandSession::log() const {
    if (m_runtime.empty()) return {};
    std::error_code ec;
    if (!std::filesystem::exists(m_runtime / "sway.log", ec)) return {};
    return readFile(m_runtime / "sway.log");
}

}  // namespace QORTest
