// The text family: the script class "TextEntity" (a "RenderedObject") with its alignment and
// hot-spot constants, and CreateTextEntity.
#include "GameObjects/TextEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

using Vector2f = Vector2<float>;

// Exposes text objects to Lua as a class derived from RenderedObject. A script creates an
// empty-handed TextEntity, then supplies font, text, bounds and alignment through setters that
// pass straight to the engine object. Wrappers separate overloads and give scripts copies of sizes
// and strings, or a checked pointer in the case of the font. RenderedObject must be registered in
// the Lua state before registerTextEntityBindings runs.
void setFontPath(TextEntity& text, const std::string& path) { text.setFont(path); }
// The font is set by path but read back as an object, so the result of getFont cannot be passed to
// setFont in a script.
LuaCheckedPtr<Font> getFont(const TextEntity& text) { return LuaCheckedPtr<Font>(text.getFont()); }
void setBoundsVector(TextEntity& text, const Vector2f& bounds) { text.setBounds(bounds); }
// Second overload of setBounds: two numbers arrive here, a vector goes to the function above. Both
// keep fractions, because the parameters are floats.
void setBoundsFloats(TextEntity& text, float width, float height) { text.setBounds(width, height); }
Vector2f getBounds(TextEntity& text) { return text.getBounds(); }
Vector2f getSize(TextEntity& text) { return text.getSize(); }
std::string getText(const TextEntity& text) { return text.getText(); }
void setText(TextEntity& text, const std::string& value) { text.setText(value); }
// Takes an int because the alignment constants reach Lua as plain numbers; the same holds for the
// hot-spot type below.
void setAlignment(TextEntity& text, int alignment) { text.setTextAlignment(alignment); }
void setHotSpotType(TextEntity& text, int type) { text.setHotSpotType(type); }
// Bound under two script names, setFontSize and setHeight, so setHeight(24) sets a font size of
// 24. Any change here affects both.
void setFontSize(TextEntity& text, float size) { text.setFontSize(size); }
void setFontStyle(TextEntity& text, const std::string& name) { text.setFontStyle(name); }
void refresh(TextEntity& text) { text.refreshProperties(); }

// Takes no arguments, so the script has to configure the entity after creation. The string repeats
// the script name given in the def line and should change together with it.
LuaCheckedPtr<TextEntity> createTextEntity() {
    return madeForScript<TextEntity>("CreateTextEntity", [&] { return CreateTextEntity(); });
}

}  // namespace

void registerTextEntityBindings(lua_State* L) {
    using namespace luabind;
    // The constants are taken from the C++ enums, so their numbers follow any change there.
    // luabind places them in the class itself, and the group name is not part of the path: scripts
    // write TextEntity.ETextHotSpotTypeCenter. getHeight is bound to its own member and not to
    // getFontSize, although setHeight is another name for setFontSize.
    module(L)[
        class_<TextEntity, bases<RenderedObject>, LuaCheckedPtr<TextEntity>>("TextEntity")
            .enum_("ETextHorizontalAlignment")[
                value("ETextHorizontalAlignmentLeft", TextEntity::ETextHorizontalAlignmentLeft),
                value("ETextHorizontalAlignmentCenter", TextEntity::ETextHorizontalAlignmentCenter),
                value("ETextHorizontalAlignmentRight", TextEntity::ETextHorizontalAlignmentRight),
                value("ETextHorizontalAlignmentJustify", TextEntity::ETextHorizontalAlignmentJustify)
            ]
            .enum_("ETextHotSpotType")[
                value("ETextHotSpotTypeLeftTop", TextEntity::ETextHotSpotTypeLeftTop),
                value("ETextHotSpotTypeTop", TextEntity::ETextHotSpotTypeTop),
                value("ETextHotSpotTypeRightTop", TextEntity::ETextHotSpotTypeRightTop),
                value("ETextHotSpotTypeLeft", TextEntity::ETextHotSpotTypeLeft),
                value("ETextHotSpotTypeCenter", TextEntity::ETextHotSpotTypeCenter),
                value("ETextHotSpotTypeRight", TextEntity::ETextHotSpotTypeRight),
                value("ETextHotSpotTypeLeftBottom", TextEntity::ETextHotSpotTypeLeftBottom),
                value("ETextHotSpotTypeBottom", TextEntity::ETextHotSpotTypeBottom),
                value("ETextHotSpotTypeRightBottom", TextEntity::ETextHotSpotTypeRightBottom)
            ]
            .def("setText", &setText)
            .def("getText", &getText)
            .def("setBounds", &setBoundsVector)
            .def("setBounds", &setBoundsFloats)
            .def("getBounds", &getBounds)
            .def("setFont", &setFontPath)
            .def("getFont", &getFont)
            .def("setTextAlignment", &setAlignment)
            .def("getTextAlignment", &TextEntity::getTextAlignment)
            .def("setHotSpotType", &setHotSpotType)
            .def("getHotSpotType", &TextEntity::getHotSpotType)
            .def("setFontSize", &setFontSize)
            .def("setHeight", &setFontSize)
            .def("getFontSize", &TextEntity::getFontSize)
            .def("getHeight", &TextEntity::getHeight)
            .def("getSize", &getSize)
            .def("setLettersIndent", &TextEntity::setLettersIndent)
            .def("getLettersIndent", &TextEntity::getLettersIndent)
            .def("setLinesIndent", &TextEntity::setLinesIndent)
            .def("getLinesIndent", &TextEntity::getLinesIndent)
            .def("setFontStyle", &setFontStyle)
            .def("refreshProperties", &refresh),
        def("CreateTextEntity", &createTextEntity)
    ];
    registerCheckedType<TextEntity>();
}

}  // namespace QOREngine
