#pragma once
// The script face of Notification<void(Args...)>: add (a Lua function, returns a Connection),
// removeAll (every slot but the engine's watches, Notification::addWatch) and notify. A
// connected Lua function is a script slot: it is called through the host's guarded call, so an
// error in it is logged with its traceback. When the engine fired the notification the remaining
// slots and the frame go on; when a script fired it (notify), the remaining slots of that firing
// are skipped and the error reaches the script, whose caller reports it again. The host releases
// every script slot before it closes the Lua state.
//
// A family whose notifications have a signature not yet registered here adds its class with
//   registerNotificationClass<void(Hotkey)>(L, "Notification_Hotkey");
// Engine objects in the arguments (T*) reach Lua as checked pointers once the family of T has
// called registerCheckedType<T>(); by-value class arguments need their class registered.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Core/Log/Log.h"
#include "Core/Notification/Notification.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {

// How one handler argument travels between C++ and Lua.
template <class A, class Enable = void>
struct ScriptArgument {
    // Class values (Hotkey, FBPerson): copies, through their registered class.
    using FromLua = A;
    static void push(lua_State* L, const A& value) { luabind::detail::convert_to_lua(L, value); }
    static const A& fromLua(const A& value) { return value; }
};

template <>
struct ScriptArgument<bool> {
    using FromLua = bool;
    static void push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
    static bool fromLua(bool value) { return value; }
};

template <class A>
struct ScriptArgument<A, std::enable_if_t<std::is_arithmetic<A>::value && !std::is_same<A, bool>::value>> {
    using FromLua = A;
    static void push(lua_State* L, A value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static A fromLua(A value) { return value; }
};

template <>
struct ScriptArgument<const std::string&> {
    using FromLua = const std::string&;
    static void push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
    static const std::string& fromLua(const std::string& value) { return value; }
};

template <class T>
struct ScriptArgument<T*, std::enable_if_t<std::is_class<T>::value>> {
    using FromLua = const luabind::object&;
    static void push(lua_State* L, T* object) {
        if (!object) {
            lua_pushnil(L);
        } else if (ScriptObjectType<T>::push) {
            ScriptObjectType<T>::push(L, object);
        } else {
            throw std::runtime_error("an engine object argument has no registered script class");
        }
    }
    static T* fromLua(const luabind::object& value) {
        if (!ScriptObjectType<T>::pull) throw std::runtime_error("an engine object argument has no registered script class");
        return ScriptObjectType<T>::pull(value);
    }
};

// Whether the slots being called now were fired by a script's notify (on this thread). A slot
// clears it while its own function runs, so what that function fires is judged on its own.
inline bool& scriptFiredDelivery() {
    thread_local bool fired = false;
    return fired;
}

struct ScriptFiredDeliveryScope {
    explicit ScriptFiredDeliveryScope(bool fired) : m_saved(scriptFiredDelivery()) { scriptFiredDelivery() = fired; }
    ~ScriptFiredDeliveryScope() { scriptFiredDelivery() = m_saved; }
    ScriptFiredDeliveryScope(const ScriptFiredDeliveryScope&) = delete;
    ScriptFiredDeliveryScope& operator=(const ScriptFiredDeliveryScope&) = delete;
    bool m_saved;
};

// The state shared by a script slot and the host's release of it.
struct ScriptSlotState {
    ScriptSlotState(lua_State* L, int functionIndex) : function(L, functionIndex) {}
    ScriptReference function;
    Connection connection;
    // Calls of this handler under way: more than one when its notification fired again from
    // inside it (what the handler did made the same control notify anew).
    int depth = 0;
};

// How deep a handler may run inside itself before the log says so: past this it is a loop (a
// value set in a handler that differs every time, a focus moved back and forth), not an answer.
constexpr int kDeepHandlerReentry = 8;

template <class... Args>
class ScriptSlot {
public:
    explicit ScriptSlot(std::shared_ptr<ScriptSlotState> state) : m_state(std::move(state)) {}

