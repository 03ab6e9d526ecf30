#pragma once
// Helpers of the video decoder tests: the committed clips, a private data root for damaged
// copies, and reading which colour-coded frame a picture shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/Log/Log.h"
#include "ResourceManager/ResourceManager.h"
#include "VideoDecoder/OggVideoDecoder.h"
#include "VideoDecoder/WebmVideoDecoder.h"
#include "support/TestSupport.h"

namespace QORVideoTest {

using Bytes = std::vector<uint8_t>;

inline std::string clipPath(const std::string& name) {
    return std::string(QOR_TEST_SOURCE_DIR) + "/video/clips/" + name;
}

inline Bytes readClip(const std::string& name) {
    std::ifstream in(clipPath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frame index that the colour-coded clips encode in a pixel (R + 4 G + 16 B over the
// levels 0, 85, 170, 255); -1 when a channel is far from every level.
inline int colourIndex(const uint8_t* rgba) {
    int index = 0;
    const int weights[3] = {1, 4, 16};
    for (int c = 0; c < 3; ++c) {
        const int level = (rgba[c] + 42) / 85;
        if (std::abs(rgba[c] - level * 85) > 30) return -1;
        index += level * weights[c];
    }
    return index;
}

inline std::unique_ptr<QOREngine::VideoDecoder> decoderFor(const std::string& name) {
    if (name.find(".webm") != std::string::npos)
        return std::make_unique<QOREngine::WebmVideoDecoder>();
    return std::make_unique<QOREngine::OggVideoDecoder>();
}

// A fresh data root holding copies of the clips (and whatever a test writes), with the engine
// log's rows of each test collected.
class VideoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = std::make_unique<QOREngine::LogBuffer>();
        INSTANCE(QOREngine::ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
        for (const char* name : {"vp8.webm", "vp9.webm", "vp8_vorbis.webm", "vp9_vorbis.webm",
                                 "vp8_alpha.webm", "vorbis_only.webm", "theora_vorbis.ogv",
                                 "colors.webm", "colors.ogv", "two_theora.ogv"})
            write(name, readClip(name));
    }
    void TearDown() override {
        QOREngine::Singleton<QOREngine::ResourceManager>::destroyInstance();
        m_log.reset();
    }
    void write(const std::string& name, const Bytes& bytes) {
        QORTest::writeFile(m_folder.path() / name, std::string(bytes.begin(), bytes.end()));
    }
    // The log rows of the test so far (getContent takes the rows, so they are kept here; the
    // old buffer goes before the next one begins, as buffers nest).
    std::string log() {
        if (m_log) m_logText += m_log->getContent();
        m_log.reset();
        m_log = std::make_unique<QOREngine::LogBuffer>();
        return m_logText;
    }

    QORTest::TempFolder m_folder{"qor-video"};
    std::unique_ptr<QOREngine::LogBuffer> m_log;
    std::string m_logText;
};

}  // namespace QORVideoTest
