// The video entity without a window: frame pacing, soundtrack sync, the end of WebM and Ogg
// videos (finish, loop, hide on stop), seeking, invisible videos, entities without a decoder,
// and composition elements that play their video through a video entity. A stand-in decoder
// (FakeVideoDecoder.h) counts what the entity asks of it.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "AudioManager/AudioTrack.h"
#include "GameObjects/Composition/CompositionElement.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "VideoDecoder/CompositionVideos.h"
#include "VideoDecoder/VideoEntity.h"
#include "scene/SceneTestSupport.h"
#include "video/FakeVideoDecoder.h"

using namespace QOREngine;
using namespace QORSceneTest;
using namespace QORVideoTest;

namespace {

// A video whose soundtrack clock the test sets: the picture's time plus `audioLead`.
class SyncedVideo : public VideoEntity {
public:
    SyncedVideo(const std::string& path, float lead) : VideoEntity(path, false), audioLead(lead) {}
    float audioLead;
    bool clock = true;
    // The sound's own time, whatever the picture does (overrides audioLead when set).
    std::function<float()> audioTime;

protected:
    bool readAudioClock(float& seconds) const override {
        if (!clock) return false;
        seconds = audioTime ? audioTime() : const_cast<SyncedVideo*>(this)->getDecoder()->getTimePosition() + audioLead;
        return true;
    }
};

class VideoEntityTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        VideoEntity::setDecoderFactory([this](const std::string& path) -> std::unique_ptr<VideoDecoder> {
            const bool ogg = path.find(".ogv") != std::string::npos || path.find(".ogg") != std::string::npos;
            if (!ogg && path.find(".webm") == std::string::npos) return nullptr;
            FakeClip c = clip;
            c.ogg = ogg;
            auto decoder = std::make_unique<FakeVideoDecoder>(c, &counters);
            last = decoder.get();
            return decoder;
        });
    }
    void TearDown() override {
        VideoEntity::setDecoderFactory(nullptr);
        CompositionElement::setVideoProvider(nullptr);
        SceneTest::TearDown();
        ResourceManager::destroyInstance();
    }
    VideoEntity* video(const std::string& path = "Videos/clip.webm") {
        VideoEntity* v = CreateVideoEntity(path, false);
        watch(v);
        return v;
    }
    void watch(VideoEntity* v) {
        v->onFrameChange.add([this](Entity*) { ++frameChanges; });
        v->onFinish.add([this](Entity*) { ++finishes; });
    }
    // The frame the decoder delivered last.
    int shown() const { return last ? last->shown() : -1; }

    FakeClip clip;
    FakeCounters counters;
    FakeVideoDecoder* last = nullptr;
    int frameChanges = 0;
    int finishes = 0;
};

}  // namespace

TEST_F(VideoEntityTest, ANewVideoShowsItsFirstFrameAtItsSize) {
    VideoEntity* v = video();
    frame(0.0f);
    EXPECT_TRUE(v->isOfKind(QORKindVideo) && v->isOfKind(QORKindSprite) && v->isOfKind(QORKindRenderedObject));
    EXPECT_FALSE(v->isOfKind(QORKindText));
    EXPECT_EQ(v->getName(), "VideoEntity");
    EXPECT_EQ(v->getParent(), game);
    EXPECT_TRUE(v->isVideoPlaying());
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(counters.rgbaFrames, 1);  // the first frame, shown at set-up
    EXPECT_EQ(v->getSize(), Vector2<float>(16.f, 8.f));
    ASSERT_NE(v->getTexture(), nullptr);
    EXPECT_EQ(v->getTexture()->getOriginalSize(), Vector2<int>(16, 8));
    EXPECT_NE(v->getTexture()->getRelativePath().find(" for SW video 'Videos/clip.webm'"), std::string::npos);
    EXPECT_EQ(counters.lastTexWidth, 16);
    EXPECT_EQ(counters.lastTexHeight, 8);
    // The decoder's rate sets the frame time; a rate of 0 or less gives one frame per second.
    EXPECT_FLOAT_EQ(v->getFrameTime(), 1.0f / 24.0f);
    v->setVideoFPS(0.0f);
    EXPECT_FLOAT_EQ(v->getFrameTime(), 1.0f);
    v->setVideoFPS(-3.0f);
    EXPECT_FLOAT_EQ(v->getVideoFPS(), 1.0f);
    EXPECT_FALSE(log().hasAssertion()) << log().text();
}

