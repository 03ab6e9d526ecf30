// The audio layer on its own, over OpenAL Soft's loopback device: decoding, lengths and
// positions, play/pause/stop/loop, the global pause, sample playbacks and stream freeing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "ResourceManager/DataStream.h"
#include "audio/AudioTestSupport.h"

namespace QORAudioTest {
namespace {

using namespace QOREngine;

const audio::FileProcs kDataStreamProcs = {nullptr, &AudioManager::fileLengthProc, &AudioManager::fileReadProc,
                                           &AudioManager::fileSeekProc};

class AudioLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = std::make_unique<LogCapture>();
        audio::testing::useLoopbackDevice(true);
        ASSERT_TRUE(audio::init(kMixRate));
    }
    void TearDown() override {
        audio::free();
        m_log.reset();
    }

    // A stream over the bytes (kept alive by the test until the stream is freed).
    audio::Handle openStream(const std::vector<uint8_t>& bytes) {
        m_streams.push_back(Ptr<DataStream>(new MemoryDataStream(bytes)));
        return audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, kDataStreamProcs, m_streams.back().get());
    }
    double seconds(audio::Handle channel, int64_t bytes) { return audio::channelBytes2Seconds(channel, bytes); }
    double position(audio::Handle channel) { return seconds(channel, audio::channelGetPosition(channel)); }

    std::unique_ptr<LogCapture> m_log;
    std::vector<Ptr<DataStream>> m_streams;
};

struct FormatCase {
    const char* name;
    bool ogg;
    ToneSpec spec;
};

TEST_F(AudioLayerTest, StreamsAndSamplesOfEachFormatHaveTheirLengthInSeconds) {
    const FormatCase cases[] = {
        {"wav 16-bit mono", false, {44100, 1, 0.75, 440, 0.5, 16}},
        {"wav 16-bit stereo 22 kHz", false, {22050, 2, 1.25, 440, 0.5, 16}},
        {"wav 8-bit mono", false, {11025, 1, 0.5, 440, 0.5, 8}},
        {"wav 24-bit stereo", false, {48000, 2, 0.5, 440, 0.5, 24}},
        {"wav 32-bit float mono", false, {44100, 1, 0.5, 440, 0.5, -32}},
        {"ogg mono", true, {44100, 1, 1.5, 440, 0.5, 16}},
        {"ogg stereo 48 kHz", true, {48000, 2, 0.8, 440, 0.5, 16}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.ogg ? makeOgg(c.spec) : makeWav(c.spec);
        audio::Handle stream = openStream(bytes);
        ASSERT_NE(stream, 0u) << m_log->text();
        const int64_t length = audio::channelGetLength(stream);
        const int64_t frames = std::llround(c.spec.seconds * c.spec.rate);
        EXPECT_EQ(length, frames * c.spec.channels * 2);
        EXPECT_NEAR(seconds(stream, length), double(frames) / c.spec.rate, 1e-12);
        EXPECT_EQ(audio::channelSeconds2Bytes(stream, double(frames) / c.spec.rate), length);
        EXPECT_EQ(audio::channelIsActive(stream), audio::ActiveStopped);

        audio::Handle sample = audio::sampleLoad(bytes.data(), uint32_t(bytes.size()), 3, audio::kSampleOverPosition);
        ASSERT_NE(sample, 0u);
        audio::Handle channel = audio::sampleGetChannel(sample);
        ASSERT_NE(channel, 0u);
        EXPECT_EQ(audio::channelGetLength(channel), length);
        EXPECT_TRUE(audio::sampleFree(sample));
        EXPECT_TRUE(audio::streamFree(stream));
        EXPECT_FALSE(audio::streamFree(stream));
        EXPECT_EQ(audio::errorGetCode(), audio::ErrorHandle);
    }
}

TEST_F(AudioLayerTest, CorruptOrForeignDataGivesNoHandleAndALogRow) {
    std::vector<uint8_t> good = makeWav({44100, 1, 0.1, 440, 0.5, 16});
    auto withU32 = [&good](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int b = 0; b < 4; ++b) bytes[offset + b] = uint8_t(value >> (8 * b));
        return bytes;
    };
    auto withU16 = [&good](size_t offset, uint16_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[offset] = uint8_t(value);
        bytes[offset + 1] = uint8_t(value >> 8);
        return bytes;
    };
    std::vector<uint8_t> ogg = makeOgg({44100, 1, 0.2, 440, 0.5, 16});
    std::vector<uint8_t> brokenOgg(ogg.begin(), ogg.begin() + 60);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"data chunk longer than the file", withU32(40, 0x7FFFFFF0u)},
        {"format chunk longer than the file", withU32(16, 0xFFFFFFF0u)},
        {"six channels", withU16(22, 6)},
        {"zero channels", withU16(22, 0)},
        {"block size not matching", withU16(32, 7)},
        {"compressed encoding", withU16(20, 2)},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"not a sound", std::vector<uint8_t>(100, 'x')},
        {"truncated Ogg headers", brokenOgg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        LogCapture log;
        EXPECT_EQ(audio::sampleLoad(c.second.data(), uint32_t(c.second.size()), 3, 0), 0u);
        EXPECT_EQ(audio::errorGetCode(), audio::ErrorFileFormat);
        EXPECT_EQ(openStream(c.second), 0u);
        EXPECT_EQ(audio::errorGetCode(), audio::ErrorFileFormat);
        EXPECT_EQ(log.count("cannot be decoded"), 2u) << log.text();
    }
}

