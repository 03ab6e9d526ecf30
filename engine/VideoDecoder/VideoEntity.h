#pragma once
// A sprite whose picture is a video file. The decoder is chosen by the file name (".webm": WebM,
// ".ogg" / ".ogv": Ogg Theora); frames are paced to the frame time (at most one shown per
// update), kept in step with an optional soundtrack, uploaded to the GPU and reported to
// scripts; the end of the video finishes, loops or hides the entity.
//
// Two display paths: the software path (the decoder converts each frame to RGBA, uploaded into
// one texture sized like the picture) and the hardware path (the Y, U, V and, for an alpha video,
// A planes uploaded as luminance textures and converted by the built-in YUV shaders while
// drawing). The application's hardware-video flag chooses the path; it is off unless set.
//
// An alpha video is decoded twice as wide as its picture: colour on the left half, opacity (as
// luma) on the right half.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Math/Vector2.h"
#include "Core/Notification/Notification.h"
#include "GameObjects/SpriteEntity.h"
#include "ResourceManager/Resource.h"

namespace QOREngine {

class AudioTrack;
class Shader;
class Texture;
class VideoDecoder;
struct VideoFrame;

class VideoEntity : public SpriteEntity {
public:
    using DecoderFactory = std::function<std::unique_ptr<VideoDecoder>(const std::string& path)>;

    // The most frames one update decodes without showing to catch up with a soundtrack ahead.
    // Each skip is a full decode, so the count must not follow the lead unbounded: with a very
    // high rate (a frame time near 0) a lead of a second would mean up to a million decodes in
    // one frame. 30 frames is about a second of a usual clip (24 to 30 frames per second), so a
    // usual lag is made up at once and a longer one over the next few updates (the sound moves
    // on by only the update's time meanwhile).
    static constexpr int kMaxFramesSkippedPerUpdate = 30;

    VideoEntity(const std::string& path, bool alpha);
    ~VideoEntity() override;

    bool isOfKind(int kind) const override { return SpriteEntity::isOfKind(kind) || kind == QORKindVideo; }
    void updateSelf(float dt) override;
    void drawSelf() override;
    // Plays from where it stands (after the end: from the start); opens the decoder if needed.
    void play() override;
    // Stops and rewinds (to the first frame for a decoder that can rewind).
    void stop() override;
    void pause();

    // Frame time = 1 / fps; fps of 0 or less, infinite or not a number gives one frame per second.
    void setVideoFPS(float fps);
    float getVideoFPS() const { return 1.0f / m_frameTime; }
    float getFrameTime() const { return m_frameTime; }
    void setTime(float seconds);
    float getDuration();
    float getTimePosition();
    void setLooped(bool looped);
    bool isLooped() const;
    void setHideOnStop(bool hide) { m_hideOnStop = hide; }
    bool getHideOnStop() const { return m_hideOnStop; }
    // A different flag sets the video up again on the same path (the texture changes size).
    void setAlpha(bool alpha);
    bool isAlphaChannel() const { return m_alpha; }
    // A new soundtrack (or voice track) for the path, attached as a child and kept in step; the
    // previous one made here is destroyed.
    void setSoundTrack(const std::string& path);
    void setVoiceTrack(const std::string& path);
    // An existing track kept in step (not attached, its end not watched); null drops it.
    void setAudioTrack(AudioTrack* track);
    AudioTrack* getAudioTrack() const { return m_audioTrack; }
    void setSoftEdgesSize(const Vector2<float>& edges);
    void decodeLastFrame();
    void dropFrame();
    const std::string& getPath() const { return m_path; }
    const std::string& getSoundPath() const { return m_soundPath; }
    bool isVideoPlaying() const { return m_videoPlaying; }
    bool isEnded() const { return m_ended; }
    void setWaitSoundFinish(bool wait) { m_waitSoundFinish = wait; }
    bool getWaitSoundFinish() const { return m_waitSoundFinish; }
    Texture* getYTexture() const { return m_yTexture.get(); }
    Texture* getUTexture() const { return m_uTexture.get(); }
    Texture* getVTexture() const { return m_vTexture.get(); }
    Texture* getATexture() const { return m_aTexture.get(); }
    // The displayed picture size (half the decoded width for an alpha video).
    const Vector2<int>& getVideoFrameSize() const { return m_videoFrameSize; }
    VideoDecoder* getDecoder() const { return m_decoder.get(); }
    bool isHardwarePath() const { return m_hardware; }

    // Fired after every frame uploaded for display.
    LazyNotification<void(Entity*)> onFrameChange;

    // The application's hardware-video flag: the display path of video entities set up after it.
    static void setHardwareVideo(bool hardware) { s_hardwareVideo = hardware; }
    static bool isHardwareVideo() { return s_hardwareVideo; }
    // The decoder for a path by its name; null (with the log row) for an unsupported one.
    static std::unique_ptr<VideoDecoder> createDecoder(const std::string& path);
    // Replaces the choice of decoder (null: the built-in choice by file name).
    static void setDecoderFactory(DecoderFactory factory);

protected:
    // The soundtrack's position in seconds when it can be read (a track is set and the audio
    // manager is initialised).
    virtual bool readAudioClock(float& seconds) const;

private:
    void setUp();
    void createSoftwareVideo();
    void createHardwareVideo();
    bool readFrameSize();
    void releaseVideo();
    bool showNextFrame();
    bool uploadSoftwareFrame();
    bool uploadHardwareFrame();
    bool uploadPlane(Texture* texture, const uint8_t* plane, int stride, int offset, int rows, int cols,
                     int available);
    void bindSamplers();
    void unbindSamplers();
    bool openDecoder(const char* caller);
    void finishSetUp(bool sized);
    void applyHardwareShader();
    void onVideoEnd();
    void onSoundEndAfterVideo();
    void onTextureReady();
    void onActivityChanged(bool active);
    void useAudioTrack(AudioTrack* track, bool owned);
    void setTrack(AudioTrack* track);
    float screenOpacity() const;
    void skipDecodedFrame();

    std::string m_path;
    std::string m_soundPath;
    std::unique_ptr<VideoDecoder> m_decoder;
    AudioTrack* m_audioTrack = nullptr;
    bool m_ownsAudioTrack = false;
    Connection m_audioWatch;
    Connection m_soundEndConnection;
    Connection m_soundEndAfterVideoConnection;
    Connection m_endOfStreamConnection;
    Connection m_activityConnection;
    Connection m_textureReadyConnection;
    bool m_videoPlaying = true;
    bool m_hideOnStop = false;
    bool m_audioPending = false;
    bool m_ended = false;
    float m_elapsed = 0.0f;
    float m_frameTime = 1.0f / 24.0f;
    Vector2<int> m_videoFrameSize;
    bool m_alpha = false;
    bool m_soundFinished = false;
    bool m_waitSoundFinish = false;
    bool m_hardware = false;
    Vector2<float> m_softEdges;
    Shader* m_shader = nullptr;
    Ptr<Texture> m_frameTexture;
    Ptr<Texture> m_aTexture, m_yTexture, m_uTexture, m_vTexture;
    std::vector<uint8_t> m_staging;
    const uint8_t* m_rgbaFrame = nullptr;
    // A decoder call is running: an end reported from inside it that rewinds and shows a frame
    // waits until the call has returned.
    int m_decodeDepth = 0;
    bool m_pendingRewind = false;
    bool m_strideErrorLogged = false;

    static bool s_hardwareVideo;
};

// The script factory's body.
VideoEntity* CreateVideoEntity(const std::string& path, bool alpha);

}  // namespace QOREngine
