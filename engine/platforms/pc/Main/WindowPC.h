#pragma once
// The game window over SDL2 with an OpenGL compatibility context: creation and restyling,
// fullscreen display modes, presenting, and the translation of SDL events into the frame
// driver's input calls.
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Main/IWindow.h"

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
    void handleButton(const SDL_MouseButtonEvent& event, bool pressed);
    // Characters from the text input, from index first on, as presses and releases of no key.
    void typeCharacters(const std::vector<uint32_t>& characters, size_t first);
    void applyIcon();
    // Takes the window size from the drawable the context really draws into (after every mode
    // change), so that the viewport and the world mapping cover the window that exists.
    void adoptDrawableSize();

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    int m_iconResourceId = 0;
    std::vector<uint8_t> m_iconPixels;  // the icon's RGBA rows, applied to every new window
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    bool m_savedScreensaverActive = true;
    float m_lastMouseX = 0.f;
    float m_lastMouseY = 0.f;
};

}  // namespace QOREngine
