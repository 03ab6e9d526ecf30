#pragma once
// Calling Lua from engine code that has C++ values to pass (registrations, console commands,
// callbacks kept as ScriptReference). Every call goes through ScriptManager::guardedCall: a Lua
// error is logged with its traceback, the stack is restored and the call answers false.
//
//   callScriptGlobal("displayMessage", text);                  // without a result
//   Vector2f position;
//   if (callScriptGlobalForResult(position, "getStartPosition", level)) ...
//   callScriptFunction(*m_callback, entity);                   // a kept Lua function
//
// Arguments are converted by luabind (numbers, strings, registered classes, LuaCheckedPtr<T>).
// A result that does not convert to R leaves it unchanged and answers false.
#include <exception>
#include <utility>

#include "Core/Log/Log.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {

namespace detail {

// Pushes the arguments; false (stack restored, error logged) when one cannot be converted.
template <class... Args>
bool pushScriptArguments(lua_State* L, int top, Args&&... args) {
    try {
        (luabind::detail::convert_to_lua(L, std::forward<Args>(args)), ...);
        return true;
    } catch (const std::exception& error) {
        INSTANCE(Log)->error("Can't pass the arguments to a script function: %s", error.what());
        lua_settop(L, top);
        return false;
    }
}

// Expects the function on top; calls it with the arguments and keeps nresults results.
template <class... Args>
bool callPushedFunction(ScriptManager* host, int top, int nresults, Args&&... args) {
    lua_State* L = host->getLuaState();
    if (!lua_checkstack(L, static_cast<int>(sizeof...(Args)) + 2)) {
        lua_settop(L, top);
        return false;
    }
    if (!pushScriptArguments(L, top, std::forward<Args>(args)...)) return false;
    return host->guardedCall(static_cast<int>(sizeof...(Args)), nresults);
}

template <class R>
bool takeScriptResult(lua_State* L, R& result) {
    boost::optional<R> value = luabind::object_cast_nothrow<R>(luabind::object(luabind::from_stack(L, -1)));
    if (!value) return false;
    result = *value;
    return true;
}

// Pushes the global function; false (nothing pushed) when it is not a function.
inline bool pushScriptGlobal(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace detail

template <class... Args>
bool callScriptGlobal(const char* name, Args&&... args) {
    ScriptManager* host = ScriptManager::existing();
    if (!host) return false;
    lua_State* L = host->getLuaState();
    const int top = lua_gettop(L);
    if (!detail::pushScriptGlobal(L, name)) return false;
    const bool success = detail::callPushedFunction(host, top, 0, std::forward<Args>(args)...);
    lua_settop(L, top);
    return success;
}

template <class R, class... Args>
bool callScriptGlobalForResult(R& result, const char* name, Args&&... args) {
    ScriptManager* host = ScriptManager::existing();
    if (!host) return false;
    lua_State* L = host->getLuaState();
    const int top = lua_gettop(L);
    if (!detail::pushScriptGlobal(L, name)) return false;
    bool success = detail::callPushedFunction(host, top, 1, std::forward<Args>(args)...);
    success = success && detail::takeScriptResult(L, result);
    lua_settop(L, top);
    return success;
}

template <class... Args>
bool callScriptFunction(const ScriptReference& function, Args&&... args) {
    ScriptManager* host = ScriptManager::existing();
    if (!host) return false;
    lua_State* L = host->getLuaState();
    const int top = lua_gettop(L);
    if (!function.push(L)) return false;
    const bool success = detail::callPushedFunction(host, top, 0, std::forward<Args>(args)...);
    lua_settop(L, top);
    return success;
}

template <class R, class... Args>
bool callScriptFunctionForResult(R& result, const ScriptReference& function, Args&&... args) {
    ScriptManager* host = ScriptManager::existing();
    if (!host) return false;
    lua_State* L = host->getLuaState();
    const int top = lua_gettop(L);
    if (!function.push(L)) return false;
    bool success = detail::callPushedFunction(host, top, 1, std::forward<Args>(args)...);
    success = success && detail::takeScriptResult(L, result);
    lua_settop(L, top);
    return success;
}

}  // namespace QOREngine
