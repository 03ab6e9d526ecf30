// The audio layer over a real sound server of the test's own (support/SoundServer.h) that is
// killed while the sound plays, then started again: the loss is a row, every playing sound goes on
// in silence by the wall clock meanwhile, and once the server is back each goes on from where the
// clock has brought it, on the server.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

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
    // A new output may start with a moment of silence on a busy machine: the sound has to come.
    EXPECT_TRUE(QORTest::waitUntil([&] { return m_server.loudestPlayed(0.2) > 0.1; }, 60))
        << "no sound reaches the server again";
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

// The moments of the tries for a new output (the library's alcOpenDevice calls, counted by the
// plan's first rule), noted as they come until there are `count` of them or the time is up. A
// moment is noted up to a poll late (more on a loaded machine): the bounds on the gaps leave room.
class Tries {
public:
    bool waitFor(size_t count, double seconds) {
        const Clock::time_point start = Clock::now();
        while (since(start) < seconds) {
            for (long seen = qor_faults_seen(0); long(m_at.size()) < seen;) m_at.push_back(Clock::now());
            if (m_at.size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    size_t size() const { return m_at.size(); }
    // The seconds between try `n` and the one before it (from 1: the first is try 0).
    double gap(size_t n) const { return std::chrono::duration<double>(m_at[n] - m_at[n - 1]).count(); }
    Clock::time_point at(size_t n) const { return m_at[n]; }
    std::string describe() const {
        std::ostringstream text;
        text << "the tries' gaps (s):";
        for (size_t n = 1; n < m_at.size(); ++n) text << " " << gap(n);
        return text.str();
    }

private:
    std::vector<Clock::time_point> m_at;
};

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// While the output is gone a new one is asked for every second for the first ten tries, then
// every 5 s. An output that is lost again within 30 s of its return is the same device failing
// again: the tries go on at the pace they had reached (the first one 5 s after the loss, not at
// once), and that loss and its return get no rows: one loss and one return row within the minute.
TEST_F(AudioOutputLoss, ANewOutputIsAskedForAtAPaceThatSlowsAndAFailingDeviceKeepsItsPace) {
    const audio::Handle music = openStream(makeWav({44100, 2, 120.0, 440, 0.5, 16}));
    ASSERT_TRUE(music) << log();
    ASSERT_TRUE(audio::channelPlay(music, true));
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > 0.3; }, 60));
    // The tries are counted, none is failed.
    ASSERT_EQ(qor_faults_plan("alcOpenDevice:nth=0"), 1);
    Tries tries;
    m_server.kill();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kLost); }, 60)) << log();
    // Ten tries a second apart; the server is back after the tenth, and the eleventh, 5 s later,
    // finds it.
    ASSERT_TRUE(tries.waitFor(10, 60)) << tries.describe();
    ASSERT_TRUE(m_server.start()) << m_server.said();
    ASSERT_TRUE(tries.waitFor(11, 60)) << tries.describe();
    for (size_t n = 1; n < 10; ++n) {
        EXPECT_GE(tries.gap(n), 0.5) << "try " << n << "; " << tries.describe();
        EXPECT_LT(tries.gap(n), 2.5) << "try " << n << "; " << tries.describe();
    }
    EXPECT_GE(tries.gap(10), 4.0) << tries.describe();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kBack); }, 60)) << log();
    ASSERT_TRUE(QORTest::waitUntil([&] { return m_server.playingStreams() == 1; }, 60)) << m_server.said();

    // Lost again at once: the next try comes 5 s after the loss, the one after it 5 s later, and
    // it finds the server back.
    m_server.kill();
    const Clock::time_point killed = Clock::now();
    ASSERT_TRUE(tries.waitFor(12, 60)) << tries.describe();
    EXPECT_GE(secondsBetween(killed, tries.at(11)), 4.0) << tries.describe();
    ASSERT_TRUE(m_server.start()) << m_server.said();
    ASSERT_TRUE(tries.waitFor(13, 60)) << tries.describe();
    EXPECT_GE(tries.gap(12), 4.0) << tries.describe();
    ASSERT_TRUE(QORTest::waitUntil([&] { return m_server.playingStreams() == 1; }, 60)) << m_server.said();
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > 0; }, 60));
    qor_faults_plan("");
    // A new output may start with a moment of silence on a busy machine: the sound has to come.
    EXPECT_TRUE(QORTest::waitUntil([&] { return m_server.loudestPlayed(0.2) > 0.1; }, 60))
        << "no sound reaches the server again";
    EXPECT_EQ(logged(kLost), 1) << log();
    EXPECT_EQ(logged(kBack), 1) << log();
}

