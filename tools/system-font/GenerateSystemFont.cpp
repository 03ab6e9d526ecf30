// Generates bitmap fonts with FreeType from a Debian font file: the engine's built-in system
// font (one-line XML description and one 350 x 350 RGBA PNG page, written as a C++ source of
// two byte arrays), or, when the output ends in ".fnt", a bitmap font of the printable ASCII
// codes for the game's data (the description and a "<name>_0.png" page beside it). Run by
// tools/system-font/generate.sh; the outputs are committed so that builds do not depend on the
// font file or on FreeType's exact rasteriser version.
//
// Layout: line height 23, base 19, codes 32-126, 160-255 and 1024-1279, all on page 0.
// Glyphs are packed by their tight boxes (one pixel apart); the coverage is written into the
// colour channels as well as alpha, so the glyphs show white on black where text is drawn
// without blending.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int kPage = 350;
int kLineHeight = 23;
int kBase = 19;

struct Glyph {
    int code, x, y, width, height, xoffset, yoffset, xadvance;
};

void appendArray(std::string& out, const char* name, const std::vector<unsigned char>& bytes) {
    out += "extern const unsigned char " + std::string(name) + "[];\n";
    out += "const unsigned char " + std::string(name) + "[] = {";
    char item[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 20 == 0) out += "\n   ";
        std::snprintf(item, sizeof(item), " %u,", bytes[i]);
        out += item;
    }
    out += "\n};\n";
    out += "extern const unsigned long " + std::string(name) + "Size;\n";
    out += "const unsigned long " + std::string(name) + "Size = " + std::to_string(bytes.size()) + ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <font.ttf> <pixel size> <output.cpp>\n", argv[0]);
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const int pixelSize = std::atoi(argv[2]);
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize)) return 1;

    const std::string output = argv[3];
    const bool dataFont = output.size() > 4 && output.compare(output.size() - 4, 4, ".fnt") == 0;
    std::vector<int> codes;
    for (int c = 32; c <= 126; ++c) codes.push_back(c);
    if (dataFont) {
        kPage = 512;
        kBase = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
        kLineHeight = kBase + static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
    } else {
        for (int c = 160; c <= 255; ++c) codes.push_back(c);
        for (int c = 1024; c <= 1279; ++c) codes.push_back(c);
    }

    std::vector<unsigned char> rgba(kPage * kPage * 4, 0);
    std::vector<Glyph> glyphs;
    int penX = 1, penY = 1, rowHeight = 0;
    for (int code : codes) {
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
            std::fprintf(stderr, "glyph %d failed\n", code);
            return 1;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph g{};
        g.code = code;
        g.width = static_cast<int>(bitmap.width);
        g.height = static_cast<int>(bitmap.rows);
        g.xoffset = slot->bitmap_left;
        g.yoffset = kBase - slot->bitmap_top;
        g.xadvance = static_cast<int>(std::lround(slot->advance.x / 64.0));
        // The system font's cells are a whole line high (debug text draws every glyph quad one
        // line high): the glyph sits at its place in the cell, anything beyond the line is cut.
        int cellTop = 0;
        if (!dataFont) {
            cellTop = g.yoffset;
            g.yoffset = 0;
            g.height = kLineHeight;
        }
        if (penX + g.width + 1 > kPage) {
            penX = 1;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        if (penY + g.height + 1 > kPage) {
            std::fprintf(stderr, "the glyphs do not fit into %d x %d at %d px\n", kPage, kPage, pixelSize);
            return 1;
        }
        g.x = penX;
        g.y = penY;
        for (int row = 0; row < static_cast<int>(bitmap.rows); ++row)
            for (int col = 0; col < g.width; ++col) {
                const int cellRow = row + cellTop;
                if (cellRow < 0 || cellRow >= g.height) continue;
                const unsigned char coverage = bitmap.buffer[row * bitmap.pitch + col];
                unsigned char* pixel = &rgba[((g.y + cellRow) * kPage + g.x + col) * 4];
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = coverage;
            }
        penX += g.width + 1;
        if (g.height > rowHeight) rowHeight = g.height;
        glyphs.push_back(g);
    }

    std::string pageName = "system_font_0.png";
    if (dataFont) {
        const std::string stem = output.substr(output.find_last_of('/') + 1, output.size() - output.find_last_of('/') - 5);
        pageName = stem + "_0.png";
    }
    std::string xml = "<?xml version=\"1.0\"?><font><info face=\"" + std::string(face->family_name) + "\" size=\"-" +
                      std::to_string(pixelSize) +
                      "\" bold=\"0\" italic=\"0\" unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\""
                      " spacing=\"1,1\" outline=\"0\"/><common lineHeight=\"" + std::to_string(kLineHeight) +
                      "\" base=\"" + std::to_string(kBase) + "\" scaleW=\"" + std::to_string(kPage) + "\" scaleH=\"" +
                      std::to_string(kPage) + "\" pages=\"1\" packed=\"0\"/><pages><page id=\"0\" file=\"" + pageName + "\"/>"
                      "</pages><chars count=\"" + std::to_string(glyphs.size()) + "\">";
    for (const Glyph& g : glyphs) {
        char row[200];
        std::snprintf(row, sizeof(row),
                      "<char id=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" xoffset=\"%d\" yoffset=\"%d\" "
                      "xadvance=\"%d\" page=\"0\" chnl=\"15\"/>",
                      g.code, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
        xml += row;
    }
    xml += "</chars></font>";

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kPage;
    image.height = kPage;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t pngSize = 0;
    if (!png_image_write_to_memory(&image, nullptr, &pngSize, 0, rgba.data(), 0, nullptr)) return 1;
    std::vector<unsigned char> png(pngSize);
    if (!png_image_write_to_memory(&image, png.data(), &pngSize, 0, rgba.data(), 0, nullptr)) return 1;
    png.resize(pngSize);

    if (dataFont) {
        const std::string folder = output.substr(0, output.find_last_of('/') + 1);
        FILE* description = std::fopen(output.c_str(), "wb");
        FILE* page = std::fopen((folder + pageName).c_str(), "wb");
        if (!description || !page || std::fwrite(xml.data(), 1, xml.size(), description) != xml.size() ||
            std::fwrite(png.data(), 1, png.size(), page) != png.size() || std::fclose(description) != 0 ||
            std::fclose(page) != 0)
            return 1;
        std::printf("%zu glyphs, line height %d, base %d\n", glyphs.size(), kLineHeight, kBase);
        return 0;
    }
    std::string out =
        "// Generated by tools/system-font/GenerateSystemFont.cpp from " + std::string(face->family_name) + " " +
        std::string(face->style_name) + " at " + std::to_string(pixelSize) +
        " px; do not edit.\n// The built-in system font: its description (one line of XML) and its page image (PNG).\n\n"
        "namespace QOREngine {\n\n";
    appendArray(out, "kSystemFontDescription", std::vector<unsigned char>(xml.begin(), xml.end()));
    appendArray(out, "kSystemFontPage", png);
    out += "}  // namespace QOREngine\n";
    FILE* file = std::fopen(argv[3], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) return 1;
    std::printf("%zu glyphs, rows up to y=%d, description %zu bytes, page %zu bytes\n", glyphs.size(),
                penY + rowHeight, xml.size(), png.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
