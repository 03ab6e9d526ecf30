// Typing for scripts: "TextFieldEntity" with its two notifications and createTextFieldEntity,
// and the engine's on-screen keyboard "BuiltInKeyboard" with getBuiltInKeyboard.
#include "Core/Assert.h"
#include "GUI/BuiltInKeyboard.h"
#include "GUI/TextFieldEntity.h"
#include "GameObjects/TextEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptShutdown.h"

namespace QOREngine {

namespace {

// Lets Lua scripts create text fields and reach the single keyboard object that the engine draws
// itself. A field is made through madeForScript and then driven by thin wrappers, while edits come
// back to the script through two notification properties. The keyboard is only looked up, not
// created by name, and offers little more than switching it and asking for its state.
// ControlEntity must be registered before registerTextInputBindings runs, as it is the base class
// of the field.
LuaCheckedPtr<TextFieldEntity> createTextField() {
    return madeForScript<TextFieldEntity>("createTextFieldEntity", [&] { return CreateTextFieldEntity(); });
}
void setText(TextFieldEntity& f, const std::string& text) { f.setText(text); }
std::string getText(const TextFieldEntity& f) { return f.getText(); }
void setMaxLength(TextFieldEntity& f, int length) { f.setMaxLength(length); }
// Hands out the field's own text entity, not a copy, so changes a script makes through it show in
// the field. The script does not own it, hence the checked pointer; TextEntity must be registered
// for its methods to be usable. The same applies to the cursor.
LuaCheckedPtr<TextEntity> textView(const TextFieldEntity& f) { return LuaCheckedPtr<TextEntity>(f.getTextView()); }
LuaCheckedPtr<TextEntity> cursor(const TextFieldEntity& f) { return LuaCheckedPtr<TextEntity>(f.getCursor()); }
void setFontColor(TextFieldEntity& f, const Colorf& color) { f.setFontColor(color); }
void setFieldWidth(TextFieldEntity& f, float width) { f.setFieldWidth(width); }
void setFieldHeight(TextFieldEntity& f, float height) { f.setFieldHeight(height); }
void setScrollRatio(TextFieldEntity& f, float ratio) { f.setScrollRatio(ratio); }
void setCtrlScrollRatio(TextFieldEntity& f, float ratio) { f.setCtrlScrollRatio(ratio); }
void setIsSecret(TextFieldEntity& f, bool secret) { f.setIsSecret(secret); }
// The select flag has no default in Lua and must be passed on every call, here and in
// moveCursorRight.
void moveCursorLeft(TextFieldEntity& f, bool select) { f.moveCursorLeft(select); }
void moveCursorRight(TextFieldEntity& f, bool select) { f.moveCursorRight(select); }
void setCursorOnEnd(TextFieldEntity& f) { f.setCursorOnEnd(); }
void stopSelection(TextFieldEntity& f) { f.stopSelection(); }

// A checked pointer: a keyboard kept past its end (shutdown) raises a Lua error. It is made on
// first use; while the application shuts down only one that exists is answered (nil otherwise:
// its panel would never join the entity tree).
LuaCheckedPtr<BuiltInKeyboard> getKeyboard() {
    // The string is the script-visible name of this getter, so it has to match the def line in the
    // module.
    return LuaCheckedPtr<BuiltInKeyboard>(instanceForScripts<BuiltInKeyboard>("getBuiltInKeyboard"));
}
void toggle(BuiltInKeyboard& k) { k.toggle(); }
bool isActive(const BuiltInKeyboard& k) { return k.isActive(); }

}  // namespace

void registerTextInputBindings(lua_State* L) {
    using namespace luabind;
    // The two notifications are read-only properties: a script can use them but not assign others
    // in their place. BuiltInKeyboard has neither a constructor nor a create function, so scripts
    // reach it through getBuiltInKeyboard.
    module(L)[
        class_<TextFieldEntity, bases<ControlEntity>, LuaCheckedPtr<TextFieldEntity>>("TextFieldEntity")
            .property("onValueChange", &checkedMember<&TextFieldEntity::onValueChange>)
            .property("onEditingFinished", &checkedMember<&TextFieldEntity::onEditingFinished>)
            .def("setText", &setText)
            .def("getText", &getText)
            .def("setMaxLength", &setMaxLength)
            .def("getTextView", &textView)
            .def("getCursor", &cursor)
            .def("setFontColor", &setFontColor)
            .def("setFieldWidth", &setFieldWidth)
            .def("setFieldHeight", &setFieldHeight)
            .def("setScrollRatio", &setScrollRatio)
            .def("setCtrlScrollRatio", &setCtrlScrollRatio)
            .def("setIsSecret", &setIsSecret)
            .def("moveCursorLeft", &moveCursorLeft)
            .def("moveCursorRight", &moveCursorRight)
            .def("setCursorOnEnd", &setCursorOnEnd)
            .def("stopSelection", &stopSelection),
        def("createTextFieldEntity", &createTextField),
        class_<BuiltInKeyboard, LuaCheckedPtr<BuiltInKeyboard>>("BuiltInKeyboard")
            .def("toggle", &toggle)
            .def("isActive", &isActive),
        def("getBuiltInKeyboard", &getKeyboard)
    ];
    registerCheckedType<TextFieldEntity>();
}

}  // namespace QOREngine
