#include "platforms/pc/Main/QuitSignals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#include "platforms/pc/Main/MessageBoxProcess.h"

namespace QOREngine {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
bool g_installed = false;
std::atomic<int> g_requests{0};
static_assert(std::atomic<int>::is_always_lock_free, "used inside a signal handler");

int slotOf(int number) { return number == SIGINT ? 0 : number == SIGTERM ? 1 : 2; }

void install(int number);

void onQuitSignal(int number) {
    if (g_requests.fetch_add(1) >= 1) {
        // The second request: the default action ends the process now.
        std::signal(number, SIG_DFL);
        std::raise(number);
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

bool isQuitSignalled() { return g_requests.load() > 0; }

}  // namespace QOREngine
