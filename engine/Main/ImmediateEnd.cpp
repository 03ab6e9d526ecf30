#include "Main/ImmediateEnd.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "Core/Log/Log.h"
#include "Core/Serialization/ProfilesManager.h"
#include "Core/Singleton.h"
#include "Main/IPlatform.h"

namespace QOREngine {

std::atomic<std::thread::id> g_endingThread{};

namespace {

std::terminate_handler g_previousTerminate = nullptr;

const char* const kNoMemoryMessage =
    "There is not enough memory for the game to go on.\nPlease close other programs and start the game again.";

// Set once at the start, before any other thread exists.
std::thread::id g_mainThread;
std::atomic<bool> g_watcherStarted{false};

// Address space kept from the start for what the end allocates (the players' save builds its
// documents, a message box opens its window), given back as the end begins: under a limit on
// the address space, that much can then be had when nothing else could. Nothing is touched, so
// it costs no memory; it is what such a limit counts.
constexpr size_t kRoomForTheEnd = size_t(16) << 20;
void* g_roomForTheEnd = nullptr;

// How the end's row names the calling thread: set by the engine's own threads.
thread_local const char* t_description = nullptr;

// An end handed over by another thread: its row, written by the first thread that asks, before
// the state says it is there.
constexpr int kNoHandOver = 0, kHandOverBeingWritten = 1, kHandedOver = 2;
std::atomic<int> g_handOver{kNoHandOver};
char g_handedOverWhy[320];
sem_t g_watcherWake;
// What the watcher leaves to the main thread first: that thread holds the game's state, and it
// meets the hand-over within a turn of its loop (a frame, or a wait of an instant load).
constexpr std::chrono::seconds kMainThreadsTurn(3);
// A second quit request handed to the watcher by a signal's handler: the signal (0: none) and how
// long after the first request it came.
std::atomic<int> g_secondRequest{0};
std::atomic<long> g_secondRequestAfterMs{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "read inside a signal handler");
// The signal whose default action ends the process at the end (0: _exit with the status).
std::atomic<int> g_endSignal{0};

// The row of an allocation failure, written without allocating.
void writeMemoryRow(char* out, size_t size, const char* where) {
    const char* thread = t_description;
    if (!thread && g_mainThread != std::thread::id() && std::this_thread::get_id() != g_mainThread)
        thread = "on another thread";
    std::snprintf(out, size, "Not enough memory: an allocation failed %s%s%s, and the game cannot go on.",
                  thread ? thread : "", thread && *where ? " " : "", where);
}

void carryOutHandedOverEnd() {
    endGameNow(g_handedOverWhy, kNoMemoryMessage, EXIT_FAILURE);
}

// The calling thread's part of the end when it is not the main thread: the row's text, the word
// to the main thread and the watcher, and a wait for good. Nothing here allocates.
[[noreturn]] void handOverTheEnd(const char* where) {
    int none = kNoHandOver;
    if (g_endingThread.load() == std::thread::id() && g_handOver.compare_exchange_strong(none, kHandOverBeingWritten)) {
        writeMemoryRow(g_handedOverWhy, sizeof(g_handedOverWhy), where);
        g_handOver.store(kHandedOver, std::memory_order_release);
        if (g_watcherStarted) ::sem_post(&g_watcherWake);
    }
    waitForTheProcessToEnd();  // the main thread or the watcher ends the process
}

// The process ended at once by the signal's default action (its status if that does not end it).
[[noreturn]] void endBySignal(int number) {
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

// A second quit request: the end with the row and the players' save where it can be had (see
// endGameNow), unless an end is already under way on another thread: that one is stuck, and the
// request ends the process at once.
[[noreturn]] void carryOutSecondQuitRequest() {
    const int number = g_secondRequest.load();
    if (g_endingThread.load() != std::thread::id()) endBySignal(number);
    const char* name = number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : number == SIGHUP ? "SIGHUP" : "a signal";
    char why[240];
    std::snprintf(why, sizeof(why),
                  "A second quit request (%s) came %.1f seconds after the first, and the game has not closed: it "
                  "ends now.",
                  name, double(g_secondRequestAfterMs.load()) / 1000.0);
    g_endSignal.store(number);
    endGameNow(why, nullptr, 128 + number);
}

// The end's watcher: asleep until an end is handed over. A second quit request is carried out at
// once; an end that another thread handed over waits for the main thread's turn first (unless it
// began it: then this thread waits for it to end the process), and a second quit request that
// comes meanwhile is carried out at once too.
void watchForAHandedOverEnd() {
    for (;;) {
        while (::sem_wait(&g_watcherWake) != 0) {
        }
        if (g_secondRequest.load() != 0) carryOutSecondQuitRequest();
        if (g_handOver.load(std::memory_order_acquire) != kHandedOver) continue;
        timespec until;
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += kMainThreadsTurn.count();
        for (;;) {
            const bool woken = ::sem_clockwait(&g_watcherWake, CLOCK_MONOTONIC, &until) == 0;
            if (g_secondRequest.load() != 0) carryOutSecondQuitRequest();
            if (!woken && errno == ETIMEDOUT) break;
        }
        carryOutHandedOverEnd();
    }
}

void onExitWhileRunning(int status) {
    char why[160];
    std::snprintf(why, sizeof(why),
                  "The game was ended from inside a call (exit status %d): it ends now, its players saved.", status);
    endGameNow(why, nullptr, status);
}

void onUncaught() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            endForLackOfMemory("and nothing caught it");
        } catch (...) {
        }
    }
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

// The end's way once it has begun, for a second call on the ending thread: the save may end in
// terminate (an allocation failing in a destructor while its exception unwinds, or where nothing
// may throw), and the end then goes on from there without it.
constexpr int kBeforeTheSave = 0, kInTheSave = 1, kAfterTheSave = 2;
std::atomic<int> g_endStep{kBeforeTheSave};
int g_endStatus = 0;
const char* g_endMessage = nullptr;
// How long the end may take before the alarm's default action ends the process.
constexpr unsigned kEndsBoundSeconds = 10;

// The end after the players' save: the message, the log's last rows, the process ended.
[[noreturn]] void endAfterTheSave() {
    g_endStep.store(kAfterTheSave);
    if (g_endMessage && *g_endMessage) {
        // The end's bound is for a lock held for good, not for the player reading the message: it
        // is off while the box waits (a quit request closes the box, and the box goes with the
        // process however that ends), and set again for the rest.
        ::alarm(0);
        try {
            IPlatform::showSystemMessageBox("Error", g_endMessage);
        } catch (...) {
        }
        ::alarm(kEndsBoundSeconds);
    }
    // Finished, not destroyed: the other threads (the loader's, the audio worker) may still be
    // writing rows until the process ends.
    if (Singleton<Log>::exists()) INSTANCE(Log)->finish();
    // An end asked for by a signal is the signal's own (the launcher sees the process ended by it).
    if (const int number = g_endSignal.load()) endBySignal(number);
    // Not exit(): the exit handlers would tear down what the frame is still using.
    ::_exit(g_endStatus);
}

}  // namespace

