#pragma once
// Writes blocks of pixels to image files. Each writer builds the file under a temporary name in
// the destination folder and renames it into place, so a failed save never leaves a partial or
// truncated file behind; each returns whether the file was written (failures are logged).
#include <cstdint>
#include <string>

#include "Core/Math/Vector2.h"

namespace QOREngine {

// RGBA, 4 bytes a pixel, first row = top of the picture. PNG, 8 bits a sample.
bool BitmapSave_PNG(const uint8_t* pixels, const Vector2<int>& size, const std::string& path);
// RGB, 3 bytes a pixel, first row = BOTTOM of the picture (the order GL reads a frame back in).
// JPEG, quality 90.
bool BitmapSave_JPG(const uint8_t* pixels, const Vector2<int>& size, const std::string& path);
// RGB, 3 bytes a pixel, first row = top of the picture. 24-bit uncompressed BMP.
bool BitmapSave_BMP(const uint8_t* pixels, const Vector2<int>& size, const std::string& path);

// Whether a file can be written at the path now, the way the writers above write one (a new file
// beside it, renamed into place): empty when it can, else why not (a folder in the file's place,
// or the system's reason why the folder takes no new file). Leaves nothing behind. A disk that
// fills up before the file is written still fails the writer.
std::string BitmapSave_WhyNotWritable(const std::string& path);

}  // namespace QOREngine
