#include "platforms/pc/Main/WindowPC.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "Main/FrameDriver.h"
#include "Main/IPlatform.h"
#include "Main/QORApplication.h"
#include "Main/ScriptBridge.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/TextEncoding.h"
#include "platforms/pc/Main/CursorEntityPC.h"
#include "platforms/pc/Main/DisplayConnection.h"
#include "platforms/pc/Main/DisplayModes.h"
#include "platforms/pc/Main/DrawableSize.h"
#include "platforms/pc/Main/GLContextProbe.h"
#include "platforms/pc/Main/KeyboardLayout.h"
#include "platforms/pc/Main/KeyEventState.h"
#include "platforms/pc/Main/KeyTable.h"
#include "platforms/pc/Main/PlatformPC.h"

namespace QOREngine {

namespace {

const QORApplicationDescriptor& descriptor() { return QORApplicationDescriptor::current(); }

// The context the render system is written for: the fixed pipeline beside the 2.x entry points.
constexpr int kGLMajorVersion = 2, kGLMinorVersion = 1;

IFrameDriver* driver() { return IPlatform::m_instance ? IPlatform::m_instance->getFrameDriver() : nullptr; }

void postQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

}  // namespace

WindowPC::WindowPC(float width, float height) : IWindow(width, height) {
    // The desktop as the X server has it now (SDL's record of it when that cannot be read).
    if (!readDesktopArea(m_desktopArea)) {
        m_desktopArea = DesktopArea();
        getScreenSize(m_desktopArea.width, m_desktopArea.height);
    }
    m_monitorSize = Vector2<float>(float(m_desktopArea.width), float(m_desktopArea.height));
    QOR_LOG_INFO("Monitor resolution: %dx%d", m_desktopArea.width, m_desktopArea.height);
    m_savedScreensaverActive = SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

WindowPC::~WindowPC() {
    // Nothing of the window can be released on a connection that is gone.
    if (isDisplayConnectionLost()) return;
    if (m_context) {
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
    }
    if (m_window) {
        destroyGameWindow(m_window);
        m_window = nullptr;
    }
    setScreensaver(m_savedScreensaverActive);
}

bool WindowPC::windowedModeFits(int monitorWidth, int monitorHeight, int width, int height) {
    return monitorWidth > width && monitorHeight - 60 > height;
}

bool WindowPC::isWindowedModeSupported() const {
    return windowedModeFits(int(m_monitorSize.x), int(m_monitorSize.y), descriptor().m_width, descriptor().m_height);
}

void WindowPC::requestInitialMode(bool fullscreen, bool applyFullscreen, bool widescreen, bool applyWidescreen) {
    if (applyFullscreen) {
        m_isFullscreen = m_requestedFullscreen = fullscreen;
        m_needsRecreate = true;
    }
    if (applyWidescreen) {
        m_isWidescreen = m_requestedWidescreen = widescreen;
        m_needsRecreate = true;
    }
}

void WindowPC::setScreensaver(bool allowed) {
    if (allowed) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
}

void WindowPC::restoreDesktopMode() {
    if (m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN)) setFullscreenMode(0);
}

int WindowPC::setFullscreenMode(Uint32 flags) {
    // SDL puts the pointer back where it was as it sets a fullscreen mode up or takes it down (a
    // warp of its own, on the focus's return too). Xwayland emulates the warp of a client whose
    // cursor is hidden by locking the desktop's pointer to the window until the client shows a
    // cursor: an absolute pointer's clicks would all land where the lock holds. The system cursor
    // is shown while SDL changes the mode, so the warp only moves Xwayland's own pointer, and
    // hidden again after.
    const bool showForWarp = isXwayland() && SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
    if (showForWarp) SDL_ShowCursor(SDL_ENABLE);
    const int result = SDL_SetWindowFullscreen(m_window, flags);
    if (showForWarp) SDL_ShowCursor(SDL_DISABLE);
    return result;
}

bool WindowPC::createContext() {
    const QORApplicationDescriptor& d = descriptor();
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        QOR_LOG_ERROR("SDL_GL_CreateContext: %s", SDL_GetError());
        // What the driver offers instead, for the player's report.
        const OfferedGLContext offered = probeOfferedGLContext();
        if (offered.made)
            QOR_LOG_ERROR("The game needs OpenGL %d.%d (a compatibility context); the driver offers OpenGL %s on %s.",
                          kGLMajorVersion, kGLMinorVersion, offered.version.c_str(), offered.renderer.c_str());
        else
            QOR_LOG_ERROR("The game needs OpenGL %d.%d (a compatibility context); the driver makes no OpenGL context "
                          "of any version (%s).",
                          kGLMajorVersion, kGLMinorVersion, offered.why.c_str());
        IPlatform::showSystemMessageBox("Error", "Can't Create A GL Rendering Context.");
        postQuit();
        return false;
    }
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0) {
        IPlatform::showSystemMessageBox("Error", "Can't activate GLRC.");
        postQuit();
        return false;
    }
    // GLEW starts with the render system, on this context.
    if (SDL_GL_SetSwapInterval(d.m_verticalSync ? 1 : 0) != 0)
        QOR_LOG_INFO("Swap interval not set: %s", SDL_GetError());
    QOR_LOG_INFO("OpenGL: %s, %s, %s", reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

void WindowPC::abandonDisplay() {
    m_context = nullptr;
    m_window = nullptr;
}

bool WindowPC::createOrRestyle() {
    if (isDisplayConnectionLost()) return false;
    FragileDisplayCalls fragile;
    const QORApplicationDescriptor& d = descriptor();
    QORApplication* application = QORApplication::m_instance;
    // 1.
    if (m_window && d.m_recreateContextOnModeChange) return false;
    // 3. Sizes from the application's world sizes.
    if (application) {
        Vector2<float> size = m_requestedFullscreen
                                  ? (m_requestedWidescreen ? application->getExtendedWorldSize()
                                                           : application->getBaseWorldSize())
                                  : application->getWorldSizeInWindowedMode();
        if (size.x > 0 && size.y > 0) {
            askWindowSize(size);
            m_extendedWorldSize = size;
        }
    }
    // 4. Mode announcement and screensaver.
    const bool fullscreen = m_isFullscreen || m_requestedFullscreen;
    if (application) application->onScreenModeChange.notify(fullscreen);
    setScreensaver(!fullscreen && d.m_screensaverInWindowedMode && m_savedScreensaverActive);
    // 5-7. Style, placement, creation.
    const int width = int(m_windowSize.x), height = int(m_windowSize.y);
    if (m_window) {
        restoreDesktopMode();
        SDL_SetWindowBordered(m_window, fullscreen ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowSize(m_window, width, height);
        if (!fullscreen) {
            int x = 0, y = 0;
            centreOnDesktop(width, height, x, y);
            SDL_SetWindowPosition(m_window, x, y);
            QOR_LOG_INFO("Set windowed mode to %dx%d", width, height);
        }
        SDL_ShowWindow(m_window);
        if (fullscreen) setupFullscreen();
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGLMajorVersion);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGLMinorVersion);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, d.m_doubleBuffered ? 1 : 0);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (fullscreen) flags |= SDL_WINDOW_BORDERLESS;
        int x = m_desktopArea.x, y = m_desktopArea.y;
        if (!fullscreen) centreOnDesktop(width, height, x, y);
        m_window = SDL_CreateWindow("title", x, y, width, height, flags);
        if (!m_window) {
            QOR_LOG_ERROR("SDL_CreateWindow: %s", SDL_GetError());
            IPlatform::showSystemMessageBox("Error", "Can't Find A Suitable PixelFormat.");
            postQuit();
            return false;
        }
        watchGameWindow(m_window);
        if (!fullscreen) QOR_LOG_INFO("Set windowed mode to %dx%d", width, height);
        if (!createContext()) return false;
        // The key names the key codes had when SDL started (its scan codes keep them).
        readKeyboardKeyNames(m_window);
        applyIcon();  // a re-created window keeps the game's icon
        // Text input runs only while a text field has the focus (the platform's virtual-keyboard
        // calls start and stop it), also in a window made again; handleKey pairs each key-down
        // with the text it produced.
        if (PlatformPC* platform = dynamic_cast<PlatformPC*>(IPlatform::m_instance)) platform->applyTextInput();
        else SDL_StopTextInput();
        SDL_ShowWindow(m_window);
        if (fullscreen) setupFullscreen();
    }
    // 8. The client area is exactly the window size.
    int clientWidth = 0, clientHeight = 0;
    SDL_GetWindowSize(m_window, &clientWidth, &clientHeight);
    if (!m_isFullscreen && (clientWidth != width || clientHeight != height)) SDL_SetWindowSize(m_window, width, height);
    // 9-11. Drawn into the window that exists, whatever size was asked for.
    adoptDrawableSize();
    glViewport(0, 0, int(m_windowSize.x), int(m_windowSize.y));
    fillBlack();
    centrePointer();
    setTitle(m_title);
    // 12. The roots sit at the base world's origin.
    if (Singleton<EntityManager>::exists()) INSTANCE(EntityManager)->updateRootPosition();
    // 14.
    if (!d.m_baseWorldAtOrigin) publishScreenSize();
    m_needsRecreate = false;
    return true;
}

