#pragma once
// The desktop platform over SDL2: the single-instance lock, the data, storage and patch folders,
// the game window, the main loop and the desktop services.
#include <list>
#include <string>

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
    uint32_t getTotalPhysMemorySize() override;
    uint32_t getAvailablePhysMemorySize() override;
    bool openUrlInBrowser(const std::string& url) override;
    void initStoragePath(const std::string& storageName) override;

    // One main-loop turn (sleep, frame time, frame cap, frame step, message pump).
    void runLoopTurn();
    // The message pump: every queued mouse move up to and including the first other event.
    void pumpMessages();
    // The frame time of the last turn and the work time that feeds the next turn's cap.
    float getLastFrameTime() const { return m_lastFrameTime; }
    double getLastWorkTime() const { return m_lastWorkTime; }

    // The frame time for two clock readings: clamped to 0.0001..0.5 s (0.5 on the first turn).
    static float frameTimeBetween(bool hasPrevious, double previous, double now);
    // Whole milliseconds left of the frame period after the previous turn's work (0 when none).
    static int frameCapSleepMilliseconds(uint32_t targetFPS, double workSeconds);
    // The storage folder's relative path for a title and a storage name.
    static std::string storageRelativePath(const std::string& title, const std::string& storageName);

    // The file in a storage folder whose lock a running game holds.
    static constexpr const char* kStorageLockName = "instance.lock";

private:
    // The display's connection broke (see DisplayConnection.h): the game closes, and neither the
    // window nor SDL's video is touched again.
    static void onDisplayConnectionLost(bool endsNow);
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
    bool m_hasPreviousTime = false;
    double m_previousTime = 0.0;
    double m_lastWorkTime = 0.0;
    float m_lastFrameTime = 0.f;
};

}  // namespace QOREngine
