#pragma once
// Line-break classes of single UTF-16 code units, used by the text layout to break lines
// inside Chinese, Japanese and Korean text (where words are not separated by blanks) while
// keeping opening brackets off line ends and closing punctuation and small kana off line
// starts. A break may fall between two adjacent units a and b when a or b is CJK, a can end a
// line and b can start one (CanBreakBetween).
#include <cstdint>

namespace QOREngine {

bool IsCJKCharacter(uint16_t unit);
bool CanCharacterEndLine(uint16_t unit);
bool CanCharacterStartLine(uint16_t unit);
bool CanBreakBetween(uint16_t a, uint16_t b);

}  // namespace QOREngine
