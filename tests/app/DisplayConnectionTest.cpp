// The display's connection breaking under the engine's X calls. Outside the fragile calls the
// engine hears of it and goes on, its calls returning; inside one (or when the GL driver faults on
// the reply that never came) the process ends there with a failure status, once the players are
// saved. Each case runs in a child process with an X server of its own, which the test ends when
// the child is ready.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platforms/pc/Main/DisplayConnection.h"
#include "support/GameProcess.h"

using namespace QOREngine;

namespace {

int g_reportFd = -1;

void report(char what) {
    if (write(g_reportFd, &what, 1) != 1) _exit(90);
}

// What the engine's platform does when told: here it only says how it was told.
void onLost(bool endsNow) { report(endsNow ? 'E' : 'L'); }

void onFaultOfTheTest(int) { _exit(42); }

enum class Step { XCallOutside, XCallInside, FaultInsideDisplayGone, FaultInsideDisplayThere };

// The child: a hidden window on the display, watched; ready; then the step. Never returns.
[[noreturn]] void child(const std::string& display, Step step, int reportFd, int goFd) {
    g_reportFd = reportFd;
    setenv("DISPLAY", display.c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(80);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
    if (!window) _exit(81);
    watchDisplayConnection(window, &onLost);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) _exit(82);
    Display* x = info.info.x11.display;
    XSync(x, False);
    SDL_PumpEvents();
    // A page that faults as a driver's read of a missing reply does.
    char* page = static_cast<char*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (page == MAP_FAILED) _exit(83);
    if (step == Step::FaultInsideDisplayThere) {
        struct sigaction own {};
        own.sa_handler = &onFaultOfTheTest;
        sigemptyset(&own.sa_mask);
        sigaction(SIGSEGV, &own, nullptr);
    }
    report('R');
    char go = 0;
    if (read(goFd, &go, 1) != 1) _exit(84);
    switch (step) {
        case Step::XCallOutside:
            XSync(x, False);
            XSync(x, False);  // a call on the broken connection returns at once
            _exit(isDisplayConnectionLost() ? 0 : 85);
        case Step::XCallInside: {
            FragileDisplayCalls fragile;
            XSync(x, False);
            _exit(86);  // not reached: the process ends inside
        }
        case Step::FaultInsideDisplayGone:
        case Step::FaultInsideDisplayThere: {
            FragileDisplayCalls fragile;
            *static_cast<volatile char*>(page) = 1;
            _exit(87);
        }
    }
    _exit(88);
}

struct Case {
    const char* what;
    Step step;
    bool endTheServer;
    int status;            // the child's exit status
    std::string reported;  // what onLost was told, after the ready mark
};

TEST(DisplayConnection, ABrokenConnectionEndsTheProcessOnlyInsideAFragileCall) {
    const Case cases[] = {
        {"an X call outside: it returns", Step::XCallOutside, true, 0, "RL"},
        {"an X call inside a fragile one: the process ends there", Step::XCallInside, true, 1, "RE"},
        {"the driver faulting inside, the display gone: the same end", Step::FaultInsideDisplayGone, true, 1, "RE"},
        {"a fault inside with the display there: the handler before", Step::FaultInsideDisplayThere, false, 42, "R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QORTest::OwnDisplay display("640x480x24");
        ASSERT_FALSE(display.name().empty());
        int reportPipe[2], goPipe[2];
        ASSERT_EQ(0, pipe(reportPipe));
        ASSERT_EQ(0, pipe(goPipe));
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(reportPipe[0]);
            close(goPipe[1]);
            child(display.name(), c.step, reportPipe[1], goPipe[0]);
        }
        close(reportPipe[1]);
        close(goPipe[0]);
        std::string reported;
        char mark = 0;
        ASSERT_EQ(1, read(reportPipe[0], &mark, 1)) << "the child did not get ready";
        reported += mark;
        if (c.endTheServer) display.end(SIGKILL);
        ASSERT_EQ(1, write(goPipe[1], "g", 1));
        while (read(reportPipe[0], &mark, 1) == 1) reported += mark;
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(c.status, WEXITSTATUS(status));
        EXPECT_EQ(c.reported, reported);
        close(reportPipe[0]);
        close(goPipe[1]);
    }
}

}  // namespace
