/*
 * Plays the Theora stream of an Ogg file. Opening sorts the file's logical streams by their header
 * packets and builds a decoder for one of them; each frame request then takes that stream's next
 * packet, reading further pages only when none is buffered. Both request forms go through
 * decodeFrame, and the RGBA form adds a conversion into a buffer owned here. Header reading,
 * playing and looping share one data stream and one sync state, so each moves the same position,
 * while the duration search uses a pair of its own.
 */
#include "VideoDecoder/OggVideoDecoder.h"

#include <cstdlib>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

namespace {

const char* const kClass = "OggVideoDecoder";
const char* const kOpen = "QOREngine::OggVideoDecoder::open";
constexpr int kReadSize = 8192;
// Bounds the RGBA texture as well: at most 16384 x 16384 x 4 bytes, which is 1 GiB.
constexpr uint32_t kMaxPictureSide = 16384;

enum StreamType { TypeVorbis = 0, TypeTheora = 1, TypeUnknown = 2 };

// The next complete page of a sync state fed from a data stream; false at the end of the data.
bool nextPage(ogg_sync_state& sync, DataStream& stream, ogg_page& page) {
    for (;;) {
        const int result = ogg_sync_pageout(&sync, &page);
        if (result > 0) return true;
        // 0: more data needed; below 0: bytes skipped to find the next page.
        if (result < 0) continue;
        // The sync state owns this buffer and may move it as it grows, so the pointer is fetched
        // anew for each read. Only the bytes reported through ogg_sync_wrote count, so a short
        // read does no harm.
        char* buffer = ogg_sync_buffer(&sync, kReadSize);
        if (!buffer) return false;
        const int64_t got = stream.read64(buffer, kReadSize);
        if (got <= 0) return false;
        ogg_sync_wrote(&sync, static_cast<long>(got));
    }
}

}  // namespace

// One logical stream, with header state for both codecs because its type is unknown until a packet
// has been tried. It owns library memory through raw pointers, so it cannot be copied. The map
// holds it by unique_ptr, which keeps m_video and m_audio valid while entries are added.
struct OggVideoDecoder::OggStream {
    explicit OggStream(int serialNumber) : serial(serialNumber) {
        ogg_stream_init(&state, serial);
        th_info_init(&theoraInfo);
        th_comment_init(&theoraComment);
        vorbis_info_init(&vorbisInfo);
        vorbis_comment_init(&vorbisComment);
    }
    ~OggStream() {
        ogg_stream_clear(&state);
        if (setup) th_setup_free(setup);
        if (decoder) th_decode_free(decoder);
        th_info_clear(&theoraInfo);
        th_comment_clear(&theoraComment);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
    }
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    int serial;
    ogg_stream_state state;
    int type = TypeUnknown;
    bool active = true;
    th_info theoraInfo;
    th_comment theoraComment;
    // Filled by th_decode_headerin and needed by th_decode_alloc; it is freed separately from the
    // decoder.
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
};

struct OggVideoDecoder::Sync {
    Sync() { ogg_sync_init(&state); }
    ~Sync() { ogg_sync_clear(&state); }
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;
    ogg_sync_state state;
};

OggVideoDecoder::OggVideoDecoder() = default;

OggVideoDecoder::~OggVideoDecoder() { OggVideoDecoder::close(); }

size_t OggVideoDecoder::getStreamCount() const { return m_streams.size(); }

size_t OggVideoDecoder::getActiveStreamCount() const {
    size_t count = 0;
    for (const auto& entry : m_streams) count += entry.second->active ? 1 : 0;
    return count;
}

// The coded frame size, which Theora keeps in multiples of 16, not the visible picture inside it:
// a 1920x1080 video reports 1088 rows.
int OggVideoDecoder::getWidth() const {
    return m_video ? static_cast<int>(m_video->theoraInfo.frame_width) : 0;
}

int OggVideoDecoder::getHeight() const {
    return m_video ? static_cast<int>(m_video->theoraInfo.frame_height) : 0;
}

bool OggVideoDecoder::readPage(void* page) {
    if (!m_stream || !m_sync) return false;
    return nextPage(m_sync->state, *m_stream, *static_cast<ogg_page*>(page));
}

