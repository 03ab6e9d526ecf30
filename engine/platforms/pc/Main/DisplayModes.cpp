/*
 * Answers questions about the monitor from two sources: SDL's mode list and desktop mode for
 * display 0, and the EDID block the kernel exposes under sysfs. Nothing is kept between calls, so
 * a query reads its source anew. Several queries come in pairs, where one works on a list passed
 * in and the other feeds it enumerateDisplayModes(), which is empty until SDL's video has started.
 * The aspect ratio prefers the EDID size and falls back to the largest listed mode.
 */
#include "platforms/pc/Main/DisplayModes.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "Core/Log/Log.h"
#include "Main/SystemTraits.h"

namespace QOREngine {

namespace fs = std::filesystem;

std::vector<DisplayMode> enumerateDisplayModes() {
    std::vector<DisplayMode> modes;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return modes;
    // A negative count, SDL's error answer, skips the loop and gives an empty list.
    int count = SDL_GetNumDisplayModes(0);
    for (int index = 0; index < count; ++index) {
        SDL_DisplayMode sdlMode{};
        // A mode that cannot be read ends the list; those read before it are kept.
        if (SDL_GetDisplayMode(0, index, &sdlMode) != 0) break;
        DisplayMode mode;
        mode.width = sdlMode.w;
        mode.height = sdlMode.h;
        mode.bitsPerPixel = SDL_BYTESPERPIXEL(sdlMode.format) == 4 ? 32 : int(SDL_BITSPERPIXEL(sdlMode.format));
        mode.refreshRate = sdlMode.refresh_rate;
        mode.sdlFormat = sdlMode.format;
        modes.push_back(mode);
    }
    return modes;
}

std::vector<DisplayMode> withDesktopMode(std::vector<DisplayMode> modes, const DisplayMode& desktop) {
    // Refresh rate and format are not compared: a desktop of 1920x1080 at 32 bits and 60 Hz counts
    // as present when the list has that size and depth at 144 Hz only.
    for (const DisplayMode& mode : modes)
        if (mode.width == desktop.width && mode.height == desktop.height && mode.bitsPerPixel == desktop.bitsPerPixel)
            return modes;
    modes.insert(modes.begin(), desktop);
    return modes;
}

std::vector<DisplayMode> enumerateDisplayModesWithDesktop(int width, int height) {
    std::vector<DisplayMode> modes = enumerateDisplayModes();
    SDL_DisplayMode sdlMode{};
    // SDL's desktop mode supplies only depth, refresh rate and format; the size comes from the
    // caller. Without a positive size or a desktop mode, the plain list is returned.
    if (width <= 0 || height <= 0 || !SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &sdlMode) != 0)
        return modes;
    DisplayMode desktop;
    desktop.width = width;
    desktop.height = height;
    desktop.bitsPerPixel = SDL_BYTESPERPIXEL(sdlMode.format) == 4 ? 32 : int(SDL_BITSPERPIXEL(sdlMode.format));
    desktop.refreshRate = sdlMode.refresh_rate;
    desktop.sdlFormat = sdlMode.format;
    return withDesktopMode(std::move(modes), desktop);
}

bool parseEdidNativeResolution(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (!data || size < 128) return false;
    for (int i = 0; i < 8; ++i)
        if (data[i] != kHeader[i]) return false;
    if (data[54] == 0 && data[55] == 0) return false;  // not a detailed timing descriptor
    // Each size has 12 bits: the low eight in a byte of their own, the top four in the high half
    // of a shared byte. Bytes 0x80 and 0x70 give 128 + 256 * 7 = 1920; 0x38 and 0x40 give 56 + 256
    // * 4 = 1080.
    uint32_t w = data[56] + 256u * (data[58] >> 4);
    uint32_t h = data[59] + 256u * (data[61] >> 4);
    if (w == 0 || h == 0) return false;
    width = w;
    height = h;
    return true;
}

