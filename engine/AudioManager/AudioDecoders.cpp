/*
 * Turns WAV and Ogg Vorbis data from a byte stream into interleaved signed 16-bit frames.
 * Decoder::open picks the decoder by the first bytes and hands it out only after its header has
 * been accepted; decodeWhole runs the same path over a block of memory until nothing more comes. A
 * decoder keeps a reference to the stream and relies on its read position between calls, so the
 * stream must outlive it and must not be moved by others. WAV chunks are parsed here, while Vorbis
 * goes through libvorbisfile with callbacks that limit how much one call may read.
 */
#include "AudioManager/AudioDecoders.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Core/Log/Log.h"

namespace QOREngine {
namespace audio {

namespace {

constexpr int kMaxChannels = 2;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

// Built from single bytes, so neither the alignment of p nor the byte order of the machine
// matters: 44 AC 00 00 gives 0xAC44 = 44100.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Repeats short reads until size bytes are there. On false the buffer may be partly filled and the
// stream has moved on.
bool readExactly(DataStream& source, void* buffer, int64_t size) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        int64_t count = source.read64(out, size);
        if (count <= 0) return false;
        out += count;
        size -= count;
    }
    return true;
}

// PCM WAV: integer samples of 8, 16, 24 or 32 bits and 32-bit float, one or two channels.
class WavDecoder : public Decoder {
public:
    explicit WavDecoder(DataStream& source) : m_source(source) {}

    // Walks the chunks from byte 12 and stops at the first data chunk, so whatever follows it is
    // not looked at. Each round moves position on by at least 8, which bounds the loop by the file
    // length.
    bool parse(std::string& error) {
        const int64_t fileLength = m_source.getSize64();
        uint8_t header[12];
        if (!m_source.seek64(0) || !readExactly(m_source, header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
            std::memcmp(header + 8, "WAVE", 4) != 0) {
            error = "not a RIFF WAVE file";
            return false;
        }
        bool haveFormat = false;
        int64_t position = 12;
        while (true) {
            uint8_t chunk[8];
            if (fileLength - position < 8 || !readExactly(m_source, chunk, 8)) {
                error = haveFormat ? "no data chunk" : "no format chunk";
                return false;
            }
            position += 8;
            const int64_t size = le32(chunk + 4);
            const int64_t remaining = fileLength - position;
            // The 32-bit size is held in 64 bits and compared with what remains, so it can neither
            // turn negative nor overflow, and the frame count below never exceeds the file.
            if (size > remaining) {
                error = "chunk '" + std::string(reinterpret_cast<char*>(chunk), 4) + "' of " + std::to_string(size) +
                        " bytes runs past the end of the file";
                return false;
            }
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                if (size < 16) {
                    error = "format chunk too short";
                    return false;
                }
                uint8_t format[40] = {};
                // Takes at most 40 bytes; the seek to the next chunk skips the rest of a longer
                // one.
                const int64_t wanted = std::min<int64_t>(size, sizeof format);
                if (!readExactly(m_source, format, wanted)) {
                    error = "format chunk unreadable";
                    return false;
                }
                if (!readFormat(format, wanted, error)) return false;
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // Without a format m_blockAlign is still 0, and the division below would fail.
                if (!haveFormat) {
                    error = "data chunk before the format chunk";
                    return false;
                }
                m_dataOffset = position;
                // An incomplete last block is dropped: 10 bytes in blocks of 4 make 2 frames.
                m_totalFrames = size / m_blockAlign;
                return m_source.seek64(m_dataOffset) || (error = "cannot seek to the data", false);
            }
            // Chunks are padded to an even size.
            position += size + (size & 1);
            // A 5-byte chunk occupies 6 bytes. Its size passed the check above, but the padding
            // byte can still lie outside the file.
            if (position > fileLength) {
                error = "chunk padding runs past the end of the file";
                return false;
            }
            if (!m_source.seek64(position)) {
                error = "cannot seek to the next chunk";
                return false;
            }
        }
    }

