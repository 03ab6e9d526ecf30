// The WebM (VP8, VP9) and Ogg Theora decoders on the committed clips: sizes, rates, durations,
// frame order, looping and the end of the stream, seeking, skipping and package entries.
#include <zip.h>

#include "VideoTestSupport.h"

using namespace QOREngine;
using namespace QORVideoTest;

namespace {

// What one clip must report once open. Length is not a field because the test holds every clip to
// 32 frames at 24 a second, about 1.333 s.
struct ClipCase {
    const char* name;
    int width;
    int height;
    float frameRate;  // 0 for Ogg (no frame rate there)
};

// vp8_alpha.webm stands here with its full decoded width of 128: the alpha flag is not set in the
// test that uses this table, and the decoder's size stays 128 even with it.
const ClipCase kClips[] = {
    {"vp8.webm", 64, 48, 24.0f},        {"vp9.webm", 64, 48, 24.0f},
    {"vp8_vorbis.webm", 64, 48, 24.0f}, {"vp9_vorbis.webm", 64, 48, 24.0f},
    {"vp8_alpha.webm", 128, 48, 24.0f}, {"colors.webm", 64, 48, 24.0f},
    {"theora_vorbis.ogv", 64, 48, 0.0f}, {"colors.ogv", 64, 48, 0.0f},
    {"two_theora.ogv", 64, 48, 0.0f},
};

// Decodes colour-coded RGBA frames and returns the frame index each shows (at its centre).
std::vector<int> frameIndices(VideoDecoder& decoder, int count) {
    std::vector<int> indices;
    // The count is an upper limit, not a demand. Asking for 40 frames of a 32-frame clip therefore
    // also checks that request 33 fails, since a decoder that ran on would return extra indices.
    for (int i = 0; i < count; ++i) {
        uint8_t* pixels = nullptr;
        if (!decoder.decodeNextFrameRGBA(&pixels, 64, 48)) break;
        // Row 24, column 32 of a 64-pixel-wide RGBA buffer: (24 * 64 + 32) * 4 = byte 6272. The
        // centre keeps clear of the picture's borders.
        indices.push_back(colourIndex(pixels + (24 * 64 + 32) * 4));
    }
    return indices;
}

// The upper end is left out: range(3, 32) gives the 29 indices 3 to 31.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

class VideoDecoderTest : public VideoFixture {};

}  // namespace

TEST_F(VideoDecoderTest, EveryClipOpensWithItsSizeRateDurationAndAllFrames) {
    for (const ClipCase& clip : kClips) {
        SCOPED_TRACE(clip.name);
        auto decoder = decoderFor(clip.name);
        EXPECT_EQ(decoder->getWidth(), 0);
        EXPECT_EQ(decoder->getHeight(), 0);
        int opened = 0;
        // Counts a call only when the decoder passed in is the one being opened, so a wrong
        // argument leaves the count at 0 and fails the check below.
        decoder->onOpened.add([&](VideoDecoder* d) { opened += d == decoder.get(); });
        ASSERT_TRUE(decoder->open(clip.name)) << log();
        EXPECT_TRUE(decoder->isOpened());
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(decoder->getWidth(), clip.width);
        EXPECT_EQ(decoder->getHeight(), clip.height);
        EXPECT_NEAR(decoder->getFrameRate(), clip.frameRate, 0.01f);
        EXPECT_NEAR(decoder->getDuration(), 32.0f / 24.0f, 0.05f);
        int frames = 0;
        VideoFrame frame;
        // The limit of 100 ends the loop even if the decoder never reports the end; the count
        // check after it then fails instead of the test hanging.
        while (frames < 100 && decoder->decodeNextFrame(frame)) {
            ++frames;
            EXPECT_EQ(frame.width, clip.width);
            EXPECT_EQ(frame.height, clip.height);
            EXPECT_NE(frame.planes[0], nullptr);
            // No clip delivers a fourth plane, not even vp8_alpha.webm, whose opacity takes up
            // half of the picture's width instead.
            EXPECT_EQ(frame.planes[3], nullptr);
            // Compared by absolute value, so a negative stride passes too, and a row may be longer
            // than the visible picture. A shorter one would not hold all its pixels.
            EXPECT_GE(std::abs(frame.strides[0]), clip.width);
            EXPECT_EQ(std::abs(frame.strides[1]), std::abs(frame.strides[2]));
        }
        EXPECT_EQ(frames, 32);
        decoder->close();
        EXPECT_FALSE(decoder->isOpened());
        EXPECT_EQ(decoder->getWidth(), 0);
    }
}

