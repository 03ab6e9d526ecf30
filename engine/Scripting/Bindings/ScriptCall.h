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

// The one body of the calls below: pushes the function (pushFunction answers false when there
// is none), calls it with the arguments keeping nresults results, lets take read them, and
// restores the stack.
template <class PushFunction, class Take, class... Args>
bool callScript(PushFunction pushFunction, int nresults, Take take, Args&&... args) {
    ScriptManager* host = ScriptManager::existing();
    if (!host) return false;
    lua_State* L = host->getLuaState();
    const int top = lua_gettop(L);
    if (!pushFunction(L)) return false;
    bool success = callPushedFunction(host, top, nresults, std::forward<Args>(args)...);
    success = success && take(L);
    lua_settop(L, top);
    return success;
}

inline bool takeNothing(lua_State*) { return true; }

}  // namespace detail

template <class... Args>
bool callScriptGlobal(const char* name, Args&&... args) {
    return detail::callScript([name](lua_State* L) { return detail::pushScriptGlobal(L, name); }, 0,
                              &detail::takeNothing, std::forward<Args>(args)...);
}

template <class R, class... Args>
bool callScriptGlobalForResult(R& result, const char* name, Args&&... args) {
    return detail::callScript([name](lua_State* L) { return detail::pushScriptGlobal(L, name); }, 1,
                              [&result](lua_State* L) { return detail::takeScriptResult(L, result); },
                              std::forward<Args>(args)...);
}

template <class... Args>
bool callScriptFunction(const ScriptReference& function, Args&&... args) {
    return detail::callScript([&function](lua_State* L) { return function.push(L); }, 0, &detail::takeNothing,
                              std::forward<Args>(args)...);
}

template <class R, class... Args>
bool callScriptFunctionForResult(R& result, const ScriptReference& function, Args&&... args) {
    return detail::callScript([&function](lua_State* L) { return function.push(L); }, 1,
                              [&result](lua_State* L) { return detail::takeScriptResult(L, result); },
                              std::forward<Args>(args)...);
}

}  // namespace QOREngine
