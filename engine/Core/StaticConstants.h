#pragma once
// The engine's constant texts and shapes. They are constant-initialised (no code runs to build
// them), so they are usable from any static initialiser and before the entry function.
#include "Core/Math/Rectangle.h"

namespace QOREngine {

inline constexpr const char kEmptyString[] = "";
inline constexpr const char kConsolePrompt[] = "/>";
// What the string table answers for an unknown key.
inline constexpr const char kNoStringText[] = "$ NO STRING $";

// Keys of the player preferences. "Widescreem" is spelled as the stored files spell it.
inline constexpr const char kPreferenceMusicVolume[] = "MusicVolume";
inline constexpr const char kPreferenceSoundVolume[] = "SoundVolume";
inline constexpr const char kPreferenceVoiceVolume[] = "VoiceVolume";
inline constexpr const char kPreferenceFullscreen[] = "Fullscreen";
inline constexpr const char kPreferenceWidescreen[] = "Widescreem";
inline constexpr const char kPreferenceCustomCursor[] = "CustomCursor";
inline constexpr const char kPreferencesElement[] = "Preferences";
inline constexpr const char kDefaultTag[] = "Default";

// Captions of the on-screen keyboard's special keys.
inline constexpr const char kKeyCaptionShift[] = "shift";
inline constexpr const char kKeyCaptionTab[] = "tab";
inline constexpr const char kKeyCaptionDelete[] = "<del";
inline constexpr const char kKeyCaptionSpace[] = "space";
inline constexpr const char kKeyCaptionEnter[] = "enter";

// Where a dragged GUI window may be placed: left 0, top 32, 1600 by 770.
inline Rectangle<float> windowDragArea() { return Rectangle<float>(0.f, 32.f, 1600.f, 770.f); }

}  // namespace QOREngine
