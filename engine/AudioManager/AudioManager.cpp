/*
 * Turns the engine's audio requests into calls on the audio layer and keeps the category lists and
 * volumes behind them. Playback and loading need a successful init; the volume setters store their
 * values even without one. A streamed track enters through createStreamTrack, which ties a layer
 * stream to the track's data stream, and the file procedures at the end then serve the layer's
 * reads. Samples bypass the track lists and take a playback channel for each play.
 */
#include "AudioManager/AudioManager.h"

#include <algorithm>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioTrack.h"
#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/QORApplication.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

AudioManager* AudioManager::s_current = nullptr;

namespace {

// Samples keep up to three playbacks; a fourth takes over the one that has played longest.
constexpr int kSamplePlaybacks = 3;

// Erases the first match and keeps the order of the rest; an unlisted track changes nothing, which
// the tracks' load functions count on when they remove before adding.
template <class Track>
void removeFirst(std::vector<Track*>& list, Track* track) {
    auto it = std::find(list.begin(), list.end(), track);
    if (it != list.end()) list.erase(it);
}

// A track at 0.5 in a category at 0.4 gets 0.2. The four lists hold different pointer types, hence
// the template.
template <class Track>
void applyCategoryVolume(const std::vector<Track*>& list, float categoryVolume) {
    // The fade level is not part of this product: a fading track gets it back at its next update.
    for (Track* track : list) audio::channelSetVolume(track->getChannel(), track->getVolume() * categoryVolume);
}

// A negative or NaN volume keeps the stored one.
void storeVolume(float& stored, float volume) {
    // There is no upper limit here: 1.5 is stored as it is, a track at 0.5 then gets 0.75, and the
    // layer clamps only the product.
    if (volume >= 0.f) stored = volume;
}

}  // namespace

AudioManager::AudioManager() {
    if (!s_current) s_current = this;
}

AudioManager::~AudioManager() {
    // Frees the streams still open; with s_current cleared next, tracks that die later find no
    // manager and leave their old handles alone.
    if (m_initialized) audio::free();
    if (s_current == this) s_current = nullptr;
}

void AudioManager::init() {
    if (!audio::init(44100)) {
        m_errorCode = audio::errorGetCode();
        // A failure that came without a code still gets one, so getErrorCode() is non-zero after
        // any failed init.
        if (m_errorCode == 0) m_errorCode = audio::ErrorUnknown;
        QOR_LOG_ERROR("Can't initialize audio device. Error '%i'.", m_errorCode);
        audio::free();
        return;
    }
    QOR_LOG_INFO("AudioManager init %i", int(audio::version()));
    m_initialized = true;
}

void AudioManager::pause() {
    if (!isUsable()) return;
    if (!audio::pause()) QOR_LOG_ERROR("AudioManager::pause. Error '%i'.", audio::errorGetCode());
    m_paused = true;
}

bool AudioManager::start() {
    if (!isUsable()) return false;
    if (!audio::start()) {
        QOR_LOG_ERROR("AudioManager::start. Error '%i'.", audio::errorGetCode());
        return false;
    }
    // Cleared only once the layer has resumed, so a failed start leaves isPaused() as it was.
    m_paused = false;
    return true;
}

void AudioManager::showSoundNotAvailable() {
    if (QORApplication::m_instance)
        QORApplication::m_instance->displayLocalizedMessage("SOUND_IS_NOT_AVAILABLE", "Sound is not available.");
}

void AudioManager::inGamePause() {
    if (!isUsable()) return;
    auto pauseList = [](const auto& list) {
        for (AudioTrack* track : list) {
            // The in-game mark set below records which tracks this pause touched; inGameResume
            // goes by it and leaves the others alone.
            if (!track->isPlayingFlag()) continue;
            track->pause();
            track->setPausedInGame(true);
        }
    };
    pauseList(m_soundTracks);
    pauseList(m_voiceTracks);
}

void AudioManager::inGameResume() {
    if (!isUsable()) return;
    auto resumeList = [](const auto& list) {
        for (AudioTrack* track : list) {
            if (!track->isPausedInGame()) continue;
            // For a track still paused, play takes its resume branch and goes on from the same
            // place instead of starting over.
            track->play();
            track->setPausedInGame(false);
        }
    };
    resumeList(m_soundTracks);
    resumeList(m_voiceTracks);
}

