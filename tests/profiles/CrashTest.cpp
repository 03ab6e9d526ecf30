// The player's progress survives the game being killed in the middle of its saves: a child
// process saves a growing game state again and again and reports each finished save; it is
// killed (SIGKILL) at a different point each run, and a fresh start on the same folder must find
// the player, current, with at least the last reported progress.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "ProfilesTestSupport.h"

using namespace QOREngine;

namespace {

class CrashTest : public QORProfilesTest::ProfilesFixture {};

// The child: never returns.
[[noreturn]] void saveUntilKilled(int reportFd) {
    ProfilesManager* manager = INSTANCE(ProfilesManager);
    Profile* player = manager->getCurrentProfile();
    if (!player) _exit(3);
    GameState& state = player->getGameState();
    // A state of some size, so that a save takes long enough to be interrupted inside.
    for (int i = 0; i < 400; ++i) state.setState("item" + std::to_string(i), "value of the item " + std::to_string(i), "Inventory");
    uint32_t progress = 0;
    if (state.hasState("progress")) progress = static_cast<uint32_t>(std::stoul(state.getState("progress")[0]));
    for (;;) {
        ++progress;
        state.setState("progress", std::to_string(progress));
        if (!manager->save()) _exit(4);
        if (write(reportFd, &progress, sizeof(progress)) != sizeof(progress)) _exit(5);
    }
}

TEST_F(CrashTest, ProgressSurvivesBeingKilledDuringSaves) {
    descriptor.m_defaultProfileName = "Crash";
    {
        ProfilesManager* manager = start();
        ASSERT_NE(nullptr, manager->getCurrentProfile());
        ASSERT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
    }
    uint32_t reported = 0;
    int interrupted = 0;  // runs killed inside a save (a temporary file was left)
    const int kRuns = 40;
    for (int run = 0; run < kRuns; ++run) {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            saveUntilKilled(fds[1]);
        }
        close(fds[1]);
        // Let the child finish a few saves (a different number each run), then kill it at once:
        // the next save is under way.
        const uint32_t wanted = 1 + static_cast<uint32_t>(run % 7);
        uint32_t seen = 0;
        for (uint32_t i = 0; i < wanted; ++i) {
            uint32_t value = 0;
            const ssize_t n = read(fds[0], &value, sizeof(value));
            ASSERT_EQ(static_cast<ssize_t>(sizeof(value)), n) << "run " << run << ": the child stopped saving";
            seen = value;
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // Saves reported before the kill arrived count too.
        uint32_t value = 0;
        while (read(fds[0], &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value))) seen = value;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << ": the child ended on its own, status " << status;
        reported = seen;
        for (const std::string& name : filesIn(data()))
            if (name.find(".xml.") != std::string::npos) ++interrupted;

        ProfilesManager* manager = start();
        EXPECT_EQ("", manager->getLastProfilesLoadResult()) << "run " << run;
        Profile* player = manager->getCurrentProfile();
        ASSERT_NE(nullptr, player) << "run " << run;
        EXPECT_EQ("Crash", player->getName());
        ASSERT_TRUE(player->getGameState().hasState("progress")) << "run " << run;
        const uint32_t saved = static_cast<uint32_t>(std::stoul(player->getGameState().getState("progress")[0]));
        EXPECT_GE(saved, reported) << "run " << run;
        EXPECT_LE(saved, reported + 1) << "run " << run;
        EXPECT_TRUE(player->getGameState().hasState("item399", "Inventory")) << "run " << run;
        // The next run goes on from what was found (the shutdown saves it again unchanged).
        Singleton<ProfilesManager>::destroyInstance();
        EXPECT_EQ("", quarantineFolder()) << "run " << run;
    }
    RecordProperty("runsKilledInsideASave", interrupted);
    std::printf("%d of %d runs were killed inside a save\n", interrupted, kRuns);
}

}  // namespace
