/*
 * Computes a sine tone and packs it as a complete WAV file in memory. makeWav takes the length
 * from frameCount and each sample from toneValue, so a test can compare decoded sound with the
 * same two functions. The put helpers append numbers lowest byte first, as RIFF requires, whatever
 * the machine's byte order.
 */
#include "support/ToneFiles.h"

#include <cmath>
#include <cstring>

namespace QORTest {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

double toneValue(const ToneSpec& spec, int64_t frame) {
    return spec.amplitude * std::sin(2.0 * M_PI * spec.frequency * double(frame) / spec.rate);
}

// Rounded to the nearest frame: 0.5 s at 44100 Hz gives 22050.
int64_t frameCount(const ToneSpec& spec) { return int64_t(std::llround(spec.seconds * spec.rate)); }


std::vector<uint8_t> makeWav(const ToneSpec& spec) {
    const bool isFloat = spec.bits < 0;
    const int bits = isFloat ? 32 : spec.bits;
    const int bytesPerValue = bits / 8;
    const int64_t frames = frameCount(spec);
    const uint32_t dataSize = uint32_t(frames * spec.channels * bytesPerValue);
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 22050 mono frames of 16 bits are 44100 data
    // bytes, so 44136 is written.
    put32(out, 36 + dataSize);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, isFloat ? 3 : 1);
    put16(out, uint32_t(spec.channels));
    put32(out, uint32_t(spec.rate));
    put32(out, uint32_t(spec.rate * spec.channels * bytesPerValue));
    put16(out, uint32_t(spec.channels * bytesPerValue));
    put16(out, uint32_t(bits));
    putTag(out, "data");
    put32(out, dataSize);
    for (int64_t f = 0; f < frames; ++f) {
        const double v = toneValue(spec, f);
        for (int c = 0; c < spec.channels; ++c) {
            if (isFloat) {
                float value = float(v);
                uint32_t raw;
                std::memcpy(&raw, &value, 4);
                put32(out, raw);
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned around 128: 0.8 becomes 102 + 128 = 230.
                out.push_back(uint8_t(std::lround(v * 127.0) + 128));
            } else {
                // Scaled to the largest positive value, so 0.8 in 16 bits gives 26214; the wider
                // formats are signed.
                const int64_t scaled = std::llround(v * double((int64_t(1) << (bits - 1)) - 1));
                for (int b = 0; b < bytesPerValue; ++b) out.push_back(uint8_t(uint64_t(scaled) >> (8 * b)));
            }
        }
    }
    return out;
}


}  // namespace QORTest