void WindowPC::centreOnDesktop(int width, int height, int& x, int& y) const {
    // On the desktop as it is now: SDL's own centring knows it as it was when its video started.
    if (m_desktopArea.isEmpty()) {
        x = y = SDL_WINDOWPOS_CENTERED;
        return;
    }
    x = m_desktopArea.x + (m_desktopArea.width - width) / 2;
    y = m_desktopArea.y + (m_desktopArea.height - height) / 2;
}

bool WindowPC::isPointerTheGamesToMove() const {
    // Only an X server of the game's own desktop. A Wayland desktop lets no program move or hold
    // its pointer: SDL's Wayland back end, and Xwayland for a client whose cursor is hidden,
    // emulate a warp or a pointer grab by locking the desktop's pointer to the window and feeding
    // it relative motion, so an absolute pointer's clicks (a tablet's, a remote desktop's) all
    // land where the lock holds, and a mouse cannot leave a window.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0 && !isXwayland();
}

void WindowPC::centrePointer() {
    if (!m_window) return;
    if (!isPointerTheGamesToMove()) {
        // Nor does SDL grab the pointer on a press of its own (the desktop keeps sending a held
        // button's motion to the window anyway).
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
        return;
    }
    SDL_WarpMouseInWindow(m_window, int(m_windowSize.x) / 2, int(m_windowSize.y) / 2);
}

