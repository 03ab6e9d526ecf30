// Costs of crossing between the engine and Lua: calling a Lua function through the host's
// guarded call, firing a notification into a Lua handler, and calling a bound engine method
// from Lua beside a plain lua_CFunction doing the same work. The drawn objects' hot methods
// (setXY, setRotationDeg, getX, setVisible on a real rendered object, through the script
// interface the game sees) beside a plain C function doing the same work, and an entity's
// update handler fired from the engine.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Core/Entity/Entity.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"
#include "GameObjects/RenderedObject.h"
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

// The rendered object of the scripts below, made by the script (CreateRenderedObject).
RenderedObject* g_rendered = nullptr;

// The same work as setXY, as a plain C function: (object userdata ignored, x, y).
int rawSetXY(lua_State* L) {
    const float x = static_cast<float>(luaL_checknumber(L, 2));
    const float y = static_cast<float>(luaL_checknumber(L, 3));
    g_rendered->setXY(x, y);
    return 0;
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
        lua_register(L, "rawSetXY", &rawSetXY);
        host->doString(
            "function identity(x) return x end\n"
            "function callBound(n) local o = object for i = 1, n do o:add(1) end end\n"
            "function callRaw(n) local o = object for i = 1, n do rawAdd(o, 1) end end\n"
            "function callEmpty(n) local o = object for i = 1, n do end end\n"
            "count = 0\n"
            "object.onInt:add(function(v) count = count + v end)\n"
            "rendered = CreateRenderedObject()\n"
            "function callSetXY(n) local o = rendered for i = 1, n do o:setXY(i, 2) end end\n"
            "function callRawSetXY(n) local o = rendered for i = 1, n do rawSetXY(o, i, 2) end end\n"
            "function callSetRotation(n) local o = rendered for i = 1, n do o:setRotationDeg(i) end end\n"
            "function callGetX(n) local o = rendered for i = 1, n do o:getX() end end\n"
            "function callGetPosition(n) local o = rendered for i = 1, n do o:getPosition() end end\n"
            "function callSetVisible(n) local o = rendered for i = 1, n do o:setVisible(true) end end\n"
            "function callSetScale(n) local o = rendered for i = 1, n do o:setScale(0.5) end end\n"
            "function callSetColor(n) local o = rendered for i = 1, n do o:setColor(1, 1, 1, 0.5) end end\n"
            "function callIndexSetXY(n) local o, f = rendered for i = 1, n do f = o.setXY end return f end\n"
            "function callSetXYFunction(n) local o, f = rendered, rendered.setXY for i = 1, n do f(o, i, 2) end end\n"
            "function callSpriteUpdate(n)\n"
            "  local o = rendered\n"
            "  for i = 1, n do o:setXY(i + 0.5, 2.5) o:setRotationDeg(i * 0.1) end\n"
            "end\n"
            "updates = 0\n"
            "rendered.onUpdate:add(function(self, dt) updates = updates + 1 end)\n"
            "moved = CreateRenderedObject()\n"
            "moved.onUpdate:add(function(self, dt) self:setXY(dt, 1) self:setRotationDeg(dt) end)\n");
        luabind::object rendered = globals(L)["rendered"];
        g_rendered = luabind::object_cast<RenderedObject*>(rendered);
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
void BM_LuaCallsSetXY(benchmark::State& state) { runLuaLoop(state, "callSetXY"); }
void BM_LuaCallsPlainSetXY(benchmark::State& state) { runLuaLoop(state, "callRawSetXY"); }
// The two halves of o:setXY(x, y): finding the method on the object (o.setXY), and calling the
// function found with the receiver and the arguments.
void BM_LuaFindsSetXY(benchmark::State& state) { runLuaLoop(state, "callIndexSetXY"); }
void BM_LuaCallsFoundSetXY(benchmark::State& state) { runLuaLoop(state, "callSetXYFunction"); }
void BM_LuaCallsSetRotationDeg(benchmark::State& state) { runLuaLoop(state, "callSetRotation"); }
void BM_LuaCallsGetX(benchmark::State& state) { runLuaLoop(state, "callGetX"); }
// A value getter: the script receives its own copy of the position.
void BM_LuaCallsGetPosition(benchmark::State& state) { runLuaLoop(state, "callGetPosition"); }
void BM_LuaCallsSetVisible(benchmark::State& state) { runLuaLoop(state, "callSetVisible"); }
void BM_LuaCallsSetScale(benchmark::State& state) { runLuaLoop(state, "callSetScale"); }
void BM_LuaCallsSetColorRGBA(benchmark::State& state) { runLuaLoop(state, "callSetColor"); }
// A sprite's update as the sprite benchmark's handler makes it: setXY and setRotationDeg.
void BM_LuaSpriteUpdateTwoCalls(benchmark::State& state) { runLuaLoop(state, "callSpriteUpdate"); }

// The engine fires an entity's update notification into its Lua handler (self and dt), with
// an empty handler and with the two calls of a moving sprite.
void fireUpdate(benchmark::State& state, const char* name) {
    ScriptManager* host = benchHost();
    luabind::object value = luabind::globals(host->getLuaState())[name];
    Entity* entity = luabind::object_cast<Entity*>(value);
    for (auto _ : state) entity->onUpdate.get().notify(entity, 1.f / 60.f);
    state.SetItemsProcessed(state.iterations());
}
void BM_UpdateHandlerEmpty(benchmark::State& state) { fireUpdate(state, "rendered"); }
void BM_UpdateHandlerTwoCalls(benchmark::State& state) { fireUpdate(state, "moved"); }
void BM_LuaCallsPlainCFunction(benchmark::State& state) { runLuaLoop(state, "callRaw"); }
void BM_LuaEmptyLoop(benchmark::State& state) { runLuaLoop(state, "callEmpty"); }

BENCHMARK(BM_GuardedCallIntoLua);
BENCHMARK(BM_BarePcallIntoLua);
BENCHMARK(BM_NotifyIntoLuaHandler);
BENCHMARK(BM_LuaCallsBoundMethod);
BENCHMARK(BM_LuaCallsPlainCFunction);
BENCHMARK(BM_LuaEmptyLoop);
BENCHMARK(BM_LuaCallsSetXY);
BENCHMARK(BM_LuaCallsPlainSetXY);
BENCHMARK(BM_LuaFindsSetXY);
BENCHMARK(BM_LuaCallsFoundSetXY);
BENCHMARK(BM_LuaCallsSetRotationDeg);
BENCHMARK(BM_LuaCallsGetX);
BENCHMARK(BM_LuaCallsGetPosition);
BENCHMARK(BM_LuaCallsSetVisible);
BENCHMARK(BM_LuaCallsSetScale);
BENCHMARK(BM_LuaCallsSetColorRGBA);
BENCHMARK(BM_LuaSpriteUpdateTwoCalls);
BENCHMARK(BM_UpdateHandlerEmpty);
BENCHMARK(BM_UpdateHandlerTwoCalls);

}  // namespace
