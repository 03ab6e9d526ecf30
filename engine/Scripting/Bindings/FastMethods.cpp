// Installing the direct method entries (FastMethods.h) and the cache of handler receivers
// (CheckedPtrBinding.h).
#include "Scripting/Bindings/FastMethods.h"

#include <cstring>

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

namespace QOREngine {

namespace fast {

namespace {

// Walks the whole registry comparing names by text; records without a name are passed over, and
// null means no match.
luabind::detail::class_rep* findClass(lua_State* L, const char* className) {
    for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
        luabind::detail::class_rep* rep = entry.second;
        if (rep && rep->name() && std::strcmp(rep->name(), className) == 0) return rep;
    }
    return nullptr;
}

}  // namespace

bool installEntry(lua_State* L, const char* className, const char* name, lua_CFunction fastEntry,
                  lua_CFunction* original) {
    luabind::detail::class_rep* owner = findClass(L, className);
    if (!owner) return false;
    const int top = lua_gettop(L);
    owner->get_table(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    const int registered = lua_gettop(L);
    // A name the class lacks reads as nil and fails here; nothing has been written yet, so
    // restoring the stack is enough.
    if (!lua_iscfunction(L, registered) || !luabind::detail::is_luabind_function(L, registered)) {
        lua_settop(L, top);
        return false;
    }
    const lua_CFunction registeredEntry = lua_tocfunction(L, registered);
    // The saved function is shared by every install of the same function list, so it can stand for
    // one entry only. A repeated install on the same table is turned down: saving the fast entry
    // here would make its fallback call itself forever.
    if (*original && *original != registeredEntry) {
        lua_settop(L, top);
        return false;
    }
    *original = registeredEntry;

    // The same upvalues: luabind's entry, called from ours, finds its function object there.
    int upvalues = 0;
    while (lua_getupvalue(L, registered, upvalues + 1)) ++upvalues;
    // Pops the upvalues pushed by the loop, in their order, and leaves the new closure on top.
    lua_pushcclosure(L, fastEntry, upvalues);
    const int replacement = lua_gettop(L);

    // The owner is in this registry too, so its own table is switched by the same pass.
    for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
        luabind::detail::class_rep* rep = entry.second;
        if (!rep) continue;
        rep->get_table(L);
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        // Compares the closure itself, not its C function: an override that shares luabind's entry
        // point but has other upvalues is left alone.
        const bool inherited = lua_rawequal(L, -1, registered) != 0;
        lua_pop(L, 1);
        if (inherited) {
            lua_pushstring(L, name);
            lua_pushvalue(L, replacement);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return true;
}

}  // namespace fast

namespace detail {

namespace {

// The instance has no fields of its own: its user value is still its class's table (a
// script's first assignment of a field gives it a table of its own).
QOR_LUABIND_RECORD_ACCESS bool hasNoOwnFields(lua_State* L, int index) {
    luabind::detail::object_rep* rep = luabind::detail::get_instance(L, index);
    if (!rep) return false;
    lua_getuservalue(L, index);
    rep->crep()->get_table(L);
    const bool plain = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return plain;
}

}  // namespace

// True leaves the object on top of the stack; false leaves the stack as it was.
bool pushCachedScriptObject(lua_State* L, const void* kind, const void* record) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, kind);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_rawgetp(L, -1, record);
    // A collected object reads as nil. One with fields of its own is not reused, so those fields
    // do not show up on a later push.
    if (lua_type(L, -1) == LUA_TUSERDATA && hasNoOwnFields(L, -1)) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

// Expects the object on top of the stack and leaves it there; an earlier entry for the same record
// is overwritten.
void rememberScriptObject(lua_State* L, const void* kind, const void* record) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, kind);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        // Weak values: the cache alone does not keep an object alive.
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, kind);
    }
    lua_pushvalue(L, -2);
    lua_rawsetp(L, -2, record);
    lua_pop(L, 1);
}

}  // namespace detail

}  // namespace QOREngine
