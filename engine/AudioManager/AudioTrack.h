#pragma once
// Streamed tracks: music, ambience, voice lines and longer sounds, each playing one stream of
// the audio layer. A track is an entity: the tree's update drives its fades and detects its end
// (onEndTrack, also reachable as "onFinish" from scripts). The four kinds differ in their
// category (list and volume of the audio manager), their fade duration and whether they fade
// out before their end:
//   MusicTrack   music     2.0 s  fades out during its last fade duration
//   AmbientTrack ambient   2.0 s
//   VoiceTrack   voice     0.1 s
//   SoundTrack   sound     0.01 s (below the 0.1 s floor of setFadeDuration)
// The channel's volume is volume x fade level x category volume.
#include <cstdint>
#include <string>

#include "Core/Entity/Entity.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class DataStream;

class AudioTrack : public Entity {
public:
    enum EAudioFading { EAudioFadingNone = 0, EAudioFadingUp = 1, EAudioFadingDown = 2 };

    AudioTrack();
    ~AudioTrack() override;

    bool isOfKind(int kind) const override { return kind == QORKindAudioTrack || Entity::isOfKind(kind); }
    void updateSelf(float dt) override;

    virtual void load(const std::string& path);
    virtual void play();
    virtual void pause();
    virtual void stop();
    virtual void restart();
    virtual void setVolume(float volume);
    virtual float getVolume() const { return m_volume; }
    virtual void setFadeDuration(float seconds);
    virtual void setFading(EAudioFading fading);
    virtual void setRepeated(bool repeated);
    virtual uint32_t getChannel() const { return m_channel; }

    bool isPlaying() const;
    bool isRepeated() const { return m_repeated; }
    bool isPaused() const { return m_paused; }
    // The playing flag alone (set by play, cleared by stop and at the end), whatever the channel.
    bool isPlayingFlag() const { return m_playing; }
    double getDuration() const;
    double getTimePosition() const;
    // A time that is not finite is refused with a warning row; one past the end changes nothing.
    void setTimePosition(double seconds);
    void setFadingOnEnd(bool fadingOnEnd) { m_fadingOnEnd = fadingOnEnd; }
    bool isFadingOnEnd() const { return m_fadingOnEnd; }

    float getFadeLevel() const { return m_fadeLevel; }
    float getFadeDuration() const { return m_fadeDuration; }
    EAudioFading getFading() const { return m_fading; }
    const std::string& getPath() const { return m_path; }
    // Set by the audio manager's in-game pause.
    bool isPausedInGame() const { return m_pausedInGame; }
    void setPausedInGame(bool paused) { m_pausedInGame = paused; }

    Notification<void()> onEndTrack;
    Ptr<DataStream> m_dataStream;

protected:
    // The category volume that scales this track (the base class uses the music volume).
    virtual float categoryVolume() const;
    // Loads the stream and, when usable, applies fade level x volume x category volume.
    void loadStream(const std::string& path);
    // Stops and frees the stream (before the data stream it reads from goes).
    void releaseChannel();

    uint32_t m_channel = 0;
    float m_volume = 1.f;
    float m_fadeLevel = 0.f;
    float m_fadeDuration = 2.f;
    EAudioFading m_fading = EAudioFadingNone;
    bool m_playing = false;
    bool m_paused = false;
    bool m_repeated = false;
    bool m_pausedInGame = false;
    std::string m_path;
    bool m_fadingOnEnd = false;
};

class MusicTrack : public AudioTrack {
public:
    explicit MusicTrack(const std::string& path);
    ~MusicTrack() override;
    void load(const std::string& path) override;
};

class AmbientTrack : public AudioTrack {
public:
    explicit AmbientTrack(const std::string& path);
    ~AmbientTrack() override;
    void load(const std::string& path) override;

protected:
    float categoryVolume() const override;
};

class VoiceTrack : public AudioTrack {
public:
    explicit VoiceTrack(const std::string& path);
    ~VoiceTrack() override;
    void load(const std::string& path) override;

protected:
    float categoryVolume() const override;
};

class SoundTrack : public AudioTrack {
public:
    explicit SoundTrack(const std::string& path);
    ~SoundTrack() override;
    void load(const std::string& path) override;

protected:
    float categoryVolume() const override;
};

// The script factories' bodies: a new track of the kind, loaded from the path.
MusicTrack* CreateMusicTrack(const std::string& path);
AmbientTrack* CreateAmbientTrack(const std::string& path);
VoiceTrack* CreateVoiceTrack(const std::string& path);
SoundTrack* CreateSoundTrack(const std::string& path);

}  // namespace QOREngine
