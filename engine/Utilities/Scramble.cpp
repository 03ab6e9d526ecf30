/*
 * Exclusive-ors bytes in place with a repeating key, so the length never changes.
 */
#include "Utilities/Scramble.h"

namespace QOREngine {

void ScrambleBuffer(unsigned char* buffer, size_t length, const std::string& key) {
    if (!buffer || key.empty()) return;
    const size_t keyLength = key.size();
    for (size_t i = 0; i < length; ++i) {
        const unsigned char k = static_cast<unsigned char>(key[i % keyLength]);
        // Skipping equal bytes keeps nonzero bytes from becoming zero: with key byte 0x41, 0x41
        // stays, while 0x42 becomes 0x03.
        if (buffer[i] != k) buffer[i] = static_cast<unsigned char>(buffer[i] ^ k);
    }
}

void ScrambleString(std::string& text, const std::string& key) {
    if (text.empty()) return;
    ScrambleBuffer(reinterpret_cast<unsigned char*>(&text[0]), text.size(), key);
}

}  // namespace QOREngine
