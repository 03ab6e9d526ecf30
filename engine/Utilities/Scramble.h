#pragma once
// Keyed byte scrambling of ".E" scripts and keyed saves. Each byte is combined with the key byte
// at the same position (modulo the key length) by exclusive or, unless it equals that key byte;
// for data without zero bytes the transformation undoes itself. An empty key changes nothing.
#include <cstddef>
#include <string>

namespace QOREngine {

void ScrambleBuffer(unsigned char* buffer, size_t length, const std::string& key);
void ScrambleString(std::string& text, const std::string& key);

}  // namespace QOREngine
