#pragma once
// Fonts for the text tests: a bitmap font description built in code, loaded from memory, and
// the Debian font files the tests read.
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/Font.h"
#include "ResourceManager/ResourceManager.h"

namespace QORTest {

inline const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char kDejaVuSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char kMicroHei[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The folder, holding the Debian fonts as "Fonts/Sans.ttf" and "Fonts/MicroHei.ttc", made the
// resource root, with the built-in resources (the bitmap system font among them).
inline void useFontDataRoot(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Fonts");
    std::filesystem::create_symlink(kDejaVuSans, folder / "Fonts/Sans.ttf");
    std::filesystem::create_symlink(kMicroHei, folder / "Fonts/MicroHei.ttc");
    INSTANCE(QOREngine::ResourceManager)->setRootDirectoryPath(folder.string() + "/");
    INSTANCE(QOREngine::ResourceManager)->createBuiltInResources();
}

// A description with line height 10 and base 8 on one 100 x 100 page: every listed code is
// a glyph 'width' wide and 10 high advancing by 'width'.
inline std::string simpleFontXml(const std::vector<int>& codes, int width, const char* extraChar = "") {
    std::string xml = "<font><common lineHeight=\"10\" base=\"8\" scaleW=\"100\" scaleH=\"100\"/>"
                      "<chars>";
    for (int code : codes)
        xml += "<char id=\"" + std::to_string(code) + "\" x=\"0\" y=\"0\" width=\"" + std::to_string(width) +
               "\" height=\"10\" xoffset=\"0\" yoffset=\"0\" xadvance=\"" + std::to_string(width) + "\" page=\"0\"/>";
    xml += extraChar;
    xml += "</chars></font>";
    return xml;
}

inline QOREngine::Ptr<QOREngine::BitmapFont> loadBitmapFont(const std::string& xml, QOREngine::Texture* page,
                                                            bool* ok = nullptr) {
    using namespace QOREngine;
    Ptr<BitmapFont> font(new BitmapFont("Fonts/test.fnt", "Fonts/test.fnt"));
    Ptr<DataStream> stream(new MemoryDataStream(std::vector<uint8_t>(xml.begin(), xml.end())));
    const bool loaded = font->load(stream.get(), page);
    if (ok) *ok = loaded;
    font->setReady(true);
    return font;
}

}  // namespace QORTest