TEST_F(VideoDecoderTest, ColourCodedFramesComeInOrder) {
    for (const char* name : {"colors.webm", "colors.ogv"}) {
        SCOPED_TRACE(name);
        auto decoder = decoderFor(name);
        ASSERT_TRUE(decoder->open(name)) << log();
        EXPECT_EQ(frameIndices(*decoder, 40), range(0, 32));
    }
}

TEST_F(VideoDecoderTest, LoopedFlagSurvivesOpenAndClose) {
    for (const char* name : {"vp8.webm", "colors.ogv"}) {
        auto decoder = decoderFor(name);
        // Set before open, so that both open and close get the chance to clear it.
        decoder->setLooped(true);
        ASSERT_TRUE(decoder->open(name));
        EXPECT_TRUE(decoder->isLooped());
        decoder->close();
        EXPECT_TRUE(decoder->isLooped());
    }
}

TEST_F(VideoDecoderTest, WebmEndOfStreamFiresEveryPassAndLoopsToTheFirstFrame) {
    WebmVideoDecoder decoder;
    int ends = 0;
    decoder.onEndOfStream.add([&] { ++ends; });
    ASSERT_TRUE(decoder.open("colors.webm"));
    EXPECT_EQ(frameIndices(decoder, 40), range(0, 32));
    EXPECT_EQ(ends, 1);  // the request after the last frame met the end
    uint8_t* pixels = nullptr;
    EXPECT_FALSE(decoder.decodeNextFrameRGBA(&pixels, 64, 48));
    EXPECT_EQ(ends, 2);

    decoder.setLooped(true);
    // The clip has just run to its end; going back first makes the looped run below begin at frame
    // 0 with no extra end notification counted.
    decoder.resetPosition();
    ends = 0;
    std::vector<int> expected = range(0, 32);
    for (int i = 0; i < 32; ++i) expected.push_back(i);
    expected.push_back(0);
    // 65 requests are two whole passes of 32 and one frame of a third. The end is met after frames
    // 32 and 64, which gives the two notifications expected next.
    EXPECT_EQ(frameIndices(decoder, 65), expected);
    EXPECT_EQ(ends, 2);
}

TEST_F(VideoDecoderTest, OggEndWithoutLoopFailsQuietlyAndLoopRestarts) {
    OggVideoDecoder decoder;
    int ends = 0;
    decoder.onEndOfStream.add([&] { ++ends; });
    ASSERT_TRUE(decoder.open("colors.ogv"));
    EXPECT_EQ(frameIndices(decoder, 40), range(0, 32));
    VideoFrame frame;
    EXPECT_FALSE(decoder.decodeNextFrame(frame));
    EXPECT_EQ(ends, 0);  // Ogg has no end-of-stream notification

    decoder.setLooped(true);  // at the end of the data: the next request starts again
    std::vector<int> expected = range(0, 32);
    expected.push_back(0);
    expected.push_back(1);
    // No resetPosition comes before this, unlike in the WebM test: 34 requests give the 32 frames
    // of a full pass and the first two of the next.
    EXPECT_EQ(frameIndices(decoder, 34), expected);
    EXPECT_EQ(ends, 0);
}

TEST_F(VideoDecoderTest, WebmSeekNeedsAFrameAndLandsAtTheClusterStart) {
    WebmVideoDecoder decoder;
    ASSERT_TRUE(decoder.open("colors.webm"));
    EXPECT_FALSE(decoder.seek(0.5f));  // nothing shown yet
    EXPECT_EQ(frameIndices(decoder, 1), std::vector<int>{0});
    // Clusters start at frames 0, 8, 16 and 24 (0, 0.333, 0.667 and 1.0 s).
    EXPECT_TRUE(decoder.seek(0.5f));
    // 0.5 s falls on frame 12, inside the cluster that starts at frame 8, so playing resumes at 8
    // and not at the exact time asked for.
    EXPECT_EQ(frameIndices(decoder, 2), (std::vector<int>{8, 9}));
    // The position is the start time of the frame last decoded: frame 9 at 9 / 24 = 0.375 s.
    EXPECT_NEAR(decoder.getTimePosition(), 9.0f / 24.0f, 0.01f);
    // 1.2 s would be frame 28.8, which lies in the last cluster, starting at frame 24.
    EXPECT_TRUE(decoder.seek(1.2f));
    EXPECT_EQ(frameIndices(decoder, 1), std::vector<int>{24});
    EXPECT_TRUE(decoder.seek(0.0f));
    EXPECT_EQ(frameIndices(decoder, 1), std::vector<int>{0});
    decoder.resetPosition();
    // After a reset the decoder is again in the state before its first frame: seeking is refused
    // and the position is -1.
    EXPECT_FALSE(decoder.seek(0.5f));
    EXPECT_FLOAT_EQ(decoder.getTimePosition(), -1.0f);
}

