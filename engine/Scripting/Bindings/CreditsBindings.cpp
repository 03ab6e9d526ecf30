// Script class "Credits" (a "RenderedObject"): the scrolling credits list. The game's credits
// function creates it; scripts size, place and fill it.
#include <stdexcept>

#include "GameObjects/Credits.h"
#include "ResourceManager/Font.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {
void addEntity(Credits& credits, RenderedObject* object) {
    // Tested on its own because requireNotGoing lets a null pointer through.
    if (!object) throw std::invalid_argument("addEntity expects a drawn object");
    requireNotGoing(object, "addEntity");
    credits.addEntity(object);
}
void addPerson(Credits& credits, const std::string& text) { credits.addPerson(text); }
// A row as a table {object = <drawn object>, kind = 0 person, 1 section, 2 entity}.
bool addField(Credits& credits, const luabind::object& row) {
    // The validity test comes first: a luabind object that holds no value has no Lua type to ask
    // for.
    if (!row.is_valid() || luabind::type(row) != LUA_TTABLE)
        throw std::invalid_argument("addField expects a row {object = ..., kind = ...}");
    CreditsField field;
    // The nothrow cast turns a missing field or a value of another type into null, so both cases
    // end in the error below, which names the field at fault, and not in a general cast error.
    RenderedObject* object = luabind::object_cast_nothrow<RenderedObject*>(row["object"]).get_value_or(nullptr);
    if (!object) throw std::invalid_argument("addField expects a drawn object as the row's object");
    requireNotGoing(object, "addField");
    // The row keeps a checked pointer and not the raw one.
    field.object = LuaCheckedPtr<RenderedObject>(object);
    const luabind::object kind = row["kind"];
    // A row without a kind keeps the default that CreditsField gives it. One that is present must
    // convert to an int: {object = o, kind = 2} stores 2, while {object = o, kind = {}} raises an
    // error. The number is not compared with the known kinds here.
    if (kind.is_valid() && luabind::type(kind) != LUA_TNIL) {
        const auto value = luabind::object_cast_nothrow<int>(kind);
        if (!value) throw std::invalid_argument("addField expects a number as the row's kind");
        field.kind = *value;
    }
    // The script receives the list's own answer as a boolean.
    return credits.addField(field);
}
void addSection(Credits& credits, const std::string& text) { credits.addSection(text); }
}  // namespace

void registerCreditsBindings(lua_State* L) {
    using namespace luabind;
    // The class is registered without a constructor, so scripts cannot make a Credits object
    // through it. Its base RenderedObject has to be registered first, which registerEntityBindings
    // does. The four functions that add rows go through the wrappers above; the setters bind
    // straight to the member functions.
    module(L)[
        class_<Credits, bases<RenderedObject>, LuaCheckedPtr<Credits>>("Credits")
            .def("addField", &addField)
            .def("addEntity", &addEntity)
            .def("addPerson", &addPerson)
            .def("addSection", &addSection)
            .def("setPersonFont", &Credits::setPersonFont)
            .def("setSectionFont", &Credits::setSectionFont)
            .def("setAreaSize", &Credits::setAreaSize)
            .def("setPersonIndent", &Credits::setPersonIndent)
            .def("setSectionIndent", &Credits::setSectionIndent)
            .def("setEntityIndent", &Credits::setEntityIndent)
            .def("setPersonTextHeight", &Credits::setPersonTextHeight)
            .def("setSectionTextHeight", &Credits::setSectionTextHeight)
            .def("setPersonColor", &Credits::setPersonColor)
            .def("setSectionColor", &Credits::setSectionColor)
            .def("setSectionFontStyle", &Credits::setSectionFontStyle)
            .def("setSpeed", &Credits::setSpeed)
            .def("getCreditsHeight", &Credits::getCreditsHeight)
            .property("onSlideEnd", &checkedMember<&Credits::onSlideEnd>)
    ];
    registerCheckedType<Credits>();
}

}  // namespace QOREngine
