// Termination requests (SIGTERM, SIGINT, SIGHUP): the first goes to the handler in place before
// (SDL's, which only queues a quit for the main loop); the signals of the same stop that follow
// within a moment are the same request; a later one ends the process even while the main loop is
// held up (as by a blocking message box). Run in a child process that never returns to a main
// loop, and that has no end's watcher to hand the end to: the signal's default action ends it.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "platforms/pc/Main/QuitSignals.h"
#include "support/TestSupport.h"

using QORTest::hasPendingSignals;

namespace {

using Clock = std::chrono::steady_clock;

int g_reportPipe = -1;

// Stands for SDL's handler: it notes the request and lets the process go on.
void notingHandler(int) {
    const char note = 'q';
    if (write(g_reportPipe, &note, 1) < 0) {
    }
}

// Whether the process waits in pause() (the system call's number on this machine); true where
// the system does not tell.
bool pausedIn(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(call >> number)) return true;
    return number == SYS_pause;
}

}  // namespace

TEST(QuitSignals, SignalsOfOneStopAreOneRequestALaterOneEndsTheProcess) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            g_reportPipe = fds[1];
            struct sigaction earlier {};
            earlier.sa_handler = notingHandler;
            sigemptyset(&earlier.sa_mask);
            sigaction(SIGTERM, &earlier, nullptr);
            sigaction(SIGINT, &earlier, nullptr);
            sigaction(SIGHUP, &earlier, nullptr);
            QOREngine::installQuitSignalHandlers();
            const char ready = 'r';
            if (write(fds[1], &ready, 1) != 1) _exit(3);
            for (;;) pause();  // a main loop held up for good
        }
        close(fds[1]);
        char byte = 0;
        ASSERT_EQ(read(fds[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'r');
        // Each signal is sent once the child waits in its loop: ThreadSanitizer's runtime has been
        // seen to lose a signal that reaches a forked child on its way there.
        ASSERT_TRUE(QORTest::waitUntil([&] { return pausedIn(child); }, 60.0));
        kill(child, number);
        ASSERT_EQ(read(fds[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'q') << "the first request reached the earlier handler";
        // Taken by now: the stop's moment is measured from here at the latest.
        const Clock::time_point first = Clock::now();
        // The rest of the stop: every signal again, each taken by the handler, and the process
        // goes on (and the earlier handler hears of none of them).
        for (int other : {SIGTERM, SIGHUP, SIGINT, number}) {
            ASSERT_TRUE(QORTest::waitUntil([&] { return pausedIn(child); }, 60.0));
            kill(child, other);
            while (hasPendingSignals(child)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        int status = 0;
        EXPECT_EQ(0, waitpid(child, &status, WNOHANG)) << "a signal of the same stop ended the process";
        // A request after the stop's moment ends it.
        std::this_thread::sleep_until(first + std::chrono::duration<double>(QOREngine::kOneStopSeconds + 0.1));
        ASSERT_TRUE(QORTest::waitUntil([&] { return pausedIn(child); }, 60.0));
        kill(child, number);
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), number);
        close(fds[0]);
    }
}
