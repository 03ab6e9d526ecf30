#pragma once
// A stand-in decoder for the video entity's tests: a clip of `frames` frames whose frame i is a
// flat grey of luma kLuma0 + kLumaStep * i (U = V = 128); an alpha clip carries the opacity luma
// on its right half. The decoded size is the clip's whatever the alpha flag, like a real file. It behaves like the WebM decoder (end of stream
// reported, rewinds, skips) or, with ogg set, like the Ogg one (no end report, no rewind, no
// skip). It counts what the entity asks of it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "VideoDecoder/VideoDecoder.h"

namespace QORVideoTest {

using namespace QOREngine;

struct FakeClip {
    int width = 16;
    int height = 8;
    int frames = 10;
    float fps = 24.0f;
    bool ogg = false;
    bool opens = true;
    bool alphaClip = false;      // the right half carries the opacity luma below
    uint8_t alphaLuma = 235;
    int strideSlack = 0;         // extra bytes per decoded row
    int shortStride = 0;         // bytes taken off the luma stride (a damaged frame record)
};

struct FakeCounters {
    int opens = 0;
    int closes = 0;
    int rgbaFrames = 0;
    int planarFrames = 0;
    int skips = 0;
    int resets = 0;
    int seeks = 0;
    int ends = 0;
    int lastTexWidth = 0;
    int lastTexHeight = 0;
};

class FakeVideoDecoder : public VideoDecoder {
public:
    static constexpr int kLuma0 = 16;
    static constexpr int kLumaStep = 20;

    FakeVideoDecoder(const FakeClip& clip, FakeCounters* counters) : m_clip(clip), m_counters(counters) {}
    ~FakeVideoDecoder() override { close(); }

    // The grey of frame i on the software path (the engine's luma table).
    static int grey(int frame) {
        const int c = (1192 * (kLuma0 + kLumaStep * frame - 16)) >> 10;
        return std::max(0, std::min(255, c));
    }

    bool open(const char*) override {
        ++m_counters->opens;
        if (!m_clip.opens) return false;
        m_opened = true;
        m_next = 0;
        m_shown = -1;
        onOpened.notify(this);
        return true;
    }
    void close() override {
        if (m_opened) ++m_counters->closes;
        m_opened = false;
        m_rgba.clear();
    }
    int getWidth() const override { return m_opened ? m_clip.width : 0; }
    int getHeight() const override { return m_opened ? m_clip.height : 0; }
    float getFrameRate() const override { return m_clip.ogg ? 0.0f : m_clip.fps; }
    float getDuration() override { return m_opened ? m_clip.frames / m_clip.fps : -1.0f; }
    float getTimePosition() override { return m_shown < 0 ? 0.0f : m_shown / m_clip.fps; }

    bool decodeNextFrameRGBA(uint8_t** pixels, int texWidth, int texHeight) override {
        ++m_counters->rgbaFrames;
        m_counters->lastTexWidth = texWidth;
        m_counters->lastTexHeight = texHeight;
        const int frame = advance();
        if (frame < 0) return false;
        const size_t size = static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight) * 4;
        if (m_rgba.size() != size) m_rgba.assign(size, 0);  // sized to the texture
        const int g = grey(frame);
        const int rightLuma = m_clip.alphaClip ? m_clip.alphaLuma : kLuma0 + kLumaStep * frame;
        const int a = m_alphaVideo ? std::max(0, std::min(255, (1192 * (rightLuma - 16)) >> 10)) : 255;
        for (int y = 0; y < texHeight; ++y) {
            for (int x = 0; x < texWidth; ++x) {
                const size_t i = (static_cast<size_t>(y) * texWidth + x) * 4;
                int alpha = a;
                // Soft borders as the conversion makes them (colour videos only).
                if (!m_alphaVideo) alpha = static_cast<int>(255.0f * edge(y, texHeight, m_edgeY) * edge(x, texWidth, m_edgeX));
                m_rgba[i] = m_rgba[i + 1] = m_rgba[i + 2] = static_cast<uint8_t>(a ? g : 0);
                m_rgba[i + 3] = static_cast<uint8_t>(alpha);
            }
        }
        *pixels = m_rgba.data();
        return true;
    }

    bool decodeNextFrame(VideoFrame& out) override {
        ++m_counters->planarFrames;
        const int frame = advance();
        if (frame < 0) return false;
        const int w = m_clip.width, h = m_clip.height;
        const int yStride = w + m_clip.strideSlack - m_clip.shortStride;
        const int cw = (w + 1) / 2, ch = (h + 1) / 2, cStride = cw + m_clip.strideSlack;
        m_y.assign(static_cast<size_t>(std::max(yStride, w)) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m_y[static_cast<size_t>(y) * std::max(yStride, w) + x] =
                    static_cast<uint8_t>(x < w / 2 || !m_clip.alphaClip ? kLuma0 + kLumaStep * frame : m_clip.alphaLuma);
        m_u.assign(static_cast<size_t>(cStride) * ch, 128);
        m_v.assign(static_cast<size_t>(cStride) * ch, 128);
        out.planes[0] = m_y.data();
        out.planes[1] = m_u.data();
        out.planes[2] = m_v.data();
        out.strides[0] = yStride;
        out.strides[1] = cStride;
        out.strides[2] = cStride;
        out.width = w;
        out.height = h;
        return true;
    }

    bool seek(float seconds) override {
        ++m_counters->seeks;
        if (m_clip.ogg || m_shown < 0) return false;
        m_next = std::max(0, std::min(m_clip.frames - 1, static_cast<int>(seconds * m_clip.fps)));
        return true;
    }
    void resetPosition() override {
        ++m_counters->resets;
        if (m_clip.ogg) return;
        m_next = 0;
    }
    bool skipFrame() override {
        ++m_counters->skips;
        if (m_clip.ogg) return false;
        return advance() >= 0;
    }
    bool decodeLastFrame() override {
        if (m_clip.ogg) return false;
        m_next = m_clip.frames - 1;
        return true;
    }

    int next() const { return m_next; }
    int shown() const { return m_shown; }

private:
    static float edge(int pos, int n, float e) {
        if (e <= 0.0f) return 1.0f;
        if (pos < e) return 1.0f - (e - pos) / e;
        if (pos >= n - e) return 1.0f - (pos - (n - e)) / e;
        return 1.0f;
    }
    // The index of the frame now delivered, or -1 at the end.
    int advance() {
        if (!m_opened) return -1;
        if (m_next >= m_clip.frames) {
            if (m_clip.ogg) {
                if (!m_looped) return -1;
                m_next = 0;
            } else {
                ++m_counters->ends;
                if (m_looped) m_next = 0;
                onEndOfStream.notify();
                if (!m_looped) return -1;
                // (a rewind asked for by the end's listeners lands at the start too)
                m_next = std::min(m_next, m_clip.frames - 1);
            }
        }
        m_shown = m_next++;
        return m_shown;
    }

    FakeClip m_clip;
    FakeCounters* m_counters;
    int m_next = 0;
    int m_shown = -1;
    std::vector<uint8_t> m_rgba, m_y, m_u, m_v;
};

}  // namespace QORVideoTest
