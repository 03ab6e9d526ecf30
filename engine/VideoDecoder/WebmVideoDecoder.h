#pragma once
// The decoder of ".webm" files: VP8 or VP9 video with libvpx, the container read by libwebm's
// callback parser through an adapter over the engine's data streams (loose files or package
// entries; an entry that cannot seek is read whole into memory first).
//
// open parses the file once and keeps an index of the video track's frames (cluster by cluster,
// in storage order, laced frames included); every position and length in it has been checked
// against the file's size. Blocks of other tracks are left out, and the codec comes from the
// video track itself ("V_VP8" or "V_VP9"). A file cut short keeps the frames indexed before
// the damage (with a log row). Running out of frames fires onEndOfStream and, when looped,
// continues with the first frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"
#include "VideoDecoder/VideoDecoder.h"
#include "VideoDecoder/YUVConversion.h"

namespace QOREngine {

class DataStream;

class WebmVideoDecoder : public VideoDecoder {
public:
    WebmVideoDecoder();
    ~WebmVideoDecoder() override;

    bool open(const char* path) override;
    void close() override;
    bool decodeNextFrame(VideoFrame& frame) override;
    bool decodeNextFrameRGBA(uint8_t** pixels, int texWidth, int texHeight) override;
    bool seek(float seconds) override;
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    float getFrameRate() const override { return m_frameRate; }
    float getDuration() override;
    void resetPosition() override;
    float getTimePosition() override;
    bool skipFrame() override;
    bool decodeLastFrame() override;

    // The codec id of the video track ("V_VP8" or "V_VP9"), empty when closed.
    const std::string& getCodecId() const { return m_codecId; }
    // Frames of the video track in the index.
    size_t getFrameCount() const;

private:
    struct Frame {
        int64_t position;   // in the file
        uint32_t size;
        int64_t timeNs;     // of its block
    };
    struct Cluster {
        int64_t timeNs;
        std::vector<Frame> frames;
    };
    class Parser;
    class StreamReader;

    bool decodeNext();
    bool advance(const Frame*& frame);
    void fetchPicture();

    Ptr<DataStream> m_stream;
    std::vector<Cluster> m_clusters;
    int m_cluster = -1;  // current cluster, -1 before the first
    int m_frame = -1;    // current frame inside it, -1 before the first
    struct Codec;
    std::unique_ptr<Codec> m_codec;
    std::string m_codecId;
    int m_width = 0;
    int m_height = 0;
    float m_frameRate = 0.0f;
    double m_durationNs = -1.0;
    std::vector<uint8_t> m_frameBuffer;
    std::vector<uint8_t> m_rgba;
    int m_rgbaWidth = 0;
    int m_rgbaHeight = 0;
    YUVConversion m_yuv;
};

}  // namespace QOREngine