TEST_F(AudioLayerTest, AStreamPlaysToItsEndAndThenStops) {
    audio::Handle stream = openStream(makeOgg({44100, 2, 0.5, 440, 0.5, 16}));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(audio::channelPlay(stream, false));
    render(0.2);
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActivePlaying);
    EXPECT_NEAR(position(stream), 0.2, 1e-4);
    render(0.4);
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActiveStopped);
    EXPECT_NEAR(position(stream), 0.5, 1e-4);
    // Playing again without restart starts over once the end was reached.
    ASSERT_TRUE(audio::channelPlay(stream, false));
    render(0.1);
    EXPECT_NEAR(position(stream), 0.1, 1e-4);
}

TEST_F(AudioLayerTest, PauseFreezesResumeContinuesStopEnds) {
    audio::Handle stream = openStream(makeWav({44100, 1, 1.0, 440, 0.5, 16}));
    ASSERT_TRUE(audio::channelPlay(stream, true));
    render(0.25);
    ASSERT_TRUE(audio::channelPause(stream));
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActivePaused);
    render(0.02);  // OpenAL's short fade-out against clicks
    const std::vector<int16_t> silence = render(0.3);
    EXPECT_LT(peak(silence), 0.001);  // dither only
    EXPECT_NEAR(position(stream), 0.25, 1e-4);
    ASSERT_TRUE(audio::channelPlay(stream, false));
    render(0.25);
    EXPECT_NEAR(position(stream), 0.5, 1e-4);
    EXPECT_FALSE(audio::channelPause(audio::Handle(12345)));
    EXPECT_EQ(audio::errorGetCode(), audio::ErrorHandle);
    ASSERT_TRUE(audio::channelStop(stream));
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActiveStopped);
    EXPECT_FALSE(audio::channelPause(stream));
    EXPECT_EQ(audio::errorGetCode(), audio::ErrorNoPlay);
    // Restart goes back to the beginning.
    ASSERT_TRUE(audio::channelPlay(stream, true));
    render(0.1);
    EXPECT_NEAR(position(stream), 0.1, 1e-4);
}

