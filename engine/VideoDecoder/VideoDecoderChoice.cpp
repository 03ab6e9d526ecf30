/*
 * Picks a decoder by substring tests on the path and hands the caller ownership of the new object.
 */
#include "VideoDecoder/VideoDecoderChoice.h"

#include "VideoDecoder/OggVideoDecoder.h"
#include "VideoDecoder/VideoDecoder.h"
#include "VideoDecoder/WebmVideoDecoder.h"

namespace QOREngine {

std::unique_ptr<VideoDecoder> CreateVideoDecoderForPath(const std::string& path) {
    // The search covers the whole path, folders included, so "movies.webm/clip.ogv" gets the WebM
    // decoder.
    if (path.find(".webm") != std::string::npos) return std::unique_ptr<VideoDecoder>(new WebmVideoDecoder());
    if (path.find(".ogg") != std::string::npos || path.find(".ogv") != std::string::npos)
        return std::unique_ptr<VideoDecoder>(new OggVideoDecoder());
    return nullptr;
}

}  // namespace QOREngine
