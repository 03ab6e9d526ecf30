/*
 * Runs each track as a small state machine on top of one layer stream. Loading frees the old
 * stream, has the manager create a new one and puts the track in its category list. play, restart
 * and stop set the flags and a fade direction; updateSelf then moves the fade level with time,
 * stops the channel when a fade-out reaches 0 and notifies the natural end. Layer calls are made
 * only while the manager is usable, but the flags change regardless.
 */
#include "AudioManager/AudioTrack.h"

#include <cmath>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"

namespace QOREngine {

namespace {

bool usable() {
    AudioManager* manager = AudioManager::current();
    return manager && manager->isUsable();
}

// The message must hold one %i, filled with the error code of the layer call that has just failed.
void logFailure(bool ok, const char* message) {
    if (!ok) QOR_LOG_ERROR(message, audio::errorGetCode());
}

// Starts or resumes a track's channel. A track without one (its file missing or not a sound,
// which its load named) has nothing to play and says nothing more.
void playChannel(uint32_t channel, bool restart) {
    if (channel && usable()) logFailure(audio::channelPlay(channel, restart), "Can't play channel. Error '%i'.");
}

}  // namespace

AudioTrack::AudioTrack() = default;

// The four kinds have already freed their stream in their own destructors, so m_channel is 0 here
// and releaseChannel acts only for a plain AudioTrack.
AudioTrack::~AudioTrack() {
    releaseChannel();
    onEndTrack.removeAll();
    m_dataStream = nullptr;
}

void AudioTrack::releaseChannel() {
    if (m_channel && usable()) {
        logFailure(audio::channelStop(m_channel), "Can't stop channel. Error '%i'.");
        // Synchronous: the worker is out of the file procedures before the data stream goes.
        logFailure(audio::streamFree(m_channel), "Can't free stream. Error '%i'.");
    }
    // Zeroed even when nothing was freed: a second call then does nothing, and a handle that
    // outlived the manager is never used again.
    m_channel = 0;
}

float AudioTrack::categoryVolume() const {
    AudioManager* manager = AudioManager::current();
    return manager ? manager->getMusicVolume() : 1.f;
}

void AudioTrack::load(const std::string& path) {
    // A stream loaded before is freed first, while its data stream still exists.
    releaseChannel();
    AudioManager* manager = AudioManager::current();
    m_channel = manager ? manager->createStreamTrack(this, path) : 0;
    m_path = path;
}

void AudioTrack::loadStream(const std::string& path) {
    // The qualified call bypasses virtual dispatch; a plain load(path) would land in the derived
    // load, which calls loadStream again without end.
    AudioTrack::load(path);
    if (usable()) audio::channelSetVolume(m_channel, m_fadeLevel * m_volume * categoryVolume());
}

// A paused track resumes in place, a track not playing starts from the beginning, and one already
// playing is left alone. After stop the playing flag is down, so play starts over even during the
// fade-out.
void AudioTrack::play() {
    if (m_paused) {
        m_paused = false;
        playChannel(m_channel, false);
        setFading(EAudioFadingNone);
        m_playing = true;
    } else if (!m_playing) {
        // The fade starts at 0 before the channel sounds, so the first samples are silent.
        setFading(EAudioFadingUp);
        setVolume(m_volume);
        playChannel(m_channel, true);
        m_playing = true;
    }
}

void AudioTrack::restart() {
    m_playing = true;
    setFading(EAudioFadingUp);
    setVolume(m_volume);
    playChannel(m_channel, true);
}

void AudioTrack::pause() {
    if (!m_playing || m_paused) return;
    // m_playing stays set, so isPlayingFlag() is also true for a paused track.
    m_paused = true;
    if (m_channel && usable()) logFailure(audio::channelPause(m_channel), "Can't pause channel. Error '%i'.");
}

void AudioTrack::stop() {
    // The channel is not stopped here: it sounds on through the fade until updateSelf stops it, so
    // the track must keep being updated. With the flag down, no onEndTrack follows.
    m_playing = false;
    m_paused = false;
    setFading(EAudioFadingDown);
}

void AudioTrack::setVolume(float volume) {
    m_volume = volume;
    if (usable()) {
        // With volume 0.8, fade level 0.5 and category volume 0.5 the channel gets 0.2; m_volume
        // itself stays 0.8.
        float level = volume * m_fadeLevel;
        level = level * categoryVolume();
        audio::channelSetVolume(m_channel, level);
    }
}

// The floor keeps the divisor in updateSelf above zero.
void AudioTrack::setFadeDuration(float seconds) {
    // NaN falls to the floor as well.
    m_fadeDuration = seconds >= 0.1f ? seconds : 0.1f;
}

void AudioTrack::setFading(EAudioFading fading) {
    if (fading == EAudioFadingUp) {
        m_fading = EAudioFadingUp;
        m_fadeLevel = 0.f;
    } else if (fading == EAudioFadingDown) {
        m_fading = EAudioFadingDown;
        // A fade-out always has something to fade.
        if (m_fadeLevel < 0.01f) m_fadeLevel = 1.f;
    }
}

void AudioTrack::setRepeated(bool repeated) {
    m_repeated = repeated;
    if (usable()) audio::channelSetLoop(m_channel, repeated);
}

bool AudioTrack::isPlaying() const {
    // A paused or stalled channel is not stopped, so it still counts as playing.
    return m_playing && usable() && audio::channelIsActive(m_channel) != audio::ActiveStopped;
}

double AudioTrack::getDuration() const {
    if (!usable()) return -1.0;
    return audio::channelBytes2Seconds(m_channel, audio::channelGetLength(m_channel));
}

double AudioTrack::getTimePosition() const {
    if (!usable() || !m_channel) return 0.0;
    return audio::channelBytes2Seconds(m_channel, audio::channelGetPosition(m_channel));
}

void AudioTrack::setTimePosition(double seconds) {
    if (!std::isfinite(seconds)) {
        QOR_LOG_WARNING("AudioTrack::setTimePosition: %f refused for '%s'; the time must be a finite number of seconds.",
                        seconds, m_path.c_str());
        return;
    }
    // At 44100 Hz stereo, 1.5 s is 66150 frames, or 264600 bytes. A negative time converts to 0,
    // the beginning.
    if (usable()) audio::channelSetPosition(m_channel, audio::channelSeconds2Bytes(m_channel, seconds));
}

void AudioTrack::updateSelf(float dt) {
    if (!m_channel) return;
    if (m_fading == EAudioFadingDown) {
        // With dt 0.02 and a duration of 2.0 each update takes off 0.01, so a full fade lasts
        // about 100 updates.
        m_fadeLevel -= dt / m_fadeDuration;
        if (m_fadeLevel <= 0.f) {
            m_fadeLevel = 0.f;
            m_fading = EAudioFadingNone;
            // After stop() the update ends at the m_playing test below; after a fade before the
            // end m_playing is still set, and the stopped channel leads on to onEndTrack.
            if (usable()) logFailure(audio::channelStop(m_channel), "Can't stop channel. Error '%i'.");
        }
        setVolume(m_volume);
    } else if (m_fading == EAudioFadingUp) {
        m_fadeLevel += dt / m_fadeDuration;
        if (m_fadeLevel >= 1.f) {
            m_fadeLevel = 1.f;
            m_fading = EAudioFadingNone;
        }
        setVolume(m_volume);
    }
    if (!m_playing) return;
    if (m_fadingOnEnd) {
        double remaining = getDuration() - getTimePosition();
        // With a 2.0 s fade, a 180 s track starts fading once its position passes 178 s. The last
        // test keeps a running fade-out from being set again.
        if (m_fadeDuration > remaining && !m_repeated && m_fading != EAudioFadingDown) setFading(EAudioFadingDown);
    }
    if (usable() && audio::channelIsActive(m_channel) != audio::ActiveStopped) return;
    if (!m_repeated) {
        // Cleared before the listeners run, so one that calls play() starts the track again.
        m_playing = false;
        onEndTrack.notify();
    }
}

// --- the four kinds ---

namespace {
AudioManager* managerOf() { return AudioManager::current(); }
}  // namespace

MusicTrack::MusicTrack(const std::string& path) {
    m_fadeDuration = 2.f;
    m_fadingOnEnd = true;
    MusicTrack::load(path);
}
MusicTrack::~MusicTrack() {
    releaseChannel();
    if (AudioManager* manager = managerOf()) manager->removeMusicTrack(this);
}
void MusicTrack::load(const std::string& path) {
    loadStream(path);
    if (AudioManager* manager = managerOf()) {
        // Removing first keeps a reloaded track from being listed twice, which would also leave a
        // dangling entry after its destructor removed just one.
        manager->removeMusicTrack(this);
        manager->addMusicTrack(this);
    }
}

AmbientTrack::AmbientTrack(const std::string& path) {
    m_fadeDuration = 2.f;
    AmbientTrack::load(path);
}
AmbientTrack::~AmbientTrack() {
    releaseChannel();
    if (AudioManager* manager = managerOf()) manager->removeAmbientTrack(this);
}
void AmbientTrack::load(const std::string& path) {
    loadStream(path);
    if (AudioManager* manager = managerOf()) {
        manager->removeAmbientTrack(this);
        manager->addAmbientTrack(this);
    }
}
float AmbientTrack::categoryVolume() const {
    AudioManager* manager = managerOf();
    return manager ? manager->getAmbientVolume() : 1.f;
}

VoiceTrack::VoiceTrack(const std::string& path) {
    m_fadeDuration = 0.1f;
    VoiceTrack::load(path);
}
VoiceTrack::~VoiceTrack() {
    releaseChannel();
    if (AudioManager* manager = managerOf()) manager->removeVoiceTrack(this);
}
void VoiceTrack::load(const std::string& path) {
    loadStream(path);
    if (AudioManager* manager = managerOf()) {
        manager->removeVoiceTrack(this);
        manager->addVoiceTrack(this);
    }
}
float VoiceTrack::categoryVolume() const {
    AudioManager* manager = managerOf();
    return manager ? manager->getVoiceVolume() : 1.f;
}

SoundTrack::SoundTrack(const std::string& path) {
    // Shorter than a typical frame: with dt 0.02 the step is 2, so the level reaches its limit in
    // a single update.
    m_fadeDuration = 0.01f;
    SoundTrack::load(path);
}
SoundTrack::~SoundTrack() {
    releaseChannel();
    if (AudioManager* manager = managerOf()) manager->removeSoundTrack(this);
}
void SoundTrack::load(const std::string& path) {
    loadStream(path);
    if (AudioManager* manager = managerOf()) {
        manager->removeSoundTrack(this);
        manager->addSoundTrack(this);
    }
}
float SoundTrack::categoryVolume() const {
    AudioManager* manager = managerOf();
    return manager ? manager->getSoundVolume() : 1.f;
}

// These return a track even when its file could not be loaded; its channel is then 0 and play
// starts nothing.
MusicTrack* CreateMusicTrack(const std::string& path) { return new MusicTrack(path); }
AmbientTrack* CreateAmbientTrack(const std::string& path) { return new AmbientTrack(path); }
VoiceTrack* CreateVoiceTrack(const std::string& path) { return new VoiceTrack(path); }
SoundTrack* CreateSoundTrack(const std::string& path) { return new SoundTrack(path); }

}  // namespace QOREngine
