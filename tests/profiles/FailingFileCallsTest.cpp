// The players' files when the system's file calls fail, one call at a time as on a failing disk
// or a network home folder: every file operation that the start and the saves make (the stat
// family, open, read, write, fsync, rename, close, unlink, flock, folder reads, mkdir) fails at
// its Nth call, for every N the run reaches, with each of EIO, ESTALE, ENOENT, ENOMEM and EINTR;
// and the same operation failing for good from the start and from the first save on. After each
// run a clean start must list every player at its last saved progress: no player lost, a save
// that answered true wrote everyone, nothing intact moved aside, no temporary file left, and no
// crash or hang on the way.
//
// CTest runs a fixed sample of the rows; QOR_FULL_FAULT_SWEEP=1 runs every one (see the README).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ProfilesTestSupport.h"
#include "support/faults/Faults.h"

using namespace QOREngine;
using QORProfilesTest::ProfilesFixture;
using QORTest::readFile;

namespace {

const char* const kOperations[] = {"stat",   "open",  "read",  "write",   "fsync",   "rename",
                                   "close",  "unlink", "flock", "opendir", "readdir", "mkdir"};
const char* const kErrors[] = {"EIO", "ESTALE", "ENOENT", "ENOMEM", "EINTR"};
const char* const kSeeded[] = {"Ann", "Bob", "Cid"};
const char* const kAdded = "Dee";

std::string oldProgress(const std::string& name) { return name + " in the cellar"; }
std::string newProgress(const std::string& name) { return name + " on the roof"; }

bool fullSweep() {
    const char* full = std::getenv("QOR_FULL_FAULT_SWEEP");
    return full && *full && std::string(full) != "0";
}

// What a run under a plan did.
struct Outcome {
    bool savedOnce = false;          // a save answered true
    std::set<std::string> changed;   // the players whose progress it changed
    long calls = 0, startCalls = 0;  // the calls its rule counted, in all and by the end of the start
    long injected = 0;
};

// The storage folder in memory when it can be (a tmpfs, where a flush costs nothing), else under
// the temporary folder.
class MemoryFolder {
public:
    MemoryFolder() {
        for (const char* base : {"/dev/shm", ""}) {
            std::string pattern = (*base ? std::string(base) : std::filesystem::temp_directory_path().string()) +
                                  "/qor-failing-calls-XXXXXX";
            if (mkdtemp(&pattern[0])) {
                m_path = pattern + "/";
                return;
            }
        }
    }
    ~MemoryFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The profiles manager on a storage folder of its own, with the calls of a plan failing.
class FailingCallsFixture : public ProfilesFixture {
protected:
    void SetUp() override {
        ProfilesFixture::SetUp();
        ASSERT_FALSE(m_memory.path().empty());
        m_storage = m_memory.path();
        INSTANCE(ResourceManager)->setStoragePath(m_storage);
    }
    void TearDown() override {
        qor_faults_plan("");
        ProfilesFixture::TearDown();
    }

    // Ann, Bob and Cid in the cellar, Bob current, or no data folder at all (a first start).
    void seed(bool players) {
        std::error_code ec;
        std::filesystem::remove_all(data(), ec);
        if (!players) return;
        ProfilesManager* manager = start();
        for (const char* name : kSeeded) {
            Profile* profile = manager->addProfile(name);
            ASSERT_NE(nullptr, profile);
            profile->getGameState().setState("progress", oldProgress(name));
        }
        manager->setCurrentProfile(manager->getProfile("Bob"));
        ASSERT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
    }

    // Under the plan: the start, every player's progress changed, a player added, two saves and
    // the exit save.
    Outcome runUnder(const std::string& plan) {
        Outcome run;
        m_log.reset();  // this run's rows only
        m_log.reset(new LogBuffer());
        EXPECT_EQ(1, qor_faults_plan(plan.c_str())) << plan;
        ProfilesManager* manager = start();
        run.startCalls = qor_faults_seen(0);
        for (Profile* profile : manager->getProfiles()) {
            profile->getGameState().setState("progress", newProgress(profile->getName()));
            run.changed.insert(profile->getName());
        }
        if (Profile* added = manager->addProfile(kAdded)) {
            added->getGameState().setState("progress", newProgress(kAdded));
            run.changed.insert(kAdded);
        }
        const bool first = manager->save();
        const bool second = manager->save();
        run.savedOnce = first || second;
        Singleton<ProfilesManager>::destroyInstance();
        run.calls = qor_faults_seen(0);
        run.injected = qor_faults_injected();
        qor_faults_plan("");
        // A failed save removes its temporary file, or says why it could not.
        for (const std::string& file : filesIn(data()))
            if (file.find(".xml.") != std::string::npos)
                EXPECT_NE(std::string::npos, log().find("The temporary file " + data() + file +
                                                        " of a failed save could not be removed"))
                    << "left by a failed save: " << file << "\n" << log();
        return run;
    }

