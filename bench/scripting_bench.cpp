// Costs of crossing between the engine and Lua: calling a Lua function through the host's
// guarded call, firing a notification into a Lua handler, and calling a bound engine method
// from Lua beside a plain lua_CFunction doing the same work.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/ScriptManager.h"

using namespace QOREngine;

namespace {

class BenchObject : public Validated {
public:
    virtual ~BenchObject() = default;
    int add(int value) { return m_total += value; }
    int m_total = 0;
    Notification<void(int)> onInt;
};

BenchObject g_object;

// The same work as BenchObject::add, as a plain C function: (object userdata ignored, value).
int rawAdd(lua_State* L) {
    const int value = static_cast<int>(luaL_checkinteger(L, 2));
    lua_pushinteger(L, g_object.add(value));
    return 1;
}

ScriptManager* benchHost() {
    static bool registered = false;
    ScriptManager* host = INSTANCE(ScriptManager);
    if (!registered) {
        registered = true;
        lua_State* L = host->getLuaState();
        using namespace luabind;
        module(L)[class_<BenchObject, LuaCheckedPtr<BenchObject>>("BenchObject")
                      .def("add", &BenchObject::add)
                      .property("onInt", &checkedMember<&BenchObject::onInt>)];
        globals(L)["object"] = LuaCheckedPtr<BenchObject>(&g_object);
        lua_register(L, "rawAdd", &rawAdd);
        host->doString(
            "function identity(x) return x end\n"
            "function callBound(n) local o = object for i = 1, n do o:add(1) end end\n"
            "function callRaw(n) local o = object for i = 1, n do rawAdd(o, 1) end end\n"
            "function callEmpty(n) local o = object for i = 1, n do end end\n"
            "count = 0\n"
            "object.onInt:add(function(v) count = count + v end)\n");
    }
    return host;
}

// A Lua function called from C++ through the guarded call (argument and one result).
void BM_GuardedCallIntoLua(benchmark::State& state) {
    ScriptManager* host = benchHost();
    lua_State* L = host->getLuaState();
    for (auto _ : state) {
        lua_getglobal(L, "identity");
        lua_pushinteger(L, 7);
        host->guardedCall(1, 1);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// The bare lua_pcall without a message handler, for the cost of the guard itself.
void BM_BarePcallIntoLua(benchmark::State& state) {
    ScriptManager* host = benchHost();
    lua_State* L = host->getLuaState();
    for (auto _ : state) {
        lua_getglobal(L, "identity");
        lua_pushinteger(L, 7);
        lua_pcall(L, 1, 1, 0);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// The engine fires a notification with one Lua handler connected.
void BM_NotifyIntoLuaHandler(benchmark::State& state) {
    benchHost();
    for (auto _ : state) g_object.onInt.notify(1);
    state.SetItemsProcessed(state.iterations());
}

// From Lua, per call: a bound method through the checked pointer, a plain C function, and
// the empty loop (subtract it for the call alone).
void runLuaLoop(benchmark::State& state, const char* function) {
    ScriptManager* host = benchHost();
    lua_State* L = host->getLuaState();
    const int perIteration = 1000;
    for (auto _ : state) {
        lua_getglobal(L, function);
        lua_pushinteger(L, perIteration);
        host->guardedCall(1, 0);
    }
    state.SetItemsProcessed(state.iterations() * perIteration);
}
void BM_LuaCallsBoundMethod(benchmark::State& state) { runLuaLoop(state, "callBound"); }
void BM_LuaCallsPlainCFunction(benchmark::State& state) { runLuaLoop(state, "callRaw"); }
void BM_LuaEmptyLoop(benchmark::State& state) { runLuaLoop(state, "callEmpty"); }

BENCHMARK(BM_GuardedCallIntoLua);
BENCHMARK(BM_BarePcallIntoLua);
BENCHMARK(BM_NotifyIntoLuaHandler);
BENCHMARK(BM_LuaCallsBoundMethod);
BENCHMARK(BM_LuaCallsPlainCFunction);
BENCHMARK(BM_LuaEmptyLoop);

}  // namespace
