#pragma once
// The desktop platform over SDL2: the single-instance lock, the data, storage and patch folders,
// the game window, the main loop and the desktop services.
#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <SDL2/SDL_events.h>

#include "Main/IPlatform.h"
#include "platforms/pc/Main/DesktopFolders.h"

namespace QOREngine {

class WindowPC;

class PlatformPC : public IPlatform {
public:
    PlatformPC();
    ~PlatformPC() override;

    IWindow* createWindow(int32_t width, int32_t height) override;
    int runMainLoop() override;
    std::string getClipboardText() override;
    bool setClipboardText(const std::string& text) override;
    // A text field has the focus: the desktop's text input (layouts, dead keys, input methods)
    // delivers typed characters until hideVirtualKeyboard.
    void callVirtualKeyboardWithFrame(const Rectangle<float>& frame) override;
    void hideVirtualKeyboard() override;
    // Turns SDL's text input on or off as the text fields asked for it last (a window made, or made
    // again, starts with it as they asked). Turned off, it leaves the text of the keys still queued
    // with them.
    void applyTextInput();
    uint32_t getTotalPhysMemorySize() override;
    uint32_t getAvailablePhysMemorySize() override;
    bool openUrlInBrowser(const std::string& url) override;
    void initStoragePath(const std::string& storageName) override;

    // One main-loop turn (sleep, frame time, frame cap, frame step, message pump).
    void runLoopTurn();
    // The message pump, once a turn: a quit request (signal, window manager's close) ends the loop
    // ahead of any queued input; otherwise every queued mouse move and event the game has no use
    // for, up to and including the first other event. A wheel's notches queued behind each other
    // are taken as one move of their sum, and the queued repeats of a held key as one key-down.
    void pumpMessages();
    // How an event counts in the pump: a turn of its own (presses, releases, typed text, wheel
    // moves, focus and window changes), taken with the next one (mouse moves), or no use to the
    // game (still shown to the window, taking no turn).
    enum class EventTurn { Own, Shared, None };
    static EventTurn turnOf(const SDL_Event& event);
    // A key is taken as held (its repeats merged) once down this long: no desktop repeats sooner.
    static constexpr uint32_t kShortestRepeatDelayMs = 250;
    // The frame time of the last turn and the work time that feeds the next turn's cap.
    float getLastFrameTime() const { return m_lastFrameTime; }
    double getLastWorkTime() const { return m_lastWorkTime; }

    // The frame time for two clock readings: clamped to 0.0001..0.5 s (0.5 on the first turn).
    static float frameTimeBetween(bool hasPrevious, double previous, double now);
    // Whole milliseconds left of the frame period after the previous turn's work (0 when none).
    static int frameCapSleepMilliseconds(uint32_t targetFPS, double workSeconds);
    // The storage folder's relative path for a title and a storage name (each one folder's name:
    // oneFolderName); an empty storage name adds no folder.
    static std::string storageRelativePath(const std::string& title, const std::string& storageName);

    // The file in a storage folder whose lock a running game holds.
    static constexpr const char* kStorageLockName = "instance.lock";

    // The script watch's quit probe (Scripting/ScriptWatch.h) for the platform: whether a quit
    // request came (a termination signal, the window's close, the window destroyed by another
    // program, the display's loss), with readDisplay after a read of the display's events, which
    // a script call that never returns keeps the main loop from making.
    static bool lookForQuitRequest(void* platform, bool readDisplay);

private:
    // The display's connection broke (see DisplayConnection.h): the game closes, and neither the
    // window nor SDL's video is touched again.
    static void onDisplayConnectionLost(bool endsNow);
    // SDL's watch over the events it queues: notes a quit request (SDL_QUIT, the window's close).
    static int noteQuitRequest(void* platform, SDL_Event* event);
    // After a held key's repeat was handled: the same key's repeats queued behind it (and the text
    // each typed) are dropped, the mouse moves among them taken.
    void dropQueuedRepeats(const SDL_Event& first);
    // A key-down that SDL marks as a repeat of a key held at least the shortest repeat delay that
    // desktops use (a quicker one is a press; see the definition).
    bool isHeldKeyRepeat(const SDL_Event& event) const;
    // The single-instance guard's message to a second start.
    void sayAlreadyRunning();
    // The single-instance guard on the storage folder itself: two starts whose runtime folders
    // differ (and so their guard's lock files) still meet here when they would share the players.
    // False when another running game holds it. "./" stands for the executable's folder.
    bool lockStorageFolder(const std::string& folder);

    // The executable's folder, read once: the data folder, and what the storage folder "./" is.
    const std::string m_executableFolder = executableFolder();
    SingleInstanceLock m_singleInstanceLock;
    struct StorageLock {
        std::string folder;
        SingleInstanceLock lock;
    };
    std::list<StorageLock> m_storageLocks;
    bool m_sdlVideo = false;
    std::atomic<bool> m_quitQueued{false};
    // Whether a quit request came: a termination signal, the window manager's close, the window
    // destroyed by another program (atomics only: the script watch's thread asks too).
    bool isQuitRequested() const;
    // When each key (by scan code) was last pressed, in SDL's milliseconds (the event's time).
    std::array<uint32_t, 512> m_keyPressedAt{};
    // Whether a text field (or the console) asked for the desktop's text input last.
    bool m_textInputWanted = false;
    // The queue, held while the text input goes off (see applyTextInput).
    std::vector<SDL_Event> m_keptEvents;
    bool m_hasPreviousTime = false;
    double m_previousTime = 0.0;
    double m_lastWorkTime = 0.0;
    float m_lastFrameTime = 0.f;
};

}  // namespace QOREngine
