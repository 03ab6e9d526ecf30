// Termination requests (SIGTERM, SIGINT, SIGHUP): the first goes to the handler in place before
// (SDL's, which only queues a quit for the main loop), a second ends the process even while the
// main loop is held up (as by a blocking message box). Run in a child process that never returns
// to a main loop.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platforms/pc/Main/QuitSignals.h"

namespace {

int g_reportPipe = -1;

// Stands for SDL's handler: it notes the request and lets the process go on.
void notingHandler(int) {
    const char note = 'q';
    if (write(g_reportPipe, &note, 1) < 0) {
    }
}

// Sends the signal until the child ends (two signals sent close together may arrive as one);
// returns the child's wait status.
int signalUntilEnded(pid_t child, int number) {
    for (int i = 0; i < 3000; ++i) {
        kill(child, number);
        int status = 0;
        for (int j = 0; j < 10; ++j) {
            if (waitpid(child, &status, WNOHANG) == child) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

TEST(QuitSignals, TheFirstRequestGoesToTheEarlierHandlerTheSecondEndsTheProcess) {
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
        const int status = signalUntilEnded(child, number);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), number);
        ASSERT_EQ(read(fds[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'q') << "the first request reached the earlier handler";
        close(fds[0]);
    }
}
