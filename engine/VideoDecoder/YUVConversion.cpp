/*
 * Converts planar 8-bit YUV pictures to RGBA with integer tables in 1/1024 steps, filled once by
 * the constructor. The three convert functions check pointers, sizes, strides and output room,
 * then pass a Planes description to colour or alpha, whose loops do no checks of their own. Chroma
 * is taken from the nearest stored sample without blending. colour can fade the alpha towards the
 * picture's edges, using m_columnFactors as scratch space that calls on one object share; alpha
 * takes transparency from the picture's right half.
 */
#include "VideoDecoder/YUVConversion.h"

#include <algorithm>
#include <cstdlib>

#include "VideoDecoder/VideoDecoder.h"

namespace QOREngine {

namespace {

// floor(x / 1024) for negative x too (an arithmetic shift).
int fixedToInt(int x) { return x >= 0 ? x / 1024 : -((-x + 1023) / 1024); }

// Table sums can leave the byte range on both sides, and a plain cast would wrap them: -2 would
// become 254 instead of 0.
inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

YUVConversion::YUVConversion() {
    for (int i = 0; i < kTableSize; ++i) {
        // Video range luma is stretched to the full range: 16 gives 0 and 235 gives 1192 * 219 /
        // 1024, cut to 254. Values below 16 turn negative and are left for clampByte.
        m_tables[Luma * kTableSize + i] = fixedToInt(1192 * (i - 16));
        // Chroma is centred on 128, where this entry is 0. The added 512 is half a step and makes
        // the floor round to nearest: 255 gives 208030 / 1024, so 203.
        m_tables[VRed * kTableSize + i] = fixedToInt(1634 * (i - 128) + 512);
        m_tables[UGreen * kTableSize + i] = fixedToInt(401 * (i - 128));
        m_tables[VGreen * kTableSize + i] = fixedToInt(832 * (i - 128) - 512);
        m_tables[UBlue * kTableSize + i] = fixedToInt(2066 * (i - 128) + 512);
    }
}

// Uses the same sums as the row loops. For y 81, u 90, v 240 the luma entry is 75: red is 75 + 179
// = 254, green 75 - 90 + 15 = 0, and blue 75 - 77 = -2, clamped to 0.
void YUVConversion::convertPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]) const {
    const int c = m_tables[Luma * kTableSize + y];
    rgb[0] = clampByte(c + m_tables[VRed * kTableSize + v]);
    rgb[1] = clampByte(c - m_tables[VGreen * kTableSize + v] - m_tables[UGreen * kTableSize + u]);
    rgb[2] = clampByte(c + m_tables[UBlue * kTableSize + u]);
}

// A linear fade over e pixels at both ends, between 0 and 1 for positions inside the picture. For
// n 100 and e 10, position 0 gives 0, 5 gives 0.5, 50 gives 1, 95 gives 0.5 and 99 gives 0.1.
float YUVConversion::edgeFactor(int pos, int n, float e) {
    // Written as a negation so that NaN also means no fade; it keeps the divisions below from
    // dividing by zero too.
    if (!(e > 0.0f)) return 1.0f;
    const float p = static_cast<float>(pos);
    if (p < e) return 1.0f - (e - p) / e;
    const float far = static_cast<float>(n) - e;
    if (p >= far) return 1.0f - (p - far) / e;
    return 1.0f;
}

