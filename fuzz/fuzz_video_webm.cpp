// WebM clips (VP8, VP9, with and without an alpha half) through the WebM video decoder.
#include "VideoFuzz.h"
#include "VideoDecoder/WebmVideoDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::DecodeVideo<QOREngine::WebmVideoDecoder>(data, size, "clip.webm", size % 2 == 1);
    return 0;
}
