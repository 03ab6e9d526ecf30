// A GoogleTest program whose tests end in each of the ways the test launcher (RunOneTest.sh) must
// tell apart; core/TestLauncherTest.cpp runs one of them at a time through the launcher. Not a
// test of its own: CTest does not know it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

TEST(Probe, Passes) { SUCCEED(); }

TEST(Probe, Fails) { ADD_FAILURE() << "the probe's failure"; }

TEST(Probe, IsSkipped) { GTEST_SKIP() << "the probe's skip"; }

// The code under test ends the process, status 0, before GoogleTest can give its verdict.
TEST(Probe, EndsBeforeItsVerdict) { ::_exit(0); }

// The test passes, then the process ends with an error at its exit (as a leak report does).
TEST(Probe, FailsAtItsExitAfterItsVerdict) {
    std::atexit([] { ::_exit(3); });
}

// A signal ends the process inside the test.
TEST(Probe, IsEndedByASignal) { std::raise(SIGTERM); }
