#pragma once
// The audio decoders as the audio layer drives them: a sample decoded whole, and a stream
// opened over the bytes, read in buffer-sized steps, sought back to the middle and read again.
#include <cstdint>
#include <vector>

#include "AudioManager/AudioDecoders.h"
#include "FuzzSupport.h"

namespace QORFuzz {

inline void DecodeAudio(const uint8_t* data, size_t size) {
    using namespace QOREngine;
    QuietLog quiet;
    std::string error;
    if (size > 0) {
        audio::DecodedSound sound;
        audio::decodeWhole(data, int64_t(size), sound, error);
    }
    MemoryDataStream bytes(data, int64_t(size));
    std::unique_ptr<audio::Decoder> decoder = audio::Decoder::open(bytes, error);
    if (!decoder) return;
    const int64_t frames = 4096;
    std::vector<int16_t> buffer(size_t(frames) * 2);
    while (decoder->readFrames(buffer.data(), frames) > 0) {
    }
    if (decoder->seekFrame(decoder->totalFrames() / 2)) {
        while (decoder->readFrames(buffer.data(), frames) > 0) {
        }
    }
    decoder->seekFrame(0);
    decoder->readFrames(buffer.data(), 1);
}

}  // namespace QORFuzz