TEST_F(VideoEntityTest, OneFramePerFrameTimeOfAccumulatedTimeAndAtMostOnePerUpdate) {
    clip.frames = 1000;
    VideoEntity* v = video();
    frame(0.0f);
    ASSERT_EQ(shown(), 0);
    // 1/24 s in four updates: one new frame every fourth update.
    const float quarter = (1.0f / 24.0f) / 4.0f;
    for (int i = 1; i <= 96; ++i) {
        frame(quarter);
        EXPECT_NEAR(shown(), i / 4, 1) << "update " << i;
    }
    EXPECT_NEAR(shown(), 24, 1);
    // With an exact frame time the count is exact.
    v->setVideoFPS(32.0f);
    const int before = shown();
    for (int i = 1; i <= 64; ++i) {
        frame(1.0f / 128.0f);
        EXPECT_EQ(shown(), before + i / 4) << "update " << i;
    }
    // A long update still shows one frame.
    const int atLongUpdate = shown();
    frame(0.5f);
    EXPECT_EQ(shown(), atLongUpdate + 1);
    EXPECT_EQ(counters.skips, 0);
    EXPECT_EQ(frameChanges, shown());  // (the first frame came before the connection)

    // Updates that do not divide the frame time: what is left of the accumulated time after a
    // frame counts towards the next one, so 0.03 s updates at 24 frames per second show 24
    // frames in a second (dropping the remainder would show a frame every second update, 17).
    video();
    frame(0.0f);
    ASSERT_EQ(shown(), 0);
    for (int i = 0; i < 34; ++i) frame(0.03f);  // 1.02 s
    EXPECT_NEAR(shown(), 24, 1);
}

