// The players across a change of the save key: a start under another key leaves every file where
// it is and the key that wrote them finds every player again; an update that adds a key takes the
// plain players over, one that removes it says why its players are not there; a start with no
// player writes no players' file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

#include "ProfilesTestSupport.h"

using namespace QOREngine;
using QORProfilesTest::ProfilesFixture;
using QORTest::readFile;

namespace {

class SaveKeyChangeTest : public ProfilesFixture {
protected:
    // Every file under the data folder (subfolders too) and what it holds.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data(), ec))
            if (entry.is_regular_file()) files[entry.path().string()] = readFile(entry.path());
        return files;
    }
    size_t count(const std::string& text) {
        const std::string all = log();
        size_t found = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++found;
        return found;
    }
    // A file cut to half its length, as a write cut short leaves it.
    static void cutShort(const std::string& path) {
        const std::string text = readFile(path);
        ASSERT_FALSE(text.empty()) << path;
        QORTest::writeFile(path, text.substr(0, text.size() / 2));
    }
    // A player's room, or "(no such player)".
    static std::string roomOf(const ProfilesManager* manager, const std::string& name) {
        Profile* profile = manager->getProfile(name);
        return profile ? profile->getGameState().getState("room")[0] : std::string("(no such player)");
    }
    // The names of the players loaded, in list order.
    static std::vector<std::string> namesOf(const ProfilesManager* manager) {
        std::vector<std::string> names;
        for (const Profile* profile : manager->getProfiles()) names.push_back(profile->getName());
        return names;
    }
};

TEST_F(SaveKeyChangeTest, AnotherSaveKeyLeavesEveryFileForTheKeyThatWroteThem) {
    descriptor.m_saveKey = "first key";
    seedRooms("Bob");
    const auto before = snapshot();
    ASSERT_EQ(4u, before.size());

    descriptor.m_saveKey = "second key";
    ProfilesManager* manager = start();
    EXPECT_EQ(ProfilesManager::kListUnreadable, manager->getLastProfilesLoadResult());
    EXPECT_TRUE(manager->getProfiles().empty());
    EXPECT_NE(std::string::npos,
              log().find("The players list " + data() + "users.prf and all 3 state files beside it fail their check "
                         "with this run's save key: they were most likely written under another save key"))
        << log();
    EXPECT_NE(std::string::npos, log().find("nothing is saved over them this run")) << log();
    EXPECT_EQ(std::string::npos, log().find("is corrupted")) << log();
    // A player made under this key lives in memory only; every save answers false and says why.
    Profile* dan = manager->addProfile("Dan");
    ASSERT_NE(nullptr, dan);
    manager->setCurrentProfile(dan);
    EXPECT_FALSE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
    EXPECT_NE(std::string::npos, log().find("The players are not saved: the players list " + data() + "users.prf"))
        << log();
    EXPECT_EQ(before, snapshot()) << "a file was moved, written or added";
    EXPECT_EQ("", quarantineFolder());

    // Back on the key that wrote them: every player, as it was.
    descriptor.m_saveKey = "first key";
    manager = start();
    expectRooms(manager);
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Bob", manager->getCurrentProfile()->getName());
}

// A damaged list beside a state file that passes under the key in force is damage, not a key: the
// list is moved aside and the players are listed again, as before.
TEST_F(SaveKeyChangeTest, ADamagedListBesideAnIntactStateFileIsStillSetAside) {
    descriptor.m_saveKey = "k3y";
    seedRooms("Ann");
    QORTest::writeFile(data() + "users.prf", "not a players list");
    ProfilesManager* manager = start();
    EXPECT_EQ(ProfilesManager::kListCorrupted, manager->getLastProfilesLoadResult());
    EXPECT_EQ(3u, manager->getProfiles().size());
    EXPECT_NE("", quarantineFolder());
    EXPECT_EQ(std::string::npos, log().find("most likely written under another save key")) << log();
}

