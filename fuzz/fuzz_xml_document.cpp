// XML documents as every loader reads them (XMLDocument::Load from a stream), then printed the
// ways the engine prints them (the escaped file form and the checksummed form), and the printed
// file form read back.
#include <vector>

#include "FuzzSupport.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/XMLDocument.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    XMLDocument document("Fuzz");
    Ptr<DataStream> stream(new MemoryDataStream(data, int64_t(size)));
    if (!document.Load(stream, "")) return 0;
    const std::string printed = document.GetText(true);
    const std::string plain = document.GetText(false);
    for (const auto& child : document.GetRootElement()->children()) {
        child->GetAttributeValue("Name");
        child->GetString("    ");
    }
    XMLDocument again("Fuzz");
    again.LoadFromText(printed);
    return 0;
}
