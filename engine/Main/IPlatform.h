#pragma once
// The engine's view of the operating system: the window and the render system, the data, storage
// and patch folders, the main loop, clipboard, message boxes, memory figures and web addresses.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Core/Pointers/RefCounted.h"
#include "Main/FrameClock.h"
#include "Main/SystemTraits.h"
#include "Main/WorldTypes.h"
#include "Utilities/StorageFolder.h"

namespace QOREngine {

class IWindow;
class IFrameDriver;
class RenderSystem;

class IPlatform : public Validated, public SystemTraits {
public:
    // Replaces every system message box (caption, text); null restores the system boxes.
    using MessageBoxHandler = std::function<void(const std::string& caption, const std::string& text)>;

    IPlatform();
    virtual ~IPlatform();
    IPlatform(const IPlatform&) = delete;
    IPlatform& operator=(const IPlatform&) = delete;

    static IPlatform* m_instance;

    virtual IWindow* createWindow(int32_t width, int32_t height) = 0;
    virtual int runMainLoop() = 0;
    virtual std::string getClipboardText() { return {}; }
    virtual bool setClipboardText(const std::string& text) { return false; }
    virtual void callVirtualKeyboardWithFrame(const Rectangle<float>& frame) {}
    virtual void hideVirtualKeyboard() {}
    // A modal box with the text and an OK button (or a log row while boxes are logged).
    virtual void showMessageBox(const std::string& text);
    virtual uint32_t getTotalPhysMemorySize() { return 0; }
    virtual uint32_t getAvailablePhysMemorySize() { return 0; }
    // Asks the player for a file; false when no file was chosen (nothing on this platform).
    virtual bool getOpenFileName(std::string& path) { return false; }
    // Opens an http or https address in the desktop's browser; anything else is refused.
    virtual bool openUrlInBrowser(const std::string& url) { return false; }

    IWindow* getWindow() const;
    RenderSystem* getRenderSystem() const;
    // Whether createWindow produced a window with a GL context and its render system.
    bool hasRenderSystem() const { return m_renderSystem != nullptr; }
    void exit() { m_exitRequested = true; }
    bool isExitRequested() const { return m_exitRequested; }
    // Another running game holds the storage folder chosen once the edition was known: the start
    // was refused (its message shown) and goes no further than a shutdown of what it set up.
    bool isRefusedAsSecondInstance() const { return m_refusedAsSecondInstance; }

    // The storage folder as it is now (StorageFolder): ask for it at each use.
    std::string getStoragePath() const { return StorageFolder::path(); }
    const std::string& getResourcesDirectoryPath() const { return m_resourcesDirectoryPath; }
    const std::string& getPatchDirectoryPath() const { return m_patchDirectoryPath; }
    const std::string& getPackageFilePath() const { return m_packageFilePath; }
    const std::string& getPackagePassword() const { return m_packagePassword; }
    void setResourcesDirectoryPath(const std::string& path);
    void setStoragePath(const std::string& path);
    // A storage folder that may be inside the game's folder; `shown` is the path the row names.
    void setStoragePlace(const FolderPlace& place, const std::string& shown);
    void setPatchDirectoryPath(const std::string& path);

    void setUseBuiltInVirtualKeyboard(bool use) { m_useBuiltInVirtualKeyboard = use; }
    bool isUsingBuiltInVirtualKeyboard() const { return m_useBuiltInVirtualKeyboard; }

    // Reads a data file whose text is a web address and opens it at the next update.
    void openUrlFromFile(const std::string& path);
    void openDeferredUrl();
    const std::string& getDeferredUrl() const { return m_deferredUrlToOpen; }

    // Recomputes the storage folder for an edition's storage name.
    virtual void initStoragePath(const std::string& storageName) {}

    // What the main loop drives each turn and the window's input reaches (not owned).
    void setFrameDriver(IFrameDriver* driver) { m_frameDriver = driver; }
    IFrameDriver* getFrameDriver() const { return m_frameDriver; }
    // The main loop's clock; null restores the system clock. The platform owns it.
    void setClock(std::unique_ptr<FrameClock> clock);
    FrameClock& getClock() { return *m_clock; }

    static void setMessageBoxHandler(MessageBoxHandler handler);
    // Shows a system box and waits until it is closed, or logs it when a handler replaces boxes or
    // the run is headless. The box has one button, OK; a quit request (a termination signal) while
    // it waits closes it as if OK was pressed, and it goes when the game ends, however that comes.
    static void showSystemMessageBox(const std::string& caption, const std::string& text, bool warning = false);
    // The same; this one allocates nothing of its own unless a handler replaces the boxes (the
    // game's end shows its message when no memory can be had).
    static void showSystemMessageBox(const char* caption, const char* text, bool warning = false);

protected:
    IWindow* m_window = nullptr;
    RenderSystem* m_renderSystem = nullptr;
    bool m_exitRequested = false;
    bool m_refusedAsSecondInstance = false;
    std::string m_deferredUrlToOpen;
    std::string m_packageFilePath;
    std::string m_packagePassword;  // never logged
    std::string m_resourcesDirectoryPath;
    std::string m_patchDirectoryPath;
    bool m_useBuiltInVirtualKeyboard = false;
    IFrameDriver* m_frameDriver = nullptr;
    std::unique_ptr<FrameClock> m_clock;
};

// Whether the text (after trimming) is an http or https address without control characters.
bool isWebAddress(const std::string& text, std::string* trimmed = nullptr);

}  // namespace QOREngine
