// Players' files that are there but cannot be read (no permission, a directory, a named pipe, a
// link to a drive that is not mounted) are never taken for missing ones: nothing is written over
// them, and every player is back with its progress once they can be read again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>

#include "ProfilesTestSupport.h"

using namespace QOREngine;
using QORProfilesTest::ProfilesFixture;
using QORTest::readFile;
using QORTest::ScopedNoPermissionOverride;

namespace {

// The ways a file can be there and still not be readable.
enum class Kind { Permission, Directory, NamedPipe, DanglingLink };

struct KindCase {
    Kind kind;
    const char* name;
    const char* reason;  // what the error row says
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

const KindCase kKinds[] = {
    {Kind::Permission, "Permission", "Permission denied"},
    {Kind::Directory, "Directory", "a directory"},
    {Kind::NamedPipe, "NamedPipe", "a named pipe"},
    {Kind::DanglingLink, "DanglingLink", "a symbolic link to a missing file"},
};

// A path and everything under it (a folder's entries, not followed through links): each entry's
// name, type and mode, with a regular file's bytes (when this process can read them) and a link's
// target. Two equal snapshots: nothing was touched.
std::string snapshot(const std::string& path) {
    std::ostringstream out;
    std::error_code ec;
    std::vector<std::filesystem::path> entries{path};
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries) {
        struct stat info {};
        if (lstat(entry.c_str(), &info) != 0) continue;
        out << entry.string() << " mode " << std::oct << info.st_mode << std::dec;
        if (S_ISLNK(info.st_mode)) {
            out << " -> " << std::filesystem::read_symlink(entry, ec).string();
        } else if (S_ISREG(info.st_mode)) {
            std::ifstream in(entry, std::ios::binary);
            if (in) out << " [" << std::string(std::istreambuf_iterator<char>(in), {}) << "]";
            else out << " (unreadable)";
        }
        out << "\n";
    }
    return out.str();
}

class UnreadableFilesTest : public ProfilesFixture, public ::testing::WithParamInterface<KindCase> {
protected:
    // Ann, Bob and Cid, each with a room of its own, Bob current; saved and shut down.
    void seedThreePlayers() {
        ASSERT_NO_FATAL_FAILURE(seedRooms("Bob"));
        for (const std::string& file : {list(), state("Ann"), state("Bob"), state("Cid")})
            seeded[file] = readFile(file);
    }
    std::string list() const { return data() + "users.xml"; }
    std::string state(const std::string& name) const { return data() + name + "_state.xml"; }

    // Makes the file unreadable in the row's way; the file's bytes stay on the side, to come back.
    void makeUnreadable(const std::string& path) {
        const std::string name = std::filesystem::path(path).filename().string();
        switch (GetParam().kind) {
            case Kind::Permission:
                ASSERT_EQ(0, chmod(path.c_str(), 0));
                break;
            case Kind::Directory:
                std::filesystem::rename(path, m_storage + name);
                ASSERT_TRUE(std::filesystem::create_directory(path));
                QORTest::writeFile(path + "/inside.txt", "mine");
                break;
            case Kind::NamedPipe:
                std::filesystem::rename(path, m_storage + name);
                ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
                break;
            case Kind::DanglingLink:
                // A link into a drive that is not mounted: the file is there, the drive is not.
                std::filesystem::create_directory(m_storage + "unmounted");
                std::filesystem::rename(path, m_storage + "unmounted/" + name);
                std::filesystem::create_symlink(m_storage + "drive/" + name, path);
                break;
        }
    }
    void restore(const std::string& path) {
        const std::string name = std::filesystem::path(path).filename().string();
        switch (GetParam().kind) {
            case Kind::Permission:
                ASSERT_EQ(0, chmod(path.c_str(), 0600));
                break;
            case Kind::Directory:
            case Kind::NamedPipe:
                std::filesystem::remove_all(path);
                std::filesystem::rename(m_storage + name, path);
                break;
            case Kind::DanglingLink:
                std::filesystem::rename(m_storage + "unmounted", m_storage + "drive");  // mounted again
                break;
        }
    }
    // Whether this process really cannot read the file now (root keeps reading a mode of 000
    // unless its override is gone).
    static bool readingIsDenied(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        return fd < 0 && errno == EACCES;
    }