bool WindowPC::setupFullscreen() {
    const QORApplicationDescriptor& d = descriptor();
    QORApplication* application = QORApplication::m_instance;
    const int monitorWidth = int(m_monitorSize.x), monitorHeight = int(m_monitorSize.y);
    // The desktop's present mode is one of the display's, whatever the desktop became since SDL
    // listed the modes.
    std::vector<DisplayMode> modes = enumerateDisplayModesWithDesktop(m_desktopArea.width, m_desktopArea.height);
    DisplayMode mode;
    const DisplayMode* thirtyTwoBitMode = firstModeOfSize(modes, monitorWidth, monitorHeight, true);
    bool found = thirtyTwoBitMode != nullptr;
    if (found) {
        mode = *thirtyTwoBitMode;
    } else {
        QOR_LOG_ERROR("IsResolutionModeSupported(%dx%d) = false", monitorWidth, monitorHeight);
        logSupportedDisplayModes(modes);
        found = findDisplayMode(modes, monitorWidth, monitorHeight, mode);
    }
    bool success = false;
    if (found && m_window) {
        // The mode asked for is the desktop's own (the monitor size is the desktop's): the window
        // covers the desktop as it is, and the display keeps its mode. SDL would set a mode of
        // the list it read as its video started, and give back the desktop it knew then.
        auto change = [&]() { return setFullscreenMode(SDL_WINDOW_FULLSCREEN_DESKTOP) == 0; };
        success = change();
        if (!success) {
            QOR_LOG_ERROR("Error change resolution to %dx%d, error code = %s", mode.width, mode.height, SDL_GetError());
            logSupportedDisplayModes(modes);
            success = change();
            if (!success)
                QOR_LOG_ERROR("Last attempt to change resolution to %dx%d, error code = %s", mode.width, mode.height,
                              SDL_GetError());
        }
    }
    if (!success) {
        setFullscreenState(false);
        m_needsRecreate = true;
        m_requestedFullscreen = false;
        QOR_LOG_ERROR("Setting resolution %dx%d failed.", monitorWidth, monitorHeight);
        IPlatform::showSystemMessageBox("QOREngine", "The requested screen mode is not supported\nby your video card.");
        if (!isWindowedModeSupported() && IPlatform::m_instance) IPlatform::m_instance->exit();
        return false;
    }
    // A window manager fits a fullscreen window to its monitor; without one the game does.
    if (!isWindowManagerRunning()) coverDesktopArea(m_window, m_desktopArea);
    QOR_LOG_INFO("Change Display to resolution %dx%d", mode.width, mode.height);
    QOR_LOG_INFO("Resolution %dx%d successfully set up.", mode.width, mode.height);
    askWindowSize(m_monitorSize);
    m_isWidescreen = m_requestedWidescreen;
    if (application) {
        if (m_requestedFullscreen && d.m_fourByThreeFullscreenWorld && m_monitorSize.x / m_monitorSize.y < 1.4f)
            m_extendedWorldSize = Vector2<float>(1366.f, 1024.f);
        else if (m_requestedFullscreen)
            m_extendedWorldSize = m_requestedWidescreen ? application->getExtendedWorldSize()
                                                        : application->getBaseWorldSize();
        else
            m_extendedWorldSize = application->getWorldSizeInWindowedMode();
    }
    Vector2<float> extended = getExtendedWorldSize();
    QOR_LOG_INFO("WindowPC::m_extendedWorldSize = %dx%d", int(extended.x), int(extended.y));
    if (application) application->onScreenRatioChange.notify(int(extended.x), int(extended.y));
    adoptDrawableSize();
    glViewport(0, 0, int(m_windowSize.x), int(m_windowSize.y));
    return true;
}