void endGameNow(const char* why, const char* message, int status) {
    std::thread::id none;
    if (!g_endingThread.compare_exchange_strong(none, std::this_thread::get_id())) {
        if (none != std::this_thread::get_id()) {
            waitForTheProcessToEnd();  // another thread ends the process
        }
        // From inside the end itself: memory failing again where nothing can catch it, or an
        // exit() called there. Cut short inside the save, the end goes on without it (its files
        // keep what was last written whole); anywhere else this is as far as it gets.
        if (g_endStep.load() != kInTheSave) ::_exit(g_endStatus);
        if (Singleton<Log>::exists()) {
            INSTANCE(Log)->error("%s", why);
            INSTANCE(Log)->error("The players could not be saved.");
        }
        endAfterTheSave();
    }
    g_endStatus = status;
    g_endMessage = message;
    // This may run where a lock is held for good (in a fault's handler, or with the allocator or
    // the log stuck): the alarm's default action ends the process then.
    ::alarm(kEndsBoundSeconds);
    // The end may have come because no memory could be had, and none may be had now: only the
    // players' save allocates (with the room kept for it), and its failure is a row like any.
    if (g_roomForTheEnd) {
        ::munmap(g_roomForTheEnd, kRoomForTheEnd);
        g_roomForTheEnd = nullptr;
    }
    Log* log = Singleton<Log>::exists() ? INSTANCE(Log) : nullptr;
    if (log) {
        log->writeRowsAtOnceFromThisThread();
        log->error("%s", why);
    } else {
        std::fprintf(stdout, "%s\n", why);
        std::fflush(stdout);
    }
    // The save answers false with rows of its own when a file cannot be written; what it wrote
    // before it failed is whole (each file is written aside and renamed into place).
    g_endStep.store(kInTheSave);
    try {
        if (ProfilesManager::saveAtTheEnd() == ProfilesManager::EndSave::UnderWay && log)
            log->error("The players' save under way has not returned: the game ends without it, and the players' "
                       "files keep what the last whole save wrote.");
    } catch (const std::exception& error) {
        if (log) log->error("The players could not be saved: %s", error.what());
    } catch (...) {
        if (log) log->error("The players could not be saved.");
    }
    endAfterTheSave();
}

