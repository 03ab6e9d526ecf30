// XML documents as every loader reads them (XMLDocument::Load from a stream), then printed the
// ways the engine prints them (the escaped file form and the checksummed form), and the printed
// file form read back. A document read deeper than the reader's bound is a finding.
#include <algorithm>
#include <utility>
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
    // The reader's nesting bound holds for whatever it took: the parser was never led deeper.
    size_t deepest = 0;
    std::vector<std::pair<const XMLDocument::XMLElement*, size_t>> pending{{document.GetRootElement().get(), 1}};
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : element->children()) pending.emplace_back(child.get(), depth + 1);
    }
    if (deepest > XMLDocument::kMaxDepth) __builtin_trap();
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
