#pragma once
// Sound files of known length made in memory: a sine tone as a WAV file, for the audio layer's
// tests and for the game's own data in the tests that run the game.
#include <cstdint>
#include <vector>

namespace QORTest {

struct ToneSpec {
    int rate = 44100;
    int channels = 1;
    double seconds = 0.5;
    double frequency = 1000.0;
    double amplitude = 0.8;
    int bits = 16;  // 8, 16, 24, 32 (integer) or -32 (float)
};

// The tone's value (-amplitude to amplitude) at a frame, and its length in frames.
double toneValue(const ToneSpec& spec, int64_t frame);
int64_t frameCount(const ToneSpec& spec);

std::vector<uint8_t> makeWav(const ToneSpec& spec);

}  // namespace QORTest
