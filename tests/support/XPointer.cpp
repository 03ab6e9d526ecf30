#include "support/XPointer.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <functional>
#include <map>

extern char** environ;

namespace QORTest {

namespace {
using Window = unsigned long;
}  // namespace

struct XPointer::Api {
    void* (*openDisplay)(const char*);
    int (*closeDisplay)(void*);
    Window (*defaultRootWindow)(void*);
    int (*queryTree)(void*, Window, Window*, Window*, Window**, unsigned*);
    int (*fetchName)(void*, Window, char**);
    int (*translateCoordinates)(void*, Window, Window, int, int, int*, int*, Window*);
    int (*free)(void*);
    int (*sync)(void*, int);
    int (*queryExtension)(void*, int*, int*, int*, int*);
    int (*fakeMotion)(void*, int, int, int, unsigned long);
    int (*fakeButton)(void*, unsigned, int, unsigned long);
    int (*setInputFocus)(void*, Window, int, unsigned long);
    void* (*getImage)(void*, Window, int, int, unsigned, unsigned, unsigned long, int);
    unsigned long (*getPixel)(void*, int, int);
    unsigned long (*stringToKeysym)(const char*);
    unsigned char (*keysymToKeycode)(void*, unsigned long);
    int (*fakeKey)(void*, unsigned, int, unsigned long);
    int (*autoRepeatOff)(void*);
};

namespace {
template <class F>
bool load(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}
}  // namespace

PrivateXServer::PrivateXServer(const std::string& screen) {
    pid_t pid = -1;
    m_display = startXServer(screen, pid);
    m_pid = pid;
}

PrivateXServer::~PrivateXServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

XPointer::XPointer(const std::string& displayName) {
    m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!m_x11 || !m_xtst) return;
    Api* api = new Api();
    const bool loaded = load(m_x11, "XOpenDisplay", api->openDisplay) && load(m_x11, "XCloseDisplay", api->closeDisplay) &&
                        load(m_x11, "XDefaultRootWindow", api->defaultRootWindow) &&
                        load(m_x11, "XQueryTree", api->queryTree) && load(m_x11, "XFetchName", api->fetchName) &&
                        load(m_x11, "XTranslateCoordinates", api->translateCoordinates) &&
                        load(m_x11, "XFree", api->free) && load(m_x11, "XSync", api->sync) &&
                        load(m_xtst, "XTestQueryExtension", api->queryExtension) &&
                        load(m_xtst, "XTestFakeMotionEvent", api->fakeMotion) &&
                        load(m_xtst, "XTestFakeButtonEvent", api->fakeButton) &&
                        load(m_x11, "XSetInputFocus", api->setInputFocus) &&
                        load(m_x11, "XGetImage", api->getImage) && load(m_x11, "XGetPixel", api->getPixel) &&
                        load(m_x11, "XStringToKeysym", api->stringToKeysym) &&
                        load(m_x11, "XKeysymToKeycode", api->keysymToKeycode) &&
                        load(m_xtst, "XTestFakeKeyEvent", api->fakeKey) &&
                        load(m_x11, "XAutoRepeatOff", api->autoRepeatOff);
    if (!loaded) {
        delete api;
        return;
    }
    m_api = api;
    void* display = api->openDisplay(displayName.empty() ? nullptr : displayName.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (display && !api->queryExtension(display, &event, &error, &major, &minor)) {
        api->closeDisplay(display);
        display = nullptr;
    }
    // A tap's press and release reach the server apart when this process waits for a processor;
    // the server would repeat the held key meanwhile (a toggle key toggling twice). No test
    // holds a key down to repeat it.
    if (display) {
        api->autoRepeatOff(display);
        api->sync(display, 0);
    }
    m_display = display;
}

XPointer::~XPointer() {
    if (m_display) m_api->closeDisplay(m_display);
    delete m_api;
    if (m_xtst) dlclose(m_xtst);
    if (m_x11) dlclose(m_x11);
}

bool XPointer::findWindow(const std::string& title, int& x, int& y) {
    if (!m_display) return false;
    const Window root = m_api->defaultRootWindow(m_display);
    std::function<Window(Window)> search = [&](Window window) -> Window {
        char* name = nullptr;
        if (m_api->fetchName(m_display, window, &name) && name) {
            const bool match = title == name;
            m_api->free(name);
            if (match) return window;
        }
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (m_api->queryTree(m_display, window, &rootReturn, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) found = search(children[i]);
            if (children) m_api->free(children);
        }
        return found;
    };
    const Window window = search(root);
    if (!window) return false;
    // Without a window manager nobody gives the game the input focus; the game takes input only
    // while it has it. (RevertToParent = 2, CurrentTime = 0.)
    m_api->setInputFocus(m_display, window, 2, 0);
    m_api->sync(m_display, 0);
    Window child = 0;
    return m_api->translateCoordinates(m_display, window, root, 0, 0, &x, &y, &child) != 0;
}

void XPointer::click(int x, int y, int count) {
    if (!m_display) return;
    // The pointer arrives first (the game finds what lies under it each frame), then the button
    // goes down and up; XTest's delays are applied by the X server. The clicks of a double click
    // follow at once, so the game reads them in one go, however busy it is.
    m_api->fakeMotion(m_display, -1, x, y, 0);
    for (int i = 0; i < count; ++i) {
        m_api->fakeButton(m_display, 1, 1, i == 0 ? 250 : 0);
        m_api->fakeButton(m_display, 1, 0, count == 1 ? 100 : 0);
    }
    m_api->sync(m_display, 0);
}

void XPointer::move(int x, int y) {
    if (!m_display) return;
    m_api->fakeMotion(m_display, -1, x, y, 0);
    m_api->sync(m_display, 0);
}

void XPointer::button(bool down) {
    if (!m_display) return;
    m_api->fakeButton(m_display, 1, down ? 1 : 0, 0);
    m_api->sync(m_display, 0);
}

void XPointer::wheel(int notches) {
    if (!m_display) return;
    const unsigned button = notches > 0 ? 4 : 5;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        m_api->fakeButton(m_display, button, 1, 0);
        m_api->fakeButton(m_display, button, 0, 0);
    }
    m_api->sync(m_display, 0);
}

