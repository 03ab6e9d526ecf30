// A video whose clock is its soundtrack, through a stall of the audio layer's worker long enough
// for the soundtrack's source to run dry: the soundtrack goes on from its first frame not played,
// and the picture stays with it. The video's decoder is the video tests' stand-in
// (video/FakeVideoDecoder.h); the soundtrack is a real stream over the loopback device.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioTrack.h"
#include "VideoDecoder/VideoEntity.h"
#include "audio/AudioTestSupport.h"
#include "video/FakeVideoDecoder.h"

namespace QORAudioTest {
namespace {

using namespace QOREngine;

class SoundtrackRunDry : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        // A 20-second clip at 24 frames a second.
        m_clip.frames = 480;
        VideoEntity::setDecoderFactory([this](const std::string&) -> std::unique_ptr<VideoDecoder> {
            return std::make_unique<QORVideoTest::FakeVideoDecoder>(m_clip, &m_counters);
        });
    }
    void TearDown() override {
        VideoEntity::setDecoderFactory(nullptr);
        AudioFixture::TearDown();
    }

    QORVideoTest::FakeClip m_clip;
    QORVideoTest::FakeCounters m_counters;
};

TEST_F(SoundtrackRunDry, TheSoundtrackGoesOnFromWhereItWasAndThePictureStaysWithIt) {
    writeData("Sounds/hum.wav", makeWav({44100, 1, 20.0, 220, 0.5, 16}));
    VideoEntity* video = CreateVideoEntity("Videos/clip.webm", false);
    video->setSoundTrack("Sounds/hum.wav");
    video->play();
    const float frame = 1.0f / 24.0f;
    advance(frame, 48);  // two seconds, played along
    AudioTrack* sound = video->getAudioTrack();
    ASSERT_NE(sound, nullptr);
    const double before = sound->getTimePosition();
    ASSERT_GT(before, 1.5);

    // The worker is away while the mix goes on: the soundtrack's source plays its queue and stops.
    audio::testing::holdWorker(true);
    std::vector<int16_t> mix(size_t(1.5 * kMixRate) * 2);
    ASSERT_TRUE(audio::testing::renderLoopbackAlone(mix.data(), int(mix.size() / 2)));
    audio::testing::holdWorker(false);
    for (int pass = 0; pass < 4; ++pass) audio::testing::waitForWorker();
    const double dry = sound->getTimePosition();
    EXPECT_GT(dry, before);
    EXPECT_LT(dry, before + 1.5);

    // Two more seconds: the sound goes on from there and the picture follows it.
    advance(frame, 48);
    const double sound2 = sound->getTimePosition();
    EXPECT_NEAR(sound2, dry + 2.0, 0.01);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_TRUE(video->isVideoPlaying());
    EXPECT_FALSE(video->isEnded());
    EXPECT_NEAR(video->getTimePosition(), sound2, 3 * frame);
}

}  // namespace
}  // namespace QORAudioTest
