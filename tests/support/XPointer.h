#pragma once
// Real pointer input for the game executable under the test's X server: the XTest extension,
// loaded at run time from the X libraries the system already has (no development headers), and
// the screen's pixels read back through XGetImage.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/GameProcess.h"
#include "support/TestSupport.h"

namespace QORTest {

// An X server of the test's own (Xvfb on a free display number), so that no other test's windows
// or pointer moves get in the way; stopped when the object goes. The screen is given as Xvfb takes
// it, "<width>x<height>x<depth>".
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& screen = "1920x1080x24");
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    bool ok() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }  // ":<n>"

private:
    int m_pid = -1;
    std::string m_display;
};

class XPointer {
public:
    // The display by name (empty: $DISPLAY).
    explicit XPointer(const std::string& display = std::string());
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    // False when the libraries, the display or the XTest extension are missing.
    bool ok() const { return m_display != nullptr; }
    // The top-left corner of the first window with that title, in root coordinates; the window
    // gets the input focus.
    bool findWindow(const std::string& title, int& x, int& y);
    // Moves the pointer to the root position and clicks the left button; a count of 2 is a
    // double click (both presses and releases reach the server together, well inside any
    // double-click time).
    void click(int x, int y, int count = 1);
    // The same in steps: the pointer alone, and the left button down or up where it is.
    void move(int x, int y);
    void button(bool down);
    // Wheel notches where the pointer is, sent together: up for a positive count (X button 4),
    // down for a negative one (button 5).
    void wheel(int notches);
    // The mean red, green and blue (0-255) of a w x h block of the screen at a root position;
    // false when it cannot be read.
    bool meanColour(int x, int y, int w, int h, double rgb[3]);
    // The w x h block itself, row by row, each pixel 0xRRGGBB; false when it cannot be read.
    bool readPixels(int x, int y, int w, int h, std::vector<uint32_t>& pixels);
    // Real key events by X key symbol name ("grave", "Tab", "Return", "a"): down or up, or both;
    // type sends the characters of a text (letters, digits, blank, underscore) one by one.
    bool key(const std::string& keysym, bool down);
    bool tap(const std::string& keysym);
    bool type(const std::string& text);
    // A key by its X key code (8-255), whatever the layout puts on it: down or up. With a delay the
    // server takes the event that many milliseconds after the request. A key's press never reaches
    // the server within 3 ms of its last release (SDL takes a release and a press of a key closer
    // than 2 ms for a repeat of the key held).
    bool keycode(unsigned code, bool down, unsigned long delay = 0);
    // The key down and up again, both reaching the server together (well inside a slow-keys delay).
    bool tapKeycode(unsigned code);
    // A key held down released and pressed again, both reaching the server together, as a typing
    // tool or a remote desktop's batched events send them (SDL takes such a pair for a repeat of
    // the key held).
    bool pressAgainKeycode(unsigned code);
    // Key events by key code (down or up), all sent back to back and reaching the server together,
    // as a typing tool sends a text: no key waits for its last release (a key's release and its
    // next press, or Shift's between two capitals, are as close as the server takes them).
    bool keycodesBackToBack(const std::vector<std::pair<unsigned, bool>>& events);

private:
    struct Api;
    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    Api* m_api = nullptr;
    // When each key code was last released, for paceAfterRelease.
    std::chrono::steady_clock::time_point m_releasedAt[256] = {};
    void paceAfterRelease(unsigned code);
};

// Runs an X client program (found on PATH) on the display with an argument vector (no shell),
// such as xdotool or setxkbmap; true when it exited with 0.
bool runOnDisplay(const std::string& display, const std::vector<std::string>& command);
// Whether a program is installed (in /usr/bin, /usr/local/bin or /bin).
bool haveProgram(const std::string& name);
// The keymap in force on the display written out with xkbcomp into a file in the folder, the first
// occurrence of each replacement's text in it replaced by its new text in turn, and loaded back:
// a keymap no layout of setxkbmap's makes. False, with the reason in `why`, when xkbcomp failed or
// the keymap lacks a text.
bool loadEditedKeymap(const std::string& display, const std::filesystem::path& folder,
                      const std::vector<std::pair<std::string, std::string>>& replacements, std::string& why);

// The distance of two colours (0-255 channels).
inline double colourDistance(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Reads the screen every 100 ms until a reading passes the test twice in a row (a frame half
// drawn must not count as a new look) or the time is up. `read` takes a reading (false when the
// screen cannot be read) and `passes` judges it. Gate on the look expected, never on any change:
// a repaint shows a black frame.
template <class Read, class Passes>
bool waitForReading(double seconds, Read read, Passes passes) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int passed = 0;
    while (std::chrono::steady_clock::now() < end) {
        passed = read() && passes() ? passed + 1 : 0;
        if (passed == 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The mean colour of the w x h block at a root position, waited for until it passes the test;
// `out` holds the last reading.
template <class Test>
bool waitForColour(XPointer& pointer, int x, int y, int w, int h, double out[3], double seconds, Test test) {
    out[0] = out[1] = out[2] = 0.0;
    return waitForReading(
        seconds, [&] { return pointer.meanColour(x, y, w, h, out); }, [&] { return test(out); });
}

// The game executable on an X server of its own with fresh player folders (<prefix>-home,
// -runtime and -output), driven by the pointer: the common start of the tests that click in the
// game's window.
class GameOnPrivateDisplay {
public:
    // A screen no larger than the game's window (1366 x 768) makes the game start fullscreen.
    explicit GameOnPrivateDisplay(const std::string& prefix, const std::string& screen = "1920x1080x24");

    // Starts the game in a window, waits for its first frame and finds the window (its corner in
    // windowX, windowY); false with the reason in `why`. Only when server and pointer are ok().
    // The game ends itself only after 900 s, past the longest time limit of a test (a ThreadSanitizer
    // build's): a busy machine stretches a test's wall time, and a game that ended itself within
    // it would fail the test's next step instead of the limit telling of the load.
    bool start(const std::string& executable, std::string& why);

    // Variables added to (or replacing) the game's environment, set before start.
    std::map<std::string, std::string> extraVariables;
    PrivateXServer server;
    XPointer pointer;
    TempFolder home, runtime, output;
    std::unique_ptr<GameProcess> game;
    int windowX = 0, windowY = 0;
};

}  // namespace QORTest

// The opening of a test on the game under an X server of its own (GameOnPrivateDisplay): the
// test is skipped where Xvfb or the XTest extension is missing, and fails where the game does
// not start. Set the display's `extraVariables` before it.
#define QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo)                                                  \
    do {                                                                                        \
        if (!(demo).server.ok()) GTEST_SKIP() << "Xvfb could not be started";                   \
        if (!(demo).pointer.ok()) GTEST_SKIP() << "no X display with the XTest extension";      \
    } while (false)
#define QOR_START_GAME_ON_PRIVATE_DISPLAY(demo)                                                 \
    do {                                                                                        \
        QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);                                                 \
        std::string startFailure;                                                               \
        ASSERT_TRUE((demo).start(QORTest::gameExecutable(), startFailure)) << startFailure;     \
    } while (false)
