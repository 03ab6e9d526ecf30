// Damaged and hostile video files: each loads or fails with a log row, and playing it (looped)
// ends without a crash, a hang or a read outside a buffer (the tests run under AddressSanitizer).
#include <ogg/ogg.h>

#include <filesystem>
#include <functional>
#include <random>

#include "VideoTestSupport.h"
#include "support/faults/Faults.h"

using namespace QOREngine;
using namespace QORVideoTest;

namespace {

// The EBML elements of a WebM file that matter here: where each SimpleBlock's size field is.
struct Element {
    size_t start;      // of the id
    size_t sizeAt;     // of the size field
    size_t sizeLength;
    size_t dataAt;
    uint64_t size;
    uint32_t id;
};

bool readVint(const Bytes& d, size_t at, bool keepMarker, uint64_t& value, size_t& length) {
    if (at >= d.size() || d[at] == 0) return false;
    length = 1;
    uint8_t mask = 0x80;
    while (!(d[at] & mask)) {
        mask >>= 1;
        ++length;
    }
    if (at + length > d.size()) return false;
    value = keepMarker ? d[at] : (d[at] & (mask - 1));
    for (size_t i = 1; i < length; ++i) value = (value << 8) | d[at + i];
    return true;
}

void walk(const Bytes& d, size_t from, size_t to, std::vector<Element>& out) {
    size_t at = from;
    while (at < to) {
        uint64_t id = 0, size = 0;
        size_t idLength = 0, sizeLength = 0;
        if (!readVint(d, at, true, id, idLength) ||
            !readVint(d, at + idLength, false, size, sizeLength))
            return;
        const size_t data = at + idLength + sizeLength;
        out.push_back(Element{at, at + idLength, sizeLength, data, size, static_cast<uint32_t>(id)});
        const size_t end = std::min<size_t>(to, data + static_cast<size_t>(std::min<uint64_t>(size, d.size())));
        if (id == 0x18538067 || id == 0x1F43B675) walk(d, data, end, out);  // segment, cluster
        at = end;
    }
}

std::vector<Element> simpleBlocks(const Bytes& d) {
    std::vector<Element> all, blocks;
    walk(d, 0, d.size(), all);
    for (const Element& e : all)
        if (e.id == 0xA3) blocks.push_back(e);
    return blocks;
}

void writeVint(Bytes& d, size_t at, size_t length, uint64_t value) {
    for (size_t i = 0; i < length; ++i) d[at + length - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    d[at] |= static_cast<uint8_t>(0x80 >> (length - 1));
}

Bytes cut(Bytes d, size_t size) {
    d.resize(std::min(size, d.size()));
    return d;
}

Bytes replaceText(Bytes d, const std::string& from, const std::string& to) {
    auto at = std::search(d.begin(), d.end(), from.begin(), from.end());
    if (at != d.end()) std::copy(to.begin(), to.end(), at);
    return d;
}

// A block whose size field reaches far past the end of the file.
Bytes blockPastTheEnd(Bytes d) {
    const auto blocks = simpleBlocks(d);
    const Element& b = blocks.at(blocks.size() / 2);
    writeVint(d, b.sizeAt, b.sizeLength, (uint64_t(1) << (7 * b.sizeLength)) - 2);
    return d;
}

// Every second block emptied: its 4-byte header stays, the freed bytes become a Void element.
Bytes zeroSizeFrames(Bytes d) {
    const auto blocks = simpleBlocks(d);
    for (size_t i = 1; i < blocks.size(); i += 2) {
        const Element& b = blocks[i];
        if (b.size < 4 + 9) continue;
        writeVint(d, b.sizeAt, b.sizeLength, 4);
        const size_t voidAt = b.dataAt + 4;
        const uint64_t voidSize = b.size - 4 - 9;
        d[voidAt] = 0xEC;
        writeVint(d, voidAt + 1, 8, voidSize);
    }
    return d;
}

// The Ogg pages of a file, with a change made to some of them (checksums set again).
Bytes rewritePages(const Bytes& d, const std::function<bool(size_t, ogg_page&)>& change) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(d.size()));
    std::copy(d.begin(), d.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(d.size()));
    Bytes out;
    ogg_page page;
    for (size_t index = 0; ogg_sync_pageout(&sync, &page) == 1; ++index) {
        if (!change(index, page)) break;
        ogg_page_checksum_set(&page);
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_sync_clear(&sync);
    return out;
}

// The pages before the first one carrying video data (granule position above 0).
Bytes headersOnly(const Bytes& d) {
    bool data = false;
    return rewritePages(d, [&](size_t, ogg_page& page) {
        data = data || ogg_page_granulepos(&page) > 0;
        return !data;
    });
}

// Pages from the fourth data page on moved to a serial number that never began.
Bytes unknownSerialPages(const Bytes& d) {
    int dataPages = 0;
    return rewritePages(d, [&](size_t, ogg_page& page) {
        if (ogg_page_granulepos(&page) > 0 && ++dataPages % 3 == 0) {
            page.header[14] ^= 0x5A;
            page.header[17] ^= 0x21;
        }
        return true;
    });
}

// The first video data packet marked as a header packet, which the Theora decoder refuses.
Bytes damagedFirstPicture(const Bytes& d) {
    bool done = false;
    return rewritePages(d, [&](size_t, ogg_page& page) {
        if (!done && ogg_page_granulepos(&page) > 0 && page.body_len > 0) {
            page.body[0] |= 0x80;
            done = true;
        }
        return true;
    });
}

Bytes garbage(size_t size, unsigned seed, const Bytes& prefix = {}) {
    std::mt19937 random(seed);
    Bytes d(prefix);
    while (d.size() < size) d.push_back(static_cast<uint8_t>(random()));
    return d;
}

struct BadCase {
    std::string name;
    std::function<Bytes()> make;
    bool opens;             // whether open succeeds
    int maxFrames;          // frames it may still give (not looped)
    const char* logPiece;   // a piece of the log row expected (empty: any row)
};

class VideoBadInputTest : public VideoFixture {};

}  // namespace