TEST_F(AudioLayerTest, ALoopingStreamWrapsAroundAndNeverEnds) {
    audio::Handle stream = openStream(makeOgg({44100, 1, 0.3, 440, 0.5, 16}));
    ASSERT_TRUE(audio::channelSetLoop(stream, true));
    ASSERT_TRUE(audio::channelPlay(stream, true));
    render(1.0);
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActivePlaying);
    EXPECT_NEAR(position(stream), 0.1, 1e-4);  // 1.0 s = three whole rounds and 0.1 s
    // Switched off, it plays to the end of the current round.
    ASSERT_TRUE(audio::channelSetLoop(stream, false));
    render(0.6);
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActiveStopped);

    // Switched on once the decoder has reached the end, while the tail still plays from the
    // queue: it goes on from the start instead of stopping after the tail.
    audio::Handle late = openStream(makeOgg({44100, 1, 0.3, 440, 0.5, 16}));
    ASSERT_TRUE(audio::channelPlay(late, true));
    render(0.1);
    for (int pass = 0; pass < 10 && !audio::testing::streamDecodedToEnd(late); ++pass) audio::testing::waitForWorker();
    ASSERT_TRUE(audio::testing::streamDecodedToEnd(late));
    ASSERT_EQ(audio::channelIsActive(late), audio::ActivePlaying);
    ASSERT_TRUE(audio::channelSetLoop(late, true));
    render(0.4);
    EXPECT_EQ(audio::channelIsActive(late), audio::ActivePlaying);
    EXPECT_NEAR(position(late), 0.2, 1e-4);  // 0.5 s = a whole round and 0.2 s
    EXPECT_GT(peak(render(0.1)), 0.05);       // and still sounding

    // A looping playback of a sample does the same.
    std::vector<uint8_t> tone = makeWav({44100, 1, 0.3, 440, 0.5, 16});
    audio::Handle sample = audio::sampleLoad(tone.data(), uint32_t(tone.size()), 1, 0);
    audio::Handle playback = audio::sampleGetChannel(sample);
    ASSERT_NE(playback, 0u);
    ASSERT_TRUE(audio::channelSetLoop(playback, true));
    ASSERT_TRUE(audio::channelPlay(playback, false));
    render(1.0);
    EXPECT_EQ(audio::channelIsActive(playback), audio::ActivePlaying);
    EXPECT_NEAR(position(playback), 0.1, 1e-4);  // wrapped three times
    EXPECT_GT(peak(render(0.1)), 0.05);           // and still sounding
    ASSERT_TRUE(audio::channelSetLoop(playback, false));
    render(0.6);
    EXPECT_EQ(audio::channelIsActive(playback), audio::ActiveStopped);
}

TEST_F(AudioLayerTest, SetPositionJumpsInBytesOfPcm) {
    audio::Handle stream = openStream(makeWav({22050, 2, 2.0, 440, 0.5, 16}));
    const int64_t bytes = audio::channelSeconds2Bytes(stream, 1.5);
    EXPECT_EQ(bytes, int64_t(1.5 * 22050) * 4);
    ASSERT_TRUE(audio::channelSetPosition(stream, bytes));
    EXPECT_NEAR(position(stream), 1.5, 1e-4);
    ASSERT_TRUE(audio::channelPlay(stream, false));
    render(0.25);
    EXPECT_NEAR(position(stream), 1.75, 1e-3);
    EXPECT_FALSE(audio::channelSetPosition(stream, audio::channelGetLength(stream) + 4));
    EXPECT_EQ(audio::errorGetCode(), audio::ErrorPosition);
}

TEST_F(AudioLayerTest, GlobalPauseFreezesEveryChannelWithoutEndingIt) {
    std::vector<uint8_t> tone = makeWav({44100, 1, 0.3, 440, 0.5, 16});
    audio::Handle stream = openStream(tone);
    audio::Handle sample = audio::sampleLoad(tone.data(), uint32_t(tone.size()), 3, audio::kSampleOverPosition);
    audio::Handle playback = audio::sampleGetChannel(sample);
    ASSERT_TRUE(audio::channelPlay(stream, true));
    ASSERT_TRUE(audio::channelPlay(playback, false));
    render(0.2);
    ASSERT_TRUE(audio::pause());
    EXPECT_TRUE(audio::isPausedGlobally());
    render(0.02);  // OpenAL's short fade-out against clicks
    EXPECT_LT(peak(render(0.5)), 0.001);  // dither only
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActivePlaying);
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActivePlaying);
    EXPECT_NEAR(position(stream), 0.2, 1e-4);
    EXPECT_NEAR(position(playback), 0.2, 1e-4);
    ASSERT_TRUE(audio::start());
    render(0.05);
    EXPECT_NEAR(position(stream), 0.25, 1e-4);
    render(0.1);
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActiveStopped);
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActiveStopped);
}

