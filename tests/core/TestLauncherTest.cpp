// The launcher CTest runs every test through (support/RunOneTest.sh), run as CTest runs it on a
// GoogleTest program of its own (support/LauncherProbe.cpp), one test of it at a time: a test
// passes only on GoogleTest's verdict and a clean exit after it, never on the status alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/GameProcess.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(TestLauncher, PassesATestOnlyOnItsVerdictAndAStatusOfZeroAfterIt) {
    struct Case {
        const char* test;
        int status;          // the launcher's
        const char* said;    // a line the launcher or the program wrote ("" for none asked)
    };
    const Case cases[] = {
        {"Passes", 0, "[  PASSED  ] 1 test."},
        {"IsSkipped", 0, "[  SKIPPED ] 1 test"},
        {"Fails", 1, "[  FAILED  ] 1 test"},
        // Status 0 without a verdict is no pass.
        {"EndsBeforeItsVerdict", 1, "ended with status 0 before GoogleTest's verdict on the test: the test fails."},
        {"FailsAtItsExitAfterItsVerdict", 3, "ended with status 3 after GoogleTest's verdict: the test fails."},
        {"IsEndedByASignal", 128 + SIGTERM, "The test program was ended by signal 15 (TERM)."},
    };
    const std::string launcher = std::string(QOR_TEST_SOURCE_DIR) + "/support/RunOneTest.sh";
    QORTest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        const fs::path output = folder.path() / (std::string(c.test) + ".txt");
        int status = QORTest::GameProcess::kTimedOut;
        {
            QORTest::GameProcessOptions options;
            options.through = {launcher};
            QORTest::GameProcess run(QOR_LAUNCHER_PROBE, {{"GTEST_FILTER", std::string("Probe.") + c.test}}, output,
                                     options);
            ASSERT_TRUE(run.started());
            status = run.wait(120);
        }
        const std::string said = QORTest::readFile(output);
        EXPECT_EQ(status, c.status) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // The probe's test ran, the one asked for alone.
        EXPECT_NE(said.find(std::string("[ RUN      ] Probe.") + c.test), std::string::npos) << said;
        EXPECT_EQ(QORTest::countOf(said, "[ RUN      ]"), 1) << said;
    }
}

}  // namespace
