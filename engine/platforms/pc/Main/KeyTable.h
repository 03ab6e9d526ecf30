#pragma once
// The one translation of SDL keys into the engine's virtual-key codes and of key presses into
// the ASCII character they type.
#include <SDL2/SDL_keyboard.h>

#include "Core/Input/QORKey.h"

namespace QOREngine {

// The key code for an SDL key, KeyNone when the key has no code.
QORKey keyFromSDL(SDL_Keycode key);
// The SDL key of a code (the first table row with it), SDLK_UNKNOWN when none.
SDL_Keycode sdlKeyFromKey(QORKey key);
// The ASCII character that the key types with these modifiers (US layout), 0 when none.
int asciiForKey(QORKey key, SDL_Keymod modifiers);

}  // namespace QOREngine
