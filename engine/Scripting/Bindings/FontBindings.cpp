// The font family: the script class "Font" (a "Resource") and the font-style functions
// SetDefaultFontStyleSettings, SetTTFFontStyleSettings and LogTTFFontAvailableStyles.
#include "ResourceManager/Font.h"
#include "ResourceManager/FontManager.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptShutdown.h"

namespace QOREngine {

namespace {

// The font manager is made on first use: while the application shuts down only one that exists
// takes the settings.
void setDefaultFontStyleSettings(const std::string& style, const std::string& fontPath, float fontSize,
                                 float linesIndent, float lettersIndent, bool defaultStyle) {
    if (FontManager* fonts = instanceForScripts<FontManager>("SetDefaultFontStyleSettings"))
        fonts->setDefaultFontStyleSettings(style, fontPath, fontSize, linesIndent, lettersIndent, defaultStyle);
}

void setTTFFontStyleSettings(const std::string& style, float outlineWidth, const std::string& faceStyleName,
                             const Colorf& textColor, const Colorf& outlineColor, bool doubleResolution) {
    if (FontManager* fonts = instanceForScripts<FontManager>("SetTTFFontStyleSettings"))
        fonts->setTTFFontStyleSettings(style, outlineWidth, faceStyleName, textColor, outlineColor, doubleResolution);
}

}  // namespace

void registerFontBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<Font, bases<Resource>, LuaCheckedPtr<Font>>("Font"),
        def("SetDefaultFontStyleSettings", &setDefaultFontStyleSettings),
        def("SetTTFFontStyleSettings", &setTTFFontStyleSettings),
        def("LogTTFFontAvailableStyles", &LogTTFFontAvailableStyles)
    ];
    registerCheckedType<Font>();
}

}  // namespace QOREngine