bool XPointer::key(const std::string& keysym, bool down) {
    if (!m_display) return false;
    const unsigned long sym = m_api->stringToKeysym(keysym.c_str());
    if (sym == 0) return false;
    const unsigned code = m_api->keysymToKeycode(m_display, sym);
    if (code == 0) return false;
    return keycode(code, down);
}

void XPointer::paceAfterRelease(unsigned code) {
    // SDL takes a key's release followed by its press within 2 ms of X server time as a repeat of
    // the key held: the release is dropped and the press comes as a repeat, and a game that took
    // the key's first press long enough before takes such repeats queued behind each other for a
    // held key's and drops all but the first. A test's keys sent back to back are that close
    // whenever the game is slow to read them (a busy machine), so a press waits until 3 ms have
    // passed since the key's last release, as a typist's would: the release reached the server
    // before its XSync returned, so the server's time of the press is at least 3 ms later too.
    std::this_thread::sleep_until(m_releasedAt[code] + std::chrono::milliseconds(3));
}

bool XPointer::keycode(unsigned code, bool down, unsigned long delay) {
    if (!m_display || code < 8 || code > 255) return false;
    if (down) paceAfterRelease(code);
    m_api->fakeKey(m_display, code, down ? 1 : 0, delay);
    m_api->sync(m_display, 0);
    if (!down) m_releasedAt[code] = std::chrono::steady_clock::now();
    return true;
}

bool XPointer::tapKeycode(unsigned code) {
    if (!m_display || code < 8 || code > 255) return false;
    paceAfterRelease(code);
    m_api->fakeKey(m_display, code, 1, 0);
    m_api->fakeKey(m_display, code, 0, 0);
    m_api->sync(m_display, 0);
    m_releasedAt[code] = std::chrono::steady_clock::now();
    return true;
}

bool XPointer::pressAgainKeycode(unsigned code) {
    if (!m_display || code < 8 || code > 255) return false;
    m_api->fakeKey(m_display, code, 0, 0);
    m_api->fakeKey(m_display, code, 1, 0);
    m_api->sync(m_display, 0);
    return true;
}

bool XPointer::keycodesBackToBack(const std::vector<std::pair<unsigned, bool>>& events) {
    if (!m_display) return false;
    for (const auto& event : events)
        if (event.first < 8 || event.first > 255) return false;
    for (const auto& event : events) m_api->fakeKey(m_display, event.first, event.second ? 1 : 0, 0);
    m_api->sync(m_display, 0);
    const auto now = std::chrono::steady_clock::now();
    for (const auto& event : events)
        if (!event.second) m_releasedAt[event.first] = now;
    return true;
}