bool WindowPC::adoptDrawableSize() {
    if (!m_window || !m_context) return false;
    // SDL reports the size it asked for; without a window manager the X window may keep another
    // one (a fullscreen request that nothing carries out). The drawable's own size is the truth.
    unsigned int width = 0, height = 0;
    if (!currentDrawableSize(width, height)) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        width = static_cast<unsigned int>(std::max(w, 0));
        height = static_cast<unsigned int>(std::max(h, 0));
    }
    if (width == 0 || height == 0) return false;
    const Vector2<float> size(static_cast<float>(width), static_cast<float>(height));
    if (size.x == m_windowSize.x && size.y == m_windowSize.y) return false;
    if (size.x != m_askedWindowSize.x || size.y != m_askedWindowSize.y)
        QOR_LOG_INFO("The window draws %ux%u pixels (%dx%d were asked for).", width, height, int(m_askedWindowSize.x),
                     int(m_askedWindowSize.y));
    m_windowSize = size;
    return true;
}

void WindowPC::onDesktopChange() {
    DesktopArea area;
    if (!m_window || !readDesktopArea(area) || area == m_desktopArea) return;
    m_desktopArea = area;
    QOR_LOG_INFO("WM_DISPLAYCHANGE to %dx%d", area.width, area.height);
    if (area.height > area.width) {
        // Said before the box: the box itself leaves no row outside test runs.
        QOR_LOG_ERROR("The desktop turned to portrait (%dx%d, taller than wide): the game runs only on a landscape "
                      "screen, so it closes as on a quit request.",
                      area.width, area.height);
        IPlatform::showSystemMessageBox(
            "QOREngine", "The game cannot be run in Portrait mode.\nPlease switch to Landscape mode and restart the game.");
        if (IPlatform::m_instance) IPlatform::m_instance->exit();
    } else {
        m_monitorSize = Vector2<float>(float(area.width), float(area.height));
        // A fullscreen window on show covers the new desktop, set up again as on the focus's
        // return (a window manager fits it to the monitor itself; the size it takes is adopted
        // as it comes). A minimized one is set up by the focus's return, and a window in a
        // window is the window manager's.
        if (m_isFullscreen && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN)) setupFullscreen();
    }
    fillBlack();
}

