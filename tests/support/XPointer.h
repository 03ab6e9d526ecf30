#pragma once
// Real pointer input for the game executable under the test's X server: the XTest extension,
// loaded at run time from the X libraries the system already has (no development headers), and
// the screen's pixels read back through XGetImage.
#include <string>

namespace QORTest {

class XPointer {
public:
    XPointer();
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    // Waits for the display's pointer lock first. False when the libraries, the display or the XTest extension are missing.
    bool ok() const { return m_display != nullptr; }
    // The top-left corner of the first window with that title, in root coordinates; the window
    // gets the input focus.
    bool findWindow(const std::string& title, int& x, int& y);
    // Moves the pointer to the root position and clicks the left button.
    void click(int x, int y);
    // The same in steps: the pointer alone, and the left button down or up where it is.
    void move(int x, int y);
    void button(bool down);
    // Puts the window found last above every other window of the display (other tests' windows
    // may be mapped over it meanwhile).
    void raiseWindow();
    // The mean red, green and blue (0-255) of a w x h block of the screen at a root position;
    // false when it cannot be read.
    bool meanColour(int x, int y, int w, int h, double rgb[3]);

private:
    struct Api;
    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    Api* m_api = nullptr;
    // Held while the object lives: tests that drive the one pointer of a display take turns,
    // also across the test programs that CTest runs at once.
    int m_lockFile = -1;
    unsigned long m_window = 0;
};

}  // namespace QORTest