TEST_F(VideoDecoderTest, WebmSkipAndLastFrame) {
    WebmVideoDecoder decoder;
    ASSERT_TRUE(decoder.open("colors.webm"));
    EXPECT_TRUE(decoder.skipFrame());
    EXPECT_TRUE(decoder.skipFrame());
    // Two skips do not lead to frame 2: the last frame skipped is still handed out by the next
    // request, so the indices are 1 and 2.
    EXPECT_EQ(frameIndices(decoder, 2), (std::vector<int>{1, 2}));  // the second skipped frame
    EXPECT_TRUE(decoder.decodeLastFrame());
    // The same holds for decodeLastFrame: the request after it still delivers the last frame,
    // index 31, rather than meeting the end.
    EXPECT_EQ(frameIndices(decoder, 1), std::vector<int>{31});
}

TEST_F(VideoDecoderTest, DurationLeavesThePlayingPositionAlone) {
    for (const char* name : {"colors.webm", "colors.ogv"}) {
        SCOPED_TRACE(name);
        auto decoder = decoderFor(name);
        ASSERT_TRUE(decoder->open(name));
        EXPECT_EQ(frameIndices(*decoder, 3), range(0, 3));
        EXPECT_NEAR(decoder->getDuration(), 32.0f / 24.0f, 0.05f);
        // Asked twice in mid-play: the answer must repeat, and neither call may move the stream,
        // so the next frame below is 3.
        EXPECT_NEAR(decoder->getDuration(), 32.0f / 24.0f, 0.05f);
        EXPECT_EQ(frameIndices(*decoder, 40), range(3, 32));
    }
}

TEST_F(VideoDecoderTest, OggTimePositionFollowsTheFrames) {
    OggVideoDecoder decoder;
    EXPECT_FLOAT_EQ(decoder.getTimePosition(), -1.0f);
    // Before open the two getters return different negative values, -1 for the position and -2 for
    // the duration.
    EXPECT_FLOAT_EQ(decoder.getDuration(), -2.0f);
    ASSERT_TRUE(decoder.open("colors.ogv"));
    EXPECT_EQ(frameIndices(decoder, 10), range(0, 10));
    // After frames 0 to 9 the Ogg position is the end of frame 9, 10 / 24 s, while the WebM
    // decoder gives a frame's start. The tolerance of 0.01 s is well under a frame's 0.042 s, so
    // the two cannot be confused.
    EXPECT_NEAR(decoder.getTimePosition(), 10.0f / 24.0f, 0.01f);
}

TEST_F(VideoDecoderTest, OggPlaysTheFirstTheoraStreamAndRecognisesVorbis) {
    OggVideoDecoder sound;
    ASSERT_TRUE(sound.open("theora_vorbis.ogv"));
    EXPECT_TRUE(sound.hasVideoStream());
    EXPECT_TRUE(sound.hasAudioStream());
    EXPECT_EQ(sound.getStreamCount(), 2u);
    // Both streams are active here because one is Theora and the other Vorbis; in the clip below
    // the total is also 2 but only one is active.
    EXPECT_EQ(sound.getActiveStreamCount(), 2u);

    OggVideoDecoder two;
    ASSERT_TRUE(two.open("two_theora.ogv"));
    EXPECT_EQ(two.getStreamCount(), 2u);
    EXPECT_EQ(two.getActiveStreamCount(), 1u);  // the second Theora stream is left out
    EXPECT_FALSE(two.hasAudioStream());
    int frames = 0;
    VideoFrame frame;
    while (frames < 100 && two.decodeNextFrame(frame)) ++frames;
    EXPECT_EQ(frames, 32);
}

