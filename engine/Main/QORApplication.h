#pragma once
// The one object that owns a running game: the descriptor copy, the platform (with the window and
// the render system), the audio manager and the world sizes; it runs the start-up sequence,
// answers the per-frame update, pauses on focus loss and shuts everything down in order.
#include <memory>
#include <string>

#include "Core/Input/QORKey.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"
#include "Main/QORApplicationDescriptor.h"
#include "Main/WorldTypes.h"

namespace QOREngine {

class IPlatform;
class AudioManager;

class QORApplication : public Validated {
public:
    explicit QORApplication(const QORApplicationDescriptor& descriptor);
    virtual ~QORApplication();
    QORApplication(const QORApplication&) = delete;
    QORApplication& operator=(const QORApplication&) = delete;

    static QORApplication* m_instance;

    // initApplication, then the platform's main loop.
    virtual int run();
    // The game's start, called last by initApplication.
    virtual void initializeGame() {}
    // The game update (after the frame driver's own).
    virtual void update(float dt);

    void initApplication();

    const Vector2<float>& getBaseWorldSize() const;
    const Vector2<float>& getExtendedWorldSize() const;
    const Vector2<float>& getWorldSizeInWindowedMode() const;
    Vector2<float> getWorldSizeForAspect(float aspect) const;
    const QORApplicationDescriptor& getApplicationDescriptor() const { return m_descriptor; }
    QORApplicationDescriptor& getMutableDescriptor() { return m_descriptor; }
    AudioManager* getAudioManager() const { return m_audioManager; }
    IPlatform* getPlatform() const { return m_platform; }

    void onFocusChange(bool active);
    void resume();
    bool isPausePending() const { return m_isPausePending; }
    float getPauseDelay() const { return m_pauseDelay; }
    void setPauseDelay(float delay) { m_pauseDelay = delay; }

    void makeScreenshot(QORKey key, int count, int character);
    void displayMessage(const std::string& text, bool useSystemBox);
    void displayLocalizedMessage(const std::string& key, const std::string& fallback);
    void showDebugInfo();
    void hideDebugInfo();
    // Also switches the outline every drawn object adds to its drawing.
    void setDebugBorderActive(bool active);
    bool isDebugBorderActive() const;
    // Every rendering resource made again on the current context (after the window re-created
    // it, and by the console command "reload_context").
    void reloadContext();
    // Opens the current HTML log with the desktop's default program (console "log_browse").
    static bool browseLog();
    void setRespondingChainLogMode(int mode) { m_respondingChainLogMode = mode; }
    int getRespondingChainLogMode() const { return m_respondingChainLogMode; }

    // The three world sizes of a descriptor (logs the descriptor's assertions).
    static void computeWorldSizes(const QORApplicationDescriptor& descriptor, Vector2<float>& base,
                                  Vector2<float>& extended, Vector2<float>& windowed);
    // The edition's storage name: the descriptor's name followed by "_CE"/"_SE", or "CE"/"SE" alone.
    static std::string editionStorageName(const std::string& storageName, bool collectorsEdition);
    // Whether a key event is the screenshot hotkey (Ctrl+F12 pressed in this frame).
    static bool isScreenshotHotkey(QORKey key, int count, bool ctrl, bool alt, bool shift);

    Notification<void(bool)> onScreenModeChange;
    Notification<void(int, int)> onScreenRatioChange;
    Notification<void(bool)> onScreenOrientationChange;
    Notification<void()> onDidFinishLaunching;

protected:
    // Whether a data file exists under the resources folder (or in the package).
    bool resourceItemExists(const std::string& path) const;

    float m_pauseDelay = 0.f;
    IPlatform* m_platform = nullptr;
    AudioManager* m_audioManager = nullptr;
    Vector2<float> m_baseWorldSize;
    Vector2<float> m_extendedWorldSize;
    Vector2<float> m_worldSizeInWindowedMode;
    int m_respondingChainLogMode = 0;
    QORApplicationDescriptor m_descriptor;
    bool m_isPausePending = false;
    // The name of the last screenshot asked for, without its suffix, and the suffix it took (1:
    // none): another one in the same second takes the next.
    std::string m_lastScreenshotStem;
    int m_lastScreenshotSuffix = 0;
};

}  // namespace QOREngine
