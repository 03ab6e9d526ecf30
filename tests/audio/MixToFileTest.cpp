// The whole path to a real output: the audio manager plays a sample through OpenAL Soft's wave
// writer backend, and the written mix is measured. OpenAL Soft reads its configuration once
// per process, so the rendering runs in a child process of this test program (started with
// QOR_AUDIO_MIX_CHILD set) with its own configuration file.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "audio/AudioTestSupport.h"

extern char** environ;

namespace QORAudioTest {
namespace {

using namespace QOREngine;

constexpr const char* kChildVariable = "QOR_AUDIO_MIX_CHILD";
constexpr double kToneAmplitude = 0.8;
constexpr double kToneSeconds = 0.5;

// The child's part, run before any test when the variable is set: play a 1 kHz stereo tone at
// sound volume 0.5, wait for its end in the device's own (real) time, close the device (which
// finishes the file) and exit with 0 on success.
class ChildRender : public ::testing::Environment {
public:
    void SetUp() override {
        int result = 1;
        {
            LogCapture log;
            AudioManager manager;
            manager.init();
            std::vector<uint8_t> tone = makeWav({44100, 2, kToneSeconds, 1000, kToneAmplitude, 16});
            uint32_t sample = manager.isUsable() ? manager.loadSample(tone.data(), uint32_t(tone.size())) : 0;
            if (sample) {
                manager.setSoundVolume(0.5f);
                manager.playSample(sample);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (audio::channelIsActive(sample) != audio::ActiveStopped &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (audio::channelIsActive(sample) == audio::ActiveStopped) result = 0;
            }
            if (result != 0) std::fprintf(stderr, "mix child failed:\n%s\n", log.text().c_str());
        }
        std::exit(result);
    }
};

const bool g_childRegistered =
    std::getenv(kChildVariable) != nullptr && ::testing::AddGlobalTestEnvironment(new ChildRender) != nullptr;

struct WaveData {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;
};

bool readWave(const std::string& path, WaveData& wave) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
    auto u32 = [&bytes](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); };
    auto u16 = [&bytes](size_t at) { return int(bytes[at] | bytes[at + 1] << 8); };
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            wave.channels = u16(body + 2);
            wave.rate = int(u32(body + 4));
            wave.bits = u16(body + 14);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t available = std::min(size, bytes.size() - body);
            wave.samples.resize(available / 2);
            std::memcpy(wave.samples.data(), &bytes[body], wave.samples.size() * 2);
            return wave.bits == 16;
        }
        at = body + size + (size & 1);
    }
    return false;
}

TEST(AudioMixToFile, AOneKilohertzToneAtHalfVolumePeaksAtHalfItsLevel) {
    QORTest::TempFolder folder("qor-audio-mix");
    const std::string wavePath = folder.str() + "/mix.wav";
    const std::string configPath = folder.str() + "/alsoft.conf";
    QORTest::writeFile(configPath,
                       "[general]\n"
                       "drivers=wave\n"
                       "channels=stereo\n"
                       "sample-type=int16\n"
                       "frequency=44100\n"
                       "dither=false\n"
                       "output-limiter=false\n"
                       "[wave]\n"
                       "file=" + wavePath + "\n");
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("ALSOFT_", 0) == 0 || text.rfind(kChildVariable, 0) == 0) continue;
        variables.push_back(text);
    }
    variables.push_back("ALSOFT_CONF=" + configPath);
    variables.push_back("ALSOFT_DRIVERS=wave");
    variables.push_back(std::string(kChildVariable) + "=1");
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child run failed";

    WaveData wave;
    ASSERT_TRUE(readWave(wavePath, wave)) << wavePath;
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, 44100);
    int peakValue = 0;
    size_t loudFrom = std::string::npos;
    size_t loudTo = 0;
    for (size_t i = 0; i < wave.samples.size(); ++i) {
        const int v = std::abs(int(wave.samples[i]));
        peakValue = std::max(peakValue, v);
        if (v > 1000) {
            loudFrom = std::min(loudFrom, i);
            loudTo = i;
        }
    }
    EXPECT_NEAR(peakValue / 32767.0, 0.5 * kToneAmplitude, 0.01);
    ASSERT_NE(loudFrom, std::string::npos);
    // Half a second of tone, at 1 kHz: 1000 upward zero crossings per second on the left.
    const size_t frames = (loudTo - loudFrom) / 2;
    EXPECT_NEAR(double(frames) / 44100, kToneSeconds, 0.01);
    int crossings = 0;
    for (size_t f = loudFrom / 2 + 1; f < loudTo / 2; ++f)
        crossings += wave.samples[2 * (f - 1)] < 0 && wave.samples[2 * f] >= 0;
    EXPECT_NEAR(crossings, 1000 * kToneSeconds, 3);
}

}  // namespace
}  // namespace QORAudioTest
