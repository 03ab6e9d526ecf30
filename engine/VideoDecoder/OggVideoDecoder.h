#pragma once
// The decoder of ".ogg" and ".ogv" files: Ogg pages through libogg, the first Theora stream (by
// serial number) decoded with libtheora; Vorbis streams are recognised (libvorbis) but not
// decoded, every other stream is inactive and its pages dropped, as are pages of a serial that
// never began. No seek, skip, rewind on request, frame rate or end-of-stream notification: at
// the end a frame request fails, or, when looped, the file restarts from its first page.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"
#include "VideoDecoder/VideoDecoder.h"
#include "VideoDecoder/YUVConversion.h"

namespace QOREngine {

class DataStream;

class OggVideoDecoder : public VideoDecoder {
public:
    OggVideoDecoder();
    ~OggVideoDecoder() override;

    bool open(const char* path) override;
    void close() override;
    bool decodeNextFrame(VideoFrame& frame) override;
    bool decodeNextFrameRGBA(uint8_t** pixels, int texWidth, int texHeight) override;
    int getWidth() const override;
    int getHeight() const override;
    // Seconds up to the video stream's last page (-2 without a video stream), found once on a
    // second stream over the same file: the playing position does not move.
    float getDuration() override;
    float getTimePosition() override;

    // Logical streams that began in the file, and how many of them are active.
    size_t getStreamCount() const;
    size_t getActiveStreamCount() const;
    bool hasVideoStream() const { return m_video != nullptr; }
    bool hasAudioStream() const { return m_audio != nullptr; }

    struct OggStream;

private:
    struct Sync;

    bool readPage(void* page);
    bool readHeaders();
    bool readPacket(OggStream& stream, void* packet);
    bool decodeFrame(VideoFrame* frame);
    bool rewindAndDecode();

    std::map<int, std::unique_ptr<OggStream>> m_streams;
    OggStream* m_video = nullptr;
    OggStream* m_audio = nullptr;
    Ptr<DataStream> m_stream;
    std::unique_ptr<Sync> m_sync;
    std::string m_path;
    int64_t m_granulePos = 0;
    bool m_pictureDecoded = false;  // libtheora has a picture to hand out
    float m_duration = 0.0f;
    bool m_durationKnown = false;
    std::vector<uint8_t> m_rgba;
    int m_rgbaWidth = 0;
    int m_rgbaHeight = 0;
    YUVConversion m_yuv;
};

}  // namespace QOREngine
