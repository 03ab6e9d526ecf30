// PNG decoding as a texture load does it: the bytes of an image file through DecodePng with the
// texture size rules in force (no GPU upload).
#include "FuzzSupport.h"
#include "ResourceManager/ImageDecoders.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    DecodedImage image;
    if (DecodePng(data, size, "Textures/fuzz.png", TextureSizeRules::current(), image)) {
        // Every byte of the allocation is defined: read the corners the upload would read.
        volatile uint8_t sink = image.pixels[0] ^ image.pixels[image.dataSize - 1];
        (void)sink;
    }
    return 0;
}
