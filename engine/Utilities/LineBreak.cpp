#include "Utilities/LineBreak.h"

#include <algorithm>
#include <iterator>

namespace QOREngine {

namespace {

struct Range {
    uint16_t from;
    uint16_t to;
};

// Both ends included; the upper ends are one below the block ends in most rows, as the game's
// texts were laid out with them.
constexpr Range kCJKRanges[] = {
    {0x2E80, 0x2EFE}, {0x2F00, 0x2FDE}, {0x3000, 0x303E}, {0x3040, 0x309F},
    {0x30A0, 0x30FF}, {0x3190, 0x319E}, {0x31C0, 0x31EE}, {0x3400, 0x4DBE},
    {0x4E00, 0x9FCE}, {0xAC00, 0xD7AE}, {0xF900, 0xFAFE}, {0xFF00, 0xFFEE},
};

// Opening quotes and brackets (sorted).
constexpr uint16_t kCannotEndLine[] = {
    0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
    0x3014, 0x3016, 0x301A, 0x301D, 0xFF08, 0xFF3B, 0xFF5B,
};

// Closing punctuation, small kana and iteration marks (sorted).
constexpr uint16_t kCannotStartLine[] = {
    0x2019, 0x201D, 0x2026,
    0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x301B, 0x301C, 0x301E,
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309D, 0x309E,
    0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6,
    0x30FB, 0x30FC, 0x30FD, 0x30FE,
    0xFF01, 0xFF09, 0xFF0C, 0xFF0D, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF64, 0xFF65,
};

static_assert(std::size(kCannotEndLine) == 14, "opening units");
static_assert(std::size(kCannotStartLine) == 56, "closing units");

}  // namespace

bool IsCJKCharacter(uint16_t unit) {
    if (unit < 0x2E80) return false;
    for (const Range& range : kCJKRanges)
        if (unit >= range.from && unit <= range.to) return true;
    return false;
}

bool CanCharacterEndLine(uint16_t unit) {
    return !std::binary_search(std::begin(kCannotEndLine), std::end(kCannotEndLine), unit);
}

bool CanCharacterStartLine(uint16_t unit) {
    return !std::binary_search(std::begin(kCannotStartLine), std::end(kCannotStartLine), unit);
}

bool CanBreakBetween(uint16_t a, uint16_t b) {
    return (IsCJKCharacter(a) || IsCJKCharacter(b)) && CanCharacterEndLine(a) && CanCharacterStartLine(b);
}

}  // namespace QOREngine