// Feeds pages to their streams and tries the packets as headers until one turns out to be data or
// a damaged header. Ogg puts the header pages of all streams before the first data page, so the
// first data packet of either codec means the headers are complete.
bool OggVideoDecoder::readHeaders() {
    ogg_page page;
    size_t dropped = 0;
    bool done = false;
    while (!done && readPage(&page)) {
        const int serial = ogg_page_serialno(&page);
        auto found = m_streams.find(serial);
        if (ogg_page_bos(&page) && found == m_streams.end())
            found = m_streams.emplace(serial, std::make_unique<OggStream>(serial)).first;
        if (found == m_streams.end()) {
            ++dropped;  // a stream that never began: nothing to add its page to
            continue;
        }
        OggStream& stream = *found->second;
        if (ogg_stream_pagein(&stream.state, &page) != 0) continue;
        ogg_packet packet;
        // Packets are only peeked at here and removed once handled. The data packet that ends the
        // search therefore stays queued, and the first frame request finds it; taking it out at
        // once would lose the first frame.
        while (!done && ogg_stream_packetpeek(&stream.state, &packet) == 1) {
            bool consumed = false;
            if (stream.type != TypeVorbis) {
                const int result = th_decode_headerin(&stream.theoraInfo, &stream.theoraComment,
                                                      &stream.setup, &packet);
                if (result > 0) {
                    stream.type = TypeTheora;
                    consumed = true;
                } else if (result != TH_ENOTFORMAT) {
                    done = true;  // the first data packet (0), or a damaged header
                    break;
                }
            }
            // Reached by packets that are not Theora headers. A sound stream's first packet gets
            // TH_ENOTFORMAT above and 0 here, which marks the stream as Vorbis; its later packets
            // skip the Theora test, and its first sound packet gives OV_ENOTVORBIS and ends the
            // search.
            if (!consumed && stream.type != TypeTheora) {
                const int result =
                    vorbis_synthesis_headerin(&stream.vorbisInfo, &stream.vorbisComment, &packet);
                if (stream.type == TypeVorbis && result == OV_ENOTVORBIS) {
                    done = true;
                    break;
                }
                if (result == 0) stream.type = TypeVorbis;
            } else if (!consumed) {
                done = true;
                break;
            }
            ogg_stream_packetout(&stream.state, &packet);
        }
    }
    if (dropped)
        QOR_LOG_WARNING("%s::%s: %zu pages of streams that never began were dropped", kClass,
                        kOpen, dropped);
    return true;
}

bool OggVideoDecoder::open(const char* path) {
    if (m_opened || m_stream) close();
    m_opened = false;
    const std::string name = path ? path : "";
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(name);
    if (!stream || !stream->isOpened()) {
        QOR_LOG_ERROR("%s::%s:ERROR: Unable to open '%s' for playback.", kClass, kOpen,
                      name.c_str());
        return false;
    }
    m_stream = stream;
    m_path = name;
    m_sync = std::make_unique<Sync>();
    readHeaders();

    // The map is ordered by serial number, so of two Theora streams with serials 7 and 3 the one
    // with 3 is tried first, whichever comes first in the file. If it proves unusable, m_video
    // stays null and the next one gets its turn.
    for (auto& entry : m_streams) {
        OggStream& s = *entry.second;
        if (s.type == TypeTheora && !m_video) {
            // Null when the setup header never arrived. A decoder refused for its size stays with
            // its stream and is freed along with it.
            s.decoder = th_decode_alloc(&s.theoraInfo, s.setup);
            if (!s.decoder || s.theoraInfo.frame_width == 0 || s.theoraInfo.frame_height == 0 ||
                s.theoraInfo.frame_width > kMaxPictureSide ||
                s.theoraInfo.frame_height > kMaxPictureSide) {
                QOR_LOG_ERROR("%s::%s:ERROR: the Theora stream %d of '%s' is incomplete or unusable",
                              kClass, kOpen, s.serial, name.c_str());
                s.active = false;
                continue;
            }
            m_video = &s;
        } else if (s.type == TypeVorbis && !m_audio) {
            m_audio = &s;
        } else {
            s.active = false;
        }
    }

    if (m_video) {
        const th_info& info = m_video->theoraInfo;
        switch (info.pixel_fmt) {
            case TH_PF_420: QOR_LOG_INFO(" 4:2:0 video"); break;
            case TH_PF_422: QOR_LOG_INFO(" 4:2:2 video"); break;
            case TH_PF_444: QOR_LOG_INFO(" 4:4:4 video"); break;
            default:
                QOR_LOG_WARNING("%s::%s:WARNING: video\n  (UNKNOWN Chroma sampling!)", kClass, kOpen);
                break;
        }
        if (info.pic_width != info.frame_width || info.pic_height != info.frame_height)
            QOR_LOG_INFO("%s::%s:  Frame content is %dx%d with offset (%d,%d).", kClass, kOpen,
                         static_cast<int>(info.frame_width), static_cast<int>(info.frame_height),
                         static_cast<int>(info.pic_x), static_cast<int>(info.pic_y));
        if (info.colorspace != TH_CS_UNSPECIFIED && info.colorspace != TH_CS_ITU_REC_470M &&
            info.colorspace != TH_CS_ITU_REC_470BG)
            QOR_LOG_WARNING("warning: encoder specified unknown colorspace (%d).",
                            static_cast<int>(info.colorspace));
    } else {
        // The open still succeeds: sizes are then 0, frame requests fail and getDuration answers
        // -2.
        QOR_LOG_WARNING("%s::%s: '%s' has no Theora video stream", kClass, kOpen, name.c_str());
    }
    m_granulePos = 0;
    m_pictureDecoded = false;
    m_opened = true;
    onOpened.notify(this);
    return true;
}

