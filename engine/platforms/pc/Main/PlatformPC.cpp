#include "platforms/pc/Main/PlatformPC.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <cstring>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/PlayerFiles.h"
#include "Core/Serialization/ProfilesManager.h"
#include "platforms/pc/Main/SystemCursors.h"
#include "Main/FrameDriver.h"
#include "Main/ImmediateEnd.h"
#include "Main/QORApplication.h"
#include "platforms/pc/Main/DesktopArea.h"
#include "platforms/pc/Main/DisplayConnection.h"
#include "platforms/pc/Main/DisplayModes.h"
#include "platforms/pc/Main/KeyEventState.h"
#include "platforms/pc/Main/MessageBoxProcess.h"
#include "platforms/pc/Main/QuitSignals.h"
#include "platforms/pc/Main/WaylandConnection.h"
#include "GameObjects/RenderedObject.h"
#include "Render/RenderSystemOGL.h"
#include "Utilities/DesktopOpener.h"
#include "platforms/pc/Main/WindowPC.h"

namespace QOREngine {

namespace {

const QORApplicationDescriptor& descriptor() { return QORApplicationDescriptor::current(); }

}  // namespace

std::string PlatformPC::storageRelativePath(const std::string& title, const std::string& storageName) {
    // An empty storage name adds no folder level (and no "//" to the path).
    const std::string base = "QOR Game Studios/" + oneFolderName(title) + "/";
    return storageName.empty() ? base : base + oneFolderName(storageName) + "/";
}

PlatformPC::PlatformPC() {
    const QORApplicationDescriptor& d = descriptor();
    // SDL's X11 back end where an X server takes the game (on a Wayland desktop, Xwayland); its
    // Wayland back end where none does and a Wayland compositor is there (a desktop without
    // Xwayland). SDL_VIDEODRIVER still wins when set.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // On a Wayland desktop no program moves the pointer. SDL's Wayland back end would emulate a
    // warp (its own, as it sets a window's mode up) by locking the desktop's pointer to the
    // window while the cursor is hidden: the pointer could not leave a window, and an absolute
    // pointer's clicks would all land where the lock holds.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_EMULATE_MOUSE_WARP, "0");
    // Every poll reads the display and the pending signals (see pumpMessages): without SDL's
    // end-of-poll marker, which would leave them unread while older events wait in the queue.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) m_sdlVideo = true;
    else QOR_LOG_ERROR("SDL video could not start: %s", SDL_GetError());
    if (m_sdlVideo) QOR_LOG_INFO("Video: SDL's %s back end.", SDL_GetCurrentVideoDriver());
    if (m_sdlVideo) {
        // The window takes no drops: with these off SDL does not mark its windows as drop targets
        // (XdndAware), and what a source drops anyway is neither queued nor copied.
        for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE}) SDL_EventState(type, SDL_DISABLE);
        // A quit request is seen as SDL queues it, however much input waits before it.
        SDL_AddEventWatch(&PlatformPC::noteQuitRequest, this);
        // A request the X server refuses (a GL driver that cannot be loaded) is logged and fails
        // alone: a window or context that could not be made ends the start without its window.
        logProtocolErrors();
        // The display's connection is watched from now on, not only once the game window is
        // there: SDL names it only through a window, so a hidden one shows it.
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
        if (probe) {
            watchDisplayConnection(probe, &PlatformPC::onDisplayConnectionLost);
            SDL_DestroyWindow(probe);
        }
    }
    // The termination requests: a stop's signals are one request, a later one ends the game at
    // once (SDL's handler, in place now, only queues a quit event for a main loop that a message
    // box may be holding up).
    installQuitSignalHandlers();
    // The game's own folder is followed from now on: what is kept there goes where it goes, as
    // long as the executable is in it.
    GameFolder::set(m_executableFolder, m_executableFolder.empty() ? std::string() : executableName());

    // 2. Storage with an empty name; a second start on it ends here, as at step 7. The title names
    // the game's folder only where it names one folder inside the studio's.
    std::string titleProblem;
    const std::string titleFolder = oneFolderName(d.m_title, &titleProblem);
    if (!titleProblem.empty())
        QOR_LOG_WARNING("The title '%s' %s, so it cannot name the game's folder as it stands: the players' files "
                        "and the logs go into 'QOR Game Studios/%s/' instead.",
                        d.m_title.c_str(), titleProblem.c_str(), titleFolder.c_str());
    initStoragePath("");
    if (m_refusedAsSecondInstance) std::exit(-1);
    // 3-4. The executable's folder is the data folder and the current folder.
    const std::string& folder = m_executableFolder;
    if (!folder.empty()) {
        if (::chdir(folder.c_str()) != 0) QOR_LOG_ERROR("Can't change to the folder '%s'.", folder.c_str());
        if (isOnNetworkDrive(folder))
            showSystemMessageBox("Performance Warning",
                                 "You're running application from network drive.\nLoading may be significantly slower.",
                                 true);
    }
    setResourcesDirectoryPath(folder);
    // 5. Package.
    if (!d.m_packageFileName.empty()) {
        m_packageFilePath = m_resourcesDirectoryPath + d.m_packageFileName;
        m_packagePassword = d.m_packagePassword;
    }
    // 6. System texts.
    static_cast<SystemTraits&>(*this) = SystemTraits::current();
    // 7. Single instance.
    if (d.m_singleInstance) {
        std::string lockPath = SingleInstanceLock::pathForTitle(d.m_title);
        bool busy = false;
        if (!m_singleInstanceLock.acquire(lockPath, &busy)) {
            if (busy) {
                sayAlreadyRunning();
                std::exit(-1);
            }
            QOR_LOG_WARNING("The single-instance lock '%s' could not be opened.", lockPath.c_str());
        }
    }
    // 8. Portrait screens are refused.
    if (m_sdlVideo && isScreenPortrait()) {
        int width = 0, height = 0;
        getScreenSize(width, height);
        QOR_LOG_ERROR("The screen is portrait (%dx%d, taller than wide): the game runs only on a landscape screen, so "
                      "it does not start.",
                      width, height);
        showSystemMessageBox("QOREngine",
                             "The game cannot be run in Portrait mode.\nPlease switch to Landscape mode and restart the game.");
        std::exit(-1);
    }
    // 9. Patch folder: per user, beside the storage folders (logged only).
    std::vector<std::string> candidates = storageFolderCandidates();
    if (!candidates.empty()) setPatchDirectoryPath(candidates.front() + "/QOR Game Studios/" + titleFolder + "/");
}

