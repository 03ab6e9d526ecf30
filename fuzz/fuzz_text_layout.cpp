// Text layout without scripts: any UTF-8 text (valid or not) laid out in the built-in system font
// in a box, aligned, wrapped and shrunk as a text entity does it. The first three bytes are the
// settings a script could pass: the alignment (any number), the box width and height (0: open).
#include <algorithm>

#include "FuzzSupport.h"
#include "ResourceManager/ResourceManager.h"
#include "TextFuzz.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    Ptr<Font> font = INSTANCE(ResourceManager)->getSystemFont();
    auto setting = [&](size_t i) { return i < size ? data[i] : uint8_t(0); };
    const int alignment = int(int8_t(setting(0)));
    const float width = float(setting(1)) * 4.f;
    const float height = float(setting(2)) * 2.f;
    const std::string text(reinterpret_cast<const char*>(data) + std::min<size_t>(size, 3), size - std::min<size_t>(size, 3));
    QORFuzz::LayOut(font.get(), text, width, height, alignment, 0.f);
    return 0;
}
