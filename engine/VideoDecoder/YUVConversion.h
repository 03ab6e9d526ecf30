#pragma once
// Y'CbCr 4:2:0 to RGBA on the CPU with fixed-point tables (BT.601 studio range, 10-bit
// fractions), for the software display path of videos.
//
// Tables: five runs of 256 ints, in this order, each entry floor(x / 1024) of
//   luma     1192 * (i - 16)
//   V->red   1634 * (i - 128) + 512
//   U->green  401 * (i - 128)
//   V->green  832 * (i - 128) - 512
//   U->blue  2066 * (i - 128) + 512
// A pixel: c = luma[Y]; R = c + Vred[V]; G = c - Vgreen[V] - Ugreen[U]; B = c + Ublue[U],
// each clamped to 0..255. Chroma is sampled at (y / 2, x / 2), V with the U stride; a frame
// record with its own plane sizes samples each axis at full or half resolution, as its chroma
// planes are as large as the luma plane or smaller along it, with each plane's own stride.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace QOREngine {

struct VideoFrame;

class YUVConversion {
public:
    static constexpr int kTableSize = 256;
    enum Table { Luma = 0, VRed = 1, UGreen = 2, VGreen = 3, UBlue = 4, TableCount = 5 };

    // Fills the tables.
    YUVConversion();

    const int* table(Table which) const { return m_tables + which * kTableSize; }

    // One pixel's R, G, B from its three bytes.
    void convertPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]) const;

    // Colour frame w x h into out (outSize bytes, rows pitch bytes apart). Soft borders of edgeX
    // and edgeY pixels fade A from 0 at the outer row or column (0 or less: no border; the last
    // row and column keep 255 / edge, truncated). False (nothing written) when a plane is
    // missing, w or h is not positive, pitch < 4 * w, outSize < pitch * h, or a stride is short.
    bool convert(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, int yStride,
                 int uStride, int w, int h, uint8_t* out, size_t outSize, int pitch, float edgeX,
                 float edgeY) const;

    // Alpha video: the decoded frame is w wide, the picture its left w / 2 columns and the
    // opacity the right half's luma (through the luma table). A pixel with A = 0 is written
    // 0, 0, 0, 0. The same checks as convert, with the picture width w / 2.
    bool convertAlpha(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane,
                      int yStride, int uStride, int w, int h, uint8_t* out, size_t outSize,
                      int pitch) const;

    // A frame record: converts min(frame size, texture size) of it into a texture-sized buffer
    // (texWidth x texHeight pixels, rows texWidth * 4 apart). For an alpha video the picture is
    // half the frame's width. False when the record is empty, the buffer too small, or a plane
    // (its own width, height and stride) smaller than what the picture needs of it.
    bool convertFrame(const VideoFrame& frame, bool alphaVideo, uint8_t* out, size_t outSize,
                      int texWidth, int texHeight, float edgeX, float edgeY) const;

    // The soft-border factor of one coordinate (0..1) along an axis of length n with edge e.
    static float edgeFactor(int pos, int n, float e);

private:
    // Chroma rows and columns are y >> yShift and x >> xShift.
    struct Planes {
        const uint8_t* y;
        const uint8_t* u;
        const uint8_t* v;
        int yStride;
        int uStride;
        int vStride;
        int xShift;
        int yShift;
    };
    bool colour(const Planes& p, int w, int h, uint8_t* out, int pitch, float edgeX,
                float edgeY) const;
    bool alpha(const Planes& p, int fullWidth, int columns, int h, uint8_t* out, int pitch) const;

    int m_tables[TableCount * kTableSize];
    mutable std::vector<float> m_columnFactors;  // reused from frame to frame
};

}  // namespace QOREngine
