// The audio layer over a real sound server of the test's own (support/SoundServer.h) that is
// killed while the sound plays, then started again: the loss is a row, nothing ends meanwhile,
// and once the server is back every sound goes on from where it was, on the server.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <chrono>
#include <cstdlib>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "ResourceManager/DataStream.h"
#include "audio/AudioTestSupport.h"
#include "support/SoundServer.h"

namespace QORAudioTest {
namespace {

using namespace QOREngine;
using Clock = std::chrono::steady_clock;

const audio::FileProcs kDataStreamProcs = {nullptr, &AudioManager::fileLengthProc, &AudioManager::fileReadProc,
                                           &AudioManager::fileSeekProc};

double seconds(audio::Handle channel) {
    return audio::channelBytes2Seconds(channel, audio::channelGetPosition(channel));
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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
    size_t logged(const std::string& text) const {
        const std::string all = log();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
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

// Killed while a stream and a sample play (and another stream is paused), started again: the
// loss is a row within a second or two; meanwhile every channel keeps its place and none ends
// (a volume set then is kept); once a device can be had again, a row says so, the sound reaches
// the server, the playing channels go on from where they were and the paused one stays paused.
TEST_F(AudioOutputLoss, EverySoundGoesOnFromWhereItWasOnceTheServerIsBack) {
    const audio::Handle music = openStream(makeWav({44100, 2, 60.0, 440, 0.5, 16}));
    const audio::Handle paused = openStream(makeOgg({22050, 1, 20.0, 330, 0.5, 16}));
    const std::vector<uint8_t> effect = makeWav({44100, 1, 30.0, 880, 0.5, 16});
    const audio::Handle sample =
        audio::sampleLoad(effect.data(), uint32_t(effect.size()), 3, audio::kSampleOverPosition);
    const audio::Handle playback = audio::sampleGetChannel(sample);
    ASSERT_TRUE(music && paused && sample && playback) << log();
    ASSERT_TRUE(audio::channelSetVolume(music, 0.5f));
    ASSERT_TRUE(audio::channelPlay(music, true));
    ASSERT_TRUE(audio::channelPlay(paused, true));
    ASSERT_TRUE(audio::channelPlay(playback, false));
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > 0.5 && seconds(paused) > 0.3; }, 60));
    ASSERT_TRUE(audio::channelPause(paused));
    const double pausedAt = seconds(paused);
    ASSERT_GT(m_server.loudestPlayed(0.2), 0.1) << "the sound does not reach the server";

    m_server.kill();
    const Clock::time_point killed = Clock::now();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kLost); }, 60)) << log();
    const double noticedAfter = since(killed);
    EXPECT_LT(noticedAfter, 2.0) << "the loss was noticed only after " << noticedAfter << " s";
    EXPECT_EQ(logged(kLost), 1u) << log();

    // Gone: everything stands where it was last heard, and nothing ends.
    for (int pass = 0; pass < 4; ++pass) audio::testing::waitForWorker();
    const double musicAt = seconds(music), playbackAt = seconds(playback);
    EXPECT_GT(musicAt, 0.5);
    EXPECT_GT(playbackAt, 0.5);
    for (int pass = 0; pass < 30; ++pass) audio::testing::waitForWorker();
    EXPECT_EQ(seconds(music), musicAt);
    EXPECT_EQ(seconds(playback), playbackAt);
    EXPECT_EQ(seconds(paused), pausedAt);
    EXPECT_EQ(audio::channelIsActive(music), audio::ActiveStalled);
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActivePlaying);
    EXPECT_EQ(audio::channelIsActive(paused), audio::ActivePaused);
    ASSERT_TRUE(audio::channelSetVolume(music, 0.75f));
    EXPECT_FALSE(logged(kBack));

    ASSERT_TRUE(m_server.start()) << m_server.said();
    ASSERT_TRUE(QORTest::waitUntil([&] { return logged(kBack); }, 60)) << log();
    // On from where they were, on the server again.
    ASSERT_TRUE(QORTest::waitUntil([&] { return seconds(music) > musicAt + 0.3; }, 60));
    EXPECT_LT(seconds(music), musicAt + 0.3 + 30);
    EXPECT_GT(seconds(playback), playbackAt);
    EXPECT_EQ(audio::channelIsActive(music), audio::ActivePlaying);
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActivePlaying);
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
    EXPECT_EQ(logged(kLost), 1u) << log();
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
    EXPECT_LT(since(freeing), 2.0);
    EXPECT_FALSE(audio::wasAbandoned());
    EXPECT_FALSE(logged("did not answer")) << log();
}

}  // namespace
}  // namespace QORAudioTest
