#include "Scripting/ScriptWatch.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Core/Log/Log.h"

namespace QOREngine {
namespace ScriptWatch {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kInterrupted = "interrupted by a quit request";

// The watch's state. The host's Lua state is used on the host's thread alone, and so is this
// (the probe reads whatever other threads note through atomics of its own).
struct Watch {
    int depth = 0;                 // the host's guarded calls under way, nested ones included
    unsigned calls = 0;            // outermost calls started
    unsigned timedCall = 0;        // the outermost call whose start the hook took
    Clock::time_point callStart;   // the hook's first look at that call
    bool warned = false;           // that call was logged as long
    bool interrupting = false;     // that call is interrupted: it unwinds
    bool requested = false;        // a quit request was seen
    Clock::time_point requestSeen;
    Clock::time_point quitAt = Clock::time_point::max();
    Clock::time_point lastDisplayRead;
    QuitProbe probe = nullptr;
    void* probeContext = nullptr;
    // The debug library's hook, once a script set one with debug.sethook: the watch's hook calls it.
    lua_Hook scriptHook = nullptr;
    int eventsUnwatched = 0;  // the script's hook events since the watch last looked
};

Watch g_watch;

// The registry key of the table (weak keys: threads) of the hooks scripts set with debug.sethook:
// for each thread {mask, count, every, tally}, the events and count the script asked for, and how
// many of the watch's count events make one of the script's (tally: how many came since the last).
const char kScriptHooksKey = 0;
enum ScriptHookField { kMask = 1, kCount, kEvery, kTally };

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The interrupt, raised where the running function of the given level is ("file:line: ...").
int raiseInterrupt(lua_State* L, int level) {
    luaL_where(L, level);
    lua_pushstring(L, kInterrupted);
    lua_concat(L, 2);
    return lua_error(L);
}

// Pushes the table of the scripts' hooks and the thread, its key there.
void pushScriptHooksAndKey(lua_State* L, lua_State* thread) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kScriptHooksKey);
    lua_pushthread(thread);
    if (thread != L) lua_xmove(thread, L, 1);
}