    void operator()(Args... args) const {
        ScriptManager* host = ScriptManager::existing();
        if (!host) return;
        lua_State* L = host->getLuaState();
        const int top = lua_gettop(L);
        if (!lua_checkstack(L, static_cast<int>(sizeof...(Args)) + 2) || !m_state->function.push(L)) return;
        try {
            (ScriptArgument<Args>::push(L, args), ...);
        } catch (const std::exception& error) {
            INSTANCE(Log)->error("Can't pass the arguments to a script handler: %s", error.what());
            lua_settop(L, top);
            return;
        }
        const bool firedByScript = scriptFiredDelivery();
        bool called = false;
        {
            ScriptFiredDeliveryScope ownCall(false);
            struct Depth {
                explicit Depth(int& depth) : m_depth(depth) { ++m_depth; }
                ~Depth() { --m_depth; }
                int& m_depth;
            } depth(m_state->depth);
            // Once per loop, where it passes the bound; the calls go on as the script makes them.
            if (m_state->depth == kDeepHandlerReentry + 1)
                INSTANCE(Log)->warning("A script handler runs inside itself more than %d levels deep: what it does "
                                       "makes its own notification fire again",
                                       kDeepHandlerReentry);
            called = host->guardedCall(static_cast<int>(sizeof...(Args)), 0);
        }
        lua_settop(L, top);
        // Out through the delivery (its guards unwind) into the binding call of the script's
        // notify, which raises it as that script's Lua error.
        if (!called && firedByScript) throw std::runtime_error("a handler of the notification raised an error");
    }

private:
    std::shared_ptr<ScriptSlotState> m_state;
};

// A function, or a value whose metatable has __call: what a handler may be. Anything else is
// refused when it is added, not each time the notification fires.
inline bool isCallable(const luabind::object& value) {
    const int type = luabind::type(value);
    if (type == LUA_TFUNCTION) return true;
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) return false;
    lua_State* L = value.interpreter();
    value.push(L);
    const bool hasCall = luaL_getmetafield(L, -1, "__call") != 0;
    lua_pop(L, hasCall ? 2 : 1);
    return hasCall;
}

// Connects a Lua function (any callable value) after the existing slots.
template <class... Args>
Connection addLuaFunction(Notification<void(Args...)>& notification, const luabind::object& function) {
    lua_State* L = function.interpreter();
    if (!L || !ScriptManager::existing()) return Connection();
    if (!isCallable(function)) throw std::invalid_argument("add expects a function");
    // Its owner is going (an entity inside its onDestroy, say): the function would never run.
    if (notification.isClosed())
        throw std::runtime_error("add: the notification has fired for the last time (its owner is being destroyed)");
    // L is the calling script's thread (a coroutine, maybe): the function is taken from there.
    function.push(L);
    auto state = std::make_shared<ScriptSlotState>(L, lua_gettop(L));
    lua_pop(L, 1);
    if (!state->function.isValid()) return Connection();
    Connection connection = notification.add(ScriptSlot<Args...>(state));
    state->connection = connection;
    // When the host closes, the slot disconnects itself (the state may die with it).
    state->function.setOnRelease(
        [](void* context) {
            Connection connection = static_cast<ScriptSlotState*>(context)->connection;  // the state may die in remove
            connection.remove();
        },
                                 state.get());
    return connection;
}

template <class... Args>
void notifyFromLua(Notification<void(Args...)>& notification, typename ScriptArgument<Args>::FromLua... args) {
    ScriptFiredDeliveryScope firedByScript(true);
    notification.notify(ScriptArgument<Args>::fromLua(args)...);
}

// The engine's watches stay (an object forgetting an entity it holds when the entity goes).
template <class... Args>
void removeAllFromLua(Notification<void(Args...)>& notification) {
    notification.removeAllButWatches();
}

template <class Signature>
struct NotificationClass;

template <class... Args>
struct NotificationClass<void(Args...)> {
    using Type = Notification<void(Args...)>;
    static luabind::scope declare(const char* name, bool withNotify) {
        luabind::class_<Type, LuaCheckedPtr<Type>> cls(name);
        cls.def("add", &addLuaFunction<Args...>).def("removeAll", &removeAllFromLua<Args...>);
        if (withNotify) cls.def("notify", &notifyFromLua<Args...>);
        return std::move(cls);
    }
};

// Registers the script class of one notification signature.
template <class Signature>
void registerNotificationClass(lua_State* L, const char* name, bool withNotify = true) {
    luabind::module(L)[NotificationClass<Signature>::declare(name, withNotify)];
}

}  // namespace QOREngine
