#pragma once
// UTF-8 text as the layout and the debug text read it: invalid bytes become U+FFFD, never
// read past the end.
#include <cstdint>
#include <string>
#include <vector>

namespace QOREngine {

// UTF-16 code units of a UTF-8 text; false when the input held invalid bytes (each shown as
// U+FFFD in the result).
bool DecodeUTF8ToUTF16(const std::string& text, std::u16string& out);
// Code points of a UTF-8 text, invalid bytes as U+FFFD.
std::vector<uint32_t> DecodeUTF8CodePoints(const std::string& text);

}  // namespace QOREngine
