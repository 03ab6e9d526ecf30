// The audio layer over a real sound server of the test's own (support/SoundServer.h) that is
// killed while the sound plays, then started again: the loss is a row, every playing sound goes on
// in silence by the wall clock meanwhile, and once the server is back each goes on from where the
// clock has brought it, on the server.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <chrono>
#include <cstdlib>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "ResourceManager/DataStream.h"
#include "audio/AudioTestSupport.h"
#include "support/SoundServer.h"
#include "support/faults/Faults.h"

namespace QORAudioTest {
namespace {

using namespace QOREngine;
using Clock = std::chrono::steady_clock;
using QORTest::countOf;
using QORTest::since;

const audio::FileProcs kDataStreamProcs = {nullptr, &AudioManager::fileLengthProc, &AudioManager::fileReadProc,
                                           &AudioManager::fileSeekProc};

double seconds(audio::Handle channel) {
    return audio::channelBytes2Seconds(channel, audio::channelGetPosition(channel));
}

// The library takes its output from these variables once, when it is first used in a process:
// CTest runs each test in a process of its own.
class AudioOutputLoss : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_server.ready()) GTEST_SKIP() << m_server.whyNot();
        for (const auto& [name, value] : m_server.clientVariables()) setenv(name.c_str(), value.c_str(), 1);
        // The worker's rows are read in the log's file.
        {
            LogBuffer hold;
            INSTANCE(Log)->init((m_folder.path() / "logs").string());
            hold.getContent();
        }
        m_logFile = INSTANCE(Log)->getFileName();
        ASSERT_TRUE(audio::init(kMixRate)) << audio::errorGetCode();
        const char* device = alcGetString(alcGetContextsDevice(alcGetCurrentContext()), ALC_DEVICE_SPECIFIER);
        if (m_server.playingStreams() < 1)
            GTEST_SKIP() << "the sound library was set up for another output earlier in this process (" << device
                         << "): run this test on its own";
    }
    void TearDown() override {
        audio::free();
        Singleton<Log>::destroyInstance();
    }
    std::string log() const { return QORTest::readFile(m_logFile); }
    int logged(const std::string& text) const { return countOf(log(), text); }
    audio::Handle openStream(const std::vector<uint8_t>& bytes) {
        m_streams.push_back(Ptr<DataStream>(new MemoryDataStream(bytes)));
        return audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, kDataStreamProcs, m_streams.back().get());
    }

    QORTest::TempFolder m_folder{"qor-sound-server"};
    QORTest::OwnSoundServer m_server{m_folder.path()};
    std::string m_logFile;
    std::vector<Ptr<DataStream>> m_streams;
};

const char* const kLost = "Audio: the sound output was lost";
const char* const kBack = "Audio: the sound output is back";

