// JPEG decoding as a texture load (RGBA) and a bonus picture's desktop copy (RGB) do it, with the
// texture size rules in force (no GPU upload).
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "ResourceManager/ImageDecoders.h"
#include "Utilities/BitmapSave.h"

using namespace QOREngine;

// With QOR_FUZZ_MAKE_SEEDS=<folder>: writes a few small pictures with the engine's own JPEG writer
// (the screenshot's) into the folder and exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("QOR_FUZZ_MAKE_SEEDS");
    if (!folder) return 0;
    for (const Vector2<int> size : {Vector2<int>(1, 1), Vector2<int>(7, 5), Vector2<int>(16, 16), Vector2<int>(33, 9)}) {
        std::vector<uint8_t> pixels(size_t(size.x * size.y * 3));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + i / 3 * 11);
        BitmapSave_JPG(pixels.data(), size,
                       std::string(folder) + "/made-" + std::to_string(size.x) + "x" + std::to_string(size.y) + ".jpg");
    }
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    for (PixelFormat wanted : {PixelFormatRGBA8888, PixelFormatRGB888}) {
        DecodedImage image;
        if (DecodeJpeg(data, size, "Textures/fuzz.jpg", wanted, TextureSizeRules::current(), image)) {
            volatile uint8_t sink = image.pixels[0] ^ image.pixels[image.dataSize - 1];
            (void)sink;
        }
    }
    return 0;
}
