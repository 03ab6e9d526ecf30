#pragma once
// PNG and JPEG decoding into buffers laid out like the GPU allocation of a texture: the image in
// the top-left corner of a zero-filled buffer whose rows are as wide as the allocation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ResourceManager/PixelFormat.h"

namespace QOREngine {

class DataStream;

// How image sizes become allocation sizes, and the largest side accepted.
struct TextureSizeRules {
    bool nonPowerOfTwo = true;
    uint32_t maxTextureSize = 16384;

    int allocationSide(int side) const;
    // The rules of the current render system (defaults when there is none yet).
    static TextureSizeRules current();
};

struct DecodedImage {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;             // image size
    int height = 0;
    int textureWidth = 0;      // allocation size
    int textureHeight = 0;
    PixelFormat format = PixelFormatNone;
    uint32_t dataSize = 0;     // bytes of the allocation
    // Set by a decode that failed because its pixels' memory could not be had (its row says so):
    // the data may well be an image of that format, so no other format is tried.
    bool outOfMemory = false;

    explicit operator bool() const { return pixels != nullptr; }
    void reset() { *this = DecodedImage(); }
};

// Checks an image size against the rules in 64 bits: false (with an Error row naming the image)
// when a side is not positive or above the maximum texture size, or the buffer would not fit
// a 32-bit byte count. Fills the allocation size and data size of `out` on success.
bool PrepareDecodedImage(const std::string& name, int64_t width, int64_t height, PixelFormat format,
                         const TextureSizeRules& rules, DecodedImage& out);

// PNG bytes -> RGBA8888 (colour, palette, grey with alpha or transparency) or A8 (plain grey,
// grey levels as alpha). False with a logged Error on any failure; `out` is then empty.
bool DecodePng(const uint8_t* data, size_t size, const std::string& name, const TextureSizeRules& rules,
               DecodedImage& out);

// JPEG bytes -> RGBA8888 or RGB888 (the wanted format). Grey and YCbCr convert to RGB; CMYK and
// YCCK are refused. A truncated file decodes as far as it goes, with a warning.
bool DecodeJpeg(const uint8_t* data, size_t size, const std::string& name, PixelFormat wanted,
                const TextureSizeRules& rules, DecodedImage& out);

// Whether the bytes start with the PNG signature / a JPEG start-of-image marker.
bool LooksLikePng(const uint8_t* data, size_t size);
bool LooksLikeJpeg(const uint8_t* data, size_t size);

}  // namespace QOREngine
