// The guarded operators of class instances (guardInstanceOperators, CheckedPtrBinding.h).
#include "Scripting/Bindings/CheckedPtrBinding.h"

#include <cstring>
#include <string>

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/format_signature.hpp>
#include <luabind/detail/object_rep.hpp>

#include "Core/Log/Log.h"
#include "Scripting/Bindings/FastMethods.h"

namespace QOREngine {

namespace {

// luabind's one operator function, shared by every entry of the instance metatable (the entry's
// upvalues tell it which operator it answers). Found when the guards are installed.
lua_CFunction g_luabindOperator = nullptr;

// What a script value at index holds.
struct Held {
    luabind::detail::object_rep* instance = nullptr;  // null: not a class instance
    bool destroyed = false;
    uint32_t objectId = 0;                             // of the destroyed object
};

// Looks at the instance at index through luabind's own conversion: asked for a class that no
// object has, its holder converts the object (get_pointer, which logs the access rows and throws
// DeadObjectAccess for a destroyed one) and then finds no cast, cheaply. The answer says whether
// the object is destroyed; other exceptions go on.
QOR_LUABIND_RECORD_ACCESS Held inspect(lua_State* L, int index) {
    Held held;
    held.instance = luabind::detail::get_instance(L, index);
    if (!held.instance) return held;
    try {
        held.instance->get_instance(luabind::detail::unknown_class);
    } catch (const DeadObjectAccess& dead) {
        held.destroyed = true;
        held.objectId = dead.objectId();
    }
    return held;
}

QOR_LUABIND_RECORD_ACCESS const char* constPrefix(const Held& held) {
    return held.instance->is_const() ? "const " : "";
}

QOR_LUABIND_RECORD_ACCESS const char* className(const Held& held) {
    const char* name = held.instance->crep()->name();
    return name ? name : "?";
}

// Whether one of the first two values is an instance whose class (or the script's own fields on
// it) has the operator, looked up as luabind's function looks it up.
bool operandHasOperator(lua_State* L, const char* name) {
    for (int index = 1; index <= 2; ++index) {
        if (!luabind::detail::get_instance(L, index)) continue;
        lua_pushstring(L, name);
        lua_gettable(L, index);
        const bool found = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (found) return true;
    }
    return false;
}

// luabind's error for an operator that no operand has, with its text. Raised here because
// luabind's function keeps a std::string across lua_error (leaking a long class name) and
// asserts when the first value is not an instance (1 - entity, "text" .. button); the class
// named is then the second value's.
QOR_LUABIND_RECORD_ACCESS int raiseNoSuchOperator(lua_State* L, const char* name) {
    luabind::detail::object_rep* named = luabind::detail::get_instance(L, 1);
    if (!named) named = luabind::detail::get_instance(L, 2);
    {
        const std::string className = named ? luabind::detail::get_class_name(L, named->crep()->type()) : "?";
        lua_pushfstring(L, "%sclass %s: no %s operator defined.", named && named->is_const() ? "const " : "",
                        className.c_str(), name);
    }
    return lua_error(L);
}

// The operators whose guards differ: each entry of the instance metatable gets the guard of its
// operator when the guards are installed.
enum class OperatorKind { ToString, Equality, Call, Other };

// In place of luabind's operator function in the instance metatable (same upvalues: the
// operator's name, and whether it takes one operand).
template <OperatorKind Kind>
int guardedOperator(lua_State* L) {
    constexpr bool toString = Kind == OperatorKind::ToString;
    constexpr bool equality = Kind == OperatorKind::Equality;
    // Only the operators that an operand must have look for it by name.
    const char* name = nullptr;
    if constexpr (!toString && !equality) {
        name = lua_tostring(L, lua_upvalueindex(1));
        if (!name) return g_luabindOperator(L);
    }
    // The operands luabind's function looks at: the callee of a call, else the first two values
    // (a unary operator's second is nil or the operand again).
    int operands = lua_gettop(L) < 2 ? lua_gettop(L) : 2;
    if (Kind == OperatorKind::Call && operands > 1) operands = 1;

    Held held[2];
    runAsLuabindCall(L, [&] {
        for (int i = 0; i < operands; ++i) {
            held[i] = inspect(L, i + 1);
            // Only tostring and == answer for a destroyed object: the others raise the error of
            // its conversion, before the next operand is looked at.
            if (held[i].destroyed && !toString && !equality) throw DeadObjectAccess(held[i].objectId);
        }
        return 0;
    });

    if (toString && held[0].destroyed) {
        lua_pushfstring(L, "%s%s object: deleted (ID %d)", constPrefix(held[0]), className(held[0]),
                        static_cast<int>(held[0].objectId));
        return 1;
    }
    if (equality && (held[0].destroyed || held[1].destroyed)) {
        // Both values share the destroyed object's liveness record, so its id, when they hold
        // one object; a live object is never equal to a destroyed one.
        lua_pushboolean(L, held[0].destroyed && held[1].destroyed && held[0].objectId == held[1].objectId);
        return 1;
    }
    // luabind's function answers tostring and == of any instance itself; other operators only
    // when an operand has them.
    if (!toString && !equality && !operandHasOperator(L, name)) return raiseNoSuchOperator(L, name);
    return g_luabindOperator(L);
}

// The guard of the operator that luabind's function answers for the name.
lua_CFunction guardFor(const char* name) {
    if (std::strcmp(name, "__tostring") == 0) return &guardedOperator<OperatorKind::ToString>;
    if (std::strcmp(name, "__eq") == 0) return &guardedOperator<OperatorKind::Equality>;
    if (std::strcmp(name, "__call") == 0) return &guardedOperator<OperatorKind::Call>;
    return &guardedOperator<OperatorKind::Other>;
}

}  // namespace

void guardInstanceOperators(lua_State* L) {
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, luabind::detail::class_registry::get_registry(L)->cpp_instance());
    if (!lua_istable(L, -1)) {
        INSTANCE(Log)->error("The script classes' instance metatable is missing: operators stay unguarded.");
        lua_settop(L, top);
        return;
    }
    const int metatable = lua_gettop(L);
    for (int op = 0; op < luabind::detail::number_of_operators; ++op) {
        const char* name = luabind::detail::get_operator_name(op);
        lua_getfield(L, metatable, name);
        const int entry = lua_gettop(L);
        const lua_CFunction function = lua_tocfunction(L, entry);
        const lua_CFunction guard = guardFor(name);
        if (function == guard) {
            lua_settop(L, metatable);
            continue;
        }
        int upvalues = 0;
        while (function && lua_getupvalue(L, entry, upvalues + 1)) ++upvalues;
        if (!function || upvalues != 2 || (g_luabindOperator && function != g_luabindOperator)) {
            // Not the operator function this binding layer knows: the entry stays as it is.
            INSTANCE(Log)->error("The script classes' operator %s is not luabind's own: it stays unguarded.", name);
            lua_settop(L, metatable);
            continue;
        }
        g_luabindOperator = function;
        // The same upvalues (pushed above, in order).
        lua_pushcclosure(L, guard, 2);
        lua_setfield(L, metatable, name);
        lua_settop(L, metatable);
    }
    lua_settop(L, top);
}

}  // namespace QOREngine