    // Continues at m_frame and clamps the request to what is left, so the end gives 0. Fewer
    // frames than asked for also come back when the source runs dry.
    int64_t readFrames(int16_t* out, int64_t frames) override {
        const int64_t left = m_totalFrames - m_frame;
        frames = std::min(frames, left);
        if (frames <= 0) return 0;
        const int64_t bytes = frames * m_blockAlign;
        m_raw.resize(size_t(bytes));
        int64_t got = 0;
        while (got < bytes) {
            int64_t count = m_source.read64(m_raw.data() + got, bytes - got);
            if (count <= 0) break;
            got += count;
        }
        // Only whole frames count: 10 bytes received in blocks of 4 deliver 2.
        const int64_t delivered = got / m_blockAlign;
        convert(m_raw.data(), out, delivered * m_channels);
        m_frame += delivered;
        // With the lower total the next call returns 0 at once, and seekFrame refuses positions
        // beyond this point.
        if (delivered < frames) m_totalFrames = m_frame;  // the file ended early
        return delivered;
    }

    // The total itself is a valid target; reading there gives 0. m_frame changes only after the
    // stream has moved, so the two stay in step.
    bool seekFrame(int64_t frame) override {
        if (frame < 0 || frame > m_totalFrames) return false;
        if (!m_source.seek64(m_dataOffset + frame * m_blockAlign)) return false;
        m_frame = frame;
        return true;
    }

private:
    // Fills the members before checking them, so they mean something only after true is returned.
    bool readFormat(const uint8_t* format, int64_t size, std::string& error) {
        int tag = le16(format);
        m_channels = le16(format + 2);
        m_rate = int(le32(format + 4));
        m_blockAlign = le16(format + 12);
        m_bits = le16(format + 14);
        // The size check makes sure that bytes 24 and 25 came from the file. A shorter chunk keeps
        // the tag 0xFFFE and is rejected below.
        if (tag == 0xFFFE && size >= 26) tag = le16(format + 24);  // extensible: the sub-format's tag
        m_float = tag == 3;
        if (tag != 1 && tag != 3) {
            error = "unsupported WAV encoding " + std::to_string(tag);
            return false;
        }
        if (m_channels < 1 || m_channels > kMaxChannels) {
            error = "unsupported channel count " + std::to_string(m_channels);
            return false;
        }
        // A stored rate of 2^31 or more has become negative in the int and fails the lower bound.
        if (m_rate < kMinRate || m_rate > kMaxRate) {
            error = "unsupported sample rate " + std::to_string(m_rate);
            return false;
        }
        const bool bitsOk = m_float ? m_bits == 32 : (m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32);
        // Samples must be packed without gaps, as convert steps through them by sample size alone:
        // 24-bit stereo needs a block of exactly 6 bytes.
        if (!bitsOk || m_blockAlign != m_channels * m_bits / 8) {
            error = "unsupported sample layout (" + std::to_string(m_bits) + " bits, block " +
                    std::to_string(m_blockAlign) + ")";
            return false;
        }
        return true;
    }

    // values counts single samples, not frames, so stereo passes twice the frame count.
    void convert(const uint8_t* in, int16_t* out, int64_t values) const {
        for (int64_t i = 0; i < values; ++i) {
            int32_t v = 0;
            switch (m_bits) {
                // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
                // and 255 becomes 32512.
                case 8: v = (int32_t(in[i]) - 128) * 256; break;
                case 16: v = int16_t(le16(in + 2 * i)); break;
                case 24: {
                    const uint8_t* p = in + 3 * i;
                    // The three bytes go to the top of the word so that the sign bit lands in
                    // place; the shift back keeps the sign and drops the lowest byte. 0x800000
                    // becomes -32768.
                    v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 16;
                    break;
                }
                case 32:
                    if (m_float) {
                        float f;
                        uint32_t bits = le32(in + 4 * i);
                        std::memcpy(&f, &bits, 4);
                        // Only NaN differs from itself. The clamp below would turn it into 1, a
                        // full-scale click, instead of silence.
                        if (!(f == f)) f = 0.f;
                        // Clamped before scaling, since 1.5 would give 49150, which does not fit
                        // 16 bits.
                        f = std::max(-1.f, std::min(1.f, f));
                        v = int32_t(f * 32767.f);
                    } else {
                        v = int32_t(le32(in + 4 * i)) >> 16;
                    }
                    break;
            }
            out[i] = int16_t(v);
        }
    }