TEST_F(SaveKeyChangeTest, AStartWithNoPlayerWritesNoPlayersFile) {
    for (const char* key : {"", "k3y"}) {
        SCOPED_TRACE(std::string("key '") + key + "'");
        descriptor.m_saveKey = key;
        ProfilesManager* manager = start();
        EXPECT_TRUE(manager->getProfiles().empty());
        EXPECT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
        EXPECT_TRUE(snapshot().empty()) << snapshot().begin()->first;
    }
    // Players all deleted: the list is written without them, so that none comes back.
    seedRooms("Ann");
    ProfilesManager* manager = start();
    for (const char* name : {"Ann", "Bob", "Cid"}) EXPECT_TRUE(manager->deleteProfile(name));
    EXPECT_TRUE(manager->save());
    manager = restart();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    EXPECT_TRUE(manager->getProfiles().empty());
    EXPECT_EQ(std::string::npos, log().find("cannot be read")) << log();
}

TEST_F(SaveKeyChangeTest, AnUpdateThatAddsASaveKeyTakesThePlayersOver) {
    seedRooms("Bob");
    std::map<std::string, std::string> plain = snapshot();
    ASSERT_EQ(1u, plain.count(data() + "users.xml"));

    descriptor.m_saveKey = "new key";
    ProfilesManager* manager = start();
    expectRooms(manager);
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Bob", manager->getCurrentProfile()->getName());
    const std::string takenOver = "the 3 players of the plain players list " + data() + "users.xml (Ann, Bob, Cid) are "
                                  "taken over with their progress";
    EXPECT_EQ(1u, count(takenOver)) << log();
    // Written into keyed files at once; the plain ones stay as they were.
    for (const char* file : {"users.prf", "Ann_state.prf", "Bob_state.prf", "Cid_state.prf"})
        EXPECT_TRUE(std::filesystem::is_regular_file(data() + file)) << file;
    auto files = snapshot();
    for (const auto& [path, text] : plain) EXPECT_EQ(text, files[path]) << path;
    manager->getProfile("Ann")->getGameState().setState("room", "Ann's keyed room");
    ASSERT_TRUE(manager->save());

    // The keyed files are the players' from now on.
    manager = restart();
    EXPECT_EQ(1u, count(takenOver)) << log();
    ASSERT_EQ(3u, manager->getProfiles().size());
    EXPECT_EQ("Ann's keyed room", manager->getProfile("Ann")->getGameState().getState("room")[0]);
    EXPECT_EQ("Bob", manager->getCurrentProfile()->getName());
    Singleton<ProfilesManager>::destroyInstance();

    // A game that goes back to no key finds the plain players as they were.
    descriptor.m_saveKey = "";
    expectRooms(start());
}

TEST_F(SaveKeyChangeTest, AnUpdateThatRemovesTheSaveKeySaysWhyItsPlayersAreNotThere) {
    descriptor.m_saveKey = "old key";
    seedRooms("Cid");
    const auto keyed = snapshot();

    descriptor.m_saveKey = "";
    ProfilesManager* manager = start();
    EXPECT_TRUE(manager->getProfiles().empty());
    EXPECT_NE(std::string::npos,
              log().find("The players list " + data() + "users.prf was written under a save key, and this run has none "
                         "(QOR_SAVE_KEY is unset or empty): its players cannot be read"))
        << log();
    Singleton<ProfilesManager>::destroyInstance();
    EXPECT_EQ(keyed, snapshot());

    descriptor.m_saveKey = "old key";
    manager = start();
    expectRooms(manager);
    EXPECT_EQ("Cid", manager->getCurrentProfile()->getName());
}

// A damaged list is damage whatever the state files beside it hold, as long as one of them passes
// under the run's key, or the run has no key at all (plain files, which no key can make fail): the
// list goes aside into a corrupted-<stamp>/ folder with the damaged state files, the intact players
// are listed again and saved, and no row speaks of another key.
struct DamagedListCase {
    const char* name;
    const char* key;
    std::vector<std::string> damaged;  // the state files cut short, by player, beside the damaged list
    std::vector<std::string> loaded;   // the players listed again
};

void PrintTo(const DamagedListCase& c, std::ostream* out) { *out << c.name; }