    std::map<std::string, std::string> seeded;  // each file's bytes as the seeding save wrote them
};

TEST_P(UnreadableFilesTest, AnUnreadablePlayersListIsLeftAsItIsAndNothingIsWrittenThatRun) {
    ASSERT_NO_FATAL_FAILURE(seedThreePlayers());
    ASSERT_NO_FATAL_FAILURE(makeUnreadable(list()));
    const std::string before = snapshot(data());
    {
        ScopedNoPermissionOverride denied;
        if (GetParam().kind == Kind::Permission && !readingIsDenied(list()))
            GTEST_SKIP() << "this process reads a file of mode 000 (its permission override cannot be dropped)";

        ProfilesManager* manager = start();
        EXPECT_NE(std::string::npos, log().find("The players list " + list() + " cannot be read (" + GetParam().reason +
                                                "): no player is loaded and nothing is saved this run; the file is "
                                                "left as it is."))
            << log();
        EXPECT_EQ("profiles list unreadable", manager->getLastProfilesLoadResult());
        EXPECT_TRUE(manager->getProfiles().empty());
        EXPECT_EQ(nullptr, manager->getCurrentProfile());
        EXPECT_EQ(nullptr, manager->getProfile("Ann"));

        // A game can still be played: a player is made in memory, under a real player's name too,
        // and that player's file is neither moved aside nor written nor deleted.
        Profile* ann = manager->addProfile("Ann");
        ASSERT_NE(nullptr, ann);
        EXPECT_TRUE(ann->getGameState().getTags().empty());
        ann->getGameState().setState("room", "somewhere new");
        manager->setCurrentProfile(ann);
        EXPECT_EQ(ann, manager->getCurrentProfile());
        EXPECT_FALSE(manager->save());
        EXPECT_NE(std::string::npos, log().find("The players are not saved: the players list " + list() +
                                                " cannot be read (" + GetParam().reason + ")"));
        EXPECT_FALSE(ann->getGameState().save());
        EXPECT_NE(std::string::npos, log().find("Player Ann is not saved: the players list " + list()));
        GameState notes;
        notes.setState("note", "x");
        EXPECT_FALSE(notes.save(data() + "notes.xml"));  // any file there may be a player's
        EXPECT_TRUE(notes.save(m_storage + "notes.xml"));
        EXPECT_NE(nullptr, manager->addProfile("Dee"));
        EXPECT_TRUE(manager->deleteProfile("Ann"));
        EXPECT_TRUE(manager->deleteProfile("Dee"));

        // The exit save and a second run do the same.
        manager = restart();
        EXPECT_TRUE(manager->getProfiles().empty());
        Singleton<ProfilesManager>::destroyInstance();
    }
    EXPECT_EQ(before, snapshot(data()));
    EXPECT_EQ("", quarantineFolder());

    // Readable again: every player is back with its progress, Bob current.
    ASSERT_NO_FATAL_FAILURE(restore(list()));
    for (const auto& file : seeded) EXPECT_TRUE(file.second == readFile(file.first)) << file.first;
    ProfilesManager* manager = start();
    ASSERT_NO_FATAL_FAILURE(expectRooms(manager));
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Bob", manager->getCurrentProfile()->getName());
}

TEST_P(UnreadableFilesTest, APlayerWhoseStateFileCannotBeReadKeepsItsPlaceNameAndFile) {
    ASSERT_NO_FATAL_FAILURE(seedThreePlayers());
    ASSERT_NO_FATAL_FAILURE(makeUnreadable(state("Bob")));
    const std::string bob = snapshot(state("Bob"));
    {
        ScopedNoPermissionOverride denied;
        if (GetParam().kind == Kind::Permission && !readingIsDenied(state("Bob")))
            GTEST_SKIP() << "this process reads a file of mode 000 (its permission override cannot be dropped)";

        ProfilesManager* manager = start();
        EXPECT_NE(std::string::npos, log().find("Player Bob's state file " + state("Bob") + " cannot be read (" +
                                                GetParam().reason +
                                                "): the player is kept in the players list but not loaded this run."))
            << log();
        ASSERT_EQ(2u, manager->getProfiles().size());
        EXPECT_EQ("Ann", manager->getProfiles()[0]->getName());
        EXPECT_EQ("Cid", manager->getProfiles()[1]->getName());
        EXPECT_EQ(nullptr, manager->getProfile("Bob"));
        EXPECT_EQ(nullptr, manager->getCurrentProfile());

        // The name stays Bob's, whatever its case, and nothing writes over his file.
        EXPECT_EQ(nullptr, manager->addProfile("bOB"));
        EXPECT_NE(std::string::npos, log().find("A player cannot be named \"bOB\": the name belongs to player Bob, "
                                                "whose state file " + state("Bob") + " cannot be read"));
        GameState plain;
        plain.setState("room", "nowhere");
        EXPECT_FALSE(plain.save(state("Bob")));
        auto stranger = std::make_shared<Profile>("Stranger", state("Bob"));
        EXPECT_FALSE(stranger->getGameState().save());
        EXPECT_FALSE(manager->deleteProfile("Bob"));

        // The list as seeded: Bob in his place and still current; the others are saved as usual.
        ASSERT_TRUE(manager->save());
        EXPECT_EQ(seeded[list()], readFile(list()));
        manager->getProfile("Cid")->getGameState().setState("room", "Cid's new room");
        manager = restart();
        EXPECT_EQ(2u, manager->getProfiles().size());
        Singleton<ProfilesManager>::destroyInstance();
        EXPECT_EQ(seeded[list()], readFile(list()));
    }
    EXPECT_EQ(bob, snapshot(state("Bob")));
    EXPECT_EQ(seeded[state("Ann")], readFile(state("Ann")));
    const std::string bobEntry = GetParam().kind == Kind::Directory ? "Bob_state.xml/" : "Bob_state.xml";
    EXPECT_EQ(std::vector<std::string>({"Ann_state.xml", bobEntry, "Cid_state.xml", "users.xml"}), filesIn(data()));

    ASSERT_NO_FATAL_FAILURE(restore(state("Bob")));
    EXPECT_TRUE(seeded[state("Bob")] == readFile(state("Bob")));
    ProfilesManager* manager = start();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_EQ(3u, manager->getProfiles().size());
    EXPECT_EQ("Bob", manager->getProfiles()[1]->getName());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Bob", manager->getCurrentProfile()->getName());
    EXPECT_EQ("Bob's room", manager->getCurrentProfile()->getGameState().getState("room")[0]);
    EXPECT_EQ("Cid's new room", manager->getProfile("Cid")->getGameState().getState("room")[0]);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableFilesTest, ::testing::ValuesIn(kKinds), QORTest::caseName);

class HeldPlayerTest : public ProfilesFixture {};

// Bob's file is a directory this run. Players deleted and added around him leave him where he
// was among the others, and a player a script makes current takes the current place.
TEST_F(HeldPlayerTest, TheListKeepsTheHeldPlayerAmongTheOthersAsTheyChange) {
    ProfilesManager* manager = start();
    for (const char* name : {"Ann", "Bob", "Cid"}) manager->addProfile(name);
    manager->setCurrentProfile(manager->getProfile("Bob"));
    ASSERT_TRUE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
    const std::string bob = readFile(data() + "Bob_state.xml");
    std::filesystem::rename(data() + "Bob_state.xml", m_storage + "Bob_state.xml");
    std::filesystem::create_directory(data() + "Bob_state.xml");

    const auto savedNames = [this]() {
        XMLDocument list("Players");
        EXPECT_TRUE(list.LoadFromFile(data() + "users.xml"));
        const XMLDocument::ElementPtr profiles = list.GetRootElement()->children().front();
        std::string names = "current " + profiles->GetAttributeValue("CurrentPlayer", "(none)") + ":";
        for (const XMLDocument::ElementPtr& player : profiles->children())
            names += " " + player->GetAttributeValue("Name");
        return names;
    };
    manager = start();
    ASSERT_TRUE(manager->deleteProfile("Ann"));
    EXPECT_EQ(nullptr, manager->getCurrentProfile());  // Bob keeps the current place
    ASSERT_NE(nullptr, manager->addProfile("Dee"));
    ASSERT_TRUE(manager->save());
    EXPECT_EQ("current Bob: Bob Cid Dee", savedNames());
    manager->setCurrentProfile(manager->getProfile("Dee"));
    ASSERT_TRUE(manager->save());
    EXPECT_EQ("current Dee: Bob Cid Dee", savedNames());
    Singleton<ProfilesManager>::destroyInstance();

    std::filesystem::remove(data() + "Bob_state.xml");
    std::filesystem::rename(m_storage + "Bob_state.xml", data() + "Bob_state.xml");
    EXPECT_EQ(bob, readFile(data() + "Bob_state.xml"));
    manager = start();
    ASSERT_EQ(3u, manager->getProfiles().size());
    EXPECT_EQ("Bob", manager->getProfiles()[0]->getName());
    EXPECT_EQ("Dee", manager->getCurrentProfile()->getName());
}

}  // namespace