// The caller must have checked that the planes cover w by h pixels and that out has room for h
// rows of pitch bytes.
bool YUVConversion::colour(const Planes& p, int w, int h, uint8_t* out, int pitch, float edgeX,
                           float edgeY) const {
    const int* luma = table(Luma);
    const int* vRed = table(VRed);
    const int* uGreen = table(UGreen);
    const int* vGreen = table(VGreen);
    const int* uBlue = table(UBlue);
    const bool edgesX = edgeX > 0.0f;
    const bool edgesY = edgeY > 0.0f;
    // The column factors are the same in all rows, so they are worked out once per picture, while
    // the row factor is computed once per row.
    if (edgesX) {
        m_columnFactors.resize(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) m_columnFactors[static_cast<size_t>(x)] = edgeFactor(x, w, edgeX);
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* yRow = p.y + static_cast<ptrdiff_t>(y) * p.yStride;
        // With yShift 1, rows 6 and 7 share chroma row 3. The signed offset also allows negative
        // strides, for planes stored bottom row first.
        const uint8_t* uRow = p.u + static_cast<ptrdiff_t>(y >> p.yShift) * p.uStride;
        const uint8_t* vRow = p.v + static_cast<ptrdiff_t>(y >> p.yShift) * p.vStride;
        uint8_t* o = out + static_cast<ptrdiff_t>(y) * pitch;
        const float ay = edgesY ? edgeFactor(y, h, edgeY) : 1.0f;
        for (int x = 0; x < w; ++x, o += 4) {
            const int c = luma[yRow[x]];
            const int u = uRow[x >> p.xShift];
            const int v = vRow[x >> p.xShift];
            o[0] = clampByte(c + vRed[v]);
            o[1] = clampByte(c - vGreen[v] - uGreen[u]);
            o[2] = clampByte(c + uBlue[u]);
            if (edgesX || edgesY) {
                const float ax = edgesX ? m_columnFactors[static_cast<size_t>(x)] : 1.0f;
                // Both fades multiply, so corners are fainter than sides: 0.5 and 0.5 give 63.75,
                // cut to 63.
                o[3] = static_cast<uint8_t>(static_cast<int>(255.0f * ay * ax));
            } else {
                o[3] = 255;
            }
        }
    }
    return true;
}

// Colour comes from the left half of the picture and opacity from the luma of the right half, so
// the output is at most half as wide as the input.
bool YUVConversion::alpha(const Planes& p, int fullWidth, int columns, int h, uint8_t* out,
                          int pitch) const {
    const int* luma = table(Luma);
    const int* vRed = table(VRed);
    const int* uGreen = table(UGreen);
    const int* vGreen = table(VGreen);
    const int* uBlue = table(UBlue);
    // Taken from the full width, not from columns, so the mask is still found when the output is
    // clipped: at width 640, pixel 10 reads its opacity from column 330.
    const int half = fullWidth / 2;
    for (int y = 0; y < h; ++y) {
        const uint8_t* yRow = p.y + static_cast<ptrdiff_t>(y) * p.yStride;
        const uint8_t* uRow = p.u + static_cast<ptrdiff_t>(y >> p.yShift) * p.uStride;
        const uint8_t* vRow = p.v + static_cast<ptrdiff_t>(y >> p.yShift) * p.vStride;
        uint8_t* o = out + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < columns; ++x, o += 4) {
            // The mask goes through the luma table as well: 16 and below are fully transparent,
            // 236 and above fully opaque.
            const uint8_t a = clampByte(luma[yRow[half + x]]);
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            const int c = luma[yRow[x]];
            const int u = uRow[x >> p.xShift];
            const int v = vRow[x >> p.xShift];
            o[0] = clampByte(c + vRed[v]);
            o[1] = clampByte(c - vGreen[v] - uGreen[u]);
            o[2] = clampByte(c + uBlue[u]);
            o[3] = a;
        }
    }
    return true;
}

// For 4:2:0 pictures, with chroma halved both ways and one stride shared by U and V.
bool YUVConversion::convert(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
                            int yStride, int uStride, int w, int h, uint8_t* out, size_t outSize,
                            int pitch, float edgeX, float edgeY) const {
    if (!yPlane || !uPlane || !vPlane || !out || w <= 0 || h <= 0) return false;
    // Dividing the pitch avoids overflow in w * 4 and also refuses a zero or negative pitch, which
    // the division in the next check depends on. Strides may be negative, so their size is what
    // counts.
    if (pitch / 4 < w || std::abs(yStride) < w || std::abs(uStride) < (w + 1) / 2) return false;
    if (outSize / static_cast<size_t>(pitch) < static_cast<size_t>(h)) return false;
    return colour(Planes{yPlane, uPlane, vPlane, yStride, uStride, uStride, 1, 1}, w, h, out, pitch,
                  edgeX, edgeY);
}

