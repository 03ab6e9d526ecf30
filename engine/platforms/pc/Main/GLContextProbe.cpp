#include "platforms/pc/Main/GLContextProbe.h"

#include <GL/gl.h>
#include <SDL.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Utilities/FileUtilities.h"

// Last, for its macros.
#include <X11/Xlib.h>

namespace QOREngine {

namespace {

// The probe process's arguments: the game's name and the marker.
const char* const kMarker = "--qor-gl-context-probe";
// Where the probe writes its answer: the version and the renderer, one line each, or why no
// context could be made.
constexpr int kAnswerDescriptor = 3;
constexpr int kStatusNoContext = 2;
// A driver that hangs while making a context is not waited for longer than this. Only a hang
// comes near it: the probe takes about a second, several under a sanitizer on a busy machine.
constexpr int kProbeMilliseconds = 60000;
// How long a probe killed for overstaying is waited for.
constexpr long kReapMilliseconds = 5000;

// A request the X server refuses (Mesa's GLX asks it for the context) is the answer: Xlib's own
// handler would print it and end the process with no word of why.
int onRefusedRequest(Display* display, XErrorEvent* error) {
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof(text));
    WriteAllText(kAnswerDescriptor, "the X server refused to make one: ");
    WriteAllText(kAnswerDescriptor, text);
    ::_exit(kStatusNoContext);
}

int makeAnyContext() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The back ends the game tries, in its order (SDL_VIDEODRIVER still wins when set).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        WriteAllText(kAnswerDescriptor, SDL_GetError());
        return kStatusNoContext;
    }
    XSetErrorHandler(&onRefusedRequest);
    // SDL's defaults ask for no profile: the driver makes the context it makes by itself.
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        WriteAllText(kAnswerDescriptor, SDL_GetError());
        return kStatusNoContext;
    }
    const GLubyte* version = glGetString(GL_VERSION);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    WriteAllText(kAnswerDescriptor, version ? reinterpret_cast<const char*>(version) : "");
    WriteAllText(kAnswerDescriptor, "\n");
    WriteAllText(kAnswerDescriptor, renderer ? reinterpret_cast<const char*>(renderer) : "");
    WriteAllText(kAnswerDescriptor, "\n");
    return 0;
}

// The game's executable started as the probe makes its context and ends, before anything of the
// game runs (glibc hands the arguments to the executable's constructors).
__attribute__((constructor(101))) void runAsProbe(int count, char** arguments, char**) {
    if (count != 2 || !arguments || !arguments[1] || std::strcmp(arguments[1], kMarker) != 0) return;
    ::prctl(PR_SET_NAME, arguments[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::_exit(makeAnyContext());
}

long millisecondsSince(const timespec& start) {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

OfferedGLContext probeOfferedGLContext() {
    OfferedGLContext offered;
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        offered.why = std::string("no pipe for the probe: ") + std::strerror(errno);
        return offered;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, answer[1], kAnswerDescriptor);
    ::posix_spawnattr_init(&attributes);
    // None of the game's signal dispositions or blocked signals go along.
    sigset_t all, none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char name[16];
    std::snprintf(name, sizeof(name), "%s", program_invocation_short_name);
    char* arguments[] = {name, const_cast<char*>(kMarker), nullptr};
    pid_t probe = -1;
    const int spawnError = ::posix_spawn(&probe, "/proc/self/exe", &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(answer[1]);
    if (spawnError != 0) {
        ::close(answer[0]);
        offered.why = std::string("no process for the probe: ") + std::strerror(spawnError);
        return offered;
    }
    std::string text;
    timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool timedOut = false;
    for (;;) {
        const long left = kProbeMilliseconds - millisecondsSince(start);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd ready{answer[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) break;
        if (polled == 0) continue;
        char buffer[512];
        const ssize_t got = ::read(answer[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (text.size() < 4096) text.append(buffer, size_t(got));
    }
    ::close(answer[0]);
    int status = 0;
    // The probe is waited for within the time it has left; one that overstays, or that a driver
    // keeps from dying even after SIGKILL, is left to the system rather than held up for.
    const auto reapWithin = [&](long milliseconds) {
        timespec since {};
        ::clock_gettime(CLOCK_MONOTONIC, &since);
        pid_t reaped = 0;
        while ((reaped = ::waitpid(probe, &status, WNOHANG)) == 0 && millisecondsSince(since) < milliseconds) {
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        return reaped;
    };
    pid_t reaped = timedOut ? 0 : reapWithin(std::max(0L, kProbeMilliseconds - millisecondsSince(start)));
    if (reaped == 0) {
        timedOut = true;
        ::kill(probe, SIGKILL);
        reaped = reapWithin(kReapMilliseconds);
    }
    if (timedOut) {
        offered.why = "the driver did not make one within " + std::to_string(kProbeMilliseconds / 1000) + " seconds";
    } else if (reaped == probe ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                               : std::count(text.begin(), text.end(), '\n') == 2) {
        // (Not waited for where the game leaves its children to the system: the answer says it.)
        const size_t line = text.find('\n');
        offered.made = true;
        offered.version = text.substr(0, line);
        if (line != std::string::npos) offered.renderer = text.substr(line + 1, text.find('\n', line + 1) - line - 1);
    } else if (reaped == probe && WIFSIGNALED(status)) {
        offered.why = "the probe's process was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")";
    } else if (!text.empty()) {
        offered.why = text;
    } else if (reaped == probe) {
        offered.why = "the probe's process ended with status " + std::to_string(WEXITSTATUS(status));
    } else {
        offered.why = "the probe's process could not be waited for";
    }
    return offered;
}

}  // namespace QOREngine
