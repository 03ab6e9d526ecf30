#include "VideoDecoder/YUVConversion.h"

#include <algorithm>
#include <cstdlib>

#include "VideoDecoder/VideoDecoder.h"

namespace QOREngine {

namespace {

// floor(x / 1024) for negative x too (an arithmetic shift).
int fixedToInt(int x) { return x >= 0 ? x / 1024 : -((-x + 1023) / 1024); }

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

YUVConversion::YUVConversion() {
    for (int i = 0; i < kTableSize; ++i) {
        m_tables[Luma * kTableSize + i] = fixedToInt(1192 * (i - 16));
        m_tables[VRed * kTableSize + i] = fixedToInt(1634 * (i - 128) + 512);
        m_tables[UGreen * kTableSize + i] = fixedToInt(401 * (i - 128));
        m_tables[VGreen * kTableSize + i] = fixedToInt(832 * (i - 128) - 512);
        m_tables[UBlue * kTableSize + i] = fixedToInt(2066 * (i - 128) + 512);
    }
}

void YUVConversion::convertPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]) const {
    const int c = m_tables[Luma * kTableSize + y];
    rgb[0] = clampByte(c + m_tables[VRed * kTableSize + v]);
    rgb[1] = clampByte(c - m_tables[VGreen * kTableSize + v] - m_tables[UGreen * kTableSize + u]);
    rgb[2] = clampByte(c + m_tables[UBlue * kTableSize + u]);
}

float YUVConversion::edgeFactor(int pos, int n, float e) {
    if (!(e > 0.0f)) return 1.0f;
    const float p = static_cast<float>(pos);
    if (p < e) return 1.0f - (e - p) / e;
    const float far = static_cast<float>(n) - e;
    if (p >= far) return 1.0f - (p - far) / e;
    return 1.0f;
}

bool YUVConversion::colour(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
                           int yStride, int uStride, int w, int h, uint8_t* out, int pitch,
                           float edgeX, float edgeY) const {
    const int* luma = table(Luma);
    const int* vRed = table(VRed);
    const int* uGreen = table(UGreen);
    const int* vGreen = table(VGreen);
    const int* uBlue = table(UBlue);
    const bool edgesX = edgeX > 0.0f;
    const bool edgesY = edgeY > 0.0f;
    if (edgesX) {
        m_columnFactors.resize(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) m_columnFactors[static_cast<size_t>(x)] = edgeFactor(x, w, edgeX);
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* yRow = yPlane + static_cast<ptrdiff_t>(y) * yStride;
        const uint8_t* uRow = uPlane + static_cast<ptrdiff_t>(y / 2) * uStride;
        const uint8_t* vRow = vPlane + static_cast<ptrdiff_t>(y / 2) * uStride;
        uint8_t* o = out + static_cast<ptrdiff_t>(y) * pitch;
        const float ay = edgesY ? edgeFactor(y, h, edgeY) : 1.0f;
        for (int x = 0; x < w; ++x, o += 4) {
            const int c = luma[yRow[x]];
            const int u = uRow[x / 2];
            const int v = vRow[x / 2];
            o[0] = clampByte(c + vRed[v]);
            o[1] = clampByte(c - vGreen[v] - uGreen[u]);
            o[2] = clampByte(c + uBlue[u]);
            if (edgesX || edgesY) {
                const float ax = edgesX ? m_columnFactors[static_cast<size_t>(x)] : 1.0f;
                o[3] = static_cast<uint8_t>(static_cast<int>(255.0f * ay * ax));
            } else {
                o[3] = 255;
            }
        }
    }
    return true;
}

bool YUVConversion::alpha(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
                          int yStride, int uStride, int fullWidth, int columns, int h,
                          uint8_t* out, int pitch) const {
    const int* luma = table(Luma);
    const int* vRed = table(VRed);
    const int* uGreen = table(UGreen);
    const int* vGreen = table(VGreen);
    const int* uBlue = table(UBlue);
    const int half = fullWidth / 2;
    for (int y = 0; y < h; ++y) {
        const uint8_t* yRow = yPlane + static_cast<ptrdiff_t>(y) * yStride;
        const uint8_t* uRow = uPlane + static_cast<ptrdiff_t>(y / 2) * uStride;
        const uint8_t* vRow = vPlane + static_cast<ptrdiff_t>(y / 2) * uStride;
        uint8_t* o = out + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < columns; ++x, o += 4) {
            const uint8_t a = clampByte(luma[yRow[half + x]]);
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            const int c = luma[yRow[x]];
            const int u = uRow[x / 2];
            const int v = vRow[x / 2];
            o[0] = clampByte(c + vRed[v]);
            o[1] = clampByte(c - vGreen[v] - uGreen[u]);
            o[2] = clampByte(c + uBlue[u]);
            o[3] = a;
        }
    }
    return true;
}

bool YUVConversion::convert(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
                            int yStride, int uStride, int w, int h, uint8_t* out, size_t outSize,
                            int pitch, float edgeX, float edgeY) const {
    if (!yPlane || !uPlane || !vPlane || !out || w <= 0 || h <= 0) return false;
    if (pitch / 4 < w || std::abs(yStride) < w || std::abs(uStride) < (w + 1) / 2) return false;
    if (outSize / static_cast<size_t>(pitch) < static_cast<size_t>(h)) return false;
    return colour(yPlane, uPlane, vPlane, yStride, uStride, w, h, out, pitch, edgeX, edgeY);
}

bool YUVConversion::convertAlpha(const uint8_t* yPlane, const uint8_t* uPlane,
                                 const uint8_t* vPlane, int yStride, int uStride, int w, int h,
                                 uint8_t* out, size_t outSize, int pitch) const {
    if (!yPlane || !uPlane || !vPlane || !out || w < 2 || h <= 0) return false;
    const int columns = w / 2;
    if (pitch / 4 < columns || std::abs(yStride) < w || std::abs(uStride) < (w + 1) / 2)
        return false;
    if (outSize / static_cast<size_t>(pitch) < static_cast<size_t>(h)) return false;
    return alpha(yPlane, uPlane, vPlane, yStride, uStride, w, columns, h, out, pitch);
}

bool YUVConversion::convertFrame(const VideoFrame& frame, bool alphaVideo, uint8_t* out,
                                 size_t outSize, int texWidth, int texHeight, float edgeX,
                                 float edgeY) const {
    if (!frame.planes[0] || !frame.planes[1] || !frame.planes[2] || !out) return false;
    if (frame.width <= 0 || frame.height <= 0 || texWidth <= 0 || texHeight <= 0) return false;
    if (static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight) * 4 > outSize) return false;
    const int pitch = texWidth * 4;
    const int rows = std::min(frame.height, texHeight);
    const int yStride = frame.strides[0];
    const int uStride = frame.strides[1];
    const int yRowBytes = std::abs(yStride);
    const int uRowBytes = std::abs(uStride);
    if (alphaVideo) {
        if (frame.width < 2) return false;
        if (yRowBytes < frame.width || uRowBytes < (frame.width + 1) / 2) return false;
        const int columns = std::min(frame.width / 2, texWidth);
        return alpha(frame.planes[0], frame.planes[1], frame.planes[2], yStride, uStride,
                     frame.width, columns, rows, out, pitch);
    }
    const int columns = std::min(frame.width, texWidth);
    if (yRowBytes < columns || uRowBytes < (columns + 1) / 2) return false;
    return colour(frame.planes[0], frame.planes[1], frame.planes[2], yStride, uStride, columns,
                  rows, out, pitch, edgeX, edgeY);
}

}  // namespace QOREngine