TEST_F(AudioLayerTest, AFourthPlaybackTakesOverTheOneThatHasPlayedLongest) {
    std::vector<uint8_t> tone = makeWav({44100, 1, 1.0, 440, 0.5, 16});
    audio::Handle sample = audio::sampleLoad(tone.data(), uint32_t(tone.size()), 3, audio::kSampleOverPosition);
    std::vector<audio::Handle> channels;
    for (int i = 0; i < 3; ++i) {
        channels.push_back(audio::sampleGetChannel(sample));
        ASSERT_NE(channels.back(), 0u);
        ASSERT_TRUE(audio::channelPlay(channels.back(), false));
        render(0.1);
    }
    EXPECT_EQ(audio::testing::activePlaybacks(sample), 3);
    audio::Handle fourth = audio::sampleGetChannel(sample);
    EXPECT_EQ(fourth, channels[0]);
    ASSERT_TRUE(audio::channelPlay(fourth, false));
    EXPECT_EQ(audio::testing::activePlaybacks(sample), 3);
    EXPECT_NEAR(position(fourth), 0.0, 1e-4);
    EXPECT_NEAR(position(channels[1]), 0.2, 1e-4);
    // Without the take-over flag a busy sample has no channel to give.
    audio::Handle plain = audio::sampleLoad(tone.data(), uint32_t(tone.size()), 1, 0);
    ASSERT_TRUE(audio::channelPlay(audio::sampleGetChannel(plain), false));
    EXPECT_EQ(audio::sampleGetChannel(plain), 0u);
    EXPECT_EQ(audio::errorGetCode(), audio::ErrorNoChannel);
    // Once played out, playbacks make room again.
    ASSERT_TRUE(audio::sampleStop(sample));
    EXPECT_EQ(audio::channelIsActive(sample), audio::ActiveStopped);
    EXPECT_NE(audio::sampleGetChannel(sample), 0u);
}

TEST_F(AudioLayerTest, VolumeIsClampedAndScalesTheMix) {
    std::vector<uint8_t> tone = makeWav({44100, 2, 0.5, 1000, 0.8, 16});
    audio::Handle stream = openStream(tone);
    ASSERT_TRUE(audio::channelSetVolume(stream, 3.0f));
    EXPECT_EQ(audio::channelGetVolume(stream), 1.0f);
    ASSERT_TRUE(audio::channelSetVolume(stream, -1.0f));
    EXPECT_EQ(audio::channelGetVolume(stream), 0.0f);
    ASSERT_TRUE(audio::channelSetVolume(stream, 0.5f));
    ASSERT_TRUE(audio::channelPlay(stream, true));
    render(0.05);  // past OpenAL's gain ramp
    EXPECT_NEAR(peak(render(0.2)), 0.4, 0.01);
}

bool refuseSeek(uint64_t, void*) { return false; }

TEST_F(AudioLayerTest, DataThatCannotSeekIsHeldWholeSoLoopingAndPositionsWork) {
    Ptr<DataStream> data(new MemoryDataStream(makeOgg({44100, 2, 0.5, 440, 0.5, 16})));
    const audio::FileProcs procs = {nullptr, &AudioManager::fileLengthProc, &AudioManager::fileReadProc, &refuseSeek};
    audio::Handle stream = audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, procs, data.get());
    ASSERT_NE(stream, 0u) << m_log->text();
    EXPECT_NEAR(seconds(stream, audio::channelGetLength(stream)), 0.5, 1e-9);
    ASSERT_TRUE(audio::channelSetLoop(stream, true));
    ASSERT_TRUE(audio::channelPlay(stream, true));
    render(1.2);
    EXPECT_EQ(audio::channelIsActive(stream), audio::ActivePlaying);
    EXPECT_NEAR(position(stream), 0.2, 1e-4);
    ASSERT_TRUE(audio::channelSetPosition(stream, audio::channelSeconds2Bytes(stream, 0.4)));
    render(0.05);
    EXPECT_NEAR(position(stream), 0.45, 1e-4);
    EXPECT_TRUE(audio::streamFree(stream));
}

// A file as a stream reads it while it gives out: its size stays the length measured at opening,
// but from the read numbered `fromRead` on (1: the first), nothing comes past byte `keep` (the
// file cut short, or truncated to be written again in place), every read fails, or the bytes are
// others (rewritten in place with other content).
class GivingOutStream : public MemoryDataStream {
public:
    enum Shape { EndsEarly, Fails, Changes };
    GivingOutStream(std::vector<uint8_t> bytes, Shape shape, int fromRead, int64_t keep)
        : MemoryDataStream(std::move(bytes)), m_shape(shape), m_fromRead(fromRead), m_keep(keep) {}