// What is heard on the new output, each on a server of its own: a sample's playback at the volume
// it was given, still going round (it loops, and is shorter than the time measured), and a stream
// at its volume: its loudness on the server before the loss, and for two seconds once it has gone
// round twice after the return.
struct HeardCase {
    const char* name;
    bool sample;  // a looping sample's playback, else a stream
};

void PrintTo(const HeardCase& c, std::ostream* out) { *out << c.name; }

class AudioOutputLossHeard : public AudioOutputLoss, public ::testing::WithParamInterface<HeardCase> {};

TEST_P(AudioOutputLossHeard, AtItsVolumeOnTheNewOutput) {
    const HeardCase& c = GetParam();
    audio::Handle channel = 0;
    double length = 0;
    std::vector<uint8_t> effect;
    if (c.sample) {
        effect = makeWav({44100, 1, 0.5, 880, 0.5, 16});
        const audio::Handle sample = audio::sampleLoad(effect.data(), uint32_t(effect.size()), 1, 0);
        ASSERT_TRUE(sample) << log();
        channel = audio::sampleGetChannel(sample);
        ASSERT_TRUE(audio::channelSetLoop(channel, true));
        length = 0.5;
    } else {
        channel = openStream(makeWav({44100, 1, 120.0, 440, 0.5, 16}));
        length = 120.0;
    }
    ASSERT_TRUE(channel) << log();
    ASSERT_TRUE(audio::channelSetVolume(channel, 0.25f));
    ASSERT_TRUE(audio::channelPlay(channel, false));
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(channel) > 0.2; }, 60));
    const double before = m_server.loudestPlayed(1.0);
    ASSERT_GT(before, 0.03) << "the sound does not reach the server";
    // Well below the loudness at full volume: no clipping hides a volume that is lost.
    ASSERT_LT(before, 0.2);

    m_server.kill();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kLost); }, 60)) << log();
    ASSERT_TRUE(m_server.start()) << m_server.said();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kBack); }, 60)) << log();
    // Gone round twice on the new output (a sample that does not loop there ends instead), or a
    // second on for the stream.
    const double backAt = seconds(channel);
    int rounds = 0;
    double last = backAt;
    ASSERT_TRUE(QORTest::waitUntil(
        [&] {
            const double now = seconds(channel);
            if (now < last) ++rounds;
            last = now;
            return rounds >= 2 || audio::channelIsActive(channel) != audio::ActivePlaying ||
                   (length > 10 && now > backAt + 1.0);
        },
        60));
    // Two seconds, each as loud as before the loss (the second one past what the server still
    // had to play when the first began).
    for (int second = 1; second <= 2; ++second) {
        const double after = m_server.loudestPlayed(1.0);
        EXPECT_GT(after, before * 0.7) << "second " << second << ": " << after << " after the return, " << before
                                       << " before the loss";
        EXPECT_LT(after, before * 1.4) << "second " << second << ": " << after << " after the return, " << before
                                       << " before the loss";
    }
    EXPECT_EQ(audio::channelIsActive(channel), audio::ActivePlaying);
}

INSTANTIATE_TEST_SUITE_P(Channels, AudioOutputLossHeard,
                         ::testing::Values(HeardCase{"ALoopingSample", true}, HeardCase{"AStream", false}),
                         QORTest::caseName);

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
