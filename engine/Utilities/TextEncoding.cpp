/*
 * Reads UTF-8 text in two passes: the first swaps invalid bytes for U+FFFD, the second converts
 * the cleaned copy with the checked utf8cpp functions. Both decoders share the cleaning pass. They
 * differ in that only the UTF-16 one reports whether the input was valid.
 */
#include "Utilities/TextEncoding.h"

#include <iterator>

#include <utf8.h>

namespace QOREngine {

namespace {

std::string sanitised(const std::string& text, bool& valid) {
    valid = utf8::is_valid(text.begin(), text.end());
    if (valid) return text;
    std::string fixed;
    fixed.reserve(text.size() + 8);
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(fixed), 0xFFFD);
    return fixed;
}

}  // namespace

bool DecodeUTF8ToUTF16(const std::string& text, std::u16string& out) {
    bool valid = true;
    const std::string clean = sanitised(text, valid);
    out.clear();
    // An upper bound: UTF-16 never needs more units than UTF-8 needs bytes, as four bytes become
    // two units.
    out.reserve(clean.size());
    try {
        utf8::utf8to16(clean.begin(), clean.end(), std::back_inserter(out));
    } catch (const utf8::exception&) {
        valid = false;  // the prefix converted so far stays
    }
    return valid;
}

std::vector<uint32_t> DecodeUTF8CodePoints(const std::string& text) {
    bool valid = true;
    const std::string clean = sanitised(text, valid);
    std::vector<uint32_t> out;
    out.reserve(clean.size());
    try {
        utf8::utf8to32(clean.begin(), clean.end(), std::back_inserter(out));
    } catch (const utf8::exception&) {
    }
    return out;
}

}  // namespace QOREngine
