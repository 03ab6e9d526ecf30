#pragma once
// The desktop's pointer images (SDL cursors), created on first use and kept for the process:
// SDL's own arrow and hand, and colour cursors made from the game's PNG images. Each is created
// once and shared by every cursor state that names it; releaseAll frees them at shutdown.
#include <string>

#include "GUI/Cursor/CursorEntity.h"

namespace QOREngine {
namespace SystemCursors {

enum ESystemCursor { EArrow, EHand, EHelp };

// The system cursor (help has no SDL image and is the arrow); null while SDL's video is off.
SystemCursorHandle system(ESystemCursor kind);
// A colour cursor from an RGBA PNG of the game's data, with its hot spot in pixels; null with an
// error row when the image is missing or unreadable.
SystemCursorHandle fromImage(const std::string& relativePath, int hotX, int hotY);
// Sets the pointer image shown over the window (null changes nothing) and shows or hides it.
void apply(SystemCursorHandle cursor);
void show(bool visible);
// Frees every cursor made here; the pointer goes back to SDL's default first.
void releaseAll();

}  // namespace SystemCursors
}  // namespace QOREngine