void AudioManager::setSoundVolume(float volume) {
    storeVolume(m_soundVolume, volume);
    if (isUsable()) applyCategoryVolume(m_soundTracks, m_soundVolume);
}

void AudioManager::setMusicVolume(float volume) {
    storeVolume(m_musicVolume, volume);
    if (isUsable()) applyCategoryVolume(m_musicTracks, m_musicVolume);
}

void AudioManager::setAmbientVolume(float volume) {
    storeVolume(m_ambientVolume, volume);
    if (isUsable()) applyCategoryVolume(m_ambientTracks, m_ambientVolume);
}

void AudioManager::setVoiceVolume(float volume) {
    storeVolume(m_voiceVolume, volume);
    if (isUsable()) applyCategoryVolume(m_voiceTracks, m_voiceVolume);
}

uint32_t AudioManager::loadSample(const void* data, uint32_t length, const std::string& name) {
    if (!isUsable()) return 0;
    uint32_t sample = audio::sampleLoad(data, length, kSamplePlaybacks, audio::kSampleOverPosition);
    if (!sample) {
        if (name.empty())
            QOR_LOG_ERROR("Can't load sound. Error '%i'.", audio::errorGetCode());
        else
            QOR_LOG_ERROR("Can't load sound '%s'. Error '%i'.", name.c_str(), audio::errorGetCode());
    }
    return sample;
}

void AudioManager::playSample(uint32_t sample) {
    // No sample (its load failed, and said so with the file's name): nothing to play, nothing more to say.
    if (!isUsable() || !sample) return;
    uint32_t channel = audio::sampleGetChannel(sample);
    if (!channel) QOR_LOG_ERROR("Can't get channel. Error '%i'.", audio::errorGetCode());
    // Set before the start, so nothing sounds at another level. Later setSoundVolume calls walk
    // the tracks only and do not reach this playback.
    audio::channelSetVolume(channel, m_soundVolume);
    if (!audio::channelPlay(channel, false)) QOR_LOG_ERROR("Can't play channel. Error '%i'.", audio::errorGetCode());
}

uint32_t AudioManager::createStreamTrack(AudioTrack* track, const std::string& path) {
    if (!isUsable()) return 0;
    track->m_dataStream = INSTANCE(ResourceManager)->openDataStream(path);
    QOR_ASSERT(track->m_dataStream != NULL);
    if (!track->m_dataStream) {
        // Without a file there is nothing the stream could read.
        QOR_LOG_ERROR("Can't load SreamTrack '%s'. Error '%i'.", path.c_str(), int(audio::ErrorFileOpen));
        return 0;
    }
    audio::FileProcs procs = {nullptr, &fileLengthProc, &fileReadProc, &fileSeekProc};
    // The stream gets a bare pointer that the track's m_dataStream keeps alive, so the stream must
    // be freed before that member changes. With no close procedure, releasing the data stream
    // stays with the track.
    uint32_t stream = audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, procs, track->m_dataStream.get());
    if (!stream) QOR_LOG_ERROR("Can't load SreamTrack '%s'. Error '%i'.", path.c_str(), audio::errorGetCode());
    return stream;
}

void AudioManager::removeSoundTrack(SoundTrack* track) { removeFirst(m_soundTracks, track); }
void AudioManager::removeMusicTrack(MusicTrack* track) { removeFirst(m_musicTracks, track); }
void AudioManager::removeAmbientTrack(AmbientTrack* track) { removeFirst(m_ambientTracks, track); }
void AudioManager::removeVoiceTrack(VoiceTrack* track) { removeFirst(m_voiceTracks, track); }

uint64_t AudioManager::fileLengthProc(void* user) {
    // Clamped before the cast: a size of -1 would otherwise become 18446744073709551615 bytes.
    return uint64_t(std::max<int64_t>(static_cast<DataStream*>(user)->getSize64(), 0));
}

uint32_t AudioManager::fileReadProc(void* buffer, uint32_t length, void* user) {
    int64_t got = static_cast<DataStream*>(user)->read64(buffer, length);
    // A negative result becomes 4294967295, which stays distinct from 0, a read that got nothing.
    return got < 0 ? uint32_t(-1) : uint32_t(got);
}

bool AudioManager::fileSeekProc(uint64_t offset, void* user) {
    return static_cast<DataStream*>(user)->seek64(int64_t(offset));
}

}  // namespace QOREngine
