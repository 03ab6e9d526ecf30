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

// Sent instead of a progress value when the child stops inside a save.
const uint32_t kInsideASave = 0xFFFFFFFFu;
int g_reportFd = -1;
int g_syncsBeforeStop = -1;  // the child stops in this flush of a file being saved (none when < 0)

// The child's flush of each temporary file: at the chosen one it reports and waits for the kill,
// the new file written but not yet renamed into place.
int stopInsideASave(int fd) {
    if (g_syncsBeforeStop >= 0 && g_syncsBeforeStop-- == 0) {
        if (write(g_reportFd, &kInsideASave, sizeof(kInsideASave)) != sizeof(kInsideASave)) _exit(6);
        for (;;) pause();
    }
    return fsync(fd);
}

// The child: never returns.
[[noreturn]] void saveUntilKilled(int reportFd) {
    g_reportFd = reportFd;
    XMLDocument::SetSyncFunction(&stopInsideASave);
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
    int interrupted = 0;    // runs killed inside a save (a temporary file was left)
    int stoppedInside = 0;  // runs whose child stopped inside a save before the kill
    const int kRuns = 40;
    for (int run = 0; run < kRuns; ++run) {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // Let the child finish a few saves (a different number each run), then kill it at once:
        // the next save is under way. Every fourth run the child stops inside a save on its own
        // (in the flush of its state file or of the list), so some kills surely land there.
        const uint32_t wanted = 1 + static_cast<uint32_t>(run % 7);
        const bool stopInside = run % 4 == 0;
        g_syncsBeforeStop = stopInside ? static_cast<int>(2 * wanted) + (run / 4) % 2 : -1;
        if (child == 0) {
            close(fds[0]);
            saveUntilKilled(fds[1]);
        }
        close(fds[1]);
        uint32_t seen = 0;
        for (uint32_t i = 0; stopInside || i < wanted; ++i) {
            uint32_t value = 0;
            const ssize_t n = read(fds[0], &value, sizeof(value));
            ASSERT_EQ(static_cast<ssize_t>(sizeof(value)), n) << "run " << run << ": the child stopped saving";
            if (value == kInsideASave) break;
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
        bool leftover = false;
        for (const std::string& name : filesIn(data()))
            if (name.find(".xml.") != std::string::npos) leftover = true;
        if (leftover) ++interrupted;
        if (stopInside) {
            EXPECT_TRUE(leftover) << "run " << run << ": stopped inside a save, its temporary file is missing";
            ++stoppedInside;
        }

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
    EXPECT_EQ(stoppedInside, kRuns / 4);
    EXPECT_GE(interrupted, stoppedInside);  // at least those kills landed inside a save
    RecordProperty("runsKilledInsideASave", interrupted);
    std::printf("%d of %d runs were killed inside a save\n", interrupted, kRuns);
}

int g_resumeFd = -1;

// The child's first flush: it reports that it is inside a save, and waits to be told to go on.
int waitInsideASave(int fd) {
    if (g_reportFd >= 0) {
        if (write(g_reportFd, &kInsideASave, sizeof(kInsideASave)) != sizeof(kInsideASave)) _exit(6);
        char go = 0;
        if (read(g_resumeFd, &go, 1) != 1) _exit(7);
        g_reportFd = -1;
    }
    return fsync(fd);
}

// Another start on the same folder while a running instance is inside a save: the start's clean-up
// of temporary files left by a dead process leaves that one alone, and the save completes.
TEST_F(CrashTest, ASaveInProgressInAnotherProcessIsLeftToFinish) {
    descriptor.m_defaultProfileName = "Crash";
    {
        ProfilesManager* manager = start();
        ASSERT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
    }
    int report[2], resume[2];
    ASSERT_EQ(0, pipe(report));
    ASSERT_EQ(0, pipe(resume));
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        close(resume[1]);
        g_reportFd = report[1];
        g_resumeFd = resume[0];
        XMLDocument::SetSyncFunction(&waitInsideASave);
        ProfilesManager* manager = INSTANCE(ProfilesManager);
        if (!manager->getCurrentProfile()) _exit(3);
        manager->getCurrentProfile()->getGameState().setState("progress", "saved by the other instance");
        _exit(manager->save() ? 0 : 1);
    }
    close(report[1]);
    close(resume[0]);
    uint32_t value = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof(value)), read(report[0], &value, sizeof(value)));
    std::vector<std::string> temporary;
    for (const std::string& name : filesIn(data()))
        if (name.find(".xml.") != std::string::npos) temporary.push_back(name);
    ASSERT_EQ(1u, temporary.size());

    start();
    EXPECT_TRUE(std::filesystem::exists(data() + temporary[0])) << "a save in progress lost its file";
    Singleton<ProfilesManager>::destroyInstance();

    ASSERT_EQ(1, write(resume[1], "x", 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other instance's save failed, status " << status;
    close(report[0]);
    close(resume[1]);
    ProfilesManager* manager = start();
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("saved by the other instance", manager->getCurrentProfile()->getGameState().getState("progress").get(0));
}

}  // namespace