    DataStream& m_source;
    int64_t m_dataOffset = 0;
    // Next frame to deliver; the stream stands at m_dataOffset + m_frame * m_blockAlign between
    // successful calls.
    int64_t m_frame = 0;
    int m_blockAlign = 0;
    int m_bits = 0;
    bool m_float = false;
    std::vector<uint8_t> m_raw;
};

// libvorbisfile reads through the byte source. A failed read must reach it as an error (nothing
// read, errno set), not as the end of the file: looking for the last page it goes back and reads
// again while it meets ends, and a file that fails there would keep it at that for ever.
//
// Each call into libvorbisfile may read a few times the file at most. Looking for a page it
// reads a longer stretch each time round until it finds one; data that changed under it (a file
// rewritten in place with other bytes) can leave it no page to find, so that it never stops,
// and a large damaged file makes the search quadratic. Past the budget its reads fail.
constexpr int64_t kCallBudgetPerByte = 8;
// 16 MiB on top, so that small files have room too: a file of 1 MiB gets 8 + 16 = 24 MiB per call.
constexpr int64_t kCallBudgetMargin = int64_t(16) << 20;

// The callbacks are noexcept: nothing is thrown through libvorbisfile's frames. An allocation that
// fails inside one (the row of a failed read) ends the game through the handler of uncaught
// allocation failures (endForLackOfMemoryWhenUncaught).
struct OggSource {
    DataStream& stream;
    int64_t budget = 0;     // bytes the current call may still read
    // Never cleared again, as startCall renews only the budget.
    bool overrun = false;   // a call ran out of its budget
};

// Follows fread: the result counts items, and 0 with errno set means failure. A plain end of the
// data returns 0 and leaves errno alone.
size_t oggRead(void* buffer, size_t size, size_t count, void* user) noexcept {
    OggSource* source = static_cast<OggSource*>(user);
    if (size == 0) return 0;
    // Once overrun the data is read no more: what it gives cannot be trusted.
    if (source->overrun || source->budget <= 0) {
        source->overrun = true;
        errno = EIO;
        return 0;
    }
    const int64_t got = source->stream.read64(buffer, int64_t(size * count));
    if (got < 0) {
        errno = EIO;
        return 0;
    }
    // The budget is checked before a read, not against its size, so the last read may take it
    // below zero; the next one is then refused.
    source->budget -= got;
    return size_t(got) / size;
}
int oggSeek(void* user, ogg_int64_t offset, int whence) noexcept {
    DataStream& stream = static_cast<OggSource*>(user)->stream;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.tell64() : stream.getSize64();
    return stream.seek64(base + offset) ? 0 : -1;
}
long oggTell(void* user) noexcept { return long(static_cast<OggSource*>(user)->stream.tell64()); }

class OggDecoder : public Decoder {
public:
    // A file of 4 MiB gets 32 + 16 = 48 MiB per call. The comparison by division avoids overflow
    // in the product, and a negative size counts as empty.
    explicit OggDecoder(DataStream& stream) : m_source{stream} {
        const int64_t size = std::max<int64_t>(stream.getSize64(), 0);
        m_callBudget = size > (INT64_MAX - kCallBudgetMargin) / kCallBudgetPerByte
                           ? INT64_MAX
                           : size * kCallBudgetPerByte + kCallBudgetMargin;
    }
    ~OggDecoder() override {
        if (m_open) ov_clear(&m_file);
    }

    bool open(std::string& error) {
        // There is no close callback, so ov_clear leaves the stream to its owner.
        ov_callbacks callbacks = {&oggRead, &oggSeek, nullptr, &oggTell};
        if (!m_source.stream.seek64(0)) {
            error = "cannot seek to the start";
            return false;
        }
        // The budget starts at 0; without this the first read would already count as an overrun.
        startCall();
        int result = ov_open_callbacks(&m_source, &m_file, nullptr, 0, callbacks);
        if (result != 0) {
            // An overrun also reaches libvorbisfile as a read error, so it has to be tested before
            // OV_EREAD.
            error = m_source.overrun    ? "its pages could not be found (the data changed while it was read)"
                    : result == OV_EREAD ? "its data could not be read"
                                         : "not a playable Ogg Vorbis file (" + std::to_string(result) + ")";
            return false;
        }
        // Set before the checks below, so that the destructor also frees a file that opened but is
        // then rejected.
        m_open = true;
        vorbis_info* info = ov_info(&m_file, -1);
        if (!info || info->channels < 1 || info->channels > kMaxChannels) {
            error = "unsupported channel count " + std::to_string(info ? info->channels : 0);
            return false;
        }
        if (info->rate < kMinRate || info->rate > kMaxRate) {
            error = "unsupported sample rate " + std::to_string(info->rate);
            return false;
        }
        m_channels = info->channels;
        m_rate = int(info->rate);
        ogg_int64_t total = ov_pcm_total(&m_file, -1);
        // A length that cannot be told becomes 0. Reading still works, as readFrames does not
        // consult the total, but seekFrame then accepts only 0.
        m_totalFrames = total < 0 ? 0 : total;
        return true;
    }

