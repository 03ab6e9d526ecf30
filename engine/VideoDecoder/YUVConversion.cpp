#include "VideoDecoder/YUVConversion.h"

#include "VideoDecoder/VideoDecoder.h"

namespace QOREngine {

YUVConversion::YUVConversion() {}

void YUVConversion::convertPixel(uint8_t, uint8_t, uint8_t, uint8_t rgb[3]) const {
    rgb[0] = rgb[1] = rgb[2] = 0;
}

bool YUVConversion::convert(const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int,
                            uint8_t*, size_t, int, float, float) const {
    return false;
}

bool YUVConversion::convertAlpha(const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                                 int, uint8_t*, size_t, int) const {
    return false;
}

bool YUVConversion::convertFrame(const VideoFrame&, bool, uint8_t*, size_t, int, int, float,
                                 float) const {
    return false;
}

float YUVConversion::edgeFactor(int, int, float) { return 1.0f; }

}  // namespace QOREngine
