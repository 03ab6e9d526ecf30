#include "platforms/pc/Main/MessageBoxProcess.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Utilities/FileUtilities.h"
#include "platforms/pc/Main/QuitSignals.h"

// Last, for its macros.
#include <X11/Xlib.h>

namespace QOREngine {

namespace {

// The box process's arguments: the game's name, the marker, the flags, the owner window's X id (0: none),
// the caption and the text.
const char* const kMarker = "--qor-system-message-box";
constexpr int kArgumentCount = 6;
// Where the box process writes why it showed no box.
constexpr int kReasonDescriptor = 3;
// The box process's statuses: 0 once the player closed the box, and these.
constexpr int kStatusNotShown = 2;
constexpr int kStatusGameGone = 126;  // the game ended while the process started
constexpr int kStatusNotStarted = 127;

// The box processes waited for now (0: a free place), for the quit request's handler.
constexpr int kPlaces = 8;
std::atomic<pid_t> g_boxes[kPlaces];
// Handlers in the middle of closing boxes: a place is not given up while one reads it.
std::atomic<int> g_closing{0};
// A box had the game's window for its owner since the main loop last asked.
std::atomic<bool> g_shownOverTheGame{false};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read inside a signal handler");

// In the copy of the game that fork made, up to the exec: only async-signal-safe calls (another
// thread may have held any lock, the allocator's or the log's, when the copy was made).
[[noreturn]] void becomeTheBoxProcess(int reasonEnd, pid_t game, char* const* arguments) {
    // A process group of its own, which the quit request closes whole (SDL draws the box in a
    // process of its own in turn); the terminal's Ctrl+C goes to the game alone.
    ::setpgid(0, 0);
    // Ended with the thread that started it; the game may have ended before this line.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != game) ::_exit(kStatusGameGone);
    // Of the game's descriptors, the standard ones and the reason's end go along.
    if (reasonEnd == kReasonDescriptor) ::fcntl(reasonEnd, F_SETFD, 0);
    else if (::dup2(reasonEnd, kReasonDescriptor) != kReasonDescriptor) ::_exit(kStatusNotStarted);
    ::close_range(kReasonDescriptor + 1, ~0U, 0);
    // The game's handlers are not called in the copy: every signal blocked since before the fork
    // gets its default action (an ignored one stays ignored, as it would through the exec).
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action;
        if (::sigaction(number, nullptr, &action) != 0) continue;
        if (!(action.sa_flags & SA_SIGINFO) && (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)) continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve("/proc/self/exe", arguments, environ);
    WriteAllText(kReasonDescriptor, "the game's executable could not be started again");
    ::_exit(kStatusNotStarted);
}

std::atomic<pid_t>* takePlace(pid_t box) {
    for (std::atomic<pid_t>& place : g_boxes) {
        pid_t free = 0;
        if (place.compare_exchange_strong(free, box)) return &place;
    }
    return nullptr;  // shown all the same, only not closed by a quit request
}

// Waits until the box's process has ended, leaving its status to be taken. The wait is a poll on
// a descriptor of the process where the kernel has one: a quit request's handler (which closes the
// box) then runs inside the wait whatever the build, where under ThreadSanitizer, which runs a
// handler at once only inside the calls it knows to block, waitid would hold it back until the box
// had ended. The process's descriptor is closed on exec, as the kernel makes it.
void waitForTheEnd(pid_t box) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, box, 0));
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(process);
    }
    siginfo_t info;
    while (::waitid(P_PID, id_t(box), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

void givePlaceUp(std::atomic<pid_t>* place) {
    if (!place) return;
    place->store(0);
    while (g_closing.load() != 0) ::sched_yield();
}

// --- in the box process ------------------------------------------------------------------------

pid_t g_boxProcess = 0;

// For the process that SDL's box is drawn by (SDL forks it): it ends with the box process.
void endWithTheBoxProcess() {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != g_boxProcess) ::_exit(kStatusGameGone);
}

int ignoreProtocolError(Display*, XErrorEvent*) { return 0; }

// The game's window as SDL takes a window of another program: the box is centred on it and kept
// above it, as when the game showed it itself. Null when it is not there (any more).
SDL_Window* adoptOwner(unsigned long id) {
    if (id == 0) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    XSetErrorHandler(&ignoreProtocolError);
    XWindowAttributes attributes;
    const bool there = XGetWindowAttributes(display, Window(id), &attributes) != 0;
    XCloseDisplay(display);
    if (!there || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // SDL's own handler ends the process on a refused request.
    XSetErrorHandler(&ignoreProtocolError);
    // Taken as drop targets, SDL would mark the game's window as one.
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE}) SDL_EventState(type, SDL_DISABLE);
    return SDL_CreateWindowFrom(reinterpret_cast<const void*>(id));
}

