// The players across a change of the save key: a start under another key leaves every file where
// it is and the key that wrote them finds every player again; an update that adds a key takes the
// plain players over, one that removes it says why its players are not there; a start with no
// player writes no players' file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

}  // namespace