// Killed while streams and samples play (and another stream is paused), started again: the loss
// is a row within a second or two. Meanwhile every playing channel plays on in silence by the
// wall clock: the music's place moves on no faster than the clock, an effect that does not loop
// ends at its length (its end seen as any other), a looping stream goes round, and the paused one
// stays (a volume set then is kept). Once a device can be had again, a row says so, the sound
// reaches the server, the playing channels go on from where the clock has brought them and the
// paused one stays paused.
TEST_F(AudioOutputLoss, EverySoundPlaysOnInSilenceAndGoesOnOnceTheServerIsBack) {
    const audio::Handle music = openStream(makeWav({44100, 2, 60.0, 440, 0.5, 16}));
    const audio::Handle paused = openStream(makeOgg({22050, 1, 20.0, 330, 0.5, 16}));
    const audio::Handle looping = openStream(makeWav({22050, 1, 1.5, 550, 0.5, 16}));
    const std::vector<uint8_t> effect = makeWav({44100, 1, 30.0, 880, 0.5, 16});
    const std::vector<uint8_t> shortEffect = makeWav({44100, 1, 4.0, 660, 0.5, 16});
    const audio::Handle sample =
        audio::sampleLoad(effect.data(), uint32_t(effect.size()), 3, audio::kSampleOverPosition);
    const audio::Handle shortSample = audio::sampleLoad(shortEffect.data(), uint32_t(shortEffect.size()), 1, 0);
    const audio::Handle playback = audio::sampleGetChannel(sample);
    const audio::Handle shortPlayback = audio::sampleGetChannel(shortSample);
    ASSERT_TRUE(music && paused && looping && sample && shortSample && playback && shortPlayback) << log();
    ASSERT_TRUE(audio::channelSetVolume(music, 0.5f));
    ASSERT_TRUE(audio::channelSetLoop(looping, true));
    ASSERT_TRUE(audio::channelPlay(music, true));
    ASSERT_TRUE(audio::channelPlay(paused, true));
    ASSERT_TRUE(audio::channelPlay(looping, true));
    ASSERT_TRUE(audio::channelPlay(playback, false));
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > 0.5 && seconds(paused) > 0.3; }, 60));
    ASSERT_TRUE(audio::channelPause(paused));
    const double pausedAt = seconds(paused);
    ASSERT_GT(m_server.loudestPlayed(0.2), 0.1) << "the sound does not reach the server";
    ASSERT_TRUE(audio::channelPlay(shortPlayback, false));
    const Clock::time_point shortStarted = Clock::now();

    m_server.kill();
    const Clock::time_point killed = Clock::now();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kLost); }, 60)) << log();
    const double noticedAfter = since(killed);
    EXPECT_LT(noticedAfter, 5.0) << "the loss was noticed only after " << noticedAfter << " s";
    EXPECT_EQ(logged(kLost), 1) << log();

    // Gone: the playing channels go on by the wall clock, no faster.
    const Clock::time_point goneAt = Clock::now();
    const double musicAt = seconds(music), playbackAt = seconds(playback);
    EXPECT_GT(musicAt, 0.5);
    EXPECT_GT(playbackAt, 0.5);
    EXPECT_EQ(audio::channelIsActive(music), audio::ActivePlaying);
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActivePlaying);
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > musicAt + 1.0; }, 60));
    EXPECT_LE(seconds(music), musicAt + since(goneAt) + 0.05);
    EXPECT_GT(seconds(playback), playbackAt);
    EXPECT_LE(seconds(playback), playbackAt + since(goneAt) + 0.05);
    // The short effect ends at its length, no sooner; the looping stream goes round.
    ASSERT_TRUE(QORTest::waitUntil([&] { return audio::channelIsActive(shortSample) == audio::ActiveStopped; }, 60));
    EXPECT_GE(since(shortStarted), 4.0 - 0.05);
    EXPECT_EQ(audio::channelGetPosition(shortPlayback), 0);
    double loopAt = seconds(looping);
    ASSERT_TRUE(QORTest::waitUntil(
        [&] {
            const double now = seconds(looping);
            const bool round = now < loopAt;
            loopAt = now;
            return round;
        },
        60));
    EXPECT_EQ(audio::channelIsActive(looping), audio::ActivePlaying);
    EXPECT_EQ(seconds(paused), pausedAt);
    EXPECT_EQ(audio::channelIsActive(paused), audio::ActivePaused);
    ASSERT_TRUE(audio::channelSetVolume(music, 0.75f));
    EXPECT_FALSE(logged(kBack));

    ASSERT_TRUE(m_server.start()) << m_server.said();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kBack); }, 60)) << log();
    // On from where the clock has brought them, on the server again.
    const double musicBack = seconds(music);
    EXPECT_GT(musicBack, musicAt + 1.0);
    EXPECT_LE(musicBack, musicAt + since(goneAt) + 0.05);
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > musicBack + 0.3; }, 60));
    EXPECT_GT(seconds(playback), playbackAt);
    EXPECT_EQ(audio::channelIsActive(music), audio::ActivePlaying);
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActivePlaying);
    EXPECT_EQ(audio::channelIsActive(looping), audio::ActivePlaying);
    EXPECT_EQ(audio::channelIsActive(shortSample), audio::ActiveStopped);
    EXPECT_EQ(audio::channelGetVolume(music), 0.75f);
    EXPECT_EQ(m_server.playingStreams(), 1) << m_server.said();
    EXPECT_GT(m_server.loudestPlayed(0.2), 0.1) << "no sound reaches the server again";
    EXPECT_EQ(audio::channelIsActive(paused), audio::ActivePaused);
    EXPECT_EQ(seconds(paused), pausedAt);
    ASSERT_TRUE(audio::channelPlay(paused, false));
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(paused) > pausedAt + 0.2; }, 60));
    // A sample played anew sounds as well.
    ASSERT_TRUE(audio::sampleStop(sample));
    ASSERT_TRUE(audio::channelPlay(audio::sampleGetChannel(sample), false));
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActivePlaying);
    EXPECT_EQ(logged(kLost), 1) << log();
}

// The new output has fewer voices than the channels that were playing (a device of another kind,
// or one whose voices other programs took): those left without one end where they were, with a
// row, and read as stopped; those with one go on.
TEST_F(AudioOutputLoss, ChannelsThatFindNoVoiceOnTheNewOutputEndWithARow) {
    const audio::Handle music = openStream(makeWav({44100, 2, 60.0, 440, 0.5, 16}));
    const std::vector<uint8_t> effect = makeWav({44100, 1, 30.0, 880, 0.5, 16});
    const audio::Handle sample = audio::sampleLoad(effect.data(), uint32_t(effect.size()), 1, 0);
    const audio::Handle playback = audio::sampleGetChannel(sample);
    ASSERT_TRUE(music && sample && playback) << log();
    ASSERT_TRUE(audio::channelPlay(playback, false));
    ASSERT_TRUE(audio::channelPlay(music, true));
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > 0.3; }, 60));
    m_server.kill();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kLost); }, 60)) << log();
    // The new output gives one voice: the sample's playback, made again first, takes it.
    ASSERT_EQ(qor_faults_plan("alGenSources:nth=2:count=0"), 1);
    ASSERT_TRUE(m_server.start()) << m_server.said();
    const bool back = QORTest::waitUntil([&] { return logged(kBack); }, 60);
    qor_faults_plan("");
    ASSERT_TRUE(back) << log();
    EXPECT_EQ(logged("Audio: the new sound output has too few voices"), 1) << log();
    EXPECT_EQ(audio::channelIsActive(music), audio::ActiveStopped);
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActivePlaying);
    EXPECT_FALSE(audio::channelPlay(music, false));
    EXPECT_EQ(audio::errorGetCode(), audio::ErrorNoChannel);
    EXPECT_TRUE(audio::streamFree(music));
}

// The game ends while the output is gone: nothing waits on the missing server.
TEST_F(AudioOutputLoss, FreeingTheLayerWhileTheOutputIsGoneIsAtOnce) {
    const audio::Handle music = openStream(makeWav({44100, 2, 30.0, 440, 0.5, 16}));
    ASSERT_TRUE(audio::channelPlay(music, true));
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > 0.3; }, 60));
    m_server.kill();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kLost); }, 60)) << log();
    const Clock::time_point freeing = Clock::now();
    EXPECT_TRUE(audio::streamFree(music));
    audio::free();
    EXPECT_LT(since(freeing), 5.0);
    EXPECT_FALSE(audio::wasAbandoned());
    EXPECT_FALSE(logged("did not answer")) << log();
}

}  // namespace
}  // namespace QORAudioTest