int showTheBox(char** arguments) {
    // Named as the game is (its name is the first argument), not after the link it started from.
    ::prctl(PR_SET_NAME, arguments[0]);
    g_boxProcess = ::getpid();
    ::pthread_atfork(nullptr, nullptr, &endWithTheBoxProcess);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const Uint32 flags = Uint32(std::strtoul(arguments[2], nullptr, 10));
    SDL_Window* owner = adoptOwner(std::strtoul(arguments[3], nullptr, 10));
    if (SDL_ShowSimpleMessageBox(flags, arguments[4], arguments[5], owner) == 0) return 0;
    WriteAllText(kReasonDescriptor, SDL_GetError());
    return kStatusNotShown;
}

// The game's executable started as a box process shows the box and ends, before anything of the
// game runs (glibc hands the arguments to the executable's constructors; this one comes first).
__attribute__((constructor(101))) void runAsBoxProcess(int count, char** arguments, char**) {
    if (count != kArgumentCount || !arguments || !arguments[1] || std::strcmp(arguments[1], kMarker) != 0) return;
    ::_exit(showTheBox(arguments));
}

}  // namespace

MessageBoxEnd showMessageBoxInOwnProcess(uint32_t flags, const char* caption, const char* text, unsigned long owner,
                                         char* why, size_t whySize) {
    why[0] = '\0';
    // Asked to quit before: the box would only keep the request waiting.
    if (isQuitSignalled()) return MessageBoxEnd::ClosedByQuitRequest;
    char flagsText[24], ownerText[24];
    std::snprintf(flagsText, sizeof(flagsText), "%lu", static_cast<unsigned long>(flags));
    std::snprintf(ownerText, sizeof(ownerText), "%lu", owner);
    // The game's name, which the box process takes (a system name is at most 15 bytes).
    char name[16];
    std::snprintf(name, sizeof(name), "%s", program_invocation_short_name);
    char* arguments[kArgumentCount + 1] = {name, const_cast<char*>(kMarker), flagsText, ownerText,
                                           const_cast<char*>(caption), const_cast<char*>(text), nullptr};
    int reason[2];
    if (::pipe2(reason, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::snprintf(why, whySize, "no pipe for its process: %s", std::strerror(errno));
        return MessageBoxEnd::NotShown;
    }
    // No handler runs in the copy before it has put the game's handlers away.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t game = ::getpid();
    const pid_t box = ::fork();
    if (box == 0) becomeTheBoxProcess(reason[1], game, arguments);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(reason[1]);
    if (box < 0) {
        ::close(reason[0]);
        std::snprintf(why, whySize, "no process for it: %s", std::strerror(forkError));
        return MessageBoxEnd::NotShown;
    }
    std::atomic<pid_t>* place = takePlace(box);
    // A request that came while the process was being started found no box to close.
    if (isQuitSignalled()) closeMessageBoxesForQuitRequest();
    // Its end is waited for without taking its status: until its number leaves its place, no other
    // process can be given that number, and a handler's kill reaches the box alone.
    waitForTheEnd(box);
    givePlaceUp(place);
    // Noted once the box is gone: the focus it took is all told by now.
    if (owner != 0) g_shownOverTheGame.store(true);
    int status = 0;
    pid_t reaped = -1;
    while ((reaped = ::waitpid(box, &status, 0)) < 0 && errno == EINTR) {
    }
    const ssize_t length = ::read(reason[0], why, whySize - 1);
    why[length > 0 ? size_t(length) : 0] = '\0';
    ::close(reason[0]);
    // Taken by someone else (SIGCHLD ignored): it ended, how is not known.
    if (reaped != box) return isQuitSignalled() ? MessageBoxEnd::ClosedByQuitRequest : MessageBoxEnd::Closed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return MessageBoxEnd::Closed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && isQuitSignalled())
        return MessageBoxEnd::ClosedByQuitRequest;
    if (why[0] == '\0') {
        if (WIFSIGNALED(status)) std::snprintf(why, whySize, "its process was ended by signal %d", WTERMSIG(status));
        else std::snprintf(why, whySize, "its process ended with status %d", WEXITSTATUS(status));
    }
    return MessageBoxEnd::NotShown;
}

bool takeBoxShownOverTheGame() { return g_shownOverTheGame.exchange(false); }

void closeMessageBoxesForQuitRequest() {
    g_closing.fetch_add(1);
    for (std::atomic<pid_t>& place : g_boxes) {
        const pid_t box = place.load();
        if (box <= 0) continue;
        // The process group first: the box's process and the one SDL draws it in.
        ::kill(-box, SIGKILL);
        ::kill(box, SIGKILL);
    }
    g_closing.fetch_sub(1);
}

}  // namespace QOREngine