TEST_F(VideoDecoderTest, AlphaClipGivesHalfWidthPictureWithOpacity) {
    WebmVideoDecoder decoder;
    decoder.setAlphaVideo(true);
    ASSERT_TRUE(decoder.open("vp8_alpha.webm"));
    // The alpha flag does not change the reported width; only the RGBA picture is half as wide,
    // hence the 64 asked for below.
    EXPECT_EQ(decoder.getWidth(), 128);
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(decoder.decodeNextFrameRGBA(&pixels, 64, 48));
    // The opacity ramp: black (transparent) in its first columns, nearly opaque at the right.
    for (int y : {0, 20, 47}) {
        const uint8_t* row = pixels + y * 64 * 4;
        for (int x = 2; x < 12; ++x) {
            EXPECT_EQ(row[x * 4 + 3], 0) << x << "," << y;
            EXPECT_EQ(row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2], 0) << x << "," << y;
        }
        EXPECT_GT(row[63 * 4 + 3], 230);
        // Opacity has to rise across the picture, which a plain split into clear and opaque halves
        // would not guarantee at columns 20 and 40.
        EXPECT_GT(row[40 * 4 + 3], row[20 * 4 + 3]);
    }
}

TEST_F(VideoDecoderTest, RgbaBufferFollowsTheTextureSize) {
    for (const char* name : {"colors.webm", "colors.ogv"}) {
        SCOPED_TRACE(name);
        auto decoder = decoderFor(name);
        ASSERT_TRUE(decoder->open(name));
        uint8_t* pixels = nullptr;
        ASSERT_TRUE(decoder->decodeNextFrameRGBA(&pixels, 64, 48));
        ASSERT_TRUE(decoder->decodeNextFrameRGBA(&pixels, 32, 24));  // smaller: cut
        // Each request advances the clip whatever size it asks for, so this is frame 1. Rows are
        // now 32 pixels long, and the pixel read is the last one of the 32 x 24 buffer.
        EXPECT_EQ(colourIndex(pixels + (23 * 32 + 31) * 4), 1);
        ASSERT_TRUE(decoder->decodeNextFrameRGBA(&pixels, 128, 96));  // larger: the frame only
        // Column 63, row 47 is the frame's last pixel, found with the new row length of 128: the
        // frame is neither stretched nor centred.
        EXPECT_EQ(colourIndex(pixels + (47 * 128 + 63) * 4), 2);
        // The buffer's far corner lies outside the 64 x 48 frame and must be fully transparent,
        // not left with old pixels.
        EXPECT_EQ(pixels[(95 * 128 + 127) * 4 + 3], 0);
        decoder->m_edgeX = 8.0f;
        ASSERT_TRUE(decoder->decodeNextFrameRGBA(&pixels, 64, 48));
        // With a soft edge of 8 the leftmost column is fully transparent, while column 32 lies far
        // inside and stays opaque.
        EXPECT_EQ(pixels[(24 * 64 + 0) * 4 + 3], 0);
        EXPECT_EQ(pixels[(24 * 64 + 32) * 4 + 3], 255);
        EXPECT_FALSE(decoder->decodeNextFrameRGBA(nullptr, 64, 48));
    }
}

TEST_F(VideoDecoderTest, CompressedPackageEntryPlays) {
    const Bytes clip = readClip("colors.webm");
    const std::string package = (m_folder.path() / "data.pak").string();
    int error = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The last argument 0 leaves the bytes with the caller, and libzip reads them only when the
    // archive is closed, so clip has to live until zip_close.
    zip_source_t* source = zip_source_buffer(archive, clip.data(), clip.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "Videos/Packed.webm", source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
    // Closing is what writes the archive to disk, so it has to come before the resource manager is
    // given the package.
    ASSERT_EQ(zip_close(archive), 0);
    ASSERT_TRUE(INSTANCE(ResourceManager)->setPackageFilePath(package, ""));

    WebmVideoDecoder decoder;
    ASSERT_TRUE(decoder.open("Videos/Packed.webm")) << log();
    EXPECT_EQ(frameIndices(decoder, 40), range(0, 32));
    decoder.setLooped(true);
    // The clip was played to its end above, so this looped request has to get back to the first
    // frame inside the deflated entry.
    EXPECT_EQ(frameIndices(decoder, 1), std::vector<int>{0});
}

TEST_F(VideoDecoderTest, MissingFileFailsWithALogRow) {
    for (const char* name : {"missing.webm", "missing.ogv"}) {
        auto decoder = decoderFor(name);
        EXPECT_FALSE(decoder->open(name));
        EXPECT_FALSE(decoder->isOpened());
        VideoFrame frame;
        // A decoder whose open failed must still answer a frame request with false.
        EXPECT_FALSE(decoder->decodeNextFrame(frame));
        // The row is searched for with the clip's name in it, so the row of the first pass cannot
        // satisfy the second.
        EXPECT_NE(log().find(std::string("Unable to open '") + name + "' for playback"),
                  std::string::npos);
    }
}