    int64_t read64(void* buffer, int64_t size) override {
        if (++m_reads < m_fromRead) return MemoryDataStream::read64(buffer, size);
        if (m_shape == Fails) return -1;
        if (m_shape == Changes) {
            const int64_t got = MemoryDataStream::read64(buffer, size);
            for (int64_t i = 0; i < got; ++i) static_cast<uint8_t*>(buffer)[i] = uint8_t((i * 131 + m_reads) ^ 0x5A);
            return got;
        }
        const int64_t left = m_keep - tell64();
        if (left <= 0) return 0;
        return MemoryDataStream::read64(buffer, std::min(size, left));
    }
    int reads() const { return m_reads; }

private:
    Shape m_shape;
    int m_fromRead;
    int64_t m_keep;
    std::atomic<int> m_reads{0};
};

// Whatever read gives out, and whenever: opening gives no stream, or the stream plays what could
// be read and then stops, even when it loops. It never plays on as if the file were whole, and
// neither the opening nor the worker goes round looking for what is not there (Ogg pages in data
// that changed under the decoder above all).
TEST_F(AudioLayerTest, DataThatGivesOutEndsTheStreamAndNeverHoldsAnything) {
    struct Format {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Format formats[] = {
        {"wav", makeWav({22050, 1, 1.0, 440, 0.5, 16})},
        {"ogg", makeOgg({22050, 1, 1.0, 440, 0.5, 16})},
        {"ogg stereo", makeOgg({44100, 2, 1.0, 440, 0.5, 16})},
    };
    for (const Format& format : formats) {
        const int64_t size = int64_t(format.bytes.size());
        const char* const shapes[] = {"ends at ", "fails", "changes"};
        for (GivingOutStream::Shape shape : {GivingOutStream::EndsEarly, GivingOutStream::Fails, GivingOutStream::Changes}) {
            for (int64_t keep : {int64_t(0), size / 2}) {
                if (shape != GivingOutStream::EndsEarly && keep != 0) continue;
                for (int fromRead : {1, 2, 3, 4, 6, 10}) {
                    SCOPED_TRACE(std::string(format.name) + " " + shapes[shape] +
                                 (shape == GivingOutStream::EndsEarly ? std::to_string(keep) : std::string()) +
                                 " from read " + std::to_string(fromRead));
                    Ptr<GivingOutStream> data(new GivingOutStream(format.bytes, shape, fromRead, keep));
                    const audio::Handle stream =
                        audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, kDataStreamProcs, data.get());
                    if (stream == 0) {
                        EXPECT_NE(audio::errorGetCode(), 0);
                        continue;
                    }
                    ASSERT_TRUE(audio::channelSetLoop(stream, true));
                    audio::channelPlay(stream, true);  // refused once the data failed: it cannot start again
                    render(1.5);  // longer than the whole file
                    // Other PCM bytes in a WAV file are still sound: only Ogg data can be told
                    // from others, and then it ends.
                    const bool told = shape != GivingOutStream::Changes || std::string(format.name) != "wav";
                    if (data->reads() >= fromRead && told) {
                        // What was queued before the data gave out plays, then nothing.
                        render(1.5);
                        EXPECT_EQ(audio::channelIsActive(stream), audio::ActiveStopped);
                        EXPECT_LT(peak(render(0.1)), 0.001);  // dither only
                    } else {
                        // The data never gave out, or gives other PCM bytes that are still sound:
                        // the looped stream plays on.
                        EXPECT_EQ(audio::channelIsActive(stream), audio::ActivePlaying);
                    }
                    EXPECT_TRUE(audio::streamFree(stream));
                }
            }
        }
    }
}

// A data stream whose reads on the worker thread wait at a gate, so a test can free the stream
// while the worker is inside a read.
class GatedStream : public MemoryDataStream {
public:
    explicit GatedStream(std::vector<uint8_t> bytes)
        : MemoryDataStream(std::move(bytes)), m_creator(std::this_thread::get_id()) {}

