// The XML family: "XMLDocument", "XMLElement", "XMLAttribute" and the element list
// "vector_XMLElement". Elements and attributes are shared between the tree and the scripts
// (std::shared_ptr holders), so an element a script keeps stays valid after its document goes.
#include <luabind/std_shared_ptr_converter.hpp>
#include <stdexcept>

#include "ResourceManager/XMLDocument.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

using Element = XMLDocument::XMLElement;
using Attribute = XMLDocument::XMLAttribute;
using ElementPtr = XMLDocument::ElementPtr;
using Elements = XMLDocument::Elements;

// Shared by the element and attribute lists. Indexes start at 0: a list of three accepts 0 to 2,
// and an empty list accepts none.
template <class List>
size_t checkedIndex(const List& list, int index) {
    // The sign is tested before the cast, because -1 as a size_t would be a huge number. luabind
    // turns the exception into a Lua error, so a bad index reaches the script as an error, not as
    // nil.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) throw std::out_of_range("index out of range");
    return static_cast<size_t>(index);
}

void listPushBack(Elements& list, const ElementPtr& element) {
    // nil from a script arrives as an empty pointer. Refusing it keeps null elements from entering
    // a list through push_back.
    if (!element) throw std::invalid_argument("XMLElement expected");
    list.push_back(element);
}
// Returns a share of the element, so it stays valid even if it is erased from the list later.
ElementPtr listGet(const Elements& list, int index) { return list[checkedIndex(list, index)]; }
int listSize(const Elements& list) { return static_cast<int>(list.size()); }
bool listEmpty(const Elements& list) { return list.empty(); }
// Later elements move down by one: after erasing 0 from a, b, c, index 0 is b. A script that
// erases in a loop should go from the end to the start.
void listErase(Elements& list, int index) { list.erase(list.begin() + checkedIndex(list, index)); }

// The script's element joins the tree; the script may keep using it.
void addElement(Element& parent, const ElementPtr& child) {
    if (!child) throw std::invalid_argument("XMLElement expected");
    // addChild reports a refused child by returning false, which becomes a script error here. A
    // loop in the tree would make elements own each other, so their share counts would not reach
    // zero.
    if (!parent.addChild(child))
        throw std::invalid_argument("an element cannot contain itself or an element that holds it");
}
std::string getName(const Element& e) { return e.GetName(); }
std::string getValue(const Element& e) { return e.GetValue(); }
// The attribute is shared, not copied, and its name and value fields are writable from scripts.
XMLDocument::AttributePtr getAttribute(const Element& e, const std::string& name) { return e.GetAttribute(name); }
std::string elementString(const Element& e) { return e.GetString(""); }
std::string elementStringIndented(const Element& e, const std::string& indent) { return e.GetString(indent); }

// Serves both Load and LoadFromResource. Failure comes back as false and is not thrown, so the
// script has to test the result; GetErrorId is there for the reason.
bool loadResource(XMLDocument& document, const std::string& path) { return document.LoadFromResource(path); }
bool save(XMLDocument& document, const std::string& path) { return document.Save(path); }

}  // namespace

void registerXMLDocumentBindings(lua_State* L) {
    using namespace luabind;
    // The shared_ptr holders make an element built by a script owned by a shared pointer from the
    // start, which is what AddElement and push_back take. The unary plus before the lambdas turns
    // them into plain function pointers, from which luabind can read the argument types.
    // vector_XMLAttribute has no constructor and no changing methods, so scripts can just read
    // such a list.
    module(L)[
        class_<Elements>("vector_XMLElement")
            .def(constructor<>())
            .def("push_back", &listPushBack)
            .def("get", &listGet)
            .def("size", &listSize)
            .def("empty", &listEmpty)
            .def("erase", &listErase),
        class_<Attribute, std::shared_ptr<Attribute>>("XMLAttribute")
            .def(constructor<const std::string&, const std::string&>())
            .def("GetString", &Attribute::GetString)
            .def_readwrite("name", &Attribute::name)
            .def_readwrite("value", &Attribute::value),
        class_<Element, std::shared_ptr<Element>>("XMLElement")
            .def(constructor<const std::string&>())
            .def("GetName", &getName)
            .def("SetName", &Element::SetName)
            .def("GetValue", &getValue)
            .def("SetValue", &Element::SetValue)
            .def("AddElement", &addElement)
            .def("AddAttribute", &Element::AddAttribute)
            .def("GetAttributes", &Element::GetAttributes)
            .def("GetAttribute", &getAttribute)
            .def("HasAttribute", &Element::HasAttribute)
            .def("GetElements", &Element::GetElements)
            .def("GetString", &elementString)
            .def("GetString", &elementStringIndented),
        class_<XMLDocument::Attributes>("vector_XMLAttribute")
            .def("size", +[](const XMLDocument::Attributes& l) { return static_cast<int>(l.size()); })
            .def("get", +[](const XMLDocument::Attributes& l, int index) { return l[checkedIndex(l, index)]; }),
        class_<XMLDocument>("XMLDocument")
            .def(constructor<const std::string&>())
            .def("GetRootElement", &XMLDocument::GetRootElement)
            .def("Load", &loadResource)
            .def("LoadFromResource", &loadResource)
            .def("Save", &save)
            .def("GetErrorId", &XMLDocument::GetErrorId)
    ];
}

}  // namespace QOREngine