// Pushes the thread's record of its script's hook (nil when its script set none).
void pushScriptHook(lua_State* L, lua_State* thread) {
    pushScriptHooksAndKey(L, thread);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

int scriptHookField(lua_State* L, int record, ScriptHookField field) {
    lua_rawgeti(L, record, field);
    const int value = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return value;
}

void onHook(lua_State* L, lua_Debug* event);

// The watch's hook on the thread, with the events its script asked for (mask 0: none), and
// that script's count events made of the watch's own (as many as it takes to count as far).
void watchThread(lua_State* L, lua_State* thread, int mask, int count) {
    const bool scriptCounts = (mask & LUA_MASKCOUNT) != 0 && count > 0;
    const int every = scriptCounts ? (count + kHookInstructions - 1) / kHookInstructions : 1;
    lua_sethook(thread, &onHook, mask | LUA_MASKCOUNT, scriptCounts ? (count + every - 1) / every : kHookInstructions);
    pushScriptHooksAndKey(L, thread);
    if (mask) {
        const int fields[] = {mask, count, every, 0};  // kMask, kCount, kEvery, kTally
        lua_createtable(L, 4, 0);
        for (int field = kMask; field <= kTally; ++field) {
            lua_pushinteger(L, fields[field - kMask]);
            lua_rawseti(L, -2, field);
        }
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Whether the script of the running thread has a count event due.
bool scriptCountIsDue(lua_State* L) {
    pushScriptHook(L, L);
    bool due = false;
    if (lua_istable(L, -1) && (scriptHookField(L, -1, kMask) & LUA_MASKCOUNT)) {
        const int tally = scriptHookField(L, -1, kTally) + 1;
        due = tally >= scriptHookField(L, -1, kEvery);
        lua_pushinteger(L, due ? 0 : tally);
        lua_rawseti(L, -2, kTally);
    }
    lua_pop(L, 1);
    return due;
}

// Looks for a quit request; the display is read only once the call has run past the grace, a
// tenth of a second apart.
void lookForQuitRequest(Clock::time_point now, bool pastGrace) {
    Watch& w = g_watch;
    const bool readDisplay = pastGrace && secondsBetween(w.lastDisplayRead, now) >= kDisplayReadSeconds;
    if (readDisplay) w.lastDisplayRead = now;
    if (now >= w.quitAt || (w.probe && w.probe(w.probeContext, readDisplay))) {
        w.requested = true;
        w.requestSeen = now;
    }
}

void logLongCall(lua_State* L, double seconds) {
    luaL_traceback(L, L, nullptr, 0);
    QOR_LOG_WARNING("A script call has run for %.0f seconds and has not returned; the game waits for it:\n%s", seconds,
                    lua_tostring(L, -1));
    lua_pop(L, 1);
}

// Every kHookInstructions instructions of Lua code.
void onCount(lua_State* L) {
    Watch& w = g_watch;
    if (w.depth == 0) return;  // not a call of the host's (a test's own pcall)
    if (w.interrupting) raiseInterrupt(L, 0);
    const Clock::time_point now = Clock::now();
    if (w.timedCall != w.calls) {
        w.timedCall = w.calls;
        w.callStart = now;
        w.warned = false;
    }
    const double ran = secondsBetween(w.callStart, now);
    if (!w.requested) lookForQuitRequest(now, ran >= kGraceSeconds);
    if (!w.warned && ran >= kLongCallSeconds) {
        w.warned = true;
        logLongCall(L, ran);
    }
    if (w.requested && ran >= kGraceSeconds && secondsBetween(w.requestSeen, now) >= kGraceSeconds) {
        w.interrupting = true;
        raiseInterrupt(L, 0);
    }
}

void onHook(lua_State* L, lua_Debug* event) {
    Watch& w = g_watch;
    if (w.scriptHook) {
        // The script's own hook first: the events it asked for (its count ones when due).
        if (event->event != LUA_HOOKCOUNT || scriptCountIsDue(L)) w.scriptHook(L, event);
        // The instructions of a hook function count down too, but a count event that falls in
        // one is dropped (no hook runs inside a hook): a loop that is mostly the script's line
        // hook may never see one. Its other events take their place.
        if (event->event != LUA_HOOKCOUNT && ++w.eventsUnwatched < kHookInstructions) return;
        w.eventsUnwatched = 0;
    } else if (event->event != LUA_HOOKCOUNT) {
        return;
    }
    onCount(L);
}

// ---- The library functions the watch puts in place -----------------------------------------

// pcall and xpcall as the base library has them (yields inside them included), but an error
// that ends an interrupted call is raised again where the script caught it.
int finishProtectedCall(lua_State* L, bool succeeded) {
    if (!succeeded && g_watch.interrupting) return raiseInterrupt(L, 1);
    if (!lua_checkstack(L, 1)) {
        lua_settop(L, 0);
        lua_pushboolean(L, 0);
        lua_pushstring(L, "stack overflow");
        return 2;
    }
    lua_pushboolean(L, succeeded);
    lua_replace(L, 1);
    return lua_gettop(L);
}

int continueProtectedCall(lua_State* L) {
    const int status = lua_getctx(L, nullptr);
    return finishProtectedCall(L, status == LUA_YIELD);
}

int watchedPcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushnil(L);
    lua_insert(L, 1);  // the status's place
    const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, &continueProtectedCall);
    return finishProtectedCall(L, status == LUA_OK);
}

int watchedXpcall(lua_State* L) {
    const int arguments = lua_gettop(L);
    luaL_argcheck(L, arguments >= 2, 2, "value expected");
    // The function and the message handler change places: the handler below the function.
    lua_pushvalue(L, 1);
    lua_copy(L, 2, 1);
    lua_replace(L, 2);
    const int status = lua_pcallk(L, arguments - 2, LUA_MULTRET, 1, 0, &continueProtectedCall);
    return finishProtectedCall(L, status == LUA_OK);
}

// Calls the library function wrapped (upvalue 1) with the arguments; its results stay.
void callWrapped(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
}

// coroutine.resume: a coroutine that an interrupt ended interrupts its resumer too.
int watchedResume(lua_State* L) {
    callWrapped(L);
    if (g_watch.interrupting && !lua_toboolean(L, 1)) return raiseInterrupt(L, 1);
    return lua_gettop(L);
}

lua_State* threadArgument(lua_State* L) { return lua_isthread(L, 1) ? lua_tothread(L, 1) : L; }

// debug.sethook: the debug library sets the script's hook, then the watch's hook takes its place
// and calls it for the events it asked for.
int watchedSetHook(lua_State* L) {
    lua_State* thread = threadArgument(L);
    callWrapped(L);
    const lua_Hook hook = lua_gethook(thread);
    if (hook && hook != &onHook) g_watch.scriptHook = hook;
    watchThread(L, thread, hook ? lua_gethookmask(thread) : 0, lua_gethookcount(thread));
    return 0;
}

// debug.gethook: answers with the script's hook, as if it were the only one.
int watchedGetHook(lua_State* L) {
    lua_State* thread = threadArgument(L);
    const bool watched = lua_gethook(thread) == &onHook;
    int mask = 0, count = 0;
    if (watched) {
        pushScriptHook(L, thread);
        if (lua_istable(L, -1)) {
            mask = scriptHookField(L, -1, kMask);
            count = scriptHookField(L, -1, kCount);
        }
        lua_pop(L, 1);
        lua_sethook(thread, mask ? g_watch.scriptHook : nullptr, mask, count);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (watched) watchThread(L, thread, mask, count);
    if (status != LUA_OK) return lua_error(L);
    return lua_gettop(L);
}

// Puts the wrapper in the place of library.name, with the library's function as its upvalue.
void wrapLibraryFunction(lua_State* L, const char* library, const char* name, lua_CFunction wrapper) {
    lua_getglobal(L, library);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        if (lua_isfunction(L, -1)) {
            lua_pushcclosure(L, wrapper, 1);
            lua_setfield(L, -2, name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

}  // namespace

void install(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kScriptHooksKey);
    watchThread(L, L, 0, 0);
    lua_pushcfunction(L, &watchedPcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, &watchedXpcall);
    lua_setglobal(L, "xpcall");
    wrapLibraryFunction(L, "coroutine", "resume", &watchedResume);
    wrapLibraryFunction(L, "debug", "sethook", &watchedSetHook);
    wrapLibraryFunction(L, "debug", "gethook", &watchedGetHook);
}

void setQuitProbe(QuitProbe probe, void* context) {
    g_watch.probe = probe;
    g_watch.probeContext = context;
}

void requestQuitAt(std::chrono::steady_clock::time_point when) { g_watch.quitAt = when; }

void reset() {
    g_watch.requested = false;
    g_watch.quitAt = Clock::time_point::max();
    g_watch.lastDisplayRead = Clock::time_point();
}

bool refusesCalls() { return g_watch.interrupting; }

WatchedCall::WatchedCall() {
    if (g_watch.depth++ == 0) ++g_watch.calls;
}

WatchedCall::~WatchedCall() {
    if (--g_watch.depth == 0) g_watch.interrupting = false;
}

}  // namespace ScriptWatch
}  // namespace QOREngine