void OggVideoDecoder::close() {
    // Both pointers refer to entries of m_streams, so they are dropped before the map is emptied.
    m_video = nullptr;
    m_audio = nullptr;
    m_streams.clear();
    m_sync.reset();
    m_stream.reset();
    m_path.clear();
    m_granulePos = 0;
    m_duration = 0.0f;
    m_durationKnown = false;
    m_rgba.clear();
    m_rgba.shrink_to_fit();
    m_rgbaWidth = 0;
    m_rgbaHeight = 0;
    m_pictureDecoded = false;
    m_opened = false;
}

// Hands out the next whole packet. A page may hold several packets or only part of one, so the
// loop asks the stream state again after each page. `stream` has to be the video stream, since new
// pages are added to that one alone.
bool OggVideoDecoder::readPacket(OggStream& stream, void* packetOut) {
    ogg_packet* packet = static_cast<ogg_packet*>(packetOut);
    for (;;) {
        const int result = ogg_stream_packetout(&stream.state, packet);
        if (result == 1) return true;
        if (result < 0) continue;  // a gap in the stream: the next packet follows
        ogg_page page;
        if (!readPage(&page)) return false;
        // Only the video stream's pages are kept: sound is never decoded here, and pages of
        // other or unknown streams are dropped (they would otherwise pile up while looping).
        const int serial = ogg_page_serialno(&page);
        if (serial != m_video->serial) continue;
        ogg_stream_pagein(&m_video->state, &page);
    }
}

bool OggVideoDecoder::rewindAndDecode() {
    if (!m_stream->seek64(0)) return false;
    // Seeking alone is not enough: the sync state may still hold bytes from the end of the file,
    // and the stream state a partial packet and the old page count. Both must be emptied before
    // pages from the start are read.
    ogg_sync_reset(&m_sync->state);
    ogg_stream_reset(&m_video->state);
    // The header packets at the start are refused by the decoder; the first one it takes is the
    // first frame. A file without any ends the search at the end of its data.
    ogg_packet packet;
    while (readPacket(*m_video, &packet)) {
        const int result = th_decode_packetin(m_video->decoder, &packet, &m_granulePos);
        if (result == 0) m_pictureDecoded = true;
        // TH_DUPFRAME means the previous picture is shown again, so it counts only once there is
        // one.
        if (result == 0 || (result == TH_DUPFRAME && m_pictureDecoded)) return true;
    }
    return false;
}

