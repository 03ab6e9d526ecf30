#pragma once
// The video decoders as the video entity drives them: the clip opened through the resource
// manager's data streams (a loose file in a scratch data folder), every frame converted to RGBA
// for a small texture (the software path), a seek, a frame skipped, the last frame and a rewind,
// then closed. Nothing reaches the GPU.
#include <cstdint>

#include "FuzzSupport.h"
#include "ResourceManager/ResourceManager.h"
#include "VideoDecoder/VideoDecoder.h"

namespace QORFuzz {

template <class Decoder>
void DecodeVideo(const uint8_t* data, size_t size, const char* fileName, bool alpha) {
    using namespace QOREngine;
    static ScratchFolder folder("qor-fuzz-video");
    static const bool ready = [] {
        INSTANCE(ResourceManager)->setRootDirectoryPath(folder.path());
        return true;
    }();
    (void)ready;
    QuietLog quiet;
    folder.write(fileName, data, size);
    Decoder decoder;
    decoder.setAlphaVideo(alpha);
    if (!decoder.open(fileName)) return;
    uint8_t* pixels = nullptr;
    // A clip of the fuzzer's size holds far fewer frames; the bound only ends a looping clip.
    for (int frame = 0; frame < 2000 && decoder.decodeNextFrameRGBA(&pixels, 64, 48); ++frame) {
    }
    decoder.getDuration();
    decoder.seek(0.5f);
    VideoFrame planes;
    decoder.decodeNextFrame(planes);
    decoder.skipFrame();
    decoder.decodeLastFrame();
    decoder.resetPosition();
    decoder.decodeNextFrameRGBA(&pixels, 32, 32);
    decoder.close();
}

}  // namespace QORFuzz