// Here w is the whole decoded width, mask included. The planes must cover all of it, while the
// output pitch needs room for half.
bool YUVConversion::convertAlpha(const uint8_t* yPlane, const uint8_t* uPlane,
                                 const uint8_t* vPlane, int yStride, int uStride, int w, int h,
                                 uint8_t* out, size_t outSize, int pitch) const {
    if (!yPlane || !uPlane || !vPlane || !out || w < 2 || h <= 0) return false;
    const int columns = w / 2;
    if (pitch / 4 < columns || std::abs(yStride) < w || std::abs(uStride) < (w + 1) / 2)
        return false;
    if (outSize / static_cast<size_t>(pitch) < static_cast<size_t>(h)) return false;
    return alpha(Planes{yPlane, uPlane, vPlane, yStride, uStride, uStride, 1, 1}, w, columns, h,
                 out, pitch);
}

// Copies the top left part that fits, without scaling; texels beyond the picture are not written.
bool YUVConversion::convertFrame(const VideoFrame& frame, bool alphaVideo, uint8_t* out,
                                 size_t outSize, int texWidth, int texHeight, float edgeX,
                                 float edgeY) const {
    if (!frame.planes[0] || !frame.planes[1] || !frame.planes[2] || !out) return false;
    if (frame.width <= 0 || frame.height <= 0 || texWidth <= 0 || texHeight <= 0) return false;
    if (static_cast<size_t>(texWidth) * static_cast<size_t>(texHeight) * 4 > outSize) return false;
    if (alphaVideo && frame.width < 2) return false;
    int widths[3];
    int heights[3];
    for (int i = 0; i < 3; ++i) {
        widths[i] = frame.planeWidth(i);
        heights[i] = frame.planeHeight(i);
    }
    // The shifts follow from the plane sizes: luma 5 wide with chroma 3 wide gives 1, equal widths
    // give 0.
    Planes p{frame.planes[0], frame.planes[1], frame.planes[2], frame.strides[0],
             frame.strides[1], frame.strides[2], widths[1] < widths[0] ? 1 : 0,
             heights[1] < heights[0] ? 1 : 0};
    const int pitch = texWidth * 4;
    const int rows = std::min(frame.height, texHeight);
    const int columns = alphaVideo ? std::min(frame.width / 2, texWidth)
                                   : std::min(frame.width, texWidth);
    // Luma columns read: the picture's, and for an alpha video the whole decoded width.
    const int lumaColumns = alphaVideo ? frame.width : columns;
    // One more than the last chroma column read: 5 columns with shift 1 give (4 >> 1) + 1 = 3.
    const int chromaColumns = ((columns - 1) >> p.xShift) + 1;
    const int chromaRows = ((rows - 1) >> p.yShift) + 1;
    if (widths[0] < lumaColumns || heights[0] < rows || std::abs(p.yStride) < lumaColumns)
        return false;
    // Both chroma planes are checked separately, as their sizes and strides come from the frame
    // and may differ.
    for (int i = 1; i < 3; ++i) {
        if (widths[i] < chromaColumns || heights[i] < chromaRows ||
            std::abs(frame.strides[i]) < chromaColumns)
            return false;
    }
    // The edge fade applies to plain videos only; an alpha video carries its own opacity.
    if (alphaVideo) return alpha(p, frame.width, columns, rows, out, pitch);
    return colour(p, columns, rows, out, pitch, edgeX, edgeY);
}

}  // namespace QOREngine
