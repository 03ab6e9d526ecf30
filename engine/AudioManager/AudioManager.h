#pragma once
// The one object through which the engine talks to the audio layer: it opens the output, keeps
// the streamed tracks in four categories (sound, music, ambient, voice) with a volume each,
// loads and plays in-memory samples, creates the streams that read audio files through the
// engine's data streams, and pauses the sound and voice categories for the game's own pause.
//
// The application owns it (creates it early, initialises it once the window exists, deletes
// it after the entity tree); tracks reach it through AudioManager::current(). The manager never
// owns tracks: they join their category list when they load and leave it when they die.
// "Usable" means initialised with no error; once the output could not be opened every
// operation of the manager, the tracks and the sound effects does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class AudioTrack;
class MusicTrack;
class AmbientTrack;
class VoiceTrack;
class SoundTrack;

// Validated so that scripts holding the global "AudioManager" are refused once it is gone.
class AudioManager : public Validated {
public:
    AudioManager();
    virtual ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // The live manager (null when none exists).
    static AudioManager* current() { return s_current; }

    // Opens the output; a failure stores the layer's error code and sound is not available.
    void init();
    // Global output pause and resume (focus loss); true when done.
    void pause();
    bool start();
    // Shows "Sound is not available." (or the string table's text) through the application.
    void showSoundNotAvailable();

    // The game's own pause: playing sound and voice tracks pause, music and ambience go on.
    void inGamePause();
    void inGameResume();

    // Category volumes: negative values and NaN keep the stored volume, which is then applied
    // again (track volume x category volume) to every track of the category.
    void setSoundVolume(float volume);
    void setMusicVolume(float volume);
    void setAmbientVolume(float volume);
    void setVoiceVolume(float volume);
    float getSoundVolume() const { return m_soundVolume; }
    float getMusicVolume() const { return m_musicVolume; }
    float getAmbientVolume() const { return m_ambientVolume; }
    float getVoiceVolume() const { return m_voiceVolume; }

    // A sample from a whole file in memory (the caller keeps the bytes); 0 on failure, with an
    // error row that names the file (`name`) when it is given.
    uint32_t loadSample(const void* data, uint32_t length, const std::string& name = std::string());
    // A new playback of the sample at the sound volume of this moment; sample 0 (a load that
    // failed) plays nothing and writes no row.
    void playSample(uint32_t sample);
    // Opens the path as the track's data stream and creates a stream reading it; 0 on failure
    // (also when no file exists for the path).
    uint32_t createStreamTrack(AudioTrack* track, const std::string& path);

    void addSoundTrack(SoundTrack* track) { m_soundTracks.push_back(track); }
    void addMusicTrack(MusicTrack* track) { m_musicTracks.push_back(track); }
    void addAmbientTrack(AmbientTrack* track) { m_ambientTracks.push_back(track); }
    void addVoiceTrack(VoiceTrack* track) { m_voiceTracks.push_back(track); }
    void removeSoundTrack(SoundTrack* track);
    void removeMusicTrack(MusicTrack* track);
    void removeAmbientTrack(AmbientTrack* track);
    void removeVoiceTrack(VoiceTrack* track);
    const std::vector<SoundTrack*>& getSoundTracks() const { return m_soundTracks; }
    const std::vector<MusicTrack*>& getMusicTracks() const { return m_musicTracks; }
    const std::vector<AmbientTrack*>& getAmbientTracks() const { return m_ambientTracks; }
    const std::vector<VoiceTrack*>& getVoiceTracks() const { return m_voiceTracks; }

    bool isInitialized() const { return m_initialized; }
    bool isUsable() const { return m_initialized && m_errorCode == 0; }
    int getErrorCode() const { return m_errorCode; }
    bool isPaused() const { return m_paused; }

    // The audio layer's file procedures over a track's data stream (the user value).
    static uint64_t fileLengthProc(void* user);
    static uint32_t fileReadProc(void* buffer, uint32_t length, void* user);
    static bool fileSeekProc(uint64_t offset, void* user);

private:
    static AudioManager* s_current;

    bool m_initialized = false;
    std::vector<SoundTrack*> m_soundTracks;
    float m_soundVolume = 1.f;
    std::vector<MusicTrack*> m_musicTracks;
    float m_musicVolume = 1.f;
    float m_ambientVolume = 1.f;
    std::vector<AmbientTrack*> m_ambientTracks;
    std::vector<VoiceTrack*> m_voiceTracks;
    float m_voiceVolume = 1.f;
    int m_errorCode = 0;
    bool m_paused = false;
};

}  // namespace QOREngine