PlatformPC::~PlatformPC() {
    delete m_renderSystem;
    m_renderSystem = nullptr;
    delete m_window;
    m_window = nullptr;
    m_singleInstanceLock.release();
    m_storageLocks.clear();
    // SDL frees its cursors with the video subsystem: the shared pointer images go first.
    SystemCursors::releaseAll();
    SDL_DelEventWatch(&PlatformPC::noteQuitRequest, this);
    // After the display went (m_sdlVideo is off then), SDL's connections are left as they are.
    if (m_sdlVideo) {
        releaseWaylandConnection();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

void PlatformPC::initStoragePath(const std::string& storageName) {
    // The edition's folder is one folder inside the game's, as the title's is inside the studio's.
    if (!storageName.empty()) {
        std::string storageProblem;
        const std::string folder = oneFolderName(storageName, &storageProblem);
        if (!storageProblem.empty())
            QOR_LOG_WARNING("The storage name '%s' gives the edition's folder the name '%s', which %s: the players' "
                            "files go into 'QOR Game Studios/%s/%s/' instead.",
                            descriptor().m_storageName.c_str(), storageName.c_str(), storageProblem.c_str(),
                            oneFolderName(descriptor().m_title).c_str(), folder.c_str());
    }
    // The players' list, relative to the storage folder: a folder holding it is kept on a full disk.
    const std::string playersList = PlayerFiles::playersFilePath(PlayerFiles::dataFolder(""), descriptor().m_saveKey);
    // With a save key, the plain list of a version without one: its folder keeps the players.
    const std::string plainPlayersList = descriptor().m_saveKey.empty()
                                             ? std::string()
                                             : PlayerFiles::playersFilePath(PlayerFiles::dataFolder(""), "");
    // Said with each choice, as the choice's own rows are: the one made once the log has its file
    // reaches the file too.
    std::vector<std::string> unusedFolders;
    const std::vector<std::string> candidates = storageFolderCandidates(&unusedFolders);
    for (const std::string& row : unusedFolders) QOR_LOG_WARNING("%s", row.c_str());
    // Folders that an earlier version named otherwise: taken over where they are surely this
    // game's (see takeOverEarlierFolder).
    const std::string& title = descriptor().m_title;
    const std::string gameFolder = oneFolderName(title);
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        const std::string studio = candidate + "/QOR Game Studios/";
        takeOverEarlierFolder(studio, title, title);
        if (!storageName.empty()) takeOverEarlierFolder(studio + gameFolder + "/", storageName, title);
    }
    // "./" is the executable's folder once the constructor made it current; its players count
    // before that too. A folder in the game's folder goes where that folder goes while the game runs.
    bool inGameFolder = false;
    const std::string chosen = chooseStoragePath(candidates, storageRelativePath(title, storageName), playersList,
                                                 m_executableFolder, title, plainPlayersList, &inGameFolder);
    if (!inGameFolder) {
        setStoragePath(chosen);
    } else {
        std::string inside = chosen;
        if (inside.rfind("./", 0) == 0) inside.erase(0, 2);
        else if (!m_executableFolder.empty() && inside.rfind(m_executableFolder, 0) == 0)
            inside.erase(0, m_executableFolder.size());
        setStoragePlace(FolderPlace::inGameFolder(inside), chosen);
    }
    if (descriptor().m_singleInstance && !m_refusedAsSecondInstance && !lockStorageFolder(getStoragePath())) {
        // Later in the start (the edition's folder) the application stops its set-up and shuts
        // down in order; the entry function then ends with the guard's exit code.
        sayAlreadyRunning();
        m_refusedAsSecondInstance = true;
        m_exitRequested = true;
    }
}

void PlatformPC::onDisplayConnectionLost(bool endsNow) {
    if (PlatformPC* platform = dynamic_cast<PlatformPC*>(IPlatform::m_instance)) {
        platform->m_sdlVideo = false;
        platform->m_exitRequested = true;
        if (WindowPC* window = static_cast<WindowPC*>(platform->m_window)) window->abandonDisplay();
    }
    // When the game ends inside this call, the players are saved on the way (endGameNow).
}

void PlatformPC::sayAlreadyRunning() {
    showSystemMessageBox(descriptor().m_title, "An instance of " + descriptor().m_title + " is already running.");
}

bool PlatformPC::lockStorageFolder(const std::string& folder) {
    // Held by its real path: "./" before and after the change of folder, or two spellings of one
    // folder, are one lock.
    std::error_code ec;
    std::string real = std::filesystem::weakly_canonical(folder == "./" ? m_executableFolder : folder, ec).string();
    if (real.empty() || real.back() != '/') real += '/';
    const std::string key = ec ? folder : real;
    for (const StorageLock& held : m_storageLocks)
        if (held.folder == key) return true;
    m_storageLocks.emplace_back();
    StorageLock& entry = m_storageLocks.back();
    entry.folder = key;
    const std::string path = key + kStorageLockName;
    bool busy = false;
    int error = 0;
    if (entry.lock.acquire(path, &busy, &error)) return true;
    if (busy) return false;
    if (error == ENOENT) {
        // The folder is not there (the game's own folder, where it could not be made): the row
        // gives the reason it cannot be made.
        std::error_code made;
        std::filesystem::create_directories(key, made);
        if (made) error = made.value();
        else if (entry.lock.acquire(path, &busy, &error)) return true;
        else if (busy) return false;
    }
    QOR_LOG_WARNING("The storage folder's lock '%s' could not be taken (%s): a second start on this folder is not "
                    "refused.",
                    path.c_str(), std::strerror(error));
    return true;
}

IWindow* PlatformPC::createWindow(int32_t width, int32_t height) {
    const QORApplicationDescriptor& d = descriptor();
    if (!m_sdlVideo) {
        // Nothing to choose a window mode or pixel format on: say what is really wrong, for both
        // kinds of desktop (SDL looks for wayland-0 where WAYLAND_DISPLAY is not set).
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        QOR_LOG_ERROR("No display could be opened: neither an X display (DISPLAY='%s') nor a Wayland display "
                      "(WAYLAND_DISPLAY='%s')%s%s%s.",
                      display ? display : "", wayland ? wayland : "", driver && *driver ? ", with SDL_VIDEODRIVER='" : "",
                      driver && *driver ? driver : "", driver && *driver ? "'" : "");
        showSystemMessageBox("Error",
                             "No display could be opened: neither an X display nor a Wayland display.\nThe game needs "
                             "a graphical desktop to run.");
        QOR_LOG_ERROR("The game window could not be created.");
        m_exitRequested = true;
        return nullptr;
    }
    WindowPC* window = new WindowPC(float(width), float(height));
    m_window = window;
    Profile* profile = Singleton<ProfilesManager>::exists() ? INSTANCE(ProfilesManager)->getCurrentProfile() : nullptr;
    if (profile && !d.m_forceWindowed) {
        window->requestInitialMode(profile->getPreferences().isFullScreen(), true, profile->getPreferences().isWidescreen(), true);
    } else {
        bool wide = getMonitorAspectRatio() > 1.3333334f;
        window->requestInitialMode(d.m_fullscreen, true, d.m_widescreen, wide);
    }
    if (!window->isFullscreenRequested() && !window->isWindowedModeSupported()) {
        QOR_LOG_WARNING("Application can't be windowed, switching back to fullscreen");
        showSystemMessageBox(d.m_title, "Your screen resolution is not supported for windowed game mode.");
        window->requestInitialMode(true, true, false, false);
    }
    if (!window->createOrRestyle()) {
        QOR_LOG_ERROR("The game window could not be created.");
        m_exitRequested = true;
    }
    // Its display is the one watched since the start, unless the probe window could not be made.
    watchDisplayConnection(static_cast<SDL_Window*>(window->getNativeHandle()), &PlatformPC::onDisplayConnectionLost);
    if (window->hasContext()) {
        RenderSystemOGL* renderSystem = new RenderSystemOGL(window);
        m_renderSystem = renderSystem;
        // GL errors are queried and shader programs built only when the settings ask for them.
        renderSystem->setCheckGLErrors(d.m_checkGLErrors);
        renderSystem->setUseShaders(d.m_useShaders);
        renderSystem->init();
        // Each frame's swap waits for the next frame's drawing, so that the update runs while
        // the driver rasterises (see RenderSystemOGL::setDeferredSwap).
        renderSystem->setDeferredSwap(true);
        // Off-screen culling tests drawn objects against the window's world rectangle.
        RenderedObject::setCullingEnabled(d.m_cullingEnabled);
        RenderedObject::setWorldRectangle(window->getWorldOrigin(), window->getExtendedWorldSize());
    }
    return window;
}

float PlatformPC::frameTimeBetween(bool hasPrevious, double previous, double now) {
    double dt = hasPrevious ? now - previous : 0.5;
    return float(std::min(0.5, std::max(0.0001, dt)));
}

int PlatformPC::frameCapSleepMilliseconds(uint32_t targetFPS, double workSeconds) {
    if (targetFPS == 0) return 0;
    double period = 1.0 / double(targetFPS);
    if (workSeconds >= period) return 0;
    return int((period - workSeconds) * 1000.0);
}

void PlatformPC::runLoopTurn() {
    FrameClock& clock = getClock();
    clock.sleep(0.001);
    double now = clock.now();
    m_lastFrameTime = frameTimeBetween(m_hasPreviousTime, m_previousTime, now);
    m_hasPreviousTime = true;
    m_previousTime = now;
    int capMilliseconds = frameCapSleepMilliseconds(descriptor().m_targetFPS, m_lastWorkTime);
    if (capMilliseconds > 0 && m_renderSystem) {
        // Ahead of the capped rate: the frame drawn last turn is shown before the wait, which
        // is shortened by the time its swap took.
        const double swapStart = clock.now();
        m_renderSystem->finishPresentation();
        capMilliseconds = frameCapSleepMilliseconds(descriptor().m_targetFPS,
                                                    m_lastWorkTime + (clock.now() - swapStart));
    }
    if (capMilliseconds > 0) clock.sleep(capMilliseconds / 1000.0);
    double workStart = clock.now();
    if (m_frameDriver) {
        // A game window that another program destroyed during the turn gets no frame (see
        // isGameWindowGoneBeforeDrawing); the loop ends after the turn.
        if (m_frameDriver->processFrame(m_lastFrameTime)) {
            if (!isGameWindowGoneBeforeDrawing()) m_frameDriver->render();
        } else {
            clock.sleep(0.1);
            if (m_renderSystem && !isGameWindowGoneBeforeDrawing()) {
                // Paused: the frame is drawn and shown at once.
                m_frameDriver->render();
                m_renderSystem->finishPresentation();
            }
        }
    }
    pumpMessages();
    m_lastWorkTime = clock.now() - workStart;
}

int PlatformPC::runMainLoop() {
    while (!m_exitRequested) {
        // Another thread that ran out of memory leaves the game's end to this one.
        endIfAnotherThreadAsks();
        runLoopTurn();
    }
    return 0;
}

int PlatformPC::noteQuitRequest(void* platform, SDL_Event* event) {
    // Called by SDL for every event it queues (on the thread that queues it), before the queue
    // takes it: a quit request is noted even when the queue is full.
    if (event->type == SDL_QUIT || (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE))
        static_cast<PlatformPC*>(platform)->m_quitQueued.store(true);
    return 1;
}

PlatformPC::EventTurn PlatformPC::turnOf(const SDL_Event& event) {
    // A change of the desktop (the window system's news, queued as the game's own event).
    if (event.type != 0 && event.type == desktopChangeEventType()) return EventTurn::Own;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_DISPLAYEVENT:
            return EventTurn::Own;
        case SDL_MOUSEMOTION:
            return EventTurn::Shared;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Only the three buttons the game knows (the side buttons have no key).
            return event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT ||
                           event.button.button == SDL_BUTTON_MIDDLE
                       ? EventTurn::Own
                       : EventTurn::None;
        case SDL_MOUSEWHEEL:
            return event.wheel.y != 0 ? EventTurn::Own : EventTurn::None;  // a sideways wheel moves nothing
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            return event.tfinger.touchId != SDL_MOUSE_TOUCHID ? EventTurn::Own : EventTurn::None;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_CLOSE:
                case SDL_WINDOWEVENT_ENTER:
                    return EventTurn::Own;
                default:
                    return EventTurn::None;  // shown, hidden, moved, resized, left, restored...
            }
        default:
            // Compositions in progress, keymap and clipboard changes, drops, window-system
            // messages, audio devices, joysticks, gestures, sensors, locale changes.
            return EventTurn::None;
    }
}

