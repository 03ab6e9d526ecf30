#pragma once
// The start-up settings record of the whole engine, filled by the entry function.
#include <cstdint>
#include <string>

namespace QOREngine {

struct QORApplicationDescriptor {
    QORApplicationDescriptor() = default;

    bool landscapeModeEnabled() const { return m_landscapeModeEnabled; }
    bool portraitModeEnabled() const { return m_portraitModeEnabled; }

    // What the script function setMinAlphaTestedValue stores: the low 8 bits of the value.
    void setMinAlphaTestedValue(int value) { m_minAlphaTestedValue = static_cast<uint8_t>(value & 0xFF); }
    int getMinAlphaTestedValue() const { return m_minAlphaTestedValue; }

    // Fills the secrets from QOR_PACKAGE_PASSWORD, QOR_SCRIPT_KEY and QOR_SAVE_KEY when they are set
    // and not empty; a variable set to nothing leaves the built-in value.
    void readSecretsFromEnvironment();

    // The descriptor of the running application (its copy), or null when none exists.
    static const QORApplicationDescriptor* active();
    static void setActive(const QORApplicationDescriptor* descriptor);
    // The active descriptor, or a default-built one when no application runs (tests, tools).
    static const QORApplicationDescriptor& current();

    std::string m_title = "QOR Application";
    std::string m_storageName;
    std::string m_packageFileName;
    std::string m_packagePassword;  // never logged
    std::string m_scriptKey;        // never logged
    std::string m_saveKey;          // never logged
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_fullscreen = false;
    // Development and test runs: the first window is windowed whatever the player's profile says.
    bool m_forceWindowed = false;
    bool m_widescreen = true;
    float m_defaultMusicVolume = 0.5f;
    float m_defaultSoundVolume = 0.5f;
    float m_defaultVoiceVolume = 0.5f;
    bool m_singleInstance = true;
    bool m_consoleEnabled = false;
    int32_t m_baseWorldWidth = 0;
    int32_t m_baseWorldHeight = 0;
    bool m_baseWorldAtOrigin = false;
    std::string m_defaultProfileName;
    bool optionsMenuButtonEnabled = true;
    bool optionsSoundVolumeEnabled = true;
    bool optionsMusicVolumeEnabled = true;
    bool optionsFullScreenEnabled = true;
    bool optionsWideScreenEnabled = true;
    bool optionsUseCustomCursorEnabled = true;
    bool externalLinksEnabled = true;
    bool forceCustomCursor = false;
    bool extraContent = true;
    bool m_screensaverInWindowedMode = true;
    bool allowScreenshots = false;
    std::string m_logDirectory;
    bool m_loggingEnabled = true;
    bool m_checkGLErrors = false;
    bool m_verticalSync = false;
    bool m_doubleBuffered = true;
    bool m_useShaders = false;
    uint32_t m_targetFPS = 0;
    bool m_cullingEnabled = false;
    uint8_t m_minAlphaTestedValue = 1;
    bool m_recreateContextOnModeChange = false;
    bool m_fourByThreeFullscreenWorld = false;
    int32_t m_worldSizeMode = 0;
    int32_t m_worldHeight = 0;
    bool m_portraitModeEnabled = false;
    bool m_landscapeModeEnabled = true;
    bool m_cancelLoadingOnRelease = false;
};

}  // namespace QOREngine
