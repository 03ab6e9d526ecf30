#include "VideoDecoder/OggVideoDecoder.h"

#include "ResourceManager/DataStream.h"

namespace QOREngine {

struct OggVideoDecoder::OggStream {};
struct OggVideoDecoder::Sync {};

OggVideoDecoder::OggVideoDecoder() = default;
OggVideoDecoder::~OggVideoDecoder() { close(); }
bool OggVideoDecoder::open(const char*) { return false; }
void OggVideoDecoder::close() { m_opened = false; }
bool OggVideoDecoder::decodeNextFrame(VideoFrame&) { return false; }
bool OggVideoDecoder::decodeNextFrameRGBA(uint8_t**, int, int) { return false; }
int OggVideoDecoder::getWidth() const { return 0; }
int OggVideoDecoder::getHeight() const { return 0; }
float OggVideoDecoder::getDuration() { return -2.0f; }
float OggVideoDecoder::getTimePosition() { return -1.0f; }
size_t OggVideoDecoder::getStreamCount() const { return 0; }
size_t OggVideoDecoder::getActiveStreamCount() const { return 0; }

}  // namespace QOREngine
