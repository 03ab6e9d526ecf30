#pragma once
// Shared pieces of the audio tests: WAV and Ogg Vorbis files of known length made in memory,
// the mix rendered through OpenAL Soft's loopback device (time advances only when a test
// renders), and a fixture with a live audio manager over a temporary data root.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioManager/AudioManager.h"
#include "Core/Log/Log.h"
#include "support/TestSupport.h"
#include "support/ToneFiles.h"

namespace QORAudioTest {

constexpr int kMixRate = 44100;

using QORTest::frameCount;
using QORTest::makeWav;
using QORTest::toneValue;
using QORTest::ToneSpec;

// An Ogg Vorbis file of the tone (ToneSpec::bits does not apply).
std::vector<uint8_t> makeOgg(const ToneSpec& spec);
std::string asString(const std::vector<uint8_t>& bytes);

// The loopback mix of the next seconds (interleaved stereo 16-bit at kMixRate).
std::vector<int16_t> render(double seconds);
// The largest absolute sample value of the mix, 0 to 1.
double peak(const std::vector<int16_t>& mix);
// Renders dt of mix and updates the entity tree by dt, steps times.
void advance(float dt, int steps = 1);

// Everything logged while it lives, readable as text.
class LogCapture {
public:
    std::string text() { return m_buffer.getContent(); }
    bool contains(const std::string& piece) { return text().find(piece) != std::string::npos; }
    size_t count(const std::string& piece);

private:
    QOREngine::LogBuffer m_buffer;
};

// A loopback audio manager (initialised), a fresh entity tree and a data root for files.
class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the data root; the path is relative to it.
    void writeData(const std::string& relativePath, const std::vector<uint8_t>& bytes);
    void advance(float dt, int steps = 1) { QORAudioTest::advance(dt, steps); }

    QORTest::TempFolder m_folder{"qor-audio"};
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QOREngine::AudioManager> m_audio;
};

}  // namespace QORAudioTest