TEST_F(VideoBadInputTest, DamagedFilesLoadOrFailWithALogRowAndNeverHang) {
    const Bytes webm = readClip("colors.webm");
    const Bytes vp9 = readClip("vp9_vorbis.webm");
    const Bytes ogg = readClip("theora_vorbis.ogv");
    const Bytes colorsOgg = readClip("colors.ogv");
    const Bytes ebmlHeader(webm.begin(), webm.begin() + 40);
    const std::vector<BadCase> cases = {
        {"cut_in_cluster.webm", [&] { return cut(webm, webm.size() * 6 / 10); }, true, 31, "cut short"},
        {"cut_in_header.webm", [&] { return cut(webm, 100); }, false, 0, ""},
        // The Vorbis track's set-up headers fill the first half; cut in the cluster after them.
        {"cut_vp9_sound.webm", [&] { return cut(vp9, vp9.size() * 85 / 100); }, true, 31, "cut short"},
        {"cut_before_clusters.webm", [&] { return cut(vp9, vp9.size() / 3); }, false, 0, ""},
        {"block_past_end.webm", [&] { return blockPastTheEnd(webm); }, true, 31, "cut short"},
        {"wrong_codec.webm", [&] { return replaceText(webm, "V_VP8", "V_XYZ"); }, false, 0,
         "Unsupported codec V_XYZ"},
        {"audio_only.webm", [&] { return readClip("vorbis_only.webm"); }, false, 0,
         "Unsupported codec A_VORBIS"},
        {"zero_size_frames.webm", [&] { return zeroSizeFrames(webm); }, true, 16, ""},
        {"garbage.webm", [&] { return garbage(4000, 7); }, false, 0, ""},
        {"ebml_then_garbage.webm", [&] { return garbage(4000, 8, ebmlHeader); }, false, 0, ""},
        {"empty.webm", [&] { return Bytes(); }, false, 0, ""},
        {"cut_in_page.ogv", [&] { return cut(ogg, ogg.size() * 6 / 10); }, true, 31, ""},
        {"cut_in_headers.ogv", [&] { return cut(ogg, 300); }, true, 0, "no Theora video stream"},
        {"unknown_serial.ogv", [&] { return unknownSerialPages(colorsOgg); }, true, 31, ""},
        {"header_only.ogv", [&] { return headersOnly(ogg); }, true, 0, ""},
        {"garbage.ogv", [&] { return garbage(20000, 9); }, true, 0, "no Theora video stream"},
        {"empty.ogv", [&] { return Bytes(); }, true, 0, "no Theora video stream"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.make());
        for (bool looped : {false, true}) {
            auto decoder = decoderFor(c.name);
            decoder->setLooped(looped);
            const std::string before = log();
            EXPECT_EQ(decoder->open(c.name.c_str()), c.opens);
            int frames = 0;
            uint8_t* pixels = nullptr;
            while (frames < 80 && decoder->decodeNextFrameRGBA(&pixels, 64, 48)) ++frames;
            if (!looped) {
                EXPECT_LE(frames, c.maxFrames);
            }
            decoder->getDuration();
            decoder->getTimePosition();
            decoder->close();
            const std::string rows = log().substr(before.size());
            if (!c.opens || c.logPiece[0]) {
                EXPECT_FALSE(rows.empty());
                EXPECT_NE(rows.find(c.logPiece), std::string::npos) << rows;
            }
        }
    }
}

