/*
 * Keeps the style records that texts draw with and fills them from two setters, one for font, size
 * and indents, the other for outline, face name and colours. Both reach the record through
 * getStyle, so they can run in either order and neither resets what the other wrote. Fonts come
 * from ResourceManager, whose system font stands in when a path yields none.
 */
#include "ResourceManager/FontManager.h"

#include "Core/Log/Log.h"
#include "Main/IWindow.h"
#include "ResourceManager/Font.h"
#include "ResourceManager/FreeTypeFont.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

FontStyleSettings::FontStyleSettings() : font(INSTANCE(ResourceManager)->getSystemFont()) {}

FontStyleSettings::~FontStyleSettings() = default;

FontManager::~FontManager() = default;

FontStyleSettings& FontManager::getStyle(const std::string& name) {
    // try_emplace builds the record in place, as it cannot be copied, and leaves an existing one
    // untouched.
    return m_styles.try_emplace(name).first->second;
}

FontStyleSettings& FontManager::getStyleForText(const std::string& name) {
    const auto [style, inserted] = m_styles.try_emplace(name);
    if (inserted)
        QOR_LOG_WARNING("Font style '%s' is not set up (SetDefaultFontStyleSettings): its texts draw in the built-in "
                        "font.",
                        name.c_str());
    return style->second;
}

void FontManager::setDefaultFontStyleSettings(const std::string& style, const std::string& fontPath, float fontSize,
                                              float linesIndent, float lettersIndent, bool defaultStyle) {
    FontStyleSettings& record = getStyle(style);
    Ptr<Font> font = INSTANCE(ResourceManager)->getFont(fontPath);
    // An empty path takes the system font without a warning.
    if (!font && !fontPath.empty())
        QOR_LOG_WARNING("Font style '%s': '%s' is no font file (.fnt, .ttf, .ttc or .otf): the style draws in the "
                        "built-in font.",
                        style.c_str(), fontPath.c_str());
    record.font = font ? font : INSTANCE(ResourceManager)->getSystemFont();
    record.fontSize = fontSize;
    record.linesIndent = linesIndent;
    record.lettersIndent = lettersIndent;
    record.defaultStyle = defaultStyle;
}

void FontManager::setTTFFontStyleSettings(const std::string& style, float outlineWidth, const std::string& faceStyleName,
                                          const Colorf& textColor, const Colorf& outlineColor, bool doubleResolution) {
    FontStyleSettings& record = getStyle(style);
    record.outlineWidth = outlineWidth;
    record.faceStyleName = faceStyleName;
    record.textColor = textColor;
    record.outlineColor = outlineColor;
    // Without a window the scale counts as 1, so double resolution stays off.
    const float contentScale = IWindow::m_instance ? IWindow::m_instance->getContentScale() : 1.f;
    record.doubleResolution = doubleResolution && contentScale == 2.0f;
}

void LogTTFFontAvailableStyles(const std::string& fontPath) {
    // Only a path that names a TrueType file is asked for: another kind's cache entry stays.
    Ptr<Font> font = INSTANCE(ResourceManager)->getFont(fontPath);
    // The cast gives null for a null font and for a bitmap font, so both end in the warning.
    auto* trueType = dynamic_cast<FreeTypeFont*>(font.get());
    if (trueType && !trueType->getStyleNames().empty())  // a file that did not load has none
        trueType->logStyles();
    else
        QOR_LOG_WARNING("FreeType font '%s' is missed.", fontPath.c_str());
}

}  // namespace QOREngine
