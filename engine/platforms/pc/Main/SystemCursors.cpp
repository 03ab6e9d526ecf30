/*
 * Creates SDL cursors on demand, from system shapes or PNG files, and keeps them in one
 * process-wide cache. A request checks that video is usable, then looks in the cache, and only
 * then builds a cursor; for an image that means reading, decoding and repacking the pixels before
 * SDL gets them. The cache owns the cursors and callers borrow the handles, so a handle must not
 * be used after the release.
 */
#include "platforms/pc/Main/SystemCursors.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Core/Log/Log.h"
#include "platforms/pc/Main/DisplayConnection.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {
namespace SystemCursors {

namespace {

// Holds only cursors that were created: a failed creation is not stored, so the next request for
// it tries again.
struct Cache {
    std::map<int, SDL_Cursor*> system;
    std::map<std::string, SDL_Cursor*> images;
};

Cache& cache() {
    // Never destroyed: the mouse cursor may release them from an exit handler.
    static Cache* instance = new Cache();
    return *instance;
}

bool videoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && !isDisplayConnectionLost(); }

SDL_Cursor* createFromImage(const std::string& relativePath, int hotX, int hotY) {
    ResourceManager* resources = ResourceManager::existingInstance();
    Ptr<DataStream> stream = resources ? resources->openDataStream(relativePath) : Ptr<DataStream>();
    if (!stream) {
        QOR_LOG_ERROR("Cursor image '%s' not found.", relativePath.c_str());
        return nullptr;
    }
    const std::vector<uint8_t> bytes = stream->readRemaining();
    stream = nullptr;
    TextureSizeRules rules;  // the image as it is
    rules.nonPowerOfTwo = true;
    rules.maxTextureSize = 256;
    DecodedImage image;
    if (!DecodePng(bytes.data(), bytes.size(), relativePath, rules, image) || image.format != PixelFormatRGBA8888) {
        QOR_LOG_ERROR("Cursor image '%s' is not an RGBA PNG image.", relativePath.c_str());
        return nullptr;
    }
    // Decoded rows lie textureWidth pixels apart, while the surface below expects them width
    // pixels apart. For an image 24 wide stored 32 wide, row 1 is read from byte 128 and written
    // to byte 96.
    std::vector<uint8_t> pixels(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y)
        memcpy(&pixels[static_cast<size_t>(y) * image.width * 4],
               image.pixels.get() + static_cast<size_t>(y) * image.textureWidth * 4, static_cast<size_t>(image.width) * 4);
    // The surface uses the memory of pixels without copying it, so the vector must outlive the
    // surface.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), image.width, image.height, 32,
                                                              image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        QOR_LOG_ERROR("Cursor image '%s': %s", relativePath.c_str(), SDL_GetError());
        return nullptr;
    }
    // SDL refuses a hot spot outside the image, so each axis falls back to 0 by itself: at width
    // 32, 31 stays and 32 becomes 0.
    if (hotX < 0 || hotX >= image.width) hotX = 0;
    if (hotY < 0 || hotY >= image.height) hotY = 0;
    SDL_Cursor* cursor = nullptr;
    {
        FragileDisplayCalls fragile;
        cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    }
    SDL_FreeSurface(surface);
    if (!cursor) QOR_LOG_ERROR("Cursor image '%s' could not become a cursor: %s", relativePath.c_str(), SDL_GetError());
    return cursor;
}

}  // namespace

SystemCursorHandle system(ESystemCursor kind) {
    if (!videoReady()) return nullptr;
    if (kind == EHelp) kind = EArrow;  // SDL has no help pointer
    auto it = cache().system.find(kind);
    if (it != cache().system.end()) return it->second;
    SDL_Cursor* cursor = nullptr;
    {
        FragileDisplayCalls fragile;
        cursor = SDL_CreateSystemCursor(kind == EHand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
    }
    if (cursor) cache().system[kind] = cursor;
    return cursor;
}

SystemCursorHandle fromImage(const std::string& relativePath, int hotX, int hotY) {
    if (!videoReady()) return nullptr;
    // The path alone is the key: a cached image keeps the hot spot it was created with.
    auto it = cache().images.find(relativePath);
    if (it != cache().images.end()) return it->second;
    SDL_Cursor* cursor = createFromImage(relativePath, hotX, hotY);
    if (cursor) cache().images[relativePath] = cursor;
    return cursor;
}

void apply(SystemCursorHandle cursor) {
    if (cursor && videoReady()) SDL_SetCursor(cursor);
}

void show(bool visible) {
    if (videoReady()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void releaseAll() {
    Cache& all = cache();
    if (all.system.empty() && all.images.empty()) return;
    // Cursors live on the display: once its connection is gone they are only forgotten.
    if (videoReady()) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        for (auto& item : all.system) SDL_FreeCursor(item.second);
        for (auto& item : all.images) SDL_FreeCursor(item.second);
    }
    // Emptied in both cases, so a second release returns early and a later request creates its
    // cursor anew.
    all.system.clear();
    all.images.clear();
}

}  // namespace SystemCursors
}  // namespace QOREngine