bool OggVideoDecoder::decodeFrame(VideoFrame* frame) {
    if (!m_opened || !m_video || !m_video->decoder || !m_stream) return false;
    ogg_packet packet;
    const bool got = readPacket(*m_video, &packet);
    m_granulePos = 0;
    if (got) {
        int result = th_decode_packetin(m_video->decoder, &packet, &m_granulePos);
        // Until a first picture has been decoded libtheora has no output frame to describe (its
        // frame record is left unset), so damaged or empty packets before it are passed over.
        while (result != 0 && !m_pictureDecoded) {
            if (!readPacket(*m_video, &packet)) return false;
            result = th_decode_packetin(m_video->decoder, &packet, &m_granulePos);
        }
        // Once a picture exists, a packet the decoder refuses does not end playback: the code goes
        // on and hands out the picture the decoder holds.
        if (result == 0) m_pictureDecoded = true;
    } else {
        if (!m_looped) return false;
        // Running out of packets also happens when a read fails early. The file restarts only if
        // its data was really read to the end.
        if (m_stream->tell64() != m_stream->getSize64()) return false;
        if (!rewindAndDecode()) return false;
    }
    if (frame) {
        if (!m_pictureDecoded) return false;
        th_ycbcr_buffer buffer;
        if (th_decode_ycbcr_out(m_video->decoder, buffer) != 0) return false;
        const th_info& info = m_video->theoraInfo;
        for (int i = 0; i < 3; ++i) {
            // Every plane is checked against the sizes the header implies for its pixel format.
            const bool chroma = i > 0;
            // For a 1920x1088 frame the chroma planes must be at least 960x544 in 4:2:0, 960x1088
            // in 4:2:2 and 1920x1088 in 4:4:4.
            const uint32_t wantWidth = chroma && info.pixel_fmt != TH_PF_444
                                           ? (info.frame_width + 1) / 2
                                           : info.frame_width;
            const uint32_t wantHeight = chroma && info.pixel_fmt == TH_PF_420
                                            ? (info.frame_height + 1) / 2
                                            : info.frame_height;
            if (!buffer[i].data || buffer[i].width <= 0 || buffer[i].height <= 0 ||
                static_cast<uint32_t>(buffer[i].width) < wantWidth ||
                static_cast<uint32_t>(buffer[i].height) < wantHeight ||
                std::abs(buffer[i].stride) < buffer[i].width)
                return false;
            frame->planes[i] = buffer[i].data;
            frame->strides[i] = buffer[i].stride;
            frame->planeWidths[i] = buffer[i].width;
            frame->planeHeights[i] = buffer[i].height;
        }
        frame->planes[3] = nullptr;
        frame->strides[3] = 0;
        frame->planeWidths[3] = 0;
        frame->planeHeights[3] = 0;
        frame->width = buffer[0].width;
        frame->height = buffer[0].height;
    }
    return true;
}

bool OggVideoDecoder::decodeNextFrame(VideoFrame& frame) { return decodeFrame(&frame); }

bool OggVideoDecoder::decodeNextFrameRGBA(uint8_t** pixels, int texWidth, int texHeight) {
    // Checked before decoding, so a refused call uses up no frame.
    if (!pixels || texWidth <= 0 || texHeight <= 0 || texWidth > static_cast<int>(kMaxPictureSide) ||
        texHeight > static_cast<int>(kMaxPictureSide))
        return false;
    VideoFrame frame;
    if (!decodeFrame(&frame)) return false;
    if (texWidth != m_rgbaWidth || texHeight != m_rgbaHeight || m_rgba.empty()) {
        // Zeroed when the size changes, and kept otherwise. A 640x480 picture in a 1024x512
        // texture leaves the rest of the 2097152 bytes transparent black.
        m_rgba.assign(static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight) * 4, 0);
        m_rgbaWidth = texWidth;
        m_rgbaHeight = texHeight;
    }
    // The frame is already used up if the conversion fails; the next request continues with the
    // following one.
    if (!m_yuv.convertFrame(frame, m_alphaVideo, m_rgba.data(), m_rgba.size(), texWidth, texHeight,
                            m_edgeX, m_edgeY))
        return false;
    *pixels = m_rgba.data();
    return true;
}

float OggVideoDecoder::getTimePosition() {
    if (!m_video || !m_video->decoder) return -1.0f;
    // A granule position packs the last key frame's number together with the count of frames
    // since, so it is no plain frame index; libtheora turns it into seconds using the stream's
    // header.
    return static_cast<float>(th_granule_time(m_video->decoder, m_granulePos));
}

float OggVideoDecoder::getDuration() {
    if (!m_video || !m_video->decoder) return -2.0f;
    if (m_durationKnown) return m_duration;
    // A second stream over the same file, so the playing position stays where it is.
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(m_path);
    // This failure is not remembered, so a later call tries again. A completed search is kept
    // until close, as it walks through the whole file.
    if (!stream || !stream->isOpened() || !stream->seek64(0)) return -1.0f;
    Sync sync;
    ogg_page page;
    ogg_int64_t last = -1;
    while (nextPage(sync.state, *stream, page)) {
        if (ogg_page_serialno(&page) != m_video->serial) continue;
        const ogg_int64_t granule = ogg_page_granulepos(&page);
        // A page on which no packet ends carries -1 and is passed over: positions 64, 70, -1 leave
        // 70.
        if (granule >= 0) last = granule;
    }
    m_duration = last >= 0 ? static_cast<float>(th_granule_time(m_video->decoder, last)) : 0.0f;
    m_durationKnown = true;
    return m_duration;
}

}  // namespace QOREngine