bool WindowPC::recreate() {
    if (!m_window) return false;
    FragileDisplayCalls fragile;
    // The main loop's last frame may still wait for its swap: it is shown before the window,
    // its mode or its context change.
    RenderSystem::showPresentedFrameBeforeBlocking();
    if (descriptor().m_recreateContextOnModeChange) {
        if (!m_isFullscreen) {
            restoreDesktopMode();
            SDL_ShowCursor(SDL_ENABLE);
        }
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
        destroyGameWindow(m_window);
        m_window = nullptr;
        setActive(false);
        if (IFrameDriver* frameDriver = driver()) frameDriver->activityChanged(false);
    }
    const bool recreated = descriptor().m_recreateContextOnModeChange;
    createOrRestyle();
    RenderSystem* renderSystem = IPlatform::m_instance ? IPlatform::m_instance->getRenderSystem() : nullptr;
    QOR_ASSERT(renderSystem != NULL);
    if (renderSystem && m_context) {
        // A new context knows none of the old one's names and state: the render system starts
        // over on it (viewport included), then every texture and shader is made again.
        if (recreated) renderSystem->onContextRecreated();
        else renderSystem->resetViewport();
    }
    if (recreated && m_context && QORApplication::m_instance) QORApplication::m_instance->reloadContext();
    return true;
}

void WindowPC::setTitle(const std::string& title) {
    IWindow::setTitle(title);
    if (m_window) SDL_SetWindowTitle(m_window, title.c_str());
}

void WindowPC::swapBuffers() {
    if (m_window && m_context && descriptor().m_doubleBuffered) SDL_GL_SwapWindow(m_window);
}

void WindowPC::fillBlack() {
    if (!m_window || !m_context) return;
    RenderSystem::showPresentedFrameBeforeBlocking();
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    swapBuffers();
    if (!descriptor().m_doubleBuffered) glFlush();
}