    int64_t read64(void* buffer, int64_t size) override {
        if (std::this_thread::get_id() != m_creator) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_gateClosed) {
                m_inside = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_gateClosed; });
                m_inside = false;
            }
        }
        return MemoryDataStream::read64(buffer, size);
    }
    void waitUntilInside() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gateClosed = false;
        m_changed.notify_all();
    }

private:
    std::thread::id m_creator;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_gateClosed = true;
    bool m_inside = false;
};

// Counts the procedure calls made after the stream was freed.
std::atomic<int> g_callsAfterFree{0};
std::atomic<bool> g_freed{false};
uint32_t countingRead(void* buffer, uint32_t length, void* user) {
    if (g_freed) ++g_callsAfterFree;
    return AudioManager::fileReadProc(buffer, length, user);
}
bool countingSeek(uint64_t offset, void* user) {
    if (g_freed) ++g_callsAfterFree;
    return AudioManager::fileSeekProc(offset, user);
}

TEST_F(AudioLayerTest, FreeingAStreamWhileTheWorkerReadsWaitsForTheReadAndEndsAllCalls) {
    // WAV: every buffer the worker fills is its own read (an Ogg file this short could be read
    // whole while its headers are parsed, before the worker starts).
    const std::vector<uint8_t> bytes = makeWav({44100, 2, 3.0, 440, 0.5, 16});
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        g_freed = false;
        g_callsAfterFree = 0;
        Ptr<GatedStream> data(new GatedStream(bytes));
        audio::FileProcs procs = {nullptr, &AudioManager::fileLengthProc, &countingRead, &countingSeek};
        audio::Handle stream = audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, procs, data.get());
        ASSERT_NE(stream, 0u);
        // The worker reads ahead and stops inside a read.
        data->waitUntilInside();
        std::atomic<bool> freeReturned{false};
        std::thread freer([&] {
            EXPECT_TRUE(audio::streamFree(stream));
            freeReturned = true;
            g_freed = true;
        });
        // Both orders are possible here: the read goes on before or after the free asked for
        // the stream; either way the free returns only once the read is over.
        data->open();
        freer.join();
        EXPECT_TRUE(freeReturned);
        data = nullptr;  // the data stream goes right after, as a track's does
        audio::testing::waitForWorker();
        audio::testing::waitForWorker();
        EXPECT_EQ(g_callsAfterFree.load(), 0);
    }
}

// --- a stream whose source runs dry ---------------------------------------------------------

// A data stream whose reads on the worker thread stop at a gate once it is closed (a slow disk,
// a network file), counting what it gave.
class StallingStream : public MemoryDataStream {
public:
    explicit StallingStream(std::vector<uint8_t> bytes)
        : MemoryDataStream(std::move(bytes)), m_creator(std::this_thread::get_id()) {}

    int64_t read64(void* buffer, int64_t size) override {
        if (std::this_thread::get_id() != m_creator) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_closed) {
                m_inside = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_closed; });
                m_inside = false;
            }
        }
        const int64_t got = MemoryDataStream::read64(buffer, size);
        if (got > 0) m_given += got;
        return got;
    }
    void close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    void waitUntilInside() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = false;
        m_changed.notify_all();
    }
    int64_t given() const { return m_given; }

private:
    std::thread::id m_creator;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    bool m_inside = false;
    std::atomic<int64_t> m_given{0};
};

std::vector<int16_t> renderAlone(double seconds) {
    const int frames = int(std::lround(seconds * kMixRate));
    std::vector<int16_t> mix(size_t(frames) * 2);
    EXPECT_TRUE(audio::testing::renderLoopbackAlone(mix.data(), frames));
    return mix;
}

// Seconds of sound at the start of a mix, up to where it falls silent for good.
double soundBeforeSilence(const std::vector<int16_t>& mix) {
    size_t last = 0;
    for (size_t i = 0; i < mix.size(); ++i)
        if (std::abs(int(mix[i])) > 650) last = i / 2 + 1;  // 0.02 of full scale: well above the dither
    return double(last) / kMixRate;
}

