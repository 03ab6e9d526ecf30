// Bitmap font descriptions: a font file read as the resource loader reads it (the page textures
// it names are looked up through the resource manager, which finds none here), then one line laid
// out with it.
#include "FuzzSupport.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/Font.h"
#include "TextFuzz.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    Ptr<BitmapFont> font(new BitmapFont("Fonts/fuzz.fnt", "Fonts/fuzz.fnt"));
    Ptr<DataStream> stream(new MemoryDataStream(data, int64_t(size)));
    if (!font->load(stream.get(), nullptr)) return 0;
    font->setReady(true);
    QORFuzz::LayOut(font.get(), QORFuzz::SampleLine(), 0.f, 0.f, TextEntity::ETextHorizontalAlignmentLeft, 0.f);
    QORFuzz::LayOut(font.get(), QORFuzz::SampleLine(), 120.f, 60.f, TextEntity::ETextHorizontalAlignmentJustify, 24.f);
    return 0;
}
