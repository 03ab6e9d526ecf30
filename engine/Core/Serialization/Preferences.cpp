#include "Core/Serialization/Preferences.h"

#include "Core/Serialization/PlayerFiles.h"
#include "Main/QORApplication.h"

namespace QOREngine {

const char* const kPreferencesElement = "Preferences";
const char* const kDataElement = "Data";
const char* const kMusicVolumeKey = "MusicVolume";
const char* const kSoundVolumeKey = "SoundVolume";
const char* const kVoiceVolumeKey = "VoiceVolume";
const char* const kFullscreenKey = "Fullscreen";
const char* const kWidescreenKey = "Widescreem";
const char* const kCustomCursorKey = "CustomCursor";

Preferences::Preferences() : m_musicVolume(0.5f), m_soundVolume(0.5f), m_voiceVolume(0.5f) {
    if (QORApplication* application = QORApplication::m_instance) {
        const QORApplicationDescriptor& descriptor = application->getApplicationDescriptor();
        m_musicVolume = descriptor.m_defaultMusicVolume;
        m_soundVolume = descriptor.m_defaultSoundVolume;
        m_voiceVolume = descriptor.m_defaultVoiceVolume;
    }
}

std::string Preferences::getText(const std::string& key) const {
    if (key == kMusicVolumeKey) return PlayerFiles::formatFloat(m_musicVolume);
    if (key == kSoundVolumeKey) return PlayerFiles::formatFloat(m_soundVolume);
    if (key == kVoiceVolumeKey) return PlayerFiles::formatFloat(m_voiceVolume);
    if (key == kFullscreenKey) return PlayerFiles::formatBool(m_fullscreen);
    if (key == kWidescreenKey) return PlayerFiles::formatBool(m_widescreen);
    if (key == kCustomCursorKey) return PlayerFiles::formatBool(m_customCursor);
    return std::string();
}

bool Preferences::setText(const std::string& key, const std::string& text) {
    if (key == kMusicVolumeKey) return PlayerFiles::parseFloat(text, m_musicVolume);
    if (key == kSoundVolumeKey) return PlayerFiles::parseFloat(text, m_soundVolume);
    if (key == kVoiceVolumeKey) return PlayerFiles::parseFloat(text, m_voiceVolume);
    if (key == kFullscreenKey) return PlayerFiles::parseBool(text, m_fullscreen);
    if (key == kWidescreenKey) return PlayerFiles::parseBool(text, m_widescreen);
    if (key == kCustomCursorKey) return PlayerFiles::parseBool(text, m_customCursor);
    return false;
}

}  // namespace QOREngine