namespace {

bool takeQueuedEvent(SDL_Event* event) { return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1; }
bool peekQueuedEvent(SDL_Event* event) { return SDL_PeepEvents(event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1; }

// A wheel's notches queued right behind `first`, of the same wheel, window and direction, added
// to it and taken from the queue.
void addQueuedNotches(SDL_Event& first) {
    const bool up = first.wheel.y > 0;
    SDL_Event next;
    while (peekQueuedEvent(&next) && next.type == SDL_MOUSEWHEEL && next.wheel.which == first.wheel.which &&
           next.wheel.windowID == first.wheel.windowID && next.wheel.direction == first.wheel.direction &&
           next.wheel.y != 0 && (next.wheel.y > 0) == up && std::abs(first.wheel.y) < (1 << 24)) {
        takeQueuedEvent(&next);
        first.wheel.y += next.wheel.y;
        first.wheel.x += next.wheel.x;
        first.wheel.preciseY += next.wheel.preciseY;
        first.wheel.preciseX += next.wheel.preciseX;
    }
}

}  // namespace

void PlatformPC::pumpMessages() {
    if (!m_sdlVideo) return;
    SDL_Event event;
    // The one read of the display a turn: SDL queues what the X server sent and the signals that
    // came; the rest of the turn takes from SDL's queue alone.
    bool got = pollDisplayEvents(&event) == 1;
    if (!m_sdlVideo) return;  // the display went inside the read
    // A quit request (a termination signal, the window manager's close, the window destroyed by
    // another program) goes ahead of the input still queued: that is left where it is.
    if (isQuitRequested()) {
        m_exitRequested = true;
        return;
    }
    WindowPC* window = static_cast<WindowPC*>(m_window);
    // The focus that a box of the game's took from the window is in what this read brought.
    if (window && takeBoxShownOverTheGame()) window->noteFocusLossesToOwnBox(got ? &event : nullptr);
    // Mouse moves and events the game has no use for take no turn of their own; the first other
    // event ends the turn. A wheel's queued notches are one move of their sum, and the queued
    // repeats of a held key one key-down.
    // (A quit event never gets here: SDL's watch noted it as it was queued, before this turn.)
    for (; got && !m_exitRequested; got = takeQueuedEvent(&event)) {
        const EventTurn turn = turnOf(event);
        if (turn == EventTurn::Own && event.type == SDL_MOUSEWHEEL) addQueuedNotches(event);
        if (event.type == SDL_KEYDOWN && (!event.key.repeat || isPressedAgain(event.key)) &&
            event.key.keysym.scancode < SDL_NUM_SCANCODES)
            m_keyPressedAt[event.key.keysym.scancode] = event.key.timestamp;
        if (window) window->handleEvent(event);
        if (turn != EventTurn::Own) continue;
        if (isHeldKeyRepeat(event)) dropQueuedRepeats(event);
        break;
    }
}

static_assert(SDL_NUM_SCANCODES == 512, "m_keyPressedAt holds one time per scan code");

bool PlatformPC::isHeldKeyRepeat(const SDL_Event& event) const {
    if (event.type != SDL_KEYDOWN || !event.key.repeat || event.key.keysym.scancode >= SDL_NUM_SCANCODES) return false;
    // SDL on X11 also reports a release and a press of the same key that reach the server within
    // 2 ms of each other (a program typing, a remote desktop's bunched keys) as a repeat: those
    // are presses, told by the release the server reported (see KeyEventState.h). Where nothing
    // tells, the desktop repeats a key only after it has been down for its repeat delay.
    if (isPressedAgain(event.key)) return false;
    const Uint32 downFor = event.key.timestamp - m_keyPressedAt[event.key.keysym.scancode];
    return downFor >= kShortestRepeatDelayMs;
}

void PlatformPC::dropQueuedRepeats(const SDL_Event& first) {
    WindowPC* window = static_cast<WindowPC*>(m_window);
    SDL_Event next;
    while (!m_exitRequested && peekQueuedEvent(&next)) {
        if (next.type == SDL_KEYDOWN && isHeldKeyRepeat(next) && next.key.keysym.scancode == first.key.keysym.scancode &&
            next.key.keysym.sym == first.key.keysym.sym) {
            // A repeat of the key just handled: gone, with the text it typed (queued right behind it).
            takeQueuedEvent(&next);
            if (peekQueuedEvent(&next) && next.type == SDL_TEXTINPUT) takeQueuedEvent(&next);
        } else if (turnOf(next) != EventTurn::Own) {
            // Moves between the repeats are taken in this turn as they would be anyway.
            takeQueuedEvent(&next);
            if (window) window->handleEvent(next);
        } else {
            break;
        }
    }
}

std::string PlatformPC::getClipboardText() {
    if (!m_sdlVideo || !SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string result = text;
    SDL_free(text);
    return result;
}

void PlatformPC::callVirtualKeyboardWithFrame(const Rectangle<float>&) {
    m_textInputWanted = true;
    applyTextInput();
}

void PlatformPC::hideVirtualKeyboard() {
    m_textInputWanted = false;
    applyTextInput();
}

void PlatformPC::applyTextInput() {
    if (!m_sdlVideo) return;
    const bool on = SDL_IsTextInputActive() == SDL_TRUE;
    if (m_textInputWanted && !on) SDL_StartTextInput();
    if (m_textInputWanted || !on) return;
    // SDL empties its queue of the text typed so far as the text input goes off. The keys queued
    // behind the one being handled (typed before the field let go of the keys: behind its Enter or
    // Tab) keep theirs: the queue is taken out whole and put back in its order.
    if (SDL_HasEvents(SDL_TEXTEDITING, SDL_TEXTINPUT) != SDL_TRUE) {
        SDL_StopTextInput();
        return;
    }
    SDL_Event batch[64];
    for (int taken; (taken = SDL_PeepEvents(batch, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;)
        m_keptEvents.insert(m_keptEvents.end(), batch, batch + taken);
    SDL_StopTextInput();
    const int count = int(m_keptEvents.size());
    const int back = count ? SDL_PeepEvents(m_keptEvents.data(), count, SDL_ADDEVENT, 0, 0) : 0;
    if (back < count)
        QOR_LOG_WARNING("%d queued events were lost as the text input went off: %s", count - std::max(back, 0),
                        SDL_GetError());
    m_keptEvents.clear();
}

bool PlatformPC::setClipboardText(const std::string& text) {
    if (!m_sdlVideo) return false;
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        QOR_LOG_ERROR("The clipboard could not be set: %s", SDL_GetError());
        return false;
    }
    return true;
}

uint32_t PlatformPC::getTotalPhysMemorySize() {
    return uint32_t(std::min<unsigned long long>(ReadPhysicalMemoryBytes(false), 0xFFFFFFFFull));
}

uint32_t PlatformPC::getAvailablePhysMemorySize() {
    return uint32_t(std::min<unsigned long long>(ReadPhysicalMemoryBytes(true), 0xFFFFFFFFull));
}

bool PlatformPC::openUrlInBrowser(const std::string& text) {
    std::string url;
    if (!isWebAddress(text, &url)) {
        QOR_LOG_ERROR("Refused to open '%s': only http and https addresses are opened.", text.c_str());
        return false;
    }
    // xdg-open with an argument list, no shell, and the signals the game ignores back to their
    // defaults for the browser; SDL's opener (which keeps them ignored) only when that fails.
    if (openWithDesktop(url)) return true;
    if (m_sdlVideo && SDL_OpenURL(url.c_str()) == 0) return true;
    QOR_LOG_ERROR("Can't open '%s' in the browser.", url.c_str());
    return false;
}

}  // namespace QOREngine
