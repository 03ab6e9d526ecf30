#pragma once
// Pixel layouts of decoded images and GPU textures; the values are part of the script interface.
#include <cstdint>

namespace QOREngine {

enum PixelFormat {
    PixelFormatRGBA8888 = 0,
    PixelFormatRGB888 = 1,
    PixelFormatA8 = 2,
    PixelFormatL8 = 3,
    PixelFormatNone = 4,
};

// Bytes one pixel takes in the given format (0 for PixelFormatNone and unknown values).
inline uint32_t BytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormatRGBA8888: return 4;
    case PixelFormatRGB888: return 3;
    case PixelFormatA8:
    case PixelFormatL8: return 1;
    default: return 0;
    }
}

}  // namespace QOREngine
