#pragma once
// Decoding of the audio files the engine plays: PCM WAV (read here) and Ogg Vorbis (through
// libvorbisfile), recognised from their first bytes, never from a file name. Both deliver
// interleaved signed 16-bit frames of one or two channels.
//
// The files are input: every RIFF chunk size is checked against the bytes that exist, nothing
// is allocated from a length the file declares, and a file that does not parse gives no decoder
// and an error text for the log. A read that fails ends the decoding there; so does Ogg data in
// which libvorbisfile cannot find its pages within a few readings of the whole file (data that
// changed while it was read): no call goes round on the data for ever.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ResourceManager/DataStream.h"

namespace QOREngine {
namespace audio {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Up to frames frames into out (frames x channels values); the count delivered, 0 at the end.
    virtual int64_t readFrames(int16_t* out, int64_t frames) = 0;
    // Moves to an absolute frame from 0 to totalFrames(); false when refused.
    virtual bool seekFrame(int64_t frame) = 0;

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    int64_t totalFrames() const { return m_totalFrames; }

    // Recognises the data from its first bytes and opens a decoder over the source (which must
    // outlive it); null with error set when the data is not a playable WAV or Ogg Vorbis file.
    static std::unique_ptr<Decoder> open(DataStream& source, std::string& error);

protected:
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_totalFrames = 0;
};

// The whole file decoded at once (samples); false with error set when it does not decode.
struct DecodedSound {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> frames;  // interleaved
};
bool decodeWhole(const void* data, int64_t size, DecodedSound& sound, std::string& error);

}  // namespace audio
}  // namespace QOREngine