bool WindowPC::setIconFromFile(const std::string& relativePath) {
    ResourceManager* resources = ResourceManager::existingInstance();
    Ptr<DataStream> stream = resources ? resources->openDataStream(relativePath) : Ptr<DataStream>();
    if (!stream) {
        QOR_LOG_ERROR("Window icon '%s' not found.", relativePath.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = stream->readRemaining();
    stream = nullptr;
    TextureSizeRules rules;  // the image as it is: no padding to powers of two
    rules.nonPowerOfTwo = true;
    rules.maxTextureSize = 1024;
    DecodedImage image;
    if (!DecodePng(bytes.data(), bytes.size(), relativePath, rules, image) || image.format != PixelFormatRGBA8888) {
        QOR_LOG_ERROR("Window icon '%s' is not an RGBA PNG image.", relativePath.c_str());
        return false;
    }
    m_iconWidth = image.width;
    m_iconHeight = image.height;
    m_iconPixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    for (int y = 0; y < image.height; ++y)
        memcpy(&m_iconPixels[static_cast<size_t>(y) * image.width * 4],
               image.pixels.get() + static_cast<size_t>(y) * image.textureWidth * 4, static_cast<size_t>(image.width) * 4);
    applyIcon();
    return true;
}

void WindowPC::applyIcon() {
    if (!m_window || m_iconPixels.empty()) return;
    FragileDisplayCalls fragile;
    // RGBA bytes in memory order, whatever the machine's byte order.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(m_iconPixels.data(), m_iconWidth, m_iconHeight, 32,
                                                           m_iconWidth * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) {
        QOR_LOG_ERROR("Window icon not set: %s", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(m_window, icon);
    SDL_FreeSurface(icon);
}

void WindowPC::handleEvent(const SDL_Event& event) {
    if (IPlatform::m_instance && IPlatform::m_instance->isExitRequested()) return;
    IFrameDriver* frameDriver = driver();
    switch (event.type) {
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_DISPLAYEVENT:
            // A monitor plugged or unplugged (SDL's record of the desktop is the one it read at
            // its start: the desktop is read again).
            onDesktopChange();
            break;
        case SDL_KEYDOWN:
            // The releases SDL dropped come first: a press of its own that SDL took for a repeat,
            // a modifier key the desktop no longer has down.
            releaseDroppedKeys(event.key);
            handleKey(event.key, true);
            break;
        case SDL_KEYUP:
            releaseDroppedKeys(event.key);
            handleKey(event.key, false);
            break;
        case SDL_TEXTINPUT:
            // Text that no key-down claimed (a dead key's late composition, an input method):
            // each character reaches the key notification as a press and release of no key.
            typeCharacters(DecodeUTF8CodePoints(event.text.text), 0);
            break;
        case SDL_MOUSEMOTION:
            m_lastMouseX = float(event.motion.x);
            m_lastMouseY = float(event.motion.y);
            if (frameDriver) frameDriver->processMouseMove(m_lastMouseX, m_lastMouseY);
            break;
        case SDL_MOUSEBUTTONDOWN:
            handleButton(event.button, true);
            break;
        case SDL_MOUSEBUTTONUP:
            handleButton(event.button, false);
            break;
        case SDL_MOUSEWHEEL: {
            int notches = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            if (frameDriver && notches != 0) frameDriver->onMouseWheel(float(notches));
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (!frameDriver || event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            IFrameDriver::ETouchSignalType type = event.type == SDL_FINGERDOWN ? IFrameDriver::ETouchBegin
                                                  : event.type == SDL_FINGERUP ? IFrameDriver::ETouchEnd
                                                                               : IFrameDriver::ETouchMove;
            // Native touches get ids from 2 up: 1 is the mouse and -1 the simulated touch.
            int id = int(event.tfinger.fingerId & 0x3FFFFFFF) + 2;
            frameDriver->touch(type, event.tfinger.x * m_windowSize.x, event.tfinger.y * m_windowSize.y, id);
            break;
        }
        default:
            if (event.type == desktopChangeEventType()) onDesktopChange();
            break;
    }
}

void WindowPC::handleWindowEvent(const SDL_WindowEvent& event) {
    IFrameDriver* frameDriver = driver();
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED: {
            if (frameDriver) frameDriver->clearKeyStates();
            const bool toOwnBox = event.event == SDL_WINDOWEVENT_FOCUS_LOST && m_focusLossesToOwnBox > 0;
            if (toOwnBox) --m_focusLossesToOwnBox;
            bool active = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (active == isActive()) break;
            setActive(active);
            if (frameDriver) frameDriver->activityChanged(active);
            if (!active && m_isFullscreen && toOwnBox) {
                // The game's own box had the focus, and the player answered it: the game stays
                // fullscreen and on show, and asks for the focus back (a window manager gives it
                // back to the box's owner anyway; without one nobody else would).
                QOR_LOG_INFO("The focus went to the game's own message box, which is answered: the game stays "
                             "fullscreen and takes the focus back.");
                if (isWindowManagerRunning()) SDL_RaiseWindow(m_window);
                else SDL_SetWindowInputFocus(m_window);
            } else if (!active && m_isFullscreen && event.event == SDL_WINDOWEVENT_FOCUS_LOST && isFocusGainQueued()) {
                // Lost and back again before this turn read it (a slow frame): minimized now, the
                // window would go from the player's screen after the focus came back.
            } else if (!active && m_isFullscreen) {
                SDL_MinimizeWindow(m_window);
                restoreDesktopMode();
                setScreensaver(m_savedScreensaverActive);
            } else if (active && (m_isFullscreen || m_requestedFullscreen)) {
                if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN)) setupFullscreen();
                setScreensaver(false);
            }
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            fillBlack();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window manager sized the window after the game asked (a fullscreen window
            // fitted to its monitor): drawn into as it is.
            if (adoptDrawableSize()) {
                RenderSystem* renderSystem = IPlatform::m_instance ? IPlatform::m_instance->getRenderSystem() : nullptr;
                if (renderSystem) renderSystem->resetViewport();
                else glViewport(0, 0, int(m_windowSize.x), int(m_windowSize.y));
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            postQuit();
            break;
        case SDL_WINDOWEVENT_ENTER:
            // Over the window the mouse cursor decides: its state's system pointer, or its drawing.
            if (CursorEntityPC* cursor = CursorEntityPC::existing()) cursor->applySystemCursor();
            else SDL_ShowCursor(SDL_ENABLE);
            break;
        default:
            break;
    }
}

int WindowPC::queuedWindowEvents(Uint8 kind, const SDL_Event* first) const {
    if (!m_window) return 0;
    const Uint32 id = SDL_GetWindowID(m_window);
    const auto counts = [id, kind](const SDL_Event& event) {
        return event.type == SDL_WINDOWEVENT && event.window.event == kind && event.window.windowID == id;
    };
    int found = first && counts(*first) ? 1 : 0;
    SDL_Event queued[64];
    const int count = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (counts(queued[i])) ++found;
    return found;
}

bool WindowPC::isFocusGainQueued() const { return queuedWindowEvents(SDL_WINDOWEVENT_FOCUS_GAINED, nullptr) > 0; }

void WindowPC::noteFocusLossesToOwnBox(const SDL_Event* first) {
    if (m_window) m_focusLossesToOwnBox = queuedWindowEvents(SDL_WINDOWEVENT_FOCUS_LOST, first);
}

void WindowPC::handleKey(const SDL_KeyboardEvent& event, bool pressed) {
    // The layout's third-level shift (AltGr) is no key of the game, and the keys typed under it
    // are typed without Alt (see KeyboardLayout.h). The modifiers are the desktop's for the event:
    // a modifier the desktop latched or locked (sticky keys) counts as held, here and for every
    // reader of the dispatcher's key states.
    const LayoutKey layoutKey = layoutKeyOf(m_window, event, pressed);
    const QORKey key = layoutKey.key;
    if (key == KeyNone) {
        // No key of the game (a layout's letter that no key code names, a third-level shift): the
        // text it typed reaches the game on its own, queued behind it. One read while the text
        // input was off types the layout's character here.
        if (const uint32_t own = pressed ? characterReadWithoutText(event) : 0) typeCharacters({own}, 0);
        return;
    }
    const SDL_Keymod modifiers = layoutKey.modifiers;
    int character = asciiForKey(key, modifiers);
    std::vector<uint32_t> typed;
    if (pressed) {
        // The desktop queues the text a key-down typed right behind it: that text, not the
        // US-layout guess, is the key's character. Without text the key typed nothing
        // printable (a dead key, a key with Ctrl): only control characters are kept.
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
            typed = DecodeUTF8CodePoints(next.text.text);
            if (!typed.empty()) character = int(typed.front());
        } else if (const uint32_t own = characterReadWithoutText(event)) {
            typed.assign(1, own);
            character = int(own);
        } else if (SDL_IsTextInputActive() && character >= 32 && character != 127) {
            character = 0;
        }
    }
    const bool systemKey = (modifiers & KMOD_ALT) != 0 || key == KeyMenu;
    IFrameDriver* frameDriver = driver();
    if (pressed && systemKey) {
        if (key == QORKey(KeyF1 + 3)) postQuit();  // Alt+F4
        if (key == KeyReturn) setFullscreen(!isFullscreen());
        std::printf("WM_SYSKEYDOWN: key=%d; scan=%d; character=%d\n", int(key), int(event.keysym.scancode), character);
    }
    const unsigned keyModifiers = ((modifiers & KMOD_SHIFT) ? KeyModifierShift : 0u) |
                                  ((modifiers & KMOD_CTRL) ? KeyModifierControl : 0u) |
                                  ((modifiers & KMOD_ALT) ? KeyModifierAlt : 0u);
    if (frameDriver) frameDriver->processKey(key, pressed, character, keyModifiers);
    if (typed.size() > 1) typeCharacters(typed, 1);
    if (!pressed && systemKey && key == KeyTab && m_isFullscreen) {
        restoreDesktopMode();
        SDL_MinimizeWindow(m_window);
    }
}

void WindowPC::releaseDroppedKeys(const SDL_KeyboardEvent& event) {
    SDL_Scancode keys[8];
    const int count = releasesDroppedBefore(m_window, event, keys, 8);
    for (int i = 0; i < count; ++i) {
        SDL_KeyboardEvent release = event;
        release.type = SDL_KEYUP;
        release.state = SDL_RELEASED;
        release.repeat = 0;
        if (keys[i] != event.keysym.scancode) {
            release.keysym.scancode = keys[i];
            release.keysym.sym = SDL_GetKeyFromScancode(keys[i]);
        }
        handleKey(release, false);
    }
}

uint32_t WindowPC::characterReadWithoutText(const SDL_KeyboardEvent& event) const {
    // A key-down read while the text input was still off (the keys reached a text field after it
    // was typed) has no text queued behind it: the layout's character for it, as the desktop's
    // text input would have typed it.
    DesktopKey desktop;
    if (!SDL_IsTextInputActive() || !desktopKeyOf(event, desktop) || desktop.readWithText) return 0;
    return layoutCharacterOf(m_window, event);
}

void WindowPC::typeCharacters(const std::vector<uint32_t>& characters, size_t first) {
    IFrameDriver* frameDriver = driver();
    if (!frameDriver) return;
    for (size_t i = first; i < characters.size(); ++i) {
        frameDriver->processKey(KeyNone, true, int(characters[i]), KeyModifiersNone);
        frameDriver->processKey(KeyNone, false, int(characters[i]), KeyModifiersNone);
    }
}

void WindowPC::handleButton(const SDL_MouseButtonEvent& event, bool pressed) {
    IFrameDriver* frameDriver = driver();
    QORKey button = event.button == SDL_BUTTON_LEFT    ? KeyMouseLeft
                    : event.button == SDL_BUTTON_RIGHT ? KeyMouseRight
                    : event.button == SDL_BUTTON_MIDDLE ? KeyMouseMiddle
                                                        : KeyNone;
    if (button == KeyNone) return;
    // A drag goes on outside the window. Only where the game may hold the pointer: on a Wayland
    // desktop the pointer stays the window's while a button is held anyway.
    const bool capture = button == KeyMouseLeft && isPointerTheGamesToMove();
    if (capture && pressed) SDL_CaptureMouse(SDL_TRUE);
    // SDL counts the clicks: 2 on the second press of a double click and on its release. On X11
    // its double-click time and distance are its own (500 ms and 32 pixels unless the hints
    // SDL_MOUSE_DOUBLE_CLICK_TIME and SDL_MOUSE_DOUBLE_CLICK_RADIUS say otherwise).
    if (frameDriver) {
        if (frameDriver->isTouchSimulation())
            frameDriver->touch(pressed ? IFrameDriver::ETouchBegin : IFrameDriver::ETouchEnd, m_lastMouseX, m_lastMouseY, -1);
        else
            frameDriver->mouseButton(button, pressed, int(event.clicks));
    }
    if (button == KeyMouseMiddle && !pressed) std::printf("WM_MBUTTONUP: x= %d y= %d\n", event.x, event.y);
    if (capture && !pressed) SDL_CaptureMouse(SDL_FALSE);
}

}  // namespace QOREngine