    // A clean start after the run: every player there at its last saved progress.
    void expectEveryPlayerBack(const Outcome& run, bool seeded) {
        ProfilesManager* manager = start();
        std::map<std::string, std::string> found;
        for (Profile* profile : manager->getProfiles()) {
            GameState& state = profile->getGameState();
            found[profile->getName()] = state.hasState("progress") ? state.getState("progress").get(0) : "(none)";
        }
        std::vector<std::string> expected;
        if (seeded) expected.assign(std::begin(kSeeded), std::end(kSeeded));
        expected.push_back(kAdded);
        for (const std::string& name : expected) {
            const bool isNew = name == kAdded;
            const bool changed = run.changed.count(name) != 0;
            auto it = found.find(name);
            if (it == found.end()) {
                // Only a new player that no save could write may be missing.
                EXPECT_TRUE(isNew && !(run.savedOnce && changed)) << name << " is lost\n" << log();
                continue;
            }
            if (run.savedOnce && changed)
                EXPECT_EQ(newProgress(name), it->second) << name << " (a save answered true)\n" << log();
            else if (!changed)
                EXPECT_EQ(oldProgress(name), it->second) << name << " (not loaded, so never written)\n" << log();
            else if (isNew)
                EXPECT_EQ(newProgress(name), it->second) << name << "\n" << log();
            else
                EXPECT_TRUE(it->second == oldProgress(name) || it->second == newProgress(name))
                    << name << ": " << it->second << "\n" << log();
        }
        for (const auto& player : found)
            EXPECT_NE(expected.end(), std::find(expected.begin(), expected.end(), player.first))
                << "a player nobody made: " << player.first << "\n" << log();
        // Nothing was damaged, so nothing is moved aside, and the start removed every temporary
        // file a failed save could not.
        for (const std::string& file : filesIn(data())) {
            EXPECT_NE(0u, file.rfind("corrupted-", 0)) << file << "\n" << log();
            const bool stateFile = file.size() > 10 && file.compare(file.size() - 10, 10, "_state.xml") == 0;
            EXPECT_TRUE(file == "users.xml" || stateFile)
                << "left in the players' folder: " << file << "\n" << log();
        }
        Singleton<ProfilesManager>::destroyInstance();
    }

    // One row: seeded (or a first start), the run under the plan, the clean start.
    Outcome row(const std::string& plan, bool seeded) {
        seed(seeded);
        Outcome run = runUnder(plan);
        expectEveryPlayerBack(run, seeded);
        return run;
    }

    std::string state(const std::string& name) const { return data() + name + "_state.xml"; }
    std::string progressOf(ProfilesManager* manager, const std::string& name) {
        Profile* profile = manager->getProfile(name);
        if (!profile) return "(not listed)";
        GameState& state = profile->getGameState();
        return state.hasState("progress") ? state.getState("progress").get(0) : "(none)";
    }

