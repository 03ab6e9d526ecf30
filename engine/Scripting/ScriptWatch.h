#pragma once
// The watch over running script calls, as Lua's own interpreter answers Ctrl-C: a script call
// that never returns (an endless loop in a handler, in appWillClose, in an onDestroy) must not
// keep a quit request from being taken, nor the players from their closing save.
//
// A call that runs long is what the watch is for, and it costs the others nothing: a thread of
// the watch's own looks at the host's calls every kWatchLookSeconds (through a counter the host's
// thread bumps as its outermost calls start and end, no clock read per call), and once it finds
// the same call running at two looks it has the host's thread arm a count hook (a signal of the
// watch's own, whose handler sets the hook, as Lua's own interpreter does for Ctrl-C) on the host's
// Lua state and the coroutines that the running code resumed. The hook runs every
// kHookInstructions instructions of Lua code, in every coroutine that runs during the call, and is
// taken off as the call returns. While armed, on the host's thread, inside the host's guarded
// calls, the hook
// - looks for a quit request (a termination signal, the window's close, the display's loss, the
//   game's own time limit); once a call has run kLongCallSeconds it also has the platform read
//   the display's events every tenth of a second, so that a window's close is seen at all;
// - interrupts the call with the Lua error "interrupted by a quit request" once the request and
//   the call have both stood for the grace: the host logs it with its traceback and the game
//   goes on to its orderly quit. Every later call (appWillClose, an onDestroy) has a grace of
//   its own. Until the interrupted call has returned, the error is raised again wherever the
//   script catches it (pcall, xpcall, a failed coroutine.resume) and no script call starts
//   inside it;
// - logs one warning row with the traceback (file and line) of a call that has run for
//   kLongCallSeconds, whether or not a quit was asked, so that an author sees where a game hangs.
// Nothing is interrupted without a quit request. A script's own debug.sethook keeps working: its
// hook is called from the watch's, which stays in its place for good (debug.gethook tells it as
// usual). Without the watch's thread (a process limit), or under ThreadSanitizer (which holds a
// signal back until the thread calls into the C library, which a Lua loop never does), the hook
// is there for good instead, at the cost of a count on every instruction of Lua code.
// Lua runs no hook inside a finalizer (__gc), nor inside a library's or the engine's own call: a
// call stuck there, with a quit request that the watch's thread sees (a signal, the time limit),
// ends the game at once with its players saved once the hook has not run for kUnreachableSeconds
// past the grace, and so does a close of the host's state whose finalizers run that long.
#include <chrono>

struct lua_State;

namespace QOREngine {
namespace ScriptWatch {

// The time a call is given after a quit request, or after its own start when the request came
// first.
constexpr double kGraceSeconds = 1.0;
// The time after which a call still running is logged as one that may never return.
constexpr double kLongCallSeconds = 3.0;
// How often (in Lua instructions) the hook runs. A thousand instructions of a loop calling
// engine functions still take well under the grace.
constexpr int kHookInstructions = 1000;
// How often the watch's thread looks at the host's calls: a call seen at two looks in a row has
// run at least this long, and gets the hook.
constexpr double kWatchLookSeconds = 0.1;
// How often the display's events are read while a call runs past kLongCallSeconds (not sooner:
// the read lets SDL take the window system's events inside the call, a long start among them).
constexpr double kDisplayReadSeconds = 0.1;
// A call that the hook cannot reach (see UnreachableCall in ScriptWatch.cpp): how long past the
// grace, without a run of the hook, before the game ends at once with its players saved; and how
// long the host's state may take to close (its finalizers) before the same end.
constexpr double kUnreachableSeconds = 5.0;

// Puts the watch on a new Lua state (the host's), from the thread that runs it: the watch's
// thread, and pcall, xpcall, coroutine.resume, coroutine.wrap, debug.sethook and debug.gethook in
// its own versions. A thread that cannot be had is a row, and the hook is there for good.
void install(lua_State* L);
// Closes a Lua state (lua_close). The host's is closed under the watch, whose thread then ends:
// a finalizer that never returns ends the game (see kUnreachableSeconds).
void close(lua_State* L);

// Where the watch looks for a quit request: true when one came. With readDisplay the platform
// reads the display's events first (the window's close is queued only by that read); the watch
// asks so only while a call has run kLongCallSeconds. The probe runs on the host's thread, and
// without the display's read on the watch's thread too (what it reads there must be atomic). Null
// (the default): only the time set by requestQuitAt counts.
using QuitProbe = bool (*)(void* context, bool readDisplay);
void setQuitProbe(QuitProbe probe, void* context);

// A quit asked for a time to come (a run limited to so many seconds): it stands from then on.
void requestQuitAt(std::chrono::steady_clock::time_point when);
// Forgets the quit requests (a new game in the same process, tests).
void reset();

// Whether an interrupted call is unwinding: the host starts no script call inside it.
bool refusesCalls();

// Made around a wait for the player (a message box): on the host's thread, the wait counts
// neither as a call that runs long nor as one stuck where the hook cannot reach, and the running
// call is timed anew after it. On another thread it does nothing.
class PlayerWait {
public:
    PlayerWait();
    ~PlayerWait();
    PlayerWait(const PlayerWait&) = delete;
    PlayerWait& operator=(const PlayerWait&) = delete;

private:
    bool m_onHostsThread;
};

// The host's guarded call marks the calls it makes (nested ones included) with one of these.
class WatchedCall {
public:
    WatchedCall();
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
};

}  // namespace ScriptWatch
}  // namespace QOREngine
