#include "VideoDecoder/WebmVideoDecoder.h"

#include "ResourceManager/DataStream.h"

namespace QOREngine {

struct WebmVideoDecoder::Codec {};

WebmVideoDecoder::WebmVideoDecoder() = default;
WebmVideoDecoder::~WebmVideoDecoder() { close(); }
bool WebmVideoDecoder::open(const char*) { return false; }
void WebmVideoDecoder::close() { m_opened = false; }
bool WebmVideoDecoder::decodeNextFrame(VideoFrame&) { return false; }
bool WebmVideoDecoder::decodeNextFrameRGBA(uint8_t**, int, int) { return false; }
bool WebmVideoDecoder::seek(float) { return false; }
float WebmVideoDecoder::getDuration() { return 0.0f; }
void WebmVideoDecoder::resetPosition() {}
float WebmVideoDecoder::getTimePosition() { return -1.0f; }
bool WebmVideoDecoder::skipFrame() { return false; }
bool WebmVideoDecoder::decodeLastFrame() { return false; }
size_t WebmVideoDecoder::getFrameCount() const { return 0; }

}  // namespace QOREngine