    MemoryFolder m_memory;
};

class FailingFileCalls : public FailingCallsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // The plan failing the nth counted call of the operation (count 0: every one from there on).
    std::string plan(const char* error, long nth, long count = 1) const {
        return std::string(GetParam()) + ":path=" + m_storage + ":nth=" + std::to_string(nth) +
               ":count=" + std::to_string(count) + ":errno=" + error;
    }
};

// Whether the sample keeps row n of last (1-based): the first, the last and about one in
// kStride between them, a different one for each operation and error.
const long kStride = 5;
bool sampled(long n, long last, size_t salt) {
    return n == 1 || n == last || (static_cast<size_t>(n) + salt) % kStride == 0;
}

TEST_P(FailingFileCalls, EveryNthCallOfTheStartAndTheSavesFails) {
    const bool full = fullSweep();
    long rows = 0;
    for (const bool seeded : {true, false}) {
        SCOPED_TRACE(seeded ? "three players seeded" : "a first start");
        // The calls the run makes when none fails.
        const Outcome counted = row(plan("EIO", 0), seeded);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(counted.savedOnce);
        for (size_t e = 0; e < sizeof(kErrors) / sizeof(kErrors[0]); ++e) {
            const char* error = kErrors[e];
            // Every call the run reaches, until a run reaches no more (a failure can make the
            // way longer).
            for (long n = 1; n <= counted.calls + 64; ++n) {
                if (!full && !sampled(n, counted.calls, e * 7 + std::string(GetParam()).size())) {
                    if (n > counted.calls) break;
                    continue;
                }
                const std::string failing = plan(error, n);
                SCOPED_TRACE(failing);
                const Outcome run = row(failing, seeded);
                ++rows;
                if (HasFailure()) return;
                if (run.injected == 0) break;
            }
            // The same call failing for good: from the start, and from the first save on (one row
            // when the start makes none of these calls).
            std::vector<long> froms{1};
            if (counted.startCalls > 0) froms.push_back(counted.startCalls + 1);
            for (const long from : froms) {
                const std::string failing = plan(error, from, 0);
                SCOPED_TRACE(failing);
                row(failing, seeded);
                ++rows;
                if (HasFailure()) return;
            }
        }
    }
    RecordProperty("rows", static_cast<int>(rows));
}

INSTANTIATE_TEST_SUITE_P(Operations, FailingFileCalls, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A network home folder that answers ESTALE for one player's state file through the last saves:
// the save cannot confirm that file, so it answers false, says which file and why, and keeps the
// player in the list; a failed save's temporary files do not stay behind. Every player is back
// at the next start.
TEST_F(FailingCallsFixture, AStatThatFailsDuringTheSavesNeverDropsAPlayer) {
    seed(true);
    ProfilesManager* manager = start();
    ASSERT_EQ(1, qor_faults_plan(("stat:path=" + state("Cid") + ":count=0:errno=ESTALE").c_str()));
    for (const char* name : {"Ann", "Bob"})
        manager->getProfile(name)->getGameState().setState("progress", newProgress(name));
    EXPECT_FALSE(manager->save());
    EXPECT_NE(std::string::npos,
              log().find("Player Cid keeps its place in the saved players list: its state file " + state("Cid") +
                         " could not be written, and whether it is there cannot be told (" + std::strerror(ESTALE) +
                         ")."))
        << log();
    EXPECT_FALSE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();  // the exit save, under the same failure
    EXPECT_GT(qor_faults_injected(), 0);
    qor_faults_plan("");
    EXPECT_NE(std::string::npos, readFile(data() + "users.xml").find("\"Cid\"")) << readFile(data() + "users.xml");
    EXPECT_EQ(std::vector<std::string>({"Ann_state.xml", "Bob_state.xml", "Cid_state.xml", "users.xml"}),
              filesIn(data()));

    manager = start();
    EXPECT_EQ(newProgress("Ann"), progressOf(manager, "Ann"));
    EXPECT_EQ(newProgress("Bob"), progressOf(manager, "Bob"));
    EXPECT_EQ(oldProgress("Cid"), progressOf(manager, "Cid"));
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Bob", manager->getCurrentProfile()->getName());
}

// The players' list, or one state file, not found once at the start (ENOENT from a flaky network
// or FUSE folder): no player is lost, and a player added in that run joins the others.
TEST_F(FailingCallsFixture, AListOrAStateFileNotFoundOnceLosesNoPlayer) {
    for (const char* file : {"users.xml", "Ann_state.xml"}) {
        SCOPED_TRACE(file);
        seed(true);
        m_log.reset();
        m_log.reset(new LogBuffer());
        ASSERT_EQ(1, qor_faults_plan(("open:path=" + data() + file + ":errno=ENOENT").c_str()));
        ProfilesManager* manager = start();
        EXPECT_EQ(1, qor_faults_injected()) << "the open was not refused";
        qor_faults_plan("");
        Profile* dee = manager->addProfile(kAdded);
        ASSERT_NE(nullptr, dee);
        dee->getGameState().setState("progress", newProgress(kAdded));
        EXPECT_TRUE(manager->save());
        manager = restart();
        for (const char* name : kSeeded) EXPECT_EQ(oldProgress(name), progressOf(manager, name)) << log();
        EXPECT_EQ(newProgress(kAdded), progressOf(manager, kAdded));
        EXPECT_EQ("", quarantineFolder());
        Singleton<ProfilesManager>::destroyInstance();
    }
}

}  // namespace
