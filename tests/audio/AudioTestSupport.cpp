/*
 * Encodes test tones to Ogg Vorbis in memory, renders and measures the loopback mix, and builds
 * the audio environment the fixture's tests run in. Time moves by hand: advance() renders a step
 * of audio and then updates the entity tree by the same step, so playback positions and fades stay
 * in line. The resource and entity managers are process-wide singletons, so SetUp and TearDown
 * work as a pair to give each test its own.
 */
#include "audio/AudioTestSupport.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "AudioManager/AudioLayer.h"
#include "Core/Entity/EntityManager.h"
#include "ResourceManager/ResourceManager.h"

namespace QORAudioTest {

using namespace QOREngine;

std::vector<uint8_t> makeOgg(const ToneSpec& spec) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, spec.channels, spec.rate, 0.5f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 12345);
    std::vector<uint8_t> out;
    auto writePage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing closes the page after the three headers, because Vorbis in Ogg needs its audio data
    // to begin on a fresh page.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) writePage(page);

    const int64_t frames = frameCount(spec);
    int64_t written = 0;
    bool finished = false;
    while (!finished) {
        // With 8000 frames the chunks are 4096, 3904 and then 0.
        const int64_t chunk = std::min<int64_t>(4096, frames - written);
        if (chunk <= 0) {
            // Zero frames tells the encoder that the input has ended, so its last packet carries
            // the end-of-stream mark that the page check below looks for.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(chunk));
            for (int64_t f = 0; f < chunk; ++f)
                for (int c = 0; c < spec.channels; ++c) buffer[c][f] = float(toneValue(spec, written + f));
            vorbis_analysis_wrote(&dsp, int(chunk));
            written += chunk;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    writePage(page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        // If no page carried the mark, whatever is still queued is written here and the loop ends
        // anyway.
        if (chunk <= 0 && !finished) {
            while (ogg_stream_flush(&stream, &page)) writePage(page);
            finished = true;
        }
    }
    // The block and the encoder state refer to the info structure, so that one is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<int16_t> render(double seconds) {
    // Rounding matters for float steps: 0.01f * 44100 is just under 441 and would truncate to 440.
    const int frames = int(std::lround(seconds * kMixRate));
    std::vector<int16_t> mix(size_t(frames) * 2);
    EXPECT_TRUE(audio::testing::renderLoopback(mix.data(), frames));
    return mix;
}

double peak(const std::vector<int16_t>& mix) {
    int largest = 0;
    // Widened to int because 32768, the magnitude of the lowest sample, does not fit in 16 bits;
    // it gives a peak of exactly 1.0. An empty mix gives 0.
    for (int16_t v : mix) largest = std::max(largest, std::abs(int(v)));
    return largest / 32768.0;
}

size_t LogCapture::count(const std::string& piece) {
    const std::string all = text();
    size_t n = 0;
    // The search resumes one character on, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t at = all.find(piece); at != std::string::npos; at = all.find(piece, at + 1)) ++n;
    return n;
}

void AudioFixture::SetUp() {
    // Created first so that the messages of the set-up below are captured for the assertion's
    // output.
    m_log = std::make_unique<LogCapture>();
    INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
    INSTANCE(EntityManager);
    audio::testing::useLoopbackDevice(true);
    m_audio = std::make_unique<AudioManager>();
    m_audio->init();
    ASSERT_TRUE(m_audio->isUsable()) << m_log->text();
}

void AudioFixture::TearDown() {
    // A test may already have destroyed the tree itself, as the demo sound test does. The tracks
    // in it go before the audio manager they play through.
    if (Singleton<EntityManager>::exists()) Singleton<EntityManager>::destroyInstance();
    m_audio.reset();
    Singleton<ResourceManager>::destroyInstance();
    m_log.reset();
}

void AudioFixture::writeData(const std::string& relativePath, const std::vector<uint8_t>& bytes) {
    QORTest::writeFile(m_folder.path() / relativePath, asString(bytes));
}

void advance(float dt, int steps) {
    for (int i = 0; i < steps; ++i) {
        // Rendering comes first, so the update sees the positions the channels have reached by the
        // end of this step.
        render(dt);
        INSTANCE(EntityManager)->update(dt);
    }
}

}  // namespace QORAudioTest
