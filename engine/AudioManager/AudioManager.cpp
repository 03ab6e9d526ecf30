#include "AudioManager/AudioManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "Core/Log/Log.h"
#include "Main/QORApplication.h"

namespace QOREngine {

namespace {
ALCdevice* device(void* handle) { return static_cast<ALCdevice*>(handle); }
}  // namespace

AudioManager::AudioManager() = default;

AudioManager::~AudioManager() {
    if (m_context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_context));
    }
    if (m_device) alcCloseDevice(device(m_device));
}

void AudioManager::init() {
    m_device = alcOpenDevice(nullptr);
    if (!m_device) {
        m_errorCode = EErrorNoDevice;
    } else {
        m_context = alcCreateContext(device(m_device), nullptr);
        if (!m_context || !alcMakeContextCurrent(static_cast<ALCcontext*>(m_context))) m_errorCode = EErrorNoContext;
    }
    if (m_errorCode != ENoError) QOR_LOG_ERROR("Can't initialize audio device. Error '%i'.", m_errorCode);
    else m_initialized = true;
    QOR_LOG_INFO("AudioManager init %i", m_initialized ? 1 : 0);
}

void AudioManager::pause() {
    if (!m_initialized || m_errorCode != ENoError) return;
    if (alcIsExtensionPresent(device(m_device), "ALC_SOFT_pause_device")) {
        auto pauseDevice = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device(m_device), "alcDevicePauseSOFT"));
        if (pauseDevice) pauseDevice(device(m_device));
        ALCenum error = alcGetError(device(m_device));
        if (error != ALC_NO_ERROR) QOR_LOG_ERROR("AudioManager::pause. Error '%i'.", int(error));
    }
    m_paused = true;
}

bool AudioManager::start() {
    if (!m_initialized || m_errorCode != ENoError) return false;
    if (alcIsExtensionPresent(device(m_device), "ALC_SOFT_pause_device")) {
        auto resumeDevice =
            reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device(m_device), "alcDeviceResumeSOFT"));
        if (resumeDevice) resumeDevice(device(m_device));
        ALCenum error = alcGetError(device(m_device));
        if (error != ALC_NO_ERROR) {
            QOR_LOG_ERROR("AudioManager::start. Error '%i'.", int(error));
            return false;
        }
    }
    m_paused = false;
    return true;
}

void AudioManager::showSoundNotAvailable() {
    if (QORApplication::m_instance)
        QORApplication::m_instance->displayLocalizedMessage("SOUND_IS_NOT_AVAILABLE", "Sound is not available.");
}

}  // namespace QOREngine