bool XPointer::tap(const std::string& keysym) { return key(keysym, true) && key(keysym, false); }

bool XPointer::type(const std::string& text) {
    for (char c : text) {
        std::string sym(1, c);
        if (c == ' ') sym = "space";
        if (c == '_') {  // needs Shift: pressed around it
            if (!key("Shift_L", true) || !tap("minus") || !key("Shift_L", false)) return false;
            continue;
        }
        if (!tap(sym)) return false;
    }
    return true;
}

bool XPointer::meanColour(int x, int y, int w, int h, double rgb[3]) {
    std::vector<uint32_t> pixels;
    if (!readPixels(x, y, w, h, pixels)) return false;
    double sum[3] = {0, 0, 0};
    for (const uint32_t pixel : pixels) {
        sum[0] += (pixel >> 16) & 0xFF;
        sum[1] += (pixel >> 8) & 0xFF;
        sum[2] += pixel & 0xFF;
    }
    for (int c = 0; c < 3; ++c) rgb[c] = sum[c] / (double(w) * h);
    return true;
}

bool XPointer::readPixels(int x, int y, int w, int h, std::vector<uint32_t>& pixels) {
    pixels.clear();
    if (!m_display || w <= 0 || h <= 0) return false;
    // ZPixmap = 2, AllPlanes = ~0; a 24-bit TrueColor screen (the tests' Xvfb) packs 0xRRGGBB.
    void* image = m_api->getImage(m_display, m_api->defaultRootWindow(m_display), x, y, unsigned(w), unsigned(h), ~0UL, 2);
    if (!image) return false;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) pixels.push_back(static_cast<uint32_t>(m_api->getPixel(image, i, j) & 0xFFFFFF));
    // XDestroyImage is a macro over the image's own function table; its first fields are plain.
    struct ImageHead {
        int width, height, xoffset, format;
        char* data;
    };
    m_api->free(static_cast<ImageHead*>(image)->data);
    m_api->free(image);
    return true;
}

bool runOnDisplay(const std::string& display, const std::vector<std::string>& command) {
    if (command.empty()) return false;
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool haveProgram(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((std::string(folder) + name).c_str(), X_OK) == 0) return true;
    return false;
}

bool loadEditedKeymap(const std::string& display, const std::filesystem::path& folder,
                      const std::vector<std::pair<std::string, std::string>>& replacements, std::string& why) {
    const std::filesystem::path file = folder / "edited.xkb";
    if (!runOnDisplay(display, {"xkbcomp", "-w", "0", "-xkb", display, file.string()})) {
        why = "the keymap could not be written out";
        return false;
    }
    std::string keymap = readFile(file);
    for (const auto& replacement : replacements) {
        const size_t at = keymap.find(replacement.first);
        if (at == std::string::npos) {
            why = "the keymap has no '" + replacement.first + "'";
            return false;
        }
        keymap.replace(at, replacement.first.size(), replacement.second);
    }
    writeFile(file, keymap);
    if (!runOnDisplay(display, {"xkbcomp", "-w", "0", file.string(), display})) {
        why = "xkbcomp could not load the keymap";
        return false;
    }
    return true;
}

GameOnPrivateDisplay::GameOnPrivateDisplay(const std::string& prefix, const std::string& screen)
    : server(screen), pointer(server.display()), home(prefix + "-home"), runtime(prefix + "-runtime"), output(prefix + "-output") {}

bool GameOnPrivateDisplay::start(const std::string& executable, std::string& why) {
    std::map<std::string, std::string> variables = {
        {"XDG_DATA_HOME", home.str()}, {"XDG_RUNTIME_DIR", runtime.str()}, {"ALSOFT_DRIVERS", "null"},
        {"QOR_TEST_MODE", "1"},        {"QOR_WINDOWED", "1"},              {"QOR_EXIT_AFTER_SECONDS", "900"},
        {"DISPLAY", server.display()}};
    for (const auto& extra : extraVariables) variables[extra.first] = extra.second;
    game = std::make_unique<GameProcess>(executable, variables, output.path() / "run.txt");
    if (!game->started()) {
        why = "the game did not start";
        return false;
    }
    if (!waitForGameLog(home.path(), "First frame presented", 120)) {
        why = "no first frame:\n" + readFile(output.path() / "run.txt");
        return false;
    }
    if (!pointer.findWindow("Quillmere Ostrowyn", windowX, windowY)) {
        why = "no game window";
        return false;
    }
    return true;
}

}  // namespace QORTest
