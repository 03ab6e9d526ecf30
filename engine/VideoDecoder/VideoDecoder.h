#pragma once
// The video decoders' common face. The video entity owns one decoder and drives it only through
// this interface: open a file, pull frames either as planar Y'CbCr (hardware display path)
// or converted to RGBA (software path), skip, seek, rewind, loop, and hear about the end.
//
// Calling order: setAlphaVideo (before open on the software path; it only matters to
// decodeNextFrameRGBA), open, any number of frame requests, close before re-opening or deleting.
// The looped flag belongs to the caller and survives open and close.
#include <cstdint>

#include "Core/Notification/Notification.h"

namespace QOREngine {

// One decoded frame in the decoder's own planes, valid until the next request to the decoder.
// The planes are 8-bit; each has its own stride and, where the decoder says so, its own size
// (planeWidth/planeHeight). A stride may be negative (rows stored bottom-up, as Theora does):
// the plane pointer is always the top row and row r starts at planes[i] + r * strides[i].
// planes[3] is left empty by both decoders. width and height are the
// image's true size as the codec delivered it, which may differ from getWidth()/getHeight() (the
// container's header): callers bound every copy by these and by the strides.
struct VideoFrame {
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    int width = 0;
    int height = 0;
    // Each plane's own size (bytes per row read, rows). 0: the plane follows the 4:2:0 layout of
    // width x height (luma width x height, chroma rounded up halves). The conversion reads no
    // plane past its own size or stride.
    int planeWidths[4] = {0, 0, 0, 0};
    int planeHeights[4] = {0, 0, 0, 0};

    // Plane i's size (0 luma, 1 and 2 chroma): its own where given, else the 4:2:0 layout.
    int planeWidth(int i) const { return planeWidths[i] > 0 ? planeWidths[i] : i == 0 ? width : (width + 1) / 2; }
    int planeHeight(int i) const { return planeHeights[i] > 0 ? planeHeights[i] : i == 0 ? height : (height + 1) / 2; }
};

class VideoDecoder {
public:
    VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;
    virtual ~VideoDecoder() = default;

    // Opens the file at path (through the resource manager's data streams). Fires onOpened on
    // success. False (with a log row) when the file is missing, damaged or of another codec.
    virtual bool open(const char* /*path*/) { return false; }
    // Releases the file and everything decoded; the decoder is as constructed, except looped.
    virtual void close() {}
    // The next frame as planes. False at the end of the stream (unless looped) or on an error.
    virtual bool decodeNextFrame(VideoFrame& /*frame*/) { return false; }
    // The next frame converted to RGBA in a buffer the decoder owns: rows texWidth * 4 bytes
    // apart, texWidth x texHeight pixels, re-allocated whenever the texture size changes. Only
    // min(image, texture) is written. For an alpha video the picture is half the decoded width.
    virtual bool decodeNextFrameRGBA(uint8_t** /*pixels*/, int /*texWidth*/, int /*texHeight*/) {
        return false;
    }
    // Moves to the start of the stored block group holding the time; only after a first frame.
    virtual bool seek(float /*seconds*/) { return false; }
    // Decoded size from the container's header (double width for an alpha video); 0 when closed.
    virtual int getWidth() const { return 0; }
    virtual int getHeight() const { return 0; }
    // Frames per second, 0 when unknown.
    virtual float getFrameRate() const { return 0.0f; }

    bool isOpened() const { return m_opened; }
    bool isLooped() const { return m_looped; }
    void setLooped(bool looped) { m_looped = looped; }
    void setAlphaVideo(bool alpha) { m_alphaVideo = alpha; }
    bool isAlphaVideo() const { return m_alphaVideo; }

    // Length in seconds; -1 when unknown. Never moves the playing position.
    virtual float getDuration() { return -1.0f; }
    // Back to the first frame.
    virtual void resetPosition() {}
    // Time of the last frame delivered, in seconds; -1 when unknown.
    virtual float getTimePosition() { return -1.0f; }
    // Moves past the next frame without converting it (it is still decoded).
    virtual bool skipFrame() { return false; }
    // Decodes up to the stream's last frame.
    virtual bool decodeLastFrame() { return false; }

    // Fired once after each successful open, with the decoder.
    Notification<void(VideoDecoder*)> onOpened;
    // Fired each time the decoder runs out of frames (WebM only).
    Notification<void()> onEndOfStream;

    // Widths of the soft transparent borders of the RGBA conversion, in pixels (0: none).
    // Written directly by the video entity.
    float m_edgeX = 0.0f;
    float m_edgeY = 0.0f;

protected:
    bool m_looped = false;
    bool m_opened = false;
    bool m_alphaVideo = false;
};

}  // namespace QOREngine
