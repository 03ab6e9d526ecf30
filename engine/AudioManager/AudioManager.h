#pragma once
// The audio manager as start-up, focus pausing and shutdown need it: it opens the OpenAL Soft
// output device and context, pauses and restarts the output, and reports when sound is not
// available. Tracks, streaming and volumes come with the audio layer.
#include <string>

namespace QOREngine {

class AudioManager {
public:
    AudioManager();
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Opens the output; a failure stores a non-zero error code and sound is not available.
    void init();
    void pause();
    // Starts the output again after a pause; false when it is not usable.
    bool start();
    // Shows "Sound is not available." through the application when init failed.
    void showSoundNotAvailable();

    bool isInitialized() const { return m_initialized; }
    int getErrorCode() const { return m_errorCode; }
    bool isPaused() const { return m_paused; }

    enum EError { ENoError = 0, EErrorNoDevice = 1, EErrorNoContext = 2, EErrorStart = 3 };

private:
    bool m_initialized = false;
    int m_errorCode = ENoError;
    bool m_paused = false;
    void* m_device = nullptr;
    void* m_context = nullptr;
};

}  // namespace QOREngine
