#pragma once
// The game window over SDL2 with an OpenGL compatibility context: creation and restyling,
// fullscreen display modes, presenting, and the translation of SDL events into the frame
// driver's input calls.
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Main/IWindow.h"
#include "platforms/pc/Main/DesktopArea.h"

namespace QOREngine {

class WindowPC : public IWindow {
public:
    WindowPC(float width, float height);
    ~WindowPC() override;

    bool recreate() override;
    void setTitle(const std::string& title) override;
    void swapBuffers() override;
    bool isWindowedModeSupported() const override;
    void fillBlack() override;
    void* getNativeHandle() const override { return m_window; }

    // Stores a start-up mode as applied and requested (widescreen only when `applyWidescreen`).
    void requestInitialMode(bool fullscreen, bool applyFullscreen, bool widescreen, bool applyWidescreen);
    // Creates the system window and its context, or restyles the existing one.
    bool createOrRestyle();
    bool setupFullscreen();
    // Handles one SDL event (input reaches the platform's frame driver).
    void handleEvent(const SDL_Event& event);

    // The desktop changed under the game (its size, its place, a monitor turned): read as it is
    // now. A change is the display-change row, then a portrait screen ends the game with its
    // message; otherwise the monitor is the new one, and a fullscreen game covers it again.
    void onDesktopChange();
    const DesktopArea& getDesktopArea() const { return m_desktopArea; }

    // A box of the game's was shown over the window and is gone: the focus losses that the read
    // of the display since brought (`first`, the event the read took, and those queued behind it)
    // were the box's, and do not minimize a fullscreen game (see handleWindowEvent).
    void noteFocusLossesToOwnBox(const SDL_Event* first);

    bool hasContext() const { return m_context != nullptr; }
    // The display's connection broke: the window and its context are forgotten, not released,
    // and every call that would reach them does nothing from now on.
    void abandonDisplay();
    // The window icon from an RGBA PNG of the game's data (a data-relative path); kept for
    // windows created later. A missing or undecodable file is logged and changes nothing (an
    // icon set before stays).
    bool setIconFromFile(const std::string& relativePath);
    bool hasIcon() const { return !m_iconPixels.empty(); }

    // Windowed mode needs a monitor wider than the window and 61 pixels taller.
    static bool windowedModeFits(int monitorWidth, int monitorHeight, int width, int height);

private:
    bool createContext();
    void restoreDesktopMode();
    void setScreensaver(bool allowed);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void handleKey(const SDL_KeyboardEvent& event, bool pressed);
    // Releases the keys whose releases SDL dropped before the key event (see releasesDroppedBefore).
    void releaseDroppedKeys(const SDL_KeyboardEvent& event);
    void handleButton(const SDL_MouseButtonEvent& event, bool pressed);
    // Characters from the text input, from index first on, as presses and releases of no key.
    void typeCharacters(const std::vector<uint32_t>& characters, size_t first);
    // For a key-down read while the desktop's text input was off and taken while it is on: the
    // layout's character for the key (0: none, or the key has its text).
    uint32_t characterReadWithoutText(const SDL_KeyboardEvent& event) const;
    void applyIcon();
    // Takes the window size from the drawable the context really draws into (after every mode
    // change, and whenever the window manager sizes the window), so that the viewport and the
    // world mapping cover the window that exists; a row when that is not the size asked for.
    // True when the size changed.
    bool adoptDrawableSize();
    // The window's size as the game asks for it (the drawable's may turn out otherwise).
    void askWindowSize(const Vector2<float>& size) { m_windowSize = m_askedWindowSize = size; }
    // The window centred on the desktop, its client area width x height.
    void centreOnDesktop(int width, int height, int& x, int& y) const;
    // Whether the game may move and hold the desktop's pointer (a warp, a grab): on an X server of
    // its own desktop only, never on a Wayland desktop (natively or through Xwayland).
    bool isPointerTheGamesToMove() const;
    // SDL_SetWindowFullscreen, with the system cursor shown meanwhile on Xwayland (SDL's own warp
    // of the pointer as it changes the mode would lock the desktop's pointer otherwise).
    int setFullscreenMode(Uint32 flags);
    // The pointer put at the window's centre, where that moves the pointer and nothing else.
    void centrePointer();
    // Whether a focus gain of the window waits in SDL's queue (a loss being handled is over).
    bool isFocusGainQueued() const;
    // How many window events of the kind for this window `first` (when given) and SDL's queue hold.
    int queuedWindowEvents(Uint8 kind, const SDL_Event* first) const;

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    int m_iconResourceId = 0;
    std::vector<uint8_t> m_iconPixels;  // the icon's RGBA rows, applied to every new window
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    bool m_savedScreensaverActive = true;
    // The desktop as last read (the monitor's area on the X screen), and the size last asked for.
    DesktopArea m_desktopArea;
    Vector2<float> m_askedWindowSize;
    float m_lastMouseX = 0.f;
    float m_lastMouseY = 0.f;
    // The focus losses still queued that a box of the game's caused (noteFocusLossesToOwnBox).
    int m_focusLossesToOwnBox = 0;
};

}  // namespace QOREngine