bool readDrmNativeResolution(const std::string& drmFolder, uint32_t& width, uint32_t& height) {
    std::error_code ec;
    std::vector<fs::path> connectors;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // whatever was collected is used.
    for (fs::directory_iterator it(drmFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The dash tells a connector such as card0-HDMI-A-1 from the card's own entry, card0.
        if (name.rfind("card", 0) == 0 && name.find('-') != std::string::npos) connectors.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the same connector win each time. The order is
    // that of text, so card10-x comes before card2-x.
    std::sort(connectors.begin(), connectors.end());
    for (const fs::path& connector : connectors) {
        if (ReadFirstLine((connector / "status").string()) != "connected") continue;
        if (ReadFirstLine((connector / "enabled").string()) != "enabled") continue;
        std::ifstream in(connector / "edid", std::ios::binary);
        std::vector<uint8_t> edid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first connector that passes both tests decides, even if its EDID is refused. A file
        // that cannot be opened leaves an empty vector, which the size check turns into false.
        return parseEdidNativeResolution(edid.data(), edid.size(), width, height);
    }
    return false;
}

bool getMonitorNativeResolution(uint32_t& width, uint32_t& height) {
    return readDrmNativeResolution("/sys/class/drm", width, height);
}

void getLargestDisplayMode(const std::vector<DisplayMode>& modes, uint32_t& width, uint32_t& height) {
    width = height = 0;
    unsigned long long bestArea = 0;
    for (const DisplayMode& mode : modes) {
        // Widened before multiplying, so that the product does not overflow int.
        unsigned long long area = (unsigned long long)mode.width * (unsigned long long)mode.height;
        // Strictly greater: among modes of equal area the first one stays.
        if (area > bestArea) {
            bestArea = area;
            // A 1080x1920 mode is reported as 1920x1080, so the fallback aspect ratio is never
            // below 1, while a native size keeps its orientation.
            width = uint32_t(std::max(mode.width, mode.height));
            height = uint32_t(std::min(mode.width, mode.height));
        }
    }
}

void getLargestDisplayMode(uint32_t& width, uint32_t& height) {
    getLargestDisplayMode(enumerateDisplayModes(), width, height);
}

float monitorAspectRatio(bool haveNative, uint32_t nativeWidth, uint32_t nativeHeight,
                         const std::vector<DisplayMode>& modes) {
    if (haveNative && nativeWidth > 0 && nativeHeight > 0) return float(nativeWidth) / float(nativeHeight);
    uint32_t width = 0, height = 0;
    getLargestDisplayMode(modes, width, height);
    if (width == 0 || height == 0) return 0.f;
    return float(width) / float(height);
}

float getMonitorAspectRatio() {
    uint32_t width = 0, height = 0;
    bool native = getMonitorNativeResolution(width, height);
    // The mode list is read only when the native size is missing, since monitorAspectRatio would
    // not look at it otherwise.
    return monitorAspectRatio(native, width, height, native ? std::vector<DisplayMode>() : enumerateDisplayModes());
}

void getScreenSize(int& width, int& height) {
    width = height = 0;
    SDL_DisplayMode mode{};
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    }
}

bool isScreenPortrait() {
    int width = 0, height = 0;
    getScreenSize(width, height);
    // An unknown size is 0x0 and so counts as not portrait.
    return height > width;
}

const DisplayMode* firstModeOfSize(const std::vector<DisplayMode>& modes, int width, int height, bool thirtyTwoBits) {
    // The pointer returned leads into the caller's list and is valid only while that list lives
    // unchanged.
    for (const DisplayMode& mode : modes)
        if (mode.width == width && mode.height == height && (!thirtyTwoBits || mode.bitsPerPixel == 32)) return &mode;
    return nullptr;
}

bool IsResolutionModeSupported(const std::vector<DisplayMode>& modes, int width, int height) {
    return firstModeOfSize(modes, width, height, true) != nullptr;
}

bool IsResolutionModeSupported(int width, int height) {
    return IsResolutionModeSupported(enumerateDisplayModes(), width, height);
}

bool findDisplayMode(const std::vector<DisplayMode>& modes, int width, int height, DisplayMode& found) {
    if (const DisplayMode* mode = firstModeOfSize(modes, width, height, false)) {
        // Copied out because the overload below passes a temporary list that is gone once it
        // returns. On a miss `found` is left as it was.
        found = *mode;
        return true;
    }
    QOR_LOG_ERROR("DEVMODE not found ");
    return false;
}

bool findDisplayMode(int width, int height, DisplayMode& found) {
    return findDisplayMode(enumerateDisplayModes(), width, height, found);
}

void logSupportedDisplayModes(const std::vector<DisplayMode>& modes) {
    LogBuffer block;
    QOR_LOG_INFO("Suported modes: ");
    const DisplayMode* previous = nullptr;
    for (const DisplayMode& mode : modes) {
        // Only neighbours are compared, so 1920x1080 listed at 144, 120 and 60 Hz in a row gives
        // one row, but the same mode further down, after a different one, is logged again.
        if (previous && previous->width == mode.width && previous->height == mode.height &&
            previous->bitsPerPixel == mode.bitsPerPixel)
            continue;
        QOR_LOG_INFO("     %dx%d  bits = %d", mode.width, mode.height, mode.bitsPerPixel);
        previous = &mode;
    }
}

void logSupportedDisplayModes() { logSupportedDisplayModes(enumerateDisplayModes()); }

}  // namespace QOREngine
