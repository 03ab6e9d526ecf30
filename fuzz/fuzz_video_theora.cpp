// Ogg Theora clips through the Ogg video decoder.
#include "VideoFuzz.h"
#include "VideoDecoder/OggVideoDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::DecodeVideo<QOREngine::OggVideoDecoder>(data, size, "clip.ogv", false);
    return 0;
}