TEST_F(VideoEntityTest, ASoundtrackAheadSkipsFramesAndAPictureAheadWaits) {
    clip.frames = 10000;
    SyncedVideo* v = new SyncedVideo("Videos/clip.webm", 0.2f);
    watch(v);
    frame(0.0f);
    // 0.2 s ahead at 1/24 s a frame: after the frame step, four frames are skipped.
    for (int update = 1; update <= 5; ++update) {
        const int skips = counters.skips;
        frame(0.001f);
        EXPECT_EQ(counters.skips - skips, 4) << "update " << update;
    }
    // The lead counts towards the frame step: the first update showed a frame at once.
    EXPECT_GE(counters.rgbaFrames, 2);
    // However high the rate, one update decodes a bounded number of frames to catch up: a
    // looped clip at a million frames per second, 0.2 s behind its sound, would otherwise skip
    // 200,000 frames in every update.
    v->setLooped(true);
    v->setVideoFPS(1e6f);
    for (int update = 1; update <= 3; ++update) {
        const int skips = counters.skips, rgba = counters.rgbaFrames;
        frame(0.001f);
        EXPECT_EQ(counters.skips - skips, VideoEntity::kMaxFramesSkippedPerUpdate) << "update " << update;
        EXPECT_EQ(counters.rgbaFrames - rgba, 1) << "update " << update;
    }
    // An infinite rate counts as none: a frame time of 1 s, so a 0.2 s lead skips nothing.
    v->setVideoFPS(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(v->getFrameTime(), 1.0f);
    EXPECT_FLOAT_EQ(v->getVideoFPS(), 1.0f);
    {
        const int skips = counters.skips;
        frame(0.001f);
        EXPECT_EQ(counters.skips, skips);
    }
    v->setLooped(false);
    v->setVideoFPS(24.0f);
    // The picture more than two frames ahead: nothing moves until the sound catches up.
    v->audioLead = -0.1f;
    const int rgba = counters.rgbaFrames, skips = counters.skips;
    for (int i = 0; i < 10; ++i) frame(0.1f);
    EXPECT_EQ(counters.rgbaFrames, rgba);
    EXPECT_EQ(counters.skips, skips);
    // Once the soundtrack has ended the wait no longer applies.
    v->setSoundTrack("Sounds/none.ogg");
    v->play();
    ASSERT_NE(v->getAudioTrack(), nullptr);
    // (without an audio device a playing track would end at its first update)
    v->getAudioTrack()->stop();
    EXPECT_EQ(v->getSoundPath(), "Sounds/none.ogg");
    const int afterStop = counters.rgbaFrames;
    frame(0.1f);
    EXPECT_EQ(counters.rgbaFrames, afterStop);
    v->getAudioTrack()->onEndTrack.notify();
    frame(0.5f);
    EXPECT_EQ(counters.rgbaFrames, afterStop + 1);
}

TEST_F(VideoEntityTest, TheEndOfWebmAndOggVideos) {
    clip.frames = 3;
    struct Case {
        const char* path;
        bool looped;
        bool hideOnStop;
        int finishes;
        bool ended;
        bool playing;
        bool visible;
    } cases[] = {
        // WebM reports its end: finished (once), or looping on without finishing.
        {"Videos/a.webm", false, false, 1, true, false, true},
        {"Videos/a.webm", true, false, 0, false, true, true},
        {"Videos/a.webm", false, true, 1, true, false, false},
        {"Videos/a.webm", true, true, 0, false, true, true},
        // Ogg never reports it: the next frame fails and playing stops, nothing more.
        {"Videos/a.ogv", false, false, 0, false, false, true},
        {"Videos/a.ogv", false, true, 0, false, false, true},
        {"Videos/a.ogg", true, false, 0, false, true, true},
    };
    for (const Case& c : cases) {
        finishes = 0;
        VideoEntity* v = video(c.path);
        v->setLooped(c.looped);
        v->setHideOnStop(c.hideOnStop);
        v->setVideoFPS(32.0f);
        frame(0.0f);  // joins the tree
        for (int i = 0; i < 8; ++i) frame(1.0f / 32.0f);
        const std::string what = std::string(c.path) + (c.looped ? " looped" : "") + (c.hideOnStop ? " hide" : "");
        EXPECT_EQ(finishes, c.finishes) << what;
        EXPECT_EQ(v->isEnded(), c.ended) << what;
        EXPECT_EQ(v->isVideoPlaying(), c.playing) << what;
        EXPECT_EQ(v->isVisible(), c.visible) << what;
        if (c.looped) EXPECT_EQ(shown(), 8 % 3) << what;            // frame 0 follows the last
        if (c.hideOnStop && !c.looped && !c.ended) EXPECT_EQ(shown(), 2) << what;
        if (c.hideOnStop && c.ended) EXPECT_EQ(shown(), 0) << what;  // rewound to the first frame
        v->destroy();
        frame(0.0f);
    }
    EXPECT_FALSE(log().hasAssertion()) << log().text();
}

TEST_F(VideoEntityTest, PlayAfterTheEndStartsAgainAndStopRewinds) {
    clip.frames = 3;
    VideoEntity* v = video();
    v->setVideoFPS(32.0f);
    frame(0.0f);
    for (int i = 0; i < 3; ++i) frame(1.0f / 32.0f);
    ASSERT_TRUE(v->isEnded());
    v->play();
    EXPECT_FALSE(v->isEnded());
    EXPECT_TRUE(v->isVideoPlaying());
    EXPECT_EQ(shown(), 0);
    frame(1.0f / 32.0f);
    EXPECT_EQ(shown(), 1);
    v->stop();
    EXPECT_FALSE(v->isVideoPlaying());
    EXPECT_EQ(shown(), 0);
    v->pause();
    frame(1.0f);
    EXPECT_EQ(shown(), 0);
}

TEST_F(VideoEntityTest, SeekAfterOneFrameShowsTheFrameAtThatTime) {
    clip.frames = 48;
    VideoEntity* v = video();
    frame(0.0f);
    frame(1.0f / 24.0f);
    ASSERT_EQ(shown(), 1);
    const int changes = frameChanges;
    v->setTime(0.5f);
    EXPECT_EQ(counters.seeks, 1);
    EXPECT_EQ(shown(), 12);
    EXPECT_EQ(frameChanges, changes + 1);
    // decodeLastFrame, then the last frame is on screen; dropFrame decodes without showing.
    v->decodeLastFrame();
    EXPECT_EQ(shown(), 47);
    v->setTime(0.0f);
    v->dropFrame();
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(frameChanges, changes + 3);
}

TEST_F(VideoEntityTest, AnInvisibleVideoDecodesButUploadsNothing) {
    clip.frames = 100;
    for (const char* how : {"hidden", "parent hidden", "transparent", "parent transparent"}) {
        counters = FakeCounters();
        frameChanges = 0;
        RenderedObject* parent = new RenderedObject();
        parent->attachTo(game);
        VideoEntity* v = video();
        v->attachTo(parent);
        const std::string h = how;
        if (h == "hidden") v->hide();
        if (h == "parent hidden") parent->hide();
        if (h == "transparent") v->setOpacity(0.01f);
        if (h == "parent transparent") {
            parent->setOpacity(0.1f);
            v->setOpacity(0.09f);
        }
        frame(0.0f);
        const int rgba = counters.rgbaFrames;
        for (int i = 0; i < 6; ++i) frame(1.0f / 24.0f + 0.001f);
        EXPECT_EQ(counters.rgbaFrames, rgba) << how;
        EXPECT_EQ(counters.skips, 6) << how;
        EXPECT_EQ(frameChanges, 0) << how;
        EXPECT_EQ(shown(), 6) << how;
        parent->destroy();
        frame(0.0f);
    }
    // A visible one shows again.
    counters = FakeCounters();
    VideoEntity* v = video();
    v->setOpacity(0.02f);
    frame(1.0f / 24.0f + 0.001f);
    EXPECT_EQ(counters.rgbaFrames, 2);
    EXPECT_EQ(counters.skips, 0);
}

TEST_F(VideoEntityTest, AVideoWithoutDecoderIsInert) {
    VideoEntity* v = video("Videos/clip.avi");
    EXPECT_TRUE(log().contains("Not suported video format for video Videos/clip.avi"));
    EXPECT_EQ(v->getDecoder(), nullptr);
    frame(0.1f);
    v->play();
    v->pause();
    v->stop();
    v->setTime(1.0f);
    v->setLooped(true);
    EXPECT_FALSE(v->isLooped());
    EXPECT_EQ(v->getDuration(), -1.0f);
    EXPECT_EQ(v->getTimePosition(), 0.0f);
    v->setAlpha(true);
    EXPECT_TRUE(v->isAlphaChannel());
    v->setSoftEdgesSize(Vector2<float>(4.f, 4.f));
    v->decodeLastFrame();
    v->dropFrame();
    v->setSoundTrack("Sounds/none.ogg");
    for (int i = 0; i < 5; ++i) frame(0.1f);
    EXPECT_EQ(frameChanges, 0);
    EXPECT_EQ(v->getTexture(), nullptr);
    v->destroy();
    frame(0.0f);
    // A file that does not open: logged, no texture, no frame.
    clip.opens = false;
    VideoEntity* broken = video("Videos/broken.webm");
    EXPECT_TRUE(log().contains("createSoftwareVideo. video doesn't load: Videos/broken.webm"));
    EXPECT_EQ(broken->getTexture(), nullptr);
    frame(0.1f);
    EXPECT_EQ(frameChanges, 0);
}

TEST_F(VideoEntityTest, ANewSoundtrackReplacesThePreviousOne) {
    VideoEntity* v = video();
    v->setSoundTrack("Sounds/one.ogg");
    frame(0.0f);
    AudioTrack* first = v->getAudioTrack();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), v);
    bool firstGone = false;
    first->onDestroy.add([&](Entity*) { firstGone = true; });
    v->setVoiceTrack("Sounds/two.ogg");
    frame(0.0f);
    EXPECT_TRUE(firstGone);
    AudioTrack* second = v->getAudioTrack();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getParent(), v);
    EXPECT_EQ(v->getChilds().size(), 1u);
    // A track destroyed on its own is forgotten.
    second->destroy();
    frame(0.0f);
    EXPECT_EQ(v->getAudioTrack(), nullptr);
    // An existing track is used, not adopted.
    SoundTrack* outside = CreateSoundTrack("Sounds/three.ogg");
    v->setAudioTrack(outside);
    frame(0.0f);
    EXPECT_EQ(outside->getParent(), game);
    v->setSoundTrack("Sounds/four.ogg");
    frame(0.0f);
    EXPECT_FALSE(outside->willBeDestroyed());
}

TEST_F(VideoEntityTest, CompositionElementsPlayTheirVideoThroughAVideoEntity) {
    InstallCompositionVideos();
    CompositionElement* element = CreateCompositionElement("Videos/clip.webm");
    frame(0.0f);
    RenderedObject* child = element->getVideo();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->isOfKind(QORKindVideo));
    VideoEntity* v = static_cast<VideoEntity*>(child);
    EXPECT_EQ(v->getParent(), element);
    EXPECT_TRUE(v->isLooped());
    EXPECT_TRUE(v->isVideoPlaying());
    EXPECT_FALSE(v->isAlphaChannel());
    EXPECT_FALSE(log().contains("video is not available"));
    // The lifetime window starts a stopped video again.
    v->stop();
    element->getEffector()->setLifeTime(0.0f, 1.0f);
    element->getEffector()->play();
    element->getEffector()->update(0.25f);
    EXPECT_TRUE(v->isVideoPlaying());
    RemoveCompositionVideos();
    EXPECT_EQ(CompositionElement::getVideoProvider(), nullptr);
}
