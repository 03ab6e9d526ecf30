#include "Scripting/ScriptWatch.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "Core/Log/Log.h"
#include "Main/ImmediateEnd.h"

namespace QOREngine {
namespace ScriptWatch {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kInterrupted = "interrupted by a quit request";

#ifdef __SANITIZE_THREAD__
// ThreadSanitizer runs a signal's handler only once the thread calls into the C library (through
// one of its interceptors), which a Lua loop never does: the hook cannot wait for the signal.
constexpr bool kSignalsWaitForLibraryCalls = true;
#else
constexpr bool kSignalsWaitForLibraryCalls = false;
#endif

// The watch's state. The host's Lua state is used on the host's thread alone, and so is this
// (the probe reads whatever other threads note through atomics of its own).
struct Watch {
    int depth = 0;                 // the host's guarded calls under way, nested ones included
    unsigned timedCall = 0;        // the outermost call (its g_call) whose start the hook took
    Clock::time_point callStart;   // that call's start, as the watch's thread or the hook saw it
    bool warned = false;           // that call was logged as long
    bool interrupting = false;     // that call is interrupted: it unwinds
    bool requested = false;        // a quit request was seen
    Clock::time_point requestSeen;
    Clock::time_point lastDisplayRead;
    // The debug library's hook, once a script set one with debug.sethook: the watch's hook calls it.
    lua_Hook scriptHook = nullptr;
    int eventsUnwatched = 0;  // the script's hook events since the watch last looked
    bool hookForGood = false;  // the hook is not armed on demand: it stays on every state
};

Watch g_watch;

// What the host's thread, its arming signal's handler and the watch's thread share: atomics only.
// The host's outermost calls: odd while one runs, bumped by the host's thread as each starts and
// as it ends (each call has a number of its own).
std::atomic<unsigned> g_call{0};
// The watch's thread: the call it first saw running and when (steady clock), and the call it asks
// the host's thread to arm the hook for.
std::atomic<unsigned> g_callSeen{0};
std::atomic<Clock::rep> g_callSeenAt{0};
std::atomic<unsigned> g_armFor{0};
// The arming signal's handler: the call it armed the hook for (the watch's thread asks no more).
std::atomic<unsigned> g_armedCall{0};
// The host's thread and its signal's handler (which runs on it): the host's state, the coroutines
// being resumed now (the outermost first) and the hook writes of the host's thread under way
// (a handler that comes in the middle of one leaves its arming to its end).
std::atomic<lua_State*> g_host{nullptr};
std::atomic<pthread_t> g_hostThread{};
constexpr int kResumedMost = 256;  // more than Lua's nested C calls (LUAI_MAXCCALLS, 200) allow
std::atomic<lua_State*> g_resumed[kResumedMost];
std::atomic<int> g_resumedCount{0};
std::atomic<int> g_hookWrites{0};
std::atomic<bool> g_armingLeft{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<Clock::rep>::is_always_lock_free &&
                  std::atomic<lua_State*>::is_always_lock_free && std::atomic<pthread_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read inside a signal handler");

// Where the quit request is looked for, read by the watch's thread too: the probe (without the
// display's read, which only the host's thread makes) and the time asked by requestQuitAt.
std::atomic<QuitProbe> g_probe{nullptr};
std::atomic<void*> g_probeContext{nullptr};
std::atomic<Clock::rep> g_quitAt{Clock::time_point::max().time_since_epoch().count()};
// The hook's runs (a count that the host's thread bumps at each), and whether the host's state is
// being closed (its finalizers run): for the watch's thread.
std::atomic<unsigned> g_hookRuns{0};
std::atomic<bool> g_closing{false};
// The host's thread's waits for the player under way.
std::atomic<int> g_playerWaits{0};

bool quitRequested(Clock::time_point now, bool readDisplay) {
    const QuitProbe probe = g_probe.load();
    return now.time_since_epoch().count() >= g_quitAt.load() || (probe && probe(g_probeContext.load(), readDisplay));
}

// The watch's thread, and the signal it arms the hook with (the process's, set up once).
struct WatchThread {
    pthread_t thread{};
    bool running = false;
    sem_t wake;  // posted to end it
    std::atomic<bool> ending{false};
};
WatchThread g_watchThread;
int g_armSignal = 0;

void onWatchHook(lua_State* L, lua_Debug* event);

// The events of the watch's own hook: its count, and while armed each call and return too, which
// show the watch's thread that Lua code still runs between the engine's calls (a long load made
// of short calls is not a call the hook cannot reach). Calls and returns would cost every call of
// a hook set for good.
int watchMask() { return g_watch.hookForGood ? LUA_MASKCOUNT : LUA_MASKCOUNT | LUA_MASKCALL | LUA_MASKRET; }

// Whether the running call has the hook armed.
bool isArmed() {
    const unsigned call = g_call.load(std::memory_order_relaxed);
    return (call & 1) != 0 && g_armedCall.load(std::memory_order_relaxed) == call;
}

// The hook on a state that has none (one the script set stays).
void armState(lua_State* state) {
    if (state && lua_gethookmask(state) == 0) lua_sethook(state, &onWatchHook, watchMask(), kHookInstructions);
}

// The states that may run Lua code of the running call: the host's, and the coroutines being
// resumed. Called by the signal's handler, or by the host's thread at the end of the hook writes
// that the handler came in the middle of.
void armRunningStates() {
    armState(g_host.load(std::memory_order_relaxed));
    const int count = std::min(g_resumedCount.load(std::memory_order_relaxed), kResumedMost);
    std::atomic_signal_fence(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) armState(g_resumed[i].load(std::memory_order_relaxed));
}

// The host's thread's hook writes: lua_sethook writes several fields, which the arming signal's
// handler must not find half written. No Lua error may leave one (nothing inside raises).
class HookWrites {
public:
    HookWrites() {
        g_hookWrites.store(g_hookWrites.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~HookWrites() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const int left = g_hookWrites.load(std::memory_order_relaxed) - 1;
        g_hookWrites.store(left, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (left == 0 && g_armingLeft.load(std::memory_order_relaxed)) {
            g_armingLeft.store(false, std::memory_order_relaxed);
            armRunningStates();
        }
    }
    HookWrites(const HookWrites&) = delete;
    HookWrites& operator=(const HookWrites&) = delete;
};

// The arming signal's handler, on the host's thread: the watch's thread found a call that runs
// long. Only the watch's own signal counts (sent by this process to the host's thread), and only
// for the call it was sent for.
void onArmSignal(int, siginfo_t* info, void*) {
    if (!info || info->si_code != SI_TKILL || info->si_pid != ::getpid() ||
        !::pthread_equal(::pthread_self(), g_hostThread.load(std::memory_order_relaxed)))
        return;
    const int savedErrno = errno;
    const unsigned call = g_call.load(std::memory_order_relaxed);
    if ((call & 1) != 0 && g_armFor.load(std::memory_order_acquire) == call &&
        g_armedCall.load(std::memory_order_relaxed) != call) {
        g_armedCall.store(call, std::memory_order_release);
        if (g_hookWrites.load(std::memory_order_relaxed) > 0) g_armingLeft.store(true, std::memory_order_relaxed);
        else armRunningStates();
    }
    errno = savedErrno;
}

// The first real-time signal from SIGRTMIN + 4 on that nothing else handles (libraries that take
// one for themselves take the first ones), with the handler in place; 0 when there is none.
int armSignal() {
    for (int number = SIGRTMIN + 4; g_armSignal == 0 && number <= SIGRTMAX - 4; ++number) {
        struct sigaction current;
        if (::sigaction(number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_sigaction = &onArmSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        if (::sigaction(number, &action, nullptr) == 0) g_armSignal = number;
    }
    return g_armSignal;
}

// A call that the hook cannot reach: Lua runs no hook inside a finalizer (__gc), nor inside a
// library's or the engine's own call. With a quit request standing for such a call (one the
// watch's thread can see: a signal, the run's time limit, a window destroyed or a display lost
// that a read before noted) and no run of the hook for kUnreachableSeconds past the grace, and
// for the host's state whose close (its finalizers) has run as long, the game ends at once with
// its players saved, as a second quit request (a later signal) would end it sooner.
double secondsBetween(Clock::time_point from, Clock::time_point to);

class UnreachableCall {
public:
    void look(unsigned call) {
        const Clock::time_point now = Clock::now();
        const unsigned runs = g_hookRuns.load(std::memory_order_relaxed);
        if (runs != m_runs) {
            m_runs = runs;
            m_ranAt = now;
        }
        if ((call & 1) == 0) {
            m_call = 0;
            return;
        }
        // A wait for the player (a message box) is no call stuck out of the hook's reach.
        if (g_playerWaits.load() > 0) m_ranAt = now;
        const bool closing = g_closing.load();
        if (m_call != call) {
            if (!closing && !quitRequested(now, false)) return;
            m_call = call;
            m_since = now;  // the request's stand (or the close's start) as this thread saw it
        }
        const double wait = closing ? kUnreachableSeconds : kGraceSeconds + kUnreachableSeconds;
        if (secondsBetween(m_since, now) < wait || secondsBetween(m_ranAt, now) < kUnreachableSeconds) return;
        if (closing) {
            static char why[160];  // kept for the end, which may have no memory to give
            std::snprintf(why, sizeof(why),
                          "Closing the script host does not end: a finalizer (__gc) of a script has run for %.0f "
                          "seconds. The game ends now.",
                          kUnreachableSeconds);
            endGameNow(why, nullptr, 0);
        }
        endGameNow("A script call does not return, and the quit request cannot interrupt it: it runs where the "
                   "script watch cannot reach (a finalizer, __gc, or a library's call). The game ends now, its "
                   "players saved.",
                   nullptr, 0);
    }

private:
    unsigned m_call = 0;
    Clock::time_point m_since;
    unsigned m_runs = 0;
    Clock::time_point m_ranAt;  // when this thread last saw the count of the hook's runs change
};

// The watch's thread: every kWatchLookSeconds, a look at the host's calls. A call first seen is
// noted with the time; one seen at the look before has its hook armed, the signal sent again at
// each look until the handler took it.
void* watchCalls(void*) {
    nameThisThread("qor-scriptwatch", "on the script watch's thread");
    const long lookNanoseconds = static_cast<long>(kWatchLookSeconds * 1e9);
    unsigned lastSeen = 0;
    UnreachableCall unreachable;
    for (;;) {
        timespec until;
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += lookNanoseconds;
        until.tv_sec += until.tv_nsec / 1000000000;
        until.tv_nsec %= 1000000000;
        while (::sem_clockwait(&g_watchThread.wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
        }
        if (g_watchThread.ending.load()) return nullptr;
        const unsigned call = g_call.load(std::memory_order_relaxed);
        unreachable.look(call);
        if (call != lastSeen) {
            lastSeen = call;
            if ((call & 1) == 0) continue;
            g_callSeenAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
            g_callSeen.store(call, std::memory_order_release);
        } else if (!kSignalsWaitForLibraryCalls && (call & 1) != 0 &&
                   g_armedCall.load(std::memory_order_acquire) != call) {
            g_armFor.store(call, std::memory_order_release);
            ::pthread_kill(g_hostThread.load(std::memory_order_relaxed), g_armSignal);
        }
    }
}

// Starts the watch's thread (when it is not running); "" once it runs, else why it cannot.
std::string startWatchThread() {
    WatchThread& t = g_watchThread;
    if (t.running) return "";
    if (armSignal() == 0) return "every real-time signal is taken";
    if (::sem_init(&t.wake, 0, 0) != 0) return std::strerror(errno);
    t.ending.store(false);
    const int error = startThreadLeavingSignals(&t.thread, nullptr, &watchCalls, nullptr);
    if (error != 0) {
        ::sem_destroy(&t.wake);
        return std::strerror(error);
    }
    t.running = true;
    return "";
}

void stopWatchThread() {
    WatchThread& t = g_watchThread;
    if (!t.running) return;
    t.ending.store(true);
    ::sem_post(&t.wake);
    ::pthread_join(t.thread, nullptr);
    ::sem_destroy(&t.wake);
    t.running = false;
}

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
void onCount(lua_State* L);

// The watch's hook on the thread, with the events its script asked for (mask 0: none), and
// that script's count events made of the watch's own (as many as it takes to count as far). With
// none, the watch's hook is there only while armed (or for good).
void watchThread(lua_State* L, lua_State* thread, int mask, int count) {
    const bool scriptCounts = (mask & LUA_MASKCOUNT) != 0 && count > 0;
    const int every = scriptCounts ? (count + kHookInstructions - 1) / kHookInstructions : 1;
    {
        HookWrites writes;
        if (mask)
            lua_sethook(thread, &onHook, mask | LUA_MASKCOUNT,
                        scriptCounts ? (count + every - 1) / every : kHookInstructions);
        else if (g_watch.hookForGood || isArmed())
            lua_sethook(thread, &onWatchHook, watchMask(), kHookInstructions);
        else
            lua_sethook(thread, nullptr, 0, 0);
    }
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
    // Setting a hook starts the thread's count anew: a loop of these calls would never see it run
    // out, so the call takes its place.
    if (thread == L && (lua_gethookmask(L) & LUA_MASKCOUNT)) onCount(L);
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
    if (quitRequested(now, readDisplay)) {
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
    waitIfTheGameEndsElsewhere();  // see WatchedCall
    if (w.interrupting) raiseInterrupt(L, 0);
    const Clock::time_point now = Clock::now();
    const unsigned call = g_call.load(std::memory_order_relaxed);
    if (w.timedCall != call) {
        w.timedCall = call;
        w.callStart = now;
        // Armed on demand: the watch's thread saw the call before the hook did.
        if (g_callSeen.load(std::memory_order_acquire) == call)
            w.callStart = std::min(now, Clock::time_point(Clock::duration(g_callSeenAt.load(std::memory_order_relaxed))));
        w.warned = false;
    }
    const double ran = secondsBetween(w.callStart, now);
    if (!w.requested) lookForQuitRequest(now, ran >= kLongCallSeconds);
    if (!w.warned && ran >= kLongCallSeconds) {
        w.warned = true;
        logLongCall(L, ran);
    }
    if (w.requested && ran >= kGraceSeconds && secondsBetween(w.requestSeen, now) >= kGraceSeconds) {
        w.interrupting = true;
        raiseInterrupt(L, 0);
    }
}

void noteHookRun() { g_hookRuns.store(g_hookRuns.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

void onHook(lua_State* L, lua_Debug* event) {
    noteHookRun();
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

// The watch's hook where no script set one.
void onWatchHook(lua_State* L, lua_Debug* event) {
    noteHookRun();
    if (event->event == LUA_HOOKCOUNT) onCount(L);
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

// Calls the library function wrapped (upvalue 1) with the arguments, its results (or its error)
// left on the stack: the status. An arming that comes during it waits for its end, so that the
// library's hook writes are never found half done; the error is raised by the caller, once the
// writes are over.
int callWrappedHoldingArming(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    HookWrites writes;
    return lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
}

// A coroutine about to run: the hook it needs, and one left from an armed call taken off.
void settleHook(lua_State* co) {
    HookWrites writes;
    if (g_watch.hookForGood || isArmed()) armState(co);
    else if (lua_gethook(co) == &onWatchHook) lua_sethook(co, nullptr, 0, 0);
}

// Resumes the coroutine with narg arguments from L's stack, as the coroutine library does: the
// count of its results moved to L, or -1 with the error on L. While it runs it is noted among the
// coroutines being resumed, which an arming of the hook reaches.
int resumeNoted(lua_State* L, lua_State* co, int narg) {
    if (!lua_checkstack(co, narg)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) {
        lua_pushliteral(L, "cannot resume dead coroutine");
        return -1;
    }
    lua_xmove(L, co, narg);
    const int count = g_resumedCount.load(std::memory_order_relaxed);
    if (count < kResumedMost) g_resumed[count].store(co, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_release);
    g_resumedCount.store(count + 1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (lua_gethook(co) == &onWatchHook || isArmed()) settleHook(co);
    const int status = lua_resume(co, L, narg);
    g_resumedCount.store(count, std::memory_order_relaxed);
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_xmove(co, L, 1);
        return -1;
    }
    const int results = lua_gettop(co);
    if (!lua_checkstack(L, results + 1)) {
        lua_pop(co, results);
        lua_pushliteral(L, "too many results to resume");
        return -1;
    }
    lua_xmove(co, L, results);
    return results;
}

// coroutine.resume: a coroutine that an interrupt ended interrupts its resumer too.
int watchedResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    const int results = resumeNoted(L, co, lua_gettop(L) - 1);
    if (results < 0) {
        if (g_watch.interrupting) return raiseInterrupt(L, 1);
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(results + 1));
    return results + 1;
}

// The function coroutine.wrap makes: its coroutine (upvalue 1) resumed; an error goes on in the
// caller, a message told where the call was.
int watchedWrapped(lua_State* L) {
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int results = resumeNoted(L, co, lua_gettop(L));
    if (results >= 0) return results;
    if (lua_isstring(L, -1)) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int watchedWrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, &watchedWrapped, 1);
    return 1;
}

lua_State* threadArgument(lua_State* L) { return lua_isthread(L, 1) ? lua_tothread(L, 1) : L; }

// debug.sethook: the debug library sets the script's hook, then the watch's hook takes its place
// and calls it for the events it asked for.
int watchedSetHook(lua_State* L) {
    lua_State* thread = threadArgument(L);
    if (callWrappedHoldingArming(L) != LUA_OK) return lua_error(L);
    const lua_Hook hook = lua_gethook(thread);
    if (hook && hook != &onHook && hook != &onWatchHook) g_watch.scriptHook = hook;
    watchThread(L, thread, hook ? lua_gethookmask(thread) : 0, lua_gethookcount(thread));
    return 0;
}

// debug.gethook: answers with the script's hook, as if it were the only one.
int watchedGetHook(lua_State* L) {
    lua_State* thread = threadArgument(L);
    const lua_Hook hook = lua_gethook(thread);
    const bool watched = hook == &onHook || hook == &onWatchHook;
    int mask = 0, count = 0;
    if (watched) {
        pushScriptHook(L, thread);
        if (lua_istable(L, -1)) {
            mask = scriptHookField(L, -1, kMask);
            count = scriptHookField(L, -1, kCount);
        }
        lua_pop(L, 1);
    }
    int status;
    {
        // The library's function sees the script's hook alone (an arming waits for the answer).
        HookWrites writes;
        if (watched) lua_sethook(thread, mask ? g_watch.scriptHook : nullptr, mask, count);
        status = callWrappedHoldingArming(L);
    }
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
    g_host.store(L);
    g_hostThread.store(::pthread_self());
    const std::string why = startWatchThread();
    if (!why.empty())
        QOR_LOG_WARNING("The script watch's thread cannot start (%s): the watch's hook stays on every script call, "
                        "which slows Lua code down.",
                        why.c_str());
    g_watch.hookForGood = !why.empty() || kSignalsWaitForLibraryCalls;
    if (why.empty()) {
        sigset_t arming;
        sigemptyset(&arming);
        sigaddset(&arming, g_armSignal);
        ::pthread_sigmask(SIG_UNBLOCK, &arming, nullptr);
    }
    watchThread(L, L, 0, 0);
    lua_pushcfunction(L, &watchedPcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, &watchedXpcall);
    lua_setglobal(L, "xpcall");
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &watchedResume);
        lua_setfield(L, -2, "resume");
        lua_pushcfunction(L, &watchedWrap);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 1);
    wrapLibraryFunction(L, "debug", "sethook", &watchedSetHook);
    wrapLibraryFunction(L, "debug", "gethook", &watchedGetHook);
}

void close(lua_State* L) {
    if (g_host.load() != L) {
        lua_close(L);
        return;
    }
    // No arming from here: the state goes. Its close is a call of its own for the watch's thread.
    g_host.store(nullptr);
    g_closing.store(true);
    {
        WatchedCall closing;
        lua_close(L);
    }
    g_closing.store(false);
    stopWatchThread();
}

void setQuitProbe(QuitProbe probe, void* context) {
    g_probe.store(nullptr);
    g_probeContext.store(context);
    g_probe.store(probe);
}

void requestQuitAt(std::chrono::steady_clock::time_point when) { g_quitAt.store(when.time_since_epoch().count()); }

void reset() {
    g_watch.requested = false;
    g_quitAt.store(Clock::time_point::max().time_since_epoch().count());
    g_watch.lastDisplayRead = Clock::time_point();
}

bool refusesCalls() { return g_watch.interrupting; }

PlayerWait::PlayerWait() : m_onHostsThread(::pthread_equal(::pthread_self(), g_hostThread.load()) != 0) {
    if (m_onHostsThread) ++g_playerWaits;
}

PlayerWait::~PlayerWait() {
    if (!m_onHostsThread) return;
    --g_playerWaits;
    noteHookRun();
    // The running call is timed anew from here: the wait was the player's.
    Watch& w = g_watch;
    if (w.depth == 0) return;
    w.timedCall = g_call.load(std::memory_order_relaxed);
    w.callStart = Clock::now();
    w.warned = false;
}

WatchedCall::WatchedCall() {
    // The game ends on another thread (a second quit request, a call stuck out of the hook's
    // reach), which saves the players: no script runs meanwhile to change them.
    waitIfTheGameEndsElsewhere();
    if (g_watch.depth++ == 0) g_call.store(g_call.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

WatchedCall::~WatchedCall() {
    if (--g_watch.depth != 0) return;
    g_watch.interrupting = false;
    const unsigned call = g_call.load(std::memory_order_relaxed);
    g_call.store(call + 1, std::memory_order_relaxed);
    // From here no arming comes for the call. Its hook comes off the host's state; a coroutine's
    // comes off as it is next resumed.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (g_armedCall.load(std::memory_order_relaxed) != call || g_watch.hookForGood) return;
    lua_State* host = g_host.load(std::memory_order_relaxed);
    if (host && lua_gethook(host) == &onWatchHook) lua_sethook(host, nullptr, 0, 0);
}

}  // namespace ScriptWatch
}  // namespace QOREngine

#ifdef __SANITIZE_THREAD__
#include <csetjmp>

// The Lua library raises its errors and yields with _setjmp and _longjmp. ThreadSanitizer (GCC
// 12's) intercepts the first but not the second, so each jump that leaves a C function of the
// engine's (a yield across this watch's pcall, an error a binding raises) leaves that function on
// its record of the thread's calls for good: a coroutine that yields inside pcall at every turn
// overflows that record within seconds, and the sanitizer crashes. The jumps go through longjmp,
// which it intercepts, and which does what _longjmp does with a buffer that _setjmp filled (no
// signal mask was saved in it). This executable's definition comes before the C library's.
extern "C" [[noreturn]] void _longjmp(struct __jmp_buf_tag env[1], int value) noexcept { std::longjmp(env, value); }
#endif
