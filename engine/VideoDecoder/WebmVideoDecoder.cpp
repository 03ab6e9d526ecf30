/*
 * Turns a WebM file into a list of frame positions once, then pulls compressed frames through
 * libvpx one by one. open feeds the stream to the parser through the reader and distils the raw
 * clusters into m_clusters; advance walks that index with m_cluster and m_frame, decodeNext reads
 * and decodes the frame found, and decodeNextFrame fetches the picture, which decodeNextFrameRGBA
 * converts. Seeking and resetting move the two position numbers without touching the codec
 * context. A successful open must come first, and close returns the object to its empty state.
 */
#include "VideoDecoder/WebmVideoDecoder.h"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/PackageDataStream.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

namespace {

const char* const kClass = "WebmVideoDecoder";
const char* const kOpen = "QOREngine::WebmVideoDecoder::open";
const char* const kClose = "QOREngine::WebmVideoDecoder::close";
const char* const kDecodeNext = "QOREngine::WebmVideoDecoder::_decodeNextFrame";
const char* const kDecodeFrame = "QOREngine::WebmVideoDecoder::decodeNextFrame";

// Larger pictures are refused: the RGBA texture of one would not fit in memory anyway.
constexpr uint64_t kMaxPictureSide = 16384;

// Converting an out-of-range double to an integer is undefined in C++, so values are pinned to the
// int64_t limits from 9.0e18 on, a little below the true limit of about 9.22e18. NaN and infinity
// become 0, and fractions are cut towards zero.
int64_t toNanoseconds(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 9.0e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.0e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

// Keeps the libvpx types out of the header. The context may be destroyed only while initialised is
// set, and the iterator belongs to the packet decoded last, so it goes back to null before a new
// one.
struct WebmVideoDecoder::Codec {
    vpx_codec_ctx_t context{};
    vpx_codec_iter_t iterator = nullptr;
    bool initialised = false;
    bool picturePending = false;  // a decoded picture not yet fetched
};

// libwebm's reader over an engine data stream; every read and skip is bounded by the size.
class WebmVideoDecoder::StreamReader : public webm::Reader {
public:
    // The size is taken once, and m_position starts at 0 without asking the stream, so the stream
    // must stand at its beginning when the reader is made.
    explicit StreamReader(DataStream& stream) : m_stream(stream), m_size(stream.getSize64()) {}

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* done) override {
        *done = 0;
        // The comparison comes first because the subtraction is unsigned and would wrap to a huge
        // count.
        const uint64_t left = m_size > m_position ? m_size - m_position : 0;
        // With 10 bytes left and 16 asked for, 10 are read and the status is partial; the parser's
        // next call finds nothing left and gets the end of file.
        const uint64_t want = std::min<uint64_t>(count, left);
        if (want == 0) return webm::Status(webm::Status::kEndOfFile);
        const int64_t got = m_stream.read64(buffer, static_cast<int64_t>(want));
        // A failed read and an empty one both end the parse here, with m_position unchanged.
        if (got <= 0) return webm::Status(webm::Status::kEndOfFile);
        m_position += static_cast<uint64_t>(got);
        *done = static_cast<uint64_t>(got);
        return webm::Status(*done == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    webm::Status Skip(std::uint64_t count, std::uint64_t* done) override {
        *done = 0;
        const uint64_t left = m_size > m_position ? m_size - m_position : 0;
        const uint64_t want = std::min<uint64_t>(count, left);
        if (want == 0) return webm::Status(webm::Status::kEndOfFile);
        // The target is absolute, counted from m_position, which moves on after the seek has
        // succeeded; a failed seek leaves the count as it was.
        if (!m_stream.seek64(static_cast<int64_t>(m_position + want)))
            return webm::Status(webm::Status::kEndOfFile);
        m_position += want;
        *done = want;
        return webm::Status(want == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    std::uint64_t Position() const override { return m_position; }

private:
    DataStream& m_stream;
    uint64_t m_size;
    uint64_t m_position = 0;
};

// Collects the tracks, the segment's timing and every frame's place in the file.
class WebmVideoDecoder::Parser : public webm::Callback {
public:
    // One entry of the file's track list; frameRate stays 0 when the file states no usable rate.
    struct Track {
        uint64_t number = 0;
        bool video = false;
        std::string codecId;
        uint64_t width = 0;
        uint64_t height = 0;
        double frameRate = 0.0;
    };
    // The time is in timecode units relative to the cluster and may be negative; open turns it
    // into nanoseconds.
    struct RawFrame {
        uint64_t position;
        uint64_t size;
        uint64_t track;
        int16_t blockTime;
    };
    struct RawCluster {
        uint64_t time = 0;
        std::vector<RawFrame> frames;
    };

    explicit Parser(uint64_t fileSize) : m_fileSize(fileSize) {}

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata,
                                webm::Action* action) override {
        *action = webm::Action::kRead;
        // These elements play no part in the index, so their contents are passed over unread.
        if (metadata.id == webm::Id::kCues || metadata.id == webm::Id::kTags ||
            metadata.id == webm::Id::kChapters) {
            *action = webm::Action::kSkip;
        }
        // An element of unknown size or place cannot be measured against the file, so it is let
        // through; its frames are still checked one by one in OnFrame.
        if (metadata.size == webm::kUnknownElementSize ||
            metadata.position == webm::kUnknownElementPosition ||
            metadata.header_size == webm::kUnknownHeaderSize)
            return webm::Status(webm::Status::kOkCompleted);
        // An element reaching past the end of the file: the segment and a cluster may have been
        // cut short (their frames before the cut still play), anything else is refused.
        const uint64_t start = metadata.position + metadata.header_size;
        // Comparing with what is left after start avoids a sum that could wrap. In a file of 1000
        // bytes, an element whose body starts at 900 with size 200 is past the end, as 200 > 100.
        const bool past = start > m_fileSize || metadata.size > m_fileSize - start;
        if (past) {
            m_truncated = true;
            // The error status stops the parse, but the clusters gathered so far stay in the
            // parser and open goes on with them.
            if (metadata.id != webm::Id::kSegment && metadata.id != webm::Id::kCluster)
                return webm::Status(webm::Status::kElementOverflow);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
        m_timecodeScale = info.timecode_scale.value();
        // The duration is counted in timecode units, not seconds. When the file gives none,
        // m_duration keeps -1, which open passes on as unknown.
        if (info.duration.is_present()) m_duration = info.duration.value();
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override {
        Track track;
        track.number = entry.track_number.value();
        track.video = entry.track_type.value() == webm::TrackType::kVideo;
        track.codecId = entry.codec_id.value();
        if (entry.video.is_present()) {
            const webm::Video& video = entry.video.value();
            track.width = video.pixel_width.value();
            track.height = video.pixel_height.value();
            if (video.frame_rate.is_present() && video.frame_rate.value() > 0.0)
                track.frameRate = video.frame_rate.value();
        }
        // Without a stated rate, the default duration of a frame in nanoseconds is used: 40000000
        // gives 1.0e9 / 40000000 = 25 frames per second.
        if (track.frameRate <= 0.0 && entry.default_duration.is_present() &&
            entry.default_duration.value() > 0)
            track.frameRate = 1.0e9 / static_cast<double>(entry.default_duration.value());
        m_tracks.push_back(std::move(track));
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                                webm::Action* action) override {
        *action = webm::Action::kRead;
        // Frames reported from now on are appended to this last entry, so it has to exist before
        // the cluster's first block arrives.
        m_clusters.emplace_back();
        m_clusters.back().time = cluster.timecode.value();
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                    webm::Action* action) override {
        *action = webm::Action::kRead;
        // The frame callback is not told its track or time, so both are kept here until OnFrame
        // picks them up. Laced frames of one block therefore share one time.
        m_blockTrack = block.track_number;
        m_blockTime = block.timecode;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block,
                              webm::Action* action) override {
        *action = webm::Action::kRead;
        // Blocks inside block groups arrive here instead of in OnSimpleBlockBegin and must leave
        // the same two values for OnFrame.
        m_blockTrack = block.track_number;
        m_blockTime = block.timecode;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader,
                         std::uint64_t* remaining) override {
        // The position is tested first so that the subtraction cannot wrap. This check is what
        // lets decodeNext size its buffer from the index.
        const bool inside = metadata.position <= m_fileSize &&
                            metadata.size <= m_fileSize - metadata.position;
        if (!m_clusters.empty() && inside) {
            if (metadata.size == 0)
                ++m_emptyFrames;
            else
                m_clusters.back().frames.push_back(
                    RawFrame{metadata.position, metadata.size, m_blockTrack, m_blockTime});
        } else if (!inside) {
            m_truncated = true;
        }
        // The base method skips the frame's bytes, so parsing notes where frames lie without
        // loading them. Leaving this call out would leave the bytes unread and put the parser out
        // of step.
        return webm::Callback::OnFrame(metadata, reader, remaining);
    }

    uint64_t m_fileSize;
    uint64_t m_timecodeScale = 1000000;
    double m_duration = -1.0;
    std::vector<Track> m_tracks;
    std::vector<RawCluster> m_clusters;
    uint64_t m_blockTrack = 0;
    int16_t m_blockTime = 0;
    bool m_truncated = false;
    size_t m_emptyFrames = 0;
};

// The Codec lives as long as the object, across open and close, so decodeNext can use m_codec
// without a null check. It is made here because the header only declares the type.
WebmVideoDecoder::WebmVideoDecoder() : m_codec(new Codec) {}

WebmVideoDecoder::~WebmVideoDecoder() { WebmVideoDecoder::close(); }

size_t WebmVideoDecoder::getFrameCount() const {
    size_t count = 0;
    for (const Cluster& cluster : m_clusters) count += cluster.frames.size();
    return count;
}

bool WebmVideoDecoder::open(const char* path) {
    // The old video is released before the new path is tried, so a failed open leaves the decoder
    // closed rather than still on the old file.
    if (m_opened) close();
    m_opened = false;
    const std::string name = path ? path : "";
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(name);
    if (!stream || !stream->isOpened()) {
        QOR_LOG_ERROR("Video not found %s", name.c_str());
        QOR_LOG_ERROR("%s::%s:ERROR: Unable to open '%s' for playback.", kClass, kOpen,
                      name.c_str());
        return false;
    }
    // The parser reads at arbitrary places later on: an entry that is inflated while it is read
    // (and seeks by reopening) is read whole into memory once.
    auto* packaged = dynamic_cast<PackageDataStream*>(stream.get());
    if (packaged && !dynamic_cast<PackageRawDataStream*>(stream.get())) {
        if (!stream->seek64(0)) return false;
        std::vector<uint8_t> bytes = stream->readRemaining();
        // A short read shows up only as a smaller byte count, so the count is compared with the
        // size the stream reports.
        if (static_cast<int64_t>(bytes.size()) != stream->getSize64()) {
            QOR_LOG_ERROR("%s::%s:ERROR: Unable to open '%s' for playback.", kClass, kOpen,
                          name.c_str());
            return false;
        }
        stream = Ptr<DataStream>(new MemoryDataStream(std::move(bytes)));
    }
    // StreamReader counts from 0, and a stream standing elsewhere would give the parser bytes from
    // the wrong place.
    if (!stream->seek64(0)) return false;
    const int64_t size = stream->getSize64();

    Parser parser(static_cast<uint64_t>(std::max<int64_t>(size, 0)));
    {
        StreamReader reader(*stream);
        webm::WebmParser webmParser;
        const webm::Status status = webmParser.Feed(&parser, &reader);
        // Damage is only logged. Whether enough was gathered to play is decided by the checks on
        // track, codec, picture size and frames below.
        if (!status.completed_ok() || parser.m_truncated) {
            QOR_LOG_WARNING("%s::%s: '%s' is damaged or cut short near byte %llu (status %d)",
                            kClass, kOpen, name.c_str(),
                            static_cast<unsigned long long>(reader.Position()),
                            static_cast<int>(status.code));
        }
    }
    if (parser.m_emptyFrames)
        QOR_LOG_WARNING("%s::%s: '%s' has %zu empty frames, left out", kClass, kOpen,
                        name.c_str(), parser.m_emptyFrames);

    // Points into parser.m_tracks, which no longer grows after Feed, so it holds until open
    // returns. The first video track in file order is taken.
    const Parser::Track* video = nullptr;
    for (const Parser::Track& track : parser.m_tracks) {
        if (track.video) {
            video = &track;
            break;
        }
    }
    if (!video) {
        const std::string codec = parser.m_tracks.empty() ? "" : parser.m_tracks.back().codecId;
        QOR_LOG_ERROR("%s::%s:ERROR: Unsupported codec %s (no video track in '%s')", kClass, kOpen,
                      codec.c_str(), name.c_str());
        return false;
    }
    const vpx_codec_iface_t* iface = nullptr;
    if (video->codecId == "V_VP9")
        iface = vpx_codec_vp9_dx();
    else if (video->codecId == "V_VP8")
        iface = vpx_codec_vp8_dx();
    else {
        QOR_LOG_ERROR("%s::%s:ERROR: Unsupported codec %s", kClass, kOpen, video->codecId.c_str());
        return false;
    }
    // A side of exactly 16384 is still accepted. The sizes are 64-bit here, so the limit also
    // makes the later casts to int lossless.
    if (video->width == 0 || video->height == 0 || video->width > kMaxPictureSide ||
        video->height > kMaxPictureSide) {
        QOR_LOG_ERROR("%s::%s:ERROR: '%s' gives an unusable picture size %llux%llu", kClass, kOpen,
                      name.c_str(), static_cast<unsigned long long>(video->width),
                      static_cast<unsigned long long>(video->height));
        return false;
    }

    // The index: the video track's frames only, clusters without any left out.
    const double scale = static_cast<double>(parser.m_timecodeScale);
    std::vector<Cluster> clusters;
    for (const Parser::RawCluster& raw : parser.m_clusters) {
        Cluster cluster;
        // With a scale of 1000000, a cluster time of 5000 becomes 5e9 ns, or 5 seconds. A block
        // time of -20 in that cluster gives 4980 units, or 4.98 seconds.
        cluster.timeNs = toNanoseconds(static_cast<double>(raw.time) * scale);
        for (const Parser::RawFrame& frame : raw.frames) {
            if (frame.track != video->number) continue;
            // The index stores sizes in 32 bits; a larger frame would be cut by the cast and so is
            // dropped.
            if (frame.size > std::numeric_limits<uint32_t>::max()) continue;
            cluster.frames.push_back(Frame{static_cast<int64_t>(frame.position),
                                           static_cast<uint32_t>(frame.size),
                                           toNanoseconds((static_cast<double>(raw.time) +
                                                          frame.blockTime) * scale)});
        }
        // advance takes frames[0] and decodeLastFrame takes frames.back() without looking, so an
        // empty cluster must not get into the index.
        if (!cluster.frames.empty()) clusters.push_back(std::move(cluster));
    }
    if (clusters.empty()) {
        QOR_LOG_ERROR("%s::%s:ERROR: '%s': Segment has no clusters with frames of its video track.",
                      kClass, kOpen, name.c_str());
        return false;
    }

    // The last step that can fail. The members below are filled after it, so a refused file leaves
    // no half-set state behind.
    if (vpx_codec_dec_init(&m_codec->context, iface, nullptr, 0) != VPX_CODEC_OK) {
        QOR_LOG_ERROR("%s::%s:ERROR: Failed to initialize decoder", kClass, kOpen);
        m_codec->context = vpx_codec_ctx_t{};
        return false;
    }
    m_codec->initialised = true;
    m_codec->iterator = nullptr;
    m_codec->picturePending = false;
    // The stream is kept because the index holds only positions; decodeNext reads the frame data
    // from it during playback.
    m_stream = stream;
    m_clusters = std::move(clusters);
    m_codecId = video->codecId;
    m_width = static_cast<int>(video->width);
    m_height = static_cast<int>(video->height);
    m_frameRate = static_cast<float>(video->frameRate);
    // Held in nanoseconds as a double, with -1 for unknown: a duration of 12500 at a scale of
    // 1000000 becomes 1.25e10.
    m_durationNs = parser.m_duration >= 0.0 ? parser.m_duration * scale : -1.0;
    resetPosition();
    m_opened = true;
    // Listeners are told last, when the decoder is already marked open and its sizes, index and
    // position are set.
    onOpened.notify(this);
    return true;
}

// May be called repeatedly or on a decoder that was not opened: the codec is destroyed only while
// marked initialised, and the rest just resets. The pixels and planes handed out earlier do not
// outlive this call.
void WebmVideoDecoder::close() {
    if (m_codec && m_codec->initialised) {
        if (vpx_codec_destroy(&m_codec->context) != VPX_CODEC_OK)
            QOR_LOG_ERROR("%s::%s:ERROR: Failed to destroy codec", kClass, kClose);
        m_codec->context = vpx_codec_ctx_t{};
        m_codec->initialised = false;
    }
    if (m_codec) {
        m_codec->iterator = nullptr;
        m_codec->picturePending = false;
    }
    m_stream.reset();
    m_clusters.clear();
    m_clusters.shrink_to_fit();
    m_cluster = -1;
    m_frame = -1;
    m_codecId.clear();
    m_width = 0;
    m_height = 0;
    m_frameRate = 0.0f;
    m_durationNs = -1.0;
    m_frameBuffer.clear();
    m_frameBuffer.shrink_to_fit();
    m_rgba.clear();
    m_rgba.shrink_to_fit();
    m_rgbaWidth = 0;
    m_rgbaHeight = 0;
    m_opened = false;
}

// Puts the position before the first frame, so the next advance lands on frame 0 of cluster 0.
void WebmVideoDecoder::resetPosition() {
    m_cluster = -1;
    m_frame = -1;
}

// Steps to the next frame in storage order. With clusters of 2 and 1 frames the positions are
// (0,0), (0,1), (1,0), and then (2,-1) with false. The pointer goes into m_clusters and holds
// until the index is cleared or replaced.
bool WebmVideoDecoder::advance(const Frame*& frame) {
    frame = nullptr;
    if (m_clusters.empty()) return false;
    if (m_cluster >= 0 && m_cluster < static_cast<int>(m_clusters.size())) {
        const Cluster& cluster = m_clusters[static_cast<size_t>(m_cluster)];
        // Also serves the state left by seek and decodeLastFrame: a valid cluster with m_frame at
        // -1 yields that cluster's frame 0.
        if (m_frame + 1 < static_cast<int>(cluster.frames.size())) {
            ++m_frame;
            frame = &cluster.frames[static_cast<size_t>(m_frame)];
            return true;
        }
    }
    // The position past the end is stable: calling again lands here again and returns false until
    // the position is set anew.
    if (m_cluster + 1 >= static_cast<int>(m_clusters.size())) {
        m_cluster = static_cast<int>(m_clusters.size());  // past the end
        m_frame = -1;
        return false;
    }
    ++m_cluster;
    m_frame = 0;
    frame = &m_clusters[static_cast<size_t>(m_cluster)].frames[0];
    return true;
}

bool WebmVideoDecoder::decodeNext() {
    if (!m_opened || !m_codec->initialised) return false;
    const Frame* frame = nullptr;
    // The listener may close the decoder or change the looping, so both flags are read after the
    // notification, not before.
    if (!advance(frame)) {
        onEndOfStream.notify();
        if (!m_looped || !m_opened) return false;
        resetPosition();
        if (!advance(frame)) return false;
    }
    // Every frame in the index lies inside the file, so the buffer never outgrows it.
    if (m_frameBuffer.size() < frame->size) m_frameBuffer.resize(frame->size);
    // The position has already moved on, so after a failed read or decode the next call tries the
    // following frame instead of repeating this one.
    if (!m_stream->seek64(frame->position) ||
        m_stream->read64(m_frameBuffer.data(), frame->size) != static_cast<int64_t>(frame->size)) {
        QOR_LOG_ERROR("%s::%s:Failed to read complete frame", kClass, kDecodeNext);
        return false;
    }
    // Pictures of the previous packet that were not fetched are given up here; an iterator kept
    // from that packet would be wrong for the new one.
    m_codec->iterator = nullptr;
    m_codec->picturePending = false;
    if (vpx_codec_decode(&m_codec->context, m_frameBuffer.data(), frame->size, nullptr, 0) !=
        VPX_CODEC_OK) {
        QOR_LOG_ERROR("%s::%s:Failed to decode frame (%s)", kClass, kDecodeNext,
                      vpx_codec_error(&m_codec->context));
        return false;
    }
    // Says that the packet was accepted, not that it holds a picture; decodeNextFrame learns that
    // from vpx_codec_get_frame.
    m_codec->picturePending = true;
    return true;
}

// Hands out pointers into libvpx's own memory, not a copy. They hold until the next packet is
// decoded or the decoder is closed, so the caller has to use or copy the planes before that.
bool WebmVideoDecoder::decodeNextFrame(VideoFrame& out) {
    if (!m_opened || !m_codec->initialised) return false;
    vpx_image_t* image = nullptr;
    // After decodeLastFrame the picture is already decoded and waiting, so it is fetched without
    // moving on in the stream.
    if (m_codec->picturePending) image = vpx_codec_get_frame(&m_codec->context, &m_codec->iterator);
    // A frame the codec keeps to itself (an alternate reference) gives no picture: go on with the
    // next one, at most once round the whole stream.
    const size_t attempts = getFrameCount() + 1;
    // The bound matters for a looped stream in which no frame gives a picture: without it the
    // search would go round forever.
    for (size_t i = 0; !image && i < attempts; ++i) {
        if (!decodeNext()) break;
        image = vpx_codec_get_frame(&m_codec->context, &m_codec->iterator);
    }
    m_codec->picturePending = false;
    if (!image) {
        QOR_LOG_WARNING("%s::%s:can't read frame", kClass, kDecodeFrame);
        return false;
    }
    // High bit depth samples take two bytes, while the conversion reads one byte per sample, and
    // it needs all three planes.
    if ((image->fmt & VPX_IMG_FMT_HIGHBITDEPTH) || !image->planes[0] || !image->planes[1] ||
        !image->planes[2] || image->d_w == 0 || image->d_h == 0) {
        QOR_LOG_ERROR("%s::%s: unsupported picture format %d", kClass, kDecodeFrame,
                      static_cast<int>(image->fmt));
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        out.planes[i] = image->planes[i];
        out.strides[i] = image->stride[i];
    }
    // The fourth plane is not passed on, whatever the codec put there.
    out.planes[3] = nullptr;
    out.strides[3] = 0;
    // The size comes from the decoded picture and may differ from getWidth and getHeight, which
    // repeat the container's track entry.
    out.width = static_cast<int>(image->d_w);
    out.height = static_cast<int>(image->d_h);
    const int xShift = static_cast<int>(image->x_chroma_shift);
    const int yShift = static_cast<int>(image->y_chroma_shift);
    for (int i = 0; i < 3; ++i) {
        // Chroma sizes round up so that an odd last column keeps its sample: width 5 with shift 1
        // gives (5 + 1) >> 1 = 3, and with shift 0 it stays 5.
        out.planeWidths[i] = i == 0 ? out.width : (out.width + (1 << xShift) - 1) >> xShift;
        out.planeHeights[i] = i == 0 ? out.height : (out.height + (1 << yShift) - 1) >> yShift;
    }
    return true;
}

bool WebmVideoDecoder::decodeNextFrameRGBA(uint8_t** pixels, int texWidth, int texHeight) {
    // Tested before decoding, so a bad call does not use up a frame. The limit keeps the buffer at
    // 16384 * 16384 * 4 bytes, 1 GiB, at most.
    if (!pixels || texWidth <= 0 || texHeight <= 0 || texWidth > static_cast<int>(kMaxPictureSide) ||
        texHeight > static_cast<int>(kMaxPictureSide))
        return false;
    VideoFrame frame;
    if (!decodeNextFrame(frame)) return false;
    // The buffer is reused while the texture size stays the same. It starts zeroed, so texels
    // outside a smaller picture are transparent black. The caller gets a pointer into it, not
    // ownership.
    if (texWidth != m_rgbaWidth || texHeight != m_rgbaHeight || m_rgba.empty()) {
        m_rgba.assign(static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight) * 4, 0);
        m_rgbaWidth = texWidth;
        m_rgbaHeight = texHeight;
    }
    if (!m_yuv.convertFrame(frame, m_alphaVideo, m_rgba.data(), m_rgba.size(), texWidth, texHeight,
                            m_edgeX, m_edgeY)) {
        QOR_LOG_ERROR("%s::%s: the picture (%dx%d) could not be converted", kClass, kDecodeFrame,
                      frame.width, frame.height);
        return false;
    }
    *pixels = m_rgba.data();
    return true;
}

// The frame is decoded all the same, because later VP8 and VP9 frames may be predicted from it;
// only fetching the picture is left out.
bool WebmVideoDecoder::skipFrame() { return decodeNext(); }

// Needs a current frame: before the first decode, past the end or right after another seek it
// returns false. It goes to the start of a cluster, not to the exact time: with clusters at 0, 5
// and 10 seconds, 7.2 leads to the one at 5.
bool WebmVideoDecoder::seek(float seconds) {
    if (!m_opened || m_cluster < 0 || m_cluster >= static_cast<int>(m_clusters.size()) ||
        m_frame < 0)
        return false;
    const int64_t target = toNanoseconds(static_cast<double>(seconds) * 1.0e9);
    // The last cluster starting at or before the time (the first one for an earlier time).
    size_t found = 0;
    // Stopping at the first later cluster relies on the cluster times ascending.
    for (size_t i = 0; i < m_clusters.size(); ++i) {
        if (m_clusters[i].timeNs <= target)
            found = i;
        else
            break;
    }
    m_cluster = static_cast<int>(found);
    m_frame = -1;
    // A picture decoded before the jump would otherwise be handed out as the first one after it.
    m_codec->picturePending = false;
    return true;
}

// Decodes the last cluster from its start, since its later frames may depend on the earlier ones,
// and leaves the final picture pending for decodeNextFrame. The loop ends by the cluster's last
// frame, so the end of the stream is not reached or notified.
bool WebmVideoDecoder::decodeLastFrame() {
    if (!m_opened || m_clusters.empty()) return false;
    m_cluster = static_cast<int>(m_clusters.size()) - 1;
    m_frame = -1;
    const Cluster& last = m_clusters.back();
    const int64_t lastBlockTime = last.frames.back().timeNs;
    // Through the cluster up to the first frame of its last block.
    do {
        // With frame times 10, 20, 30, 30 the loop stops at the third frame, the first to carry
        // the last block's time.
        if (!decodeNext()) return false;
    } while (m_frame < static_cast<int>(last.frames.size()) - 1 &&
             last.frames[static_cast<size_t>(m_frame)].timeNs != lastBlockTime);
    return true;
}

// Returns seconds, 0 when closed and -1 when the file states no duration.
float WebmVideoDecoder::getDuration() {
    if (!m_opened) return 0.0f;
    if (m_durationNs < 0.0) return -1.0f;
    return static_cast<float>(static_cast<double>(toNanoseconds(m_durationNs)) / 1.0e9);
}

// Gives the block time, in seconds, of the frame advance reached last, even if decoding it failed.
// Without a current frame, as right after a seek, it is -1.
float WebmVideoDecoder::getTimePosition() {
    if (m_cluster < 0 || m_cluster >= static_cast<int>(m_clusters.size()) || m_frame < 0)
        return -1.0f;
    const Cluster& cluster = m_clusters[static_cast<size_t>(m_cluster)];
    return static_cast<float>(static_cast<double>(cluster.frames[static_cast<size_t>(m_frame)].timeNs) /
                              1.0e9);
}

}  // namespace QOREngine