TEST_F(VideoBadInputTest, UnknownSerialPagesAreDroppedAndTheRestPlays) {
    write("unknown_serial.ogv", unknownSerialPages(readClip("colors.ogv")));
    OggVideoDecoder decoder;
    ASSERT_TRUE(decoder.open("unknown_serial.ogv"));
    EXPECT_EQ(decoder.getStreamCount(), 1u);
    int frames = 0;
    VideoFrame frame;
    while (frames < 100 && decoder.decodeNextFrame(frame)) ++frames;
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 32);
}

TEST_F(VideoBadInputTest, HeaderOnlyOggLoopedEndsAtOnce) {
    write("header_only.ogv", headersOnly(readClip("colors.ogv")));
    OggVideoDecoder decoder;
    decoder.setLooped(true);
    ASSERT_TRUE(decoder.open("header_only.ogv"));
    EXPECT_TRUE(decoder.hasVideoStream());
    VideoFrame frame;
    EXPECT_FALSE(decoder.decodeNextFrame(frame));
    EXPECT_FALSE(decoder.decodeNextFrame(frame));
}

TEST_F(VideoBadInputTest, OnlyTheVideoTracksBlocksReachTheCodec) {
    // With a Vorbis track interleaved, every block of the video track decodes and none of the
    // sound blocks is handed to libvpx (which would log a failed decode).
    for (const char* name : {"vp8_vorbis.webm", "vp9_vorbis.webm"}) {
        WebmVideoDecoder decoder;
        ASSERT_TRUE(decoder.open(name));
        EXPECT_EQ(decoder.getFrameCount(), 32u);
        int frames = 0;
        VideoFrame frame;
        while (frames < 100 && decoder.decodeNextFrame(frame)) ++frames;
        EXPECT_EQ(frames, 32);
        EXPECT_EQ(log().find("Failed to decode"), std::string::npos);
    }
}