    // ov_read hands out small pieces, so this loops until the request is met. A short result means
    // the end, an error or a changed channel count.
    int64_t readFrames(int16_t* out, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            int section = 0;
            // Two bytes per sample; the cap of 1 MiB keeps the value within the int that ov_read
            // takes.
            const int64_t bytesWanted = std::min<int64_t>((frames - done) * m_channels * 2, 1 << 20);
            startCall();
            long got = ov_read(&m_file, reinterpret_cast<char*>(out + done * m_channels), int(bytesWanted), 0, 2, 1,
                               &section);
            // A hole is a gap in the data, not the end; the next call goes on behind it with a
            // fresh budget.
            if (got == OV_HOLE) continue;
            if (got <= 0) break;
            // A chained stream whose next link changes the layout ends here.
            vorbis_info* info = ov_info(&m_file, section);
            // The piece just decoded is already in out but is not added to done, so the caller
            // does not see it.
            if (!info || info->channels != m_channels) break;
            done += got / (2 * m_channels);
        }
        reportOverrun();
        return done;
    }

    bool seekFrame(int64_t frame) override {
        if (frame < 0 || frame > m_totalFrames) return false;
        startCall();
        const bool done = ov_pcm_seek(&m_file, frame) == 0;
        reportOverrun();
        return done;
    }

private:
    // Needed before each libvorbisfile call that may read. The budget is set, not added to, so
    // unused bytes do not pile up.
    void startCall() { m_source.budget = m_callBudget; }
    void reportOverrun() {
        // Logs once per decoder, though each later read would meet the same overrun. open does not
        // come here, as it reports through its error text.
        if (!m_source.overrun || m_overrunReported) return;
        m_overrunReported = true;
        QOR_LOG_ERROR("Audio: an Ogg Vorbis stream read %lld bytes in one step without finding its next page: its "
                      "data changed while it was read, or is damaged; it is read no further.",
                      static_cast<long long>(m_callBudget));
    }

    // libvorbisfile keeps the address of this member, so the decoder must stay where it was
    // created.
    OggSource m_source;
    int64_t m_callBudget = 0;
    bool m_overrunReported = false;
    OggVorbis_File m_file;
    bool m_open = false;
};

}  // namespace

// The 12 bytes read here are not handed on; each decoder seeks back to the start itself. On
// failure the result is null and error holds the reason.
std::unique_ptr<Decoder> Decoder::open(DataStream& source, std::string& error) {
    uint8_t magic[12] = {};
    if (!source.seek64(0) || !readExactly(source, magic, 12)) {
        error = "too short to be a sound file";
        return nullptr;
    }
    if (std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0) {
        auto decoder = std::make_unique<WavDecoder>(source);
        if (!decoder->parse(error)) return nullptr;
        return decoder;
    }
    if (std::memcmp(magic, "OggS", 4) == 0) {
        auto decoder = std::make_unique<OggDecoder>(source);
        if (!decoder->open(error)) return nullptr;
        return decoder;
    }
    error = "unknown sound format";
    return nullptr;
}

// If opening fails, sound is left untouched. After that the result is true even when decoding
// stops early or yields no frames.
bool decodeWhole(const void* data, int64_t size, DecodedSound& sound, std::string& error) {
    MemoryDataStream source(static_cast<const uint8_t*>(data), size);
    std::unique_ptr<Decoder> decoder = Decoder::open(source, error);
    if (!decoder) return false;
    sound.channels = decoder->channels();
    sound.rate = decoder->rate();
    sound.frames.clear();
    // Grows with what decodes, not with the declared length.
    constexpr int64_t kChunk = 16384;
    while (true) {
        size_t used = sound.frames.size();
        // Makes room for a full chunk, then trims it to what arrived. Sizes here are in samples: a
        // stereo chunk adds 32768 before trimming.
        sound.frames.resize(used + size_t(kChunk * sound.channels));
        int64_t got = decoder->readFrames(sound.frames.data() + used, kChunk);
        sound.frames.resize(used + size_t(got * sound.channels));
        if (got <= 0) break;
    }
    return true;
}

}  // namespace audio
}  // namespace QOREngine
