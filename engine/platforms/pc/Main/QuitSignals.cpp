#include "platforms/pc/Main/QuitSignals.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "Main/ImmediateEnd.h"
#include "platforms/pc/Main/MessageBoxProcess.h"

namespace QOREngine {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
bool g_installed = false;
// When the first and the second request came (the monotonic clock's nanoseconds, 0: none yet).
std::atomic<int64_t> g_firstRequestAt{0};
std::atomic<int64_t> g_secondRequestAt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "used inside a signal handler");

int slotOf(int number) { return number == SIGINT ? 0 : number == SIGTERM ? 1 : 2; }

int64_t monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Never 0, which stands for "none yet".
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec + 1;
}

void install(int number);

void onQuitSignal(int number) {
    const int savedErrno = errno;
    const int64_t now = monotonicNow();
    int64_t first = 0;
    if (!g_firstRequestAt.compare_exchange_strong(first, now)) {
        const int64_t window = int64_t(kOneStopSeconds * 1e9);
        int64_t second = 0;
        // Another signal of the same stop: the request stands already.
        if (now - first < window || (!g_secondRequestAt.compare_exchange_strong(second, now) && now - second < window)) {
            errno = savedErrno;
            return;
        }
        // A second request: the game ends at once, on the end's own thread, with the players
        // saved where that is safe. Without that thread, with an end already under way (and
        // stuck), or at a third request, the default action ends the process now.
        if (second != 0 || !handOverSecondQuitRequest(number, long((now - first) / 1000000))) {
            std::signal(number, SIG_DFL);
            std::raise(number);
        }
        errno = savedErrno;
        return;
    }
    // A message box that holds the main loop up is closed as if answered.
    closeMessageBoxesForQuitRequest();
    // The main loop sees the request at its next turn (isQuitSignalled); a handler of a library's
    // that was there before hears of it too.
    const struct sigaction& previous = g_previous[slotOf(number)];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(number, nullptr, nullptr);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
        previous.sa_handler(number);
    }
    // The handler called may have put itself back in place (SDL's does): ours stays in front.
    install(number);
    errno = savedErrno;
}

void install(int number) {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

}  // namespace

void installQuitSignalHandlers() {
    if (g_installed) return;
    g_installed = true;
    for (int number : kSignals) {
        sigaction(number, nullptr, &g_previous[slotOf(number)]);
        // Started with the signal ignored (nohup): the player asked for the game to outlive it.
        if (!(g_previous[slotOf(number)].sa_flags & SA_SIGINFO) && g_previous[slotOf(number)].sa_handler == SIG_IGN)
            continue;
        install(number);
    }
}

bool isQuitSignalled() { return g_firstRequestAt.load() != 0; }

}  // namespace QOREngine
