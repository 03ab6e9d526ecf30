#pragma once
// The game's end when its ordered shutdown cannot run: the display broke inside a call that
// cannot return, memory could not be had, or a library (or a script's os.exit) called exit()
// while the game runs. What can still run does: a log row, the players' save, a message, the
// log's last rows; then the process ends at once. Nothing else is torn down: the exit handlers
// would destroy what the frame (or the call the game is inside) still uses, in an order no one
// planned, while the other threads go on.
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

namespace QOREngine {

// Logs `why` as an error row, saves the players (when their manager exists), shows `message`
// when it is neither null nor empty (a log row in test runs), writes the log's last rows and ends
// the process with `status`. Runs once: a second call on the thread that is ending the game
// (memory failing where nothing can catch it, an exit() called inside the end) writes its row and
// goes on without the save when it comes from inside the save, else ends the process at once,
// with the first call's status; one on another thread waits for the first to end it. Only the
// save needs memory: address space kept from the start is given back for it, and a save that
// still cannot have its memory is a row (the players' files keep what the last save wrote). The
// rows, the message and the log's last rows need none (see Log::writeRowsAtOnceFromThisThread),
// whatever lock the calling thread was stopped holding.
[[noreturn]] void endGameNow(const char* why, const char* message, int status);

// An allocation that failed and reached the top of the game, of a thread or of a callback: the
// game ends through endGameNow with a row naming `where` (and the thread, for one of the engine's
// own threads), the player's message and status 1.
// On the main thread the end runs there. Another thread may have no memory left at all: it only
// writes the row's text into storage kept for it, hands the end over and waits for good, holding
// nothing it does not already hold. The main thread carries the end out at its next turn of the
// loop or while it waits for that thread (endIfAnotherThreadAsks); if it does not within a few
// seconds (it is stuck behind the failing thread: a lock that thread holds, a join), the end's
// watcher, a thread started beforehand for this alone, carries it out.
[[noreturn]] void endForLackOfMemory(const char* where);

// From here on an allocation failure that nothing caught (out of a thread's body, a destructor,
// a callback of a C library) ends the game through endForLackOfMemory instead of aborting it;
// any other exception nothing caught goes to the handler that was in place. Called by the main
// thread at the start, before any other thread: it starts the end's watcher.
void endForLackOfMemoryWhenUncaught();

// Where the address space kept for the end begins (null when none is kept, and once the end gave
// it back): for tests, which look for it in the process's mappings while the end runs.
const void* roomKeptForTheEnd();

// For a termination signal's handler (only async-signal-safe calls): a second quit request, one
// that came after the game should have closed on the first. The end's watcher carries out the end
// at once (endGameNow: the row, the players' save where it can be had safely, the log's last rows)
// and the signal's default action then ends the process. False when the end cannot be handed over
// (the watcher could not start, or an end is already under way, which is then the one that is
// stuck): the handler then ends the process itself.
bool handOverSecondQuitRequest(int signal, long millisecondsAfterTheFirst);

// The thread that carries out the game's end (endGameNow); none before the end begins.
extern std::atomic<std::thread::id> g_endingThread;
// Waits for good (on a thread whose part is over while another one ends the process).
[[noreturn]] void waitForTheProcessToEnd();
// Where a script may run next (see ScriptWatch): when another thread carries out the game's end,
// which saves the players, this thread waits there for the process to end, so that no script
// changes what the end saves. One relaxed atomic load otherwise.
inline void waitIfTheGameEndsElsewhere() {
    const std::thread::id ending = g_endingThread.load(std::memory_order_relaxed);
    if (ending != std::thread::id() && ending != std::this_thread::get_id()) waitForTheProcessToEnd();
}

// For the main thread, where it may wait for the engine's other threads (its loop's turn, an
// instant load): carries out an end that another thread handed over, if there is one. One atomic
// load when there is none.
void endIfAnotherThreadAsks();

// Starts a thread of the engine's own (pthread_create's answer) with the signals sent to the
// process blocked in it: they are left to the game's other threads. The faults a thread causes
// itself (a bad access, an abort) still reach it.
int startThreadLeavingSignals(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument);

// For the engine's own threads, at their start: the thread's name as the system shows it (at most
// 15 characters; debuggers, top, the faults library's rules) and how the game's end names it in
// its row ("on the resource loader's thread"). Both are kept as given (string literals).
void nameThisThread(const char* systemName, const char* description);

// While the game runs (from the end of the application's construction to the end of its
// shutdown), exit() called from inside any call ends it through endGameNow with exit()'s status:
// the managers' exit destroyers hand the process over instead of destroying (see Singleton.h).
void endAtExitWhileRunning(bool running);

}  // namespace QOREngine