TEST_F(VideoBadInputTest, OggWhoseFirstPictureIsDamagedPlaysFromTheNextOne) {
    // Before any picture is decoded the Theora decoder has no frame to describe; the decoder
    // passes the damaged packet over instead of converting planes that were never set. The same
    // decoder first plays a sound clip, as a video entity does from clip to clip.
    write("damaged_first.ogv", damagedFirstPicture(readClip("colors.ogv")));
    OggVideoDecoder decoder;
    ASSERT_TRUE(decoder.open("theora_vorbis.ogv"));
    uint8_t* pixels = nullptr;
    int frames = 0;
    while (frames < 80 && decoder.decodeNextFrameRGBA(&pixels, 64, 48)) ++frames;
    EXPECT_GT(frames, 0);
    for (bool looped : {false, true}) {
        SCOPED_TRACE(looped);
        decoder.setLooped(looped);
        ASSERT_TRUE(decoder.open("damaged_first.ogv"));
        VideoFrame frame;
        ASSERT_TRUE(decoder.decodeNextFrame(frame));
        EXPECT_EQ(frame.width, decoder.getWidth());
        EXPECT_EQ(frame.height, decoder.getHeight());
        EXPECT_GE(frame.planeWidths[1], (frame.width + 1) / 2);
        EXPECT_GE(frame.planeHeights[2], (frame.height + 1) / 2);
        frames = 1;
        while (frames < 80 && decoder.decodeNextFrameRGBA(&pixels, 64, 48)) ++frames;
        if (!looped) {
            EXPECT_LT(frames, 32);
            EXPECT_GT(frames, 20);
        } else {
            EXPECT_EQ(frames, 80);
        }
    }
    // The clip the fuzz target (fuzz/fuzz_video_theora.cpp) found converting planes never set.
    const std::string found = "video-theora-yuv-read-outside-the-planes.ogv";
    const std::string bytes =
        QORTest::readFile(std::string(QOR_TEST_SOURCE_DIR) + "/video/fuzz-findings/" + found);
    write(found, Bytes(bytes.begin(), bytes.end()));
    for (bool looped : {false, true}) {
        decoder.setLooped(looped);
        if (!decoder.open(found.c_str())) continue;
        frames = 0;
        while (frames < 80 && decoder.decodeNextFrameRGBA(&pixels, 64, 48)) ++frames;
    }
    decoder.close();
}

// A clip whose reads end early (the file cut short or rewritten while the game reads it) from
// the nth read on, or fail once, and one cut short on disk between frames: an error row names
// the file, and frames stop coming (looped too) instead of the decoder going round on that end.
TEST_F(VideoBadInputTest, ClipsWhoseReadsEndEarlyStopWithARowNamingTheFile) {
    std::vector<std::string> plans;
    for (int nth = 1; nth <= 6; ++nth) plans.push_back("nth=" + std::to_string(nth) + ":count=0:ret=0");
    plans.push_back("nth=2:count=1:ret=0");
    plans.push_back("nth=3:count=1:errno=EIO");
    plans.push_back("cut between frames");
    const std::string rowEnd = "' ends at byte", rowError = "Error reading file '";
    for (const char* clip : {"colors.webm", "vp9_vorbis.webm", "colors.ogv", "theora_vorbis.ogv"}) {
        const Bytes whole = readClip(clip);
        for (const std::string& plan : plans) {
            for (bool looped : {false, true}) {
                SCOPED_TRACE(std::string(clip) + " " + plan + (looped ? " looped" : ""));
                const bool cut = plan == "cut between frames";
                // Only a WebM clip larger than the C library's buffer still reads from the file
                // after its first frames (an Ogg clip this small is read whole by then).
                if (cut && (whole.size() < 8192 || std::string(clip).find(".webm") == std::string::npos)) continue;
                write(clip, whole);
                const std::string before = log();
                if (!cut) ASSERT_EQ(qor_faults_plan(("read:path=" + std::string(clip) + ":" + plan).c_str()), 1);
                auto decoder = decoderFor(clip);
                decoder->setLooped(looped);
                decoder->open(clip);
                int frames = 0;
                uint8_t* pixels = nullptr;
                if (cut) {
                    while (frames < 2 && decoder->decodeNextFrameRGBA(&pixels, 64, 48)) ++frames;
                    std::filesystem::resize_file(m_folder.path() / clip, whole.size() * 3 / 4);
                }
                while (frames < 80 && decoder->decodeNextFrameRGBA(&pixels, 64, 48)) ++frames;
                const bool failed = cut || qor_faults_injected() > 0;
                ASSERT_EQ(qor_faults_plan(""), 1);
                decoder->getDuration();
                decoder->close();
                const std::string rows = log().substr(before.size());
                if (!failed) {
                    EXPECT_EQ(frames, looped ? 80 : 32) << rows;
                    continue;
                }
                // A looped clip may have played whole before a read of its next pass failed.
                EXPECT_LT(frames, looped ? 80 : 32) << rows;
                EXPECT_TRUE(rows.find(std::string(clip) + rowEnd) != std::string::npos ||
                            rows.find(rowError + m_folder.str() + "/" + clip) != std::string::npos)
                    << rows;
            }
        }
    }
}