const DamagedListCase kDamagedLists[] = {
    // One state file damaged and two intact, whichever comes first in the folder's listing.
    {"KeyedListAndAnn", "k3y", {"Ann"}, {"Bob", "Cid"}},
    {"KeyedListAndBob", "k3y", {"Bob"}, {"Ann", "Cid"}},
    {"KeyedListAndCid", "k3y", {"Cid"}, {"Ann", "Bob"}},
    // Without a key every file failing is damage too: there is no other key to blame.
    {"PlainListAndEveryStateFile", "", {"Ann", "Bob", "Cid"}, {}},
    {"PlainListAndBob", "", {"Bob"}, {"Ann", "Cid"}},
};

class DamagedListTest : public SaveKeyChangeTest, public ::testing::WithParamInterface<DamagedListCase> {};

TEST_P(DamagedListTest, TheListAndTheDamagedStateFilesAreSetAsideAndTheIntactPlayersSaved) {
    const DamagedListCase& c = GetParam();
    descriptor.m_saveKey = c.key;
    ASSERT_NO_FATAL_FAILURE(seedRooms("Ann"));
    const std::string extension = *c.key ? "prf" : "xml";
    std::vector<std::string> aside{"users." + extension};
    ASSERT_NO_FATAL_FAILURE(cutShort(data() + aside[0]));
    for (const std::string& name : c.damaged) {
        aside.push_back(name + "_state." + extension);
        ASSERT_NO_FATAL_FAILURE(cutShort(data() + aside.back()));
    }
    std::sort(aside.begin(), aside.end());

    ProfilesManager* manager = start();
    EXPECT_EQ(ProfilesManager::kListCorrupted, manager->getLastProfilesLoadResult());
    EXPECT_EQ(c.loaded, namesOf(manager));
    for (const std::string& name : c.loaded)
        EXPECT_EQ(name + "'s room", roomOf(manager, name)) << name;
    const std::string corrupted = quarantineFolder();
    ASSERT_NE("", corrupted) << log();
    EXPECT_EQ(aside, filesIn(corrupted)) << log();
    for (const char* row : {"another save key", "QOR_SAVE_KEY"}) EXPECT_EQ(std::string::npos, log().find(row)) << log();
    EXPECT_TRUE(manager->save()) << log();

    // Saved: the next start reads an intact list of the intact players.
    manager = restart();
    EXPECT_EQ("", manager->getLastProfilesLoadResult()) << log();
    EXPECT_EQ(c.loaded, namesOf(manager));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedListTest, ::testing::ValuesIn(kDamagedLists), QORTest::caseName);

// An update that adds a key, where a keyed state file of a plain player's name is already there
// (its list lost, say): the keyed player is the player of that name, letter case aside, whether
// its file can be read this run or not; the plain one is not taken over, with a row.
struct KeyedNameCase {
    const char* name;
    const char* keyed;  // the keyed player's name
    bool unreadable;    // its state file is there but cannot be read (a directory)
};

void PrintTo(const KeyedNameCase& c, std::ostream* out) { *out << c.name; }

const KeyedNameCase kKeyedNames[] = {
    {"Intact", "Ann", false},
    {"OtherLetterCase", "ann", false},
    {"Unreadable", "Ann", true},
    {"UnreadableOtherLetterCase", "ann", true},
};

class KeyedNameTest : public SaveKeyChangeTest, public ::testing::WithParamInterface<KeyedNameCase> {};

