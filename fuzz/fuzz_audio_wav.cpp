// Audio decoding through the audio layer's decoders (samples and streams), seeded with
// PCM WAV files: the decoder is chosen by the first bytes, as in the game.
#include "AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::DecodeAudio(data, size);
    return 0;
}