struct RunDryCase {
    const char* name;
    bool ogg;
    int channels;
    enum Away { WorkerHeld, ReadStalled } away;  // what keeps the worker from the stream
    enum Then { WorkerBack, PausedMeanwhile, OutputPausedMeanwhile } then;
};

// The worker is kept away (a stopped or starved thread, or a read that does not return) until
// the stream's source has played its whole queue and stopped. Once the worker is back, the
// stream stands at the first frame it had not played, and plays on from there: it neither races
// through the rest of the file (decoding and dropping it) nor plays again what it played. The
// same when the channel, or the whole output, was paused meanwhile and is resumed later.
TEST_F(AudioLayerTest, AStreamThatRanDryGoesOnFromItsFirstFrameNotPlayed) {
    const RunDryCase cases[] = {
        {"wav, worker held", false, 1, RunDryCase::WorkerHeld, RunDryCase::WorkerBack},
        {"ogg stereo, worker held", true, 2, RunDryCase::WorkerHeld, RunDryCase::WorkerBack},
        {"wav stereo, read stalled", false, 2, RunDryCase::ReadStalled, RunDryCase::WorkerBack},
        {"ogg, paused meanwhile", true, 1, RunDryCase::WorkerHeld, RunDryCase::PausedMeanwhile},
        {"wav, output paused meanwhile", false, 1, RunDryCase::WorkerHeld, RunDryCase::OutputPausedMeanwhile},
    };
    for (const RunDryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToneSpec spec{44100, c.channels, 20.0, 440, 0.5, 16};
        const std::vector<uint8_t> bytes = c.ogg ? makeOgg(spec) : makeWav(spec);
        const double bytesPerSecond = double(bytes.size()) / spec.seconds;
        Ptr<StallingStream> data(new StallingStream(bytes));
        const audio::Handle stream = audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, kDataStreamProcs, data.get());
        ASSERT_NE(stream, 0u) << m_log->text();
        ASSERT_TRUE(audio::channelPlay(stream, true));
        render(0.3);  // with the worker: the read-ahead is full
        double played = position(stream);

        // The worker is kept away...
        if (c.away == RunDryCase::WorkerHeld) {
            audio::testing::holdWorker(true);
        } else {
            // (a WAV file is read buffer by buffer: the next buffer's read stops at the gate)
            data->close();
            renderAlone(0.1);
            data->waitUntilInside();
            played += 0.1;
        }
        // ... while the source plays its queue (well below a second) and stops.
        const double heard = soundBeforeSilence(renderAlone(1.5));
        ASSERT_GT(heard, 0.2);
        ASSERT_LT(heard, 1.2);
        played += heard;
        if (c.then == RunDryCase::PausedMeanwhile) ASSERT_TRUE(audio::channelPause(stream));
        if (c.then == RunDryCase::OutputPausedMeanwhile) ASSERT_TRUE(audio::pause());
        const int64_t givenWhenDry = data->given();

        // The worker is back: a few passes of it, and nothing rendered.
        if (c.away == RunDryCase::WorkerHeld) audio::testing::holdWorker(false);
        else data->open();
        for (int pass = 0; pass < 4; ++pass) audio::testing::waitForWorker();
        EXPECT_NEAR(position(stream), played, 0.002);
        EXPECT_NE(audio::channelIsActive(stream), audio::ActiveStopped);
        // Only its read-ahead was decoded meanwhile, not the rest of the file.
        EXPECT_LT(double(data->given() - givenWhenDry), bytesPerSecond + 65536.0)
            << "read " << data->given() - givenWhenDry << " bytes while it stood";

        if (c.then == RunDryCase::PausedMeanwhile) ASSERT_TRUE(audio::channelPlay(stream, false));
        if (c.then == RunDryCase::OutputPausedMeanwhile) ASSERT_TRUE(audio::start());
        const std::vector<int16_t> mix = render(0.25);
        EXPECT_NEAR(position(stream), played + 0.25, 0.002);
        EXPECT_EQ(audio::channelIsActive(stream), audio::ActivePlaying);
        EXPECT_GT(peak(mix), 0.2);
        EXPECT_NEAR(soundBeforeSilence(mix), 0.25, 0.002);  // sounding to the end of the slice
        EXPECT_TRUE(audio::streamFree(stream));
    }
}

}  // namespace
}  // namespace QORAudioTest
