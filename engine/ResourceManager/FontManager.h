#pragma once
// Named font styles: which font, size, indents, colours and outline a text takes when a script
// gives it a style name. Records live in a node-based map, so a text may keep a pointer to
// its record while more styles are made.
#include <map>
#include <string>

#include "Core/Math/Colorf.h"
#include "Core/Pointers/RefCounted.h"
#include "Core/Singleton.h"

namespace QOREngine {

class Font;

struct FontStyleSettings {
    FontStyleSettings();
    ~FontStyleSettings();
    FontStyleSettings(const FontStyleSettings&) = delete;
    FontStyleSettings& operator=(const FontStyleSettings&) = delete;

    std::string faceStyleName;
    Colorf textColor{0.f, 0.f, 0.f, 1.f};
    Colorf outlineColor{1.f, 1.f, 1.f, 1.f};
    Ptr<Font> font;  // the system font for a new record
    float linesIndent = 0.f;
    float lettersIndent = 0.f;
    float fontSize = 32.f;
    float outlineWidth = 0.f;
    bool defaultStyle = false;
    bool doubleResolution = false;
};

class FontManager : public Singleton<FontManager> {
public:
    // The record of that name, made with the defaults when new.
    FontStyleSettings& getStyle(const std::string& name);
    // The record a text takes for a style name (getStyle); a name no script has set up yet gets a
    // warning row naming it once, when its record is made with the defaults (the built-in font).
    FontStyleSettings& getStyleForText(const std::string& name);

    // The font of the path (".fnt" bitmap, TrueType extensions), else the system font: a path of
    // another kind gets a warning row naming the style and the path (a missing file is named by
    // the font's load).
    void setDefaultFontStyleSettings(const std::string& style, const std::string& fontPath, float fontSize,
                                     float linesIndent, float lettersIndent, bool defaultStyle);
    // Double resolution is kept only on a window whose content scale is 2.
    void setTTFFontStyleSettings(const std::string& style, float outlineWidth, const std::string& faceStyleName,
                                 const Colorf& textColor, const Colorf& outlineColor, bool doubleResolution);

protected:
    FontManager() = default;
    ~FontManager() override;

private:
    std::map<std::string, FontStyleSettings> m_styles;
};

// What the script function LogTTFFontAvailableStyles does.
void LogTTFFontAvailableStyles(const std::string& fontPath);

}  // namespace QOREngine
