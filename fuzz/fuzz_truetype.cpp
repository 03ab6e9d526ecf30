// TrueType, OpenType and collection files: a font loaded as the resource loader loads it, its
// styles listed, and one line laid out and drawn into the text's image in the first and the last
// style, plain and outlined.
#include "FuzzSupport.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/FreeTypeFont.h"
#include "TextFuzz.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    Ptr<FreeTypeFont> font(new FreeTypeFont("Fonts/fuzz.ttf", "Fonts/fuzz.ttf"));
    Ptr<DataStream> stream(new MemoryDataStream(data, int64_t(size)));
    if (!font->load(stream.get(), nullptr)) return 0;
    font->setReady(true);
    QORFuzz::LayOut(font.get(), QORFuzz::SampleLine(), 0.f, 0.f, TextEntity::ETextHorizontalAlignmentLeft, 24.f);
    const std::vector<std::string> styles = font->getStyleNames();
    if (!styles.empty()) font->selectStyle(styles.back());
    font->update(17.f, 2.f);
    QORFuzz::LayOut(font.get(), QORFuzz::SampleLine(), 150.f, 80.f, TextEntity::ETextHorizontalAlignmentCenter, 17.f);
    return 0;
}
