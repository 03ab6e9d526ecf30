#pragma once
// Key codes: the desktop's virtual-key numbering, which the game's scripts use as numbers.
// Mouse buttons travel above the keyboard range.
#include <cstdint>

namespace QOREngine {

enum QORKey : int32_t {
    KeyNone = 0,
    KeyBack = 0x08,
    KeyTab = 0x09,
    KeyClear = 0x0C,
    KeyReturn = 0x0D,
    KeyShift = 0x10,
    KeyControl = 0x11,
    KeyMenu = 0x12,  // Alt
    KeyPause = 0x13,
    KeyCapital = 0x14,
    KeyEscape = 0x1B,
    KeySpace = 0x20,
    KeyPrior = 0x21,
    KeyNext = 0x22,
    KeyEnd = 0x23,
    KeyHome = 0x24,
    KeyLeft = 0x25,
    KeyUp = 0x26,
    KeyRight = 0x27,
    KeyDown = 0x28,
    KeySelect = 0x29,
    KeyPrint = 0x2A,
    KeySnapshot = 0x2C,
    KeyInsert = 0x2D,
    KeyDelete = 0x2E,
    KeyHelp = 0x2F,
    Key0 = 0x30,  // Key0..Key9 = '0'..'9'
    Key9 = 0x39,
    KeyA = 0x41,  // KeyA..KeyZ = 'A'..'Z'
    KeyZ = 0x5A,
    KeyLWin = 0x5B,
    KeyRWin = 0x5C,
    KeyApps = 0x5D,
    KeyNumpad0 = 0x60,  // ..KeyNumpad9 = 0x69
    KeyNumpad9 = 0x69,
    KeyMultiply = 0x6A,
    KeyAdd = 0x6B,
    KeySeparator = 0x6C,
    KeySubtract = 0x6D,
    KeyDecimal = 0x6E,
    KeyDivide = 0x6F,
    KeyF1 = 0x70,  // ..KeyF24 = 0x87
    KeyF12 = 0x7B,
    KeyF24 = 0x87,
    KeyNumLock = 0x90,
    KeyScroll = 0x91,
    KeyLShift = 0xA0,
    KeyRShift = 0xA1,
    KeyLControl = 0xA2,
    KeyRControl = 0xA3,
    KeyLMenu = 0xA4,
    KeyRMenu = 0xA5,
    KeyOem1 = 0xBA,       // ;:
    KeyOemPlus = 0xBB,    // =+
    KeyOemComma = 0xBC,   // ,<
    KeyOemMinus = 0xBD,   // -_
    KeyOemPeriod = 0xBE,  // .>
    KeyOem2 = 0xBF,       // /?
    KeyOem3 = 0xC0,       // `~
    KeyOem4 = 0xDB,       // [{
    KeyOem5 = 0xDC,       // \|
    KeyOem6 = 0xDD,       // ]}
    KeyOem7 = 0xDE,       // '"
    KeyOem102 = 0xE2,     // <> on non-US keyboards
    KeyMouseLeft = 0x10000,
    KeyMouseRight = 0x20000,
    KeyMouseMiddle = 0x40000,
};

// The modifiers a key event carries, as the desktop has them for that event (a bit set): a
// modifier key held down, or a modifier the desktop latched or locked (sticky keys).
enum KeyModifier : unsigned {
    KeyModifiersNone = 0,
    KeyModifierShift = 1u << 0,
    KeyModifierControl = 1u << 1,
    KeyModifierAlt = 1u << 2,
};

// The modifier that a modifier key's code stands for (Shift, Ctrl, Alt), KeyModifiersNone for
// any other key.
constexpr unsigned modifierOfKey(QORKey key) {
    return key == KeyShift     ? KeyModifierShift
           : key == KeyControl ? KeyModifierControl
           : key == KeyMenu    ? KeyModifierAlt
                               : KeyModifiersNone;
}

}  // namespace QOREngine
