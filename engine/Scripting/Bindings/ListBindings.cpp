// The list classes of the script interface: zero-based lists of one element type. An index
// outside 0 to size-1 raises the Lua error "index out of range" instead of touching memory.
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Entity/Entity.h"
#include "Core/Math/Vector2.h"
#include "GameObjects/Composition/CompositionElement.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {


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

// Lists of engine objects that their owner hands out itself (std::vector<T*> by reference, as
// the owner holds it; vector_profiles): read-only, each get reads the owner's current list, and
// elements reach scripts as T's family pushes them (ScriptObjectType<T>). luabind passes the
// calling state to a lua_State* parameter without taking a script argument.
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
luabind::scope declareObjectList(const char* name) {
    using namespace luabind;
    using List = std::vector<T*>;
    class_<List> cls(name);
    cls.def("get", &objectListGet<T>).def("size", &ValueList<T*>::size);
    return std::move(cls);
}

// Lists of engine objects that scripts keep (Entity::getChilds, a composition's elements, lists
// a script fills): each element is a checked pointer, so a list kept beyond its elements' lives
// gives nil for them instead of reading freed memory.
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
void checkedListPushBack(std::vector<LuaCheckedPtr<T>>& list, const luabind::object& value) {
    list.push_back(LuaCheckedPtr<T>(ScriptArgument<T*>::fromLua(value)));
}

// An editable list can also be filled, erased and cleared by scripts.
template <class T>
luabind::scope declareCheckedList(const char* name, bool editable) {
    using namespace luabind;
    using List = std::vector<LuaCheckedPtr<T>>;
    class_<List> cls(name);
    cls.def(constructor<>()).def("get", &checkedListGet<T>).def("size", &ValueList<LuaCheckedPtr<T>>::size);
    if (editable)
        cls.def("push_back", &checkedListPushBack<T>)
            .def("erase", &ValueList<LuaCheckedPtr<T>>::erase)
            .def("clear", &ValueList<LuaCheckedPtr<T>>::clear);
    return std::move(cls);
}

}  // namespace

void registerListBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        declareCheckedList<CompositionElement>("vector_composition_element", true),
        declareCheckedList<Entity>("vector_entity", false),
        declareObjectList<Profile>("vector_profiles"),
        ValueList<unsigned short>::declare("vector_unsigned_short"),
        ValueList<Vector2f>::declare("vector_Vector2f"),
        ValueList<float>::declare("vector_float"),
        ValueList<std::string>::declare("vector_string")
    ];
}

}  // namespace QOREngine
