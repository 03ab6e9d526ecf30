#pragma once
// Key codes: keyboard keys are Windows virtual-key codes; mouse buttons travel above that range.
namespace QOREngine {

typedef int QORKey;

enum : int {
    KeyMouseLeft = 0x10000,
    KeyMouseRight = 0x20000,
    KeyMouseMiddle = 0x40000,
};

}  // namespace QOREngine