TEST_P(KeyedNameTest, TheKeyedPlayerOfThatNameWinsOverThePlainOne) {
    const KeyedNameCase& c = GetParam();
    const std::string keyedState = data() + c.keyed + "_state.prf";
    if (c.unreadable) {
        std::filesystem::create_directories(keyedState);
    } else {
        descriptor.m_saveKey = "new key";
        ProfilesManager* manager = start();
        Profile* keyed = manager->addProfile(c.keyed);
        ASSERT_NE(nullptr, keyed);
        keyed->getGameState().setState("room", "the keyed room");
        manager->setCurrentProfile(keyed);
        ASSERT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
        std::filesystem::remove(data() + "users.prf");  // the keyed list lost: only the state file is there
    }
    descriptor.m_saveKey = "";
    ASSERT_NO_FATAL_FAILURE(seedRooms("Bob"));
    const auto before = snapshot();

    descriptor.m_saveKey = "new key";
    ProfilesManager* manager = start();
    const std::vector<std::string> plainOnes{"Bob", "Cid"};
    std::vector<std::string> names = namesOf(manager);
    if (!c.unreadable) {
        ASSERT_EQ(3u, names.size()) << log();
        EXPECT_EQ(c.keyed, names[0]) << "the keyed player is listed again first";
        EXPECT_EQ("the keyed room", roomOf(manager, "Ann"));
        names.erase(names.begin());
    }
    EXPECT_EQ(plainOnes, names) << log();
    EXPECT_EQ(1u, count("Player Ann of the plain players list " + data() + "users.xml is not taken over: a player of "
                        "that name is already there with a save key."))
        << log();
    EXPECT_EQ(1u, count("the 2 players of the plain players list " + data() + "users.xml (Bob, Cid) are taken over"))
        << log();
    auto now = snapshot();
    for (const auto& [path, text] : before) EXPECT_EQ(text, now[path]) << path;
    EXPECT_EQ(c.unreadable, std::filesystem::is_directory(keyedState));

    // The keyed files hold the players from now on: the plain Ann never comes in.
    manager = restart();
    EXPECT_EQ(1u, count("taken over with their progress")) << log();
    names = namesOf(manager);
    EXPECT_EQ(c.unreadable ? 2u : 3u, names.size()) << log();
    if (!c.unreadable) EXPECT_EQ("the keyed room", roomOf(manager, "Ann"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyedNameTest, ::testing::ValuesIn(kKeyedNames), QORTest::caseName);

// An update that adds a key, where a plain player's state file is damaged, cannot be read or is
// missing: that player is not taken over, with a row that says why; the others are, and the plain
// files stay as they were.
enum class PlainState { Damaged, Unreadable, Missing };

struct PlainStateCase {
    const char* name;
    PlainState state;  // Bob's plain state file: cut short, a directory, or not there
    const char* why;   // the end of the row: what the state file is
};

void PrintTo(const PlainStateCase& c, std::ostream* out) { *out << c.name; }

const PlainStateCase kPlainStates[] = {
    {"Damaged", PlainState::Damaged, "is damaged"},
    {"Unreadable", PlainState::Unreadable, "cannot be read (a directory)"},
    {"Missing", PlainState::Missing, "cannot be read (No such file or directory)"},
};

class PlainStateTest : public SaveKeyChangeTest, public ::testing::WithParamInterface<PlainStateCase> {};

TEST_P(PlainStateTest, APlainPlayerWhoseStateFileIsNotWholeIsNotTakenOver) {
    const PlainStateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(seedRooms("Ann"));
    const std::string bob = data() + "Bob_state.xml";
    if (c.state == PlainState::Damaged) {
        ASSERT_NO_FATAL_FAILURE(cutShort(bob));
    } else {
        std::filesystem::remove(bob);
        if (c.state == PlainState::Unreadable) std::filesystem::create_directories(bob);
    }
    const auto before = snapshot();

    descriptor.m_saveKey = "new key";
    ProfilesManager* manager = start();
    EXPECT_EQ((std::vector<std::string>{"Ann", "Cid"}), namesOf(manager)) << log();
    EXPECT_EQ(1u, count("Player Bob of the plain players list " + data() + "users.xml is not taken over: its state "
                        "file " + bob + " " + c.why + "; the file is left as it is."))
        << log();
    EXPECT_EQ(1u, count("the 2 players of the plain players list " + data() + "users.xml (Ann, Cid) are taken over"))
        << log();
    EXPECT_FALSE(std::filesystem::exists(data() + "Bob_state.prf"));
    // The keyed list and the two keyed state files are added; the plain files stay as they were.
    auto now = snapshot();
    EXPECT_EQ(before.size() + 3, now.size());
    for (const auto& [path, text] : before) EXPECT_EQ(text, now[path]) << path;
    EXPECT_EQ("", quarantineFolder());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainStateTest, ::testing::ValuesIn(kPlainStates), QORTest::caseName);

}  // namespace
