// The list classes of the script interface: zero-based lists of one element type. An index
// outside 0 to size-1 raises the Lua error "index out of range" instead of touching memory.
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Entity/Entity.h"
#include "Core/Math/Vector2.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {


class CompositionElement;
class Profile;

namespace {

template <class List>
size_t checkedIndex(const List& list, int index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) throw std::out_of_range("index out of range");
    return static_cast<size_t>(index);
}

template <class T>
struct ValueList {
    using List = std::vector<T>;
    static T get(const List& list, int index) { return list[checkedIndex(list, index)]; }
    static void erase(List& list, int index) { list.erase(list.begin() + checkedIndex(list, index)); }
    static void pushBack(List& list, const T& value) { list.push_back(value); }
    static int size(const List& list) { return static_cast<int>(list.size()); }
    static void clear(List& list) { list.clear(); }

    static luabind::scope declare(const char* name) {
        using namespace luabind;
        return class_<List>(name)
            .def(constructor<>())
            .def("push_back", &pushBack)
            .def("get", &get)
            .def("size", &size)
            .def("erase", &erase)
            .def("clear", &clear);
    }
};

// Lists of engine objects (std::vector<T*>, as their owners hold them): elements reach scripts
// as checked pointers once T's family has called registerCheckedType<T>().
template <class T>
struct ObjectList : ValueList<T*> {
    using List = std::vector<T*>;
    static void pushBack(List& list, const luabind::object& value) {
        list.push_back(ScriptArgument<T*>::fromLua(value));
    }
};

// luabind passes the calling state to a lua_State* parameter without taking a script argument.
template <class T>
luabind::object objectListGet(lua_State* L, const std::vector<T*>& list, int index) {
    const int top = lua_gettop(L);
    T* element = list[checkedIndex(list, index)];
    ScriptArgument<T*>::push(L, element);
    luabind::object result(luabind::from_stack(L, -1));
    lua_settop(L, top);
    return result;
}

template <class T>
luabind::scope declareObjectList(const char* name, bool constructible, bool editable) {
    using namespace luabind;
    using List = std::vector<T*>;
    class_<List> cls(name);
    if (constructible) cls.def(constructor<>());
    cls.def("get", &objectListGet<T>).def("size", &ObjectList<T>::size);
    if (editable)
        cls.def("push_back", &ObjectList<T>::pushBack)
            .def("erase", &ObjectList<T>::erase)
            .def("clear", &ObjectList<T>::clear);
    return std::move(cls);
}

// Snapshots of engine objects handed to scripts (Entity::getChilds): each element is a checked
// pointer, so a list kept beyond its elements' lives reports them as destroyed instead of
// reading freed memory.
template <class T>
luabind::object checkedListGet(lua_State* L, const std::vector<LuaCheckedPtr<T>>& list, int index) {
    const int top = lua_gettop(L);
    const LuaCheckedPtr<T>& element = list[checkedIndex(list, index)];
    if (element.isAlive())
        luabind::detail::convert_to_lua(L, element);
    else
        lua_pushnil(L);
    luabind::object result(luabind::from_stack(L, -1));
    lua_settop(L, top);
    return result;
}

template <class T>
luabind::scope declareCheckedList(const char* name) {
    using namespace luabind;
    using List = std::vector<LuaCheckedPtr<T>>;
    class_<List> cls(name);
    cls.def(constructor<>()).def("get", &checkedListGet<T>).def("size", &ValueList<LuaCheckedPtr<T>>::size);
    return std::move(cls);
}

}  // namespace

void registerListBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        declareObjectList<CompositionElement>("vector_composition_element", true, true),
        declareCheckedList<Entity>("vector_entity"),
        declareObjectList<Profile>("vector_profiles", false, false),
        ValueList<unsigned short>::declare("vector_unsigned_short"),
        ValueList<Vector2f>::declare("vector_Vector2f"),
        ValueList<float>::declare("vector_float"),
        ValueList<std::string>::declare("vector_string")
    ];
}

}  // namespace QOREngine