void endForLackOfMemory(const char* where) {
    if (g_mainThread != std::thread::id() && std::this_thread::get_id() != g_mainThread) handOverTheEnd(where);
    char why[sizeof(g_handedOverWhy)];
    writeMemoryRow(why, sizeof(why), where);
    endGameNow(why, kNoMemoryMessage, EXIT_FAILURE);
}

void endForLackOfMemoryWhenUncaught() {
    std::terminate_handler previous = std::set_terminate(&onUncaught);
    if (previous != &onUncaught) g_previousTerminate = previous;
    if (g_mainThread != std::thread::id()) return;
    g_mainThread = std::this_thread::get_id();
    void* room = ::mmap(nullptr, kRoomForTheEnd, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room != MAP_FAILED) g_roomForTheEnd = room;
    if (::sem_init(&g_watcherWake, 0, 0) != 0) {
        QOR_LOG_WARNING("The watcher of the game's end cannot be set up (%s): an end that another thread hands over "
                        "waits for the main thread.",
                        std::strerror(errno));
        return;
    }
    try {
        std::thread([] {
            nameThisThread("qor-end-watch", "on the watcher of the game's end");
            watchForAHandedOverEnd();
        }).detach();
        g_watcherStarted = true;
    } catch (const std::system_error& error) {
        QOR_LOG_WARNING("The watcher of the game's end cannot start (%s): an end that another thread hands over "
                        "waits for the main thread.",
                        error.what());
    }
}

const void* roomKeptForTheEnd() { return g_roomForTheEnd; }

bool handOverSecondQuitRequest(int number, long millisecondsAfterTheFirst) {
    if (!g_watcherStarted.load() || g_endingThread.load() != std::thread::id()) return false;
    if (g_secondRequest.load() != 0) return true;  // the watcher has it already
    g_secondRequestAfterMs.store(millisecondsAfterTheFirst);
    int none = 0;
    if (g_secondRequest.compare_exchange_strong(none, number)) ::sem_post(&g_watcherWake);
    return true;
}

void waitForTheProcessToEnd() {
    for (;;) ::pause();
}

void endIfAnotherThreadAsks() {
    if (g_handOver.load(std::memory_order_acquire) == kHandedOver) carryOutHandedOverEnd();
}

int startThreadLeavingSignals(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) {
    sigset_t blocked, previous;
    sigfillset(&blocked);
    for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&blocked, synchronous);
    ::pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    const int error = ::pthread_create(thread, attributes, body, argument);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

void nameThisThread(const char* systemName, const char* description) {
    t_description = description;
    ::pthread_setname_np(::pthread_self(), systemName);
}

void endAtExitWhileRunning(bool running) { g_exitWhileRunning.store(running ? &onExitWhileRunning : nullptr); }

}  // namespace QOREngine
