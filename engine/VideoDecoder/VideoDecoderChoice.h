#pragma once
// The decoder for a video file by its name (case-sensitive, in this order): a name containing
// ".webm" gets the WebM decoder, one containing ".ogg" or ".ogv" the Ogg Theora decoder.
#include <memory>
#include <string>

namespace QOREngine {

class VideoDecoder;

// Null for any other name (the caller logs it).
std::unique_ptr<VideoDecoder> CreateVideoDecoderForPath(const std::string& path);

}  // namespace QOREngine
