#pragma once
// Questions about the monitor and its display modes. Stateless; the SDL video subsystem must be
// initialised for the queries that read the display (the parsing helpers work on given data).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QOREngine {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;   // 32 for every four-byte pixel format (SDL reports XRGB8888 as 24 bits)
    int refreshRate = 0;
    uint32_t sdlFormat = 0;
};

// The modes of the first display, in SDL's order. SDL lists them once, as its video starts.
std::vector<DisplayMode> enumerateDisplayModes();
// The list with `desktop` in front when it has no mode of that size and depth: the mode a
// desktop shows now is one of the display's even where the list was made before it changed.
std::vector<DisplayMode> withDesktopMode(std::vector<DisplayMode> modes, const DisplayMode& desktop);
// The modes of the first display with the desktop's present mode among them: width x height,
// at the depth the desktop had as SDL's video started (a change of size keeps the depth).
std::vector<DisplayMode> enumerateDisplayModesWithDesktop(int width, int height);

// The native resolution in the first detailed timing descriptor of an EDID block. False (outputs
// unchanged) for a block shorter than 128 bytes, a wrong header, a zero pixel clock or zero sizes.
bool parseEdidNativeResolution(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);
// The native resolution of the first connected and enabled DRM connector under `drmFolder`.
bool readDrmNativeResolution(const std::string& drmFolder, uint32_t& width, uint32_t& height);
bool getMonitorNativeResolution(uint32_t& width, uint32_t& height);

// The mode with the largest area, its larger side as width; (0, 0) for an empty list.
void getLargestDisplayMode(const std::vector<DisplayMode>& modes, uint32_t& width, uint32_t& height);
void getLargestDisplayMode(uint32_t& width, uint32_t& height);

// Native width / height, else the largest mode's, else 0.
float monitorAspectRatio(bool haveNative, uint32_t nativeWidth, uint32_t nativeHeight,
                         const std::vector<DisplayMode>& modes);
float getMonitorAspectRatio();

// The desktop's current size (0, 0 when unknown).
void getScreenSize(int& width, int& height);
bool isScreenPortrait();

// The first mode of exactly that size (only at 32 bits per pixel when `thirtyTwoBits`), or null.
const DisplayMode* firstModeOfSize(const std::vector<DisplayMode>& modes, int width, int height, bool thirtyTwoBits);
// A mode of exactly that size at 32 bits per pixel.
bool IsResolutionModeSupported(const std::vector<DisplayMode>& modes, int width, int height);
bool IsResolutionModeSupported(int width, int height);
// The first mode of that size at any depth; false (and an error row) when none has it.
bool findDisplayMode(const std::vector<DisplayMode>& modes, int width, int height, DisplayMode& found);
bool findDisplayMode(int width, int height, DisplayMode& found);

// "Suported modes: " and one row per mode that differs from the one logged before it.
void logSupportedDisplayModes(const std::vector<DisplayMode>& modes);
void logSupportedDisplayModes();

}  // namespace QOREngine
