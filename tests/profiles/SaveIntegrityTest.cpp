// A player's progress survives every value a script may store, every player in the list is
// written, and a hostile players' file never stops the game from starting.
#include <gtest/gtest.h>

#include "Core/Serialization/PlayerFiles.h"
#include "ProfilesTestSupport.h"

using namespace QOREngine;
using QORProfilesTest::ProfilesFixture;
using QORTest::readFile;
using QORTest::writeFile;

namespace {

class SaveIntegrityTest : public ProfilesFixture {};

std::string nested(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
}

TEST_F(SaveIntegrityTest, ValuesKeepEveryByteThroughSaveAndLoad) {
    const std::string values[] = {
        "line\rbreak",           std::string("zero\0byte", 9), "crlf\r\nend", "\r",
        "lf\nonly",              "  two  blanks  ",            "tab\there",  std::string("\0", 1),
        "&#13; as typed",        "\r\n\r\n",                   "trail\r",    "mixed\n\r\t \r\n x",
    };
    for (const char* key : {"", "s4v3"}) {
        SCOPED_TRACE(std::string("key '") + key + "'");
        descriptor.m_saveKey = key;
        ProfilesManager* manager = start();
        Profile* ann = manager->addProfile("Ann");
        ASSERT_NE(nullptr, ann);
        manager->setCurrentProfile(ann);
        for (size_t i = 0; i < std::size(values); ++i)
            ann->getGameState().setState("v" + std::to_string(i), values[i]);
        ASSERT_TRUE(manager->save());
        // Nothing the reader cannot take back: no raw zero byte and no raw carriage return.
        if (!*key) {
            const std::string stored = readFile(data() + "Ann_state.xml");
            EXPECT_EQ(std::string::npos, stored.find('\0'));
            EXPECT_EQ(std::string::npos, stored.find('\r'));
        }

        manager = restart();
        EXPECT_EQ("", manager->getLastProfilesLoadResult());
        ASSERT_NE(nullptr, manager->getCurrentProfile());
        GameState& state = manager->getCurrentProfile()->getGameState();
        for (size_t i = 0; i < std::size(values); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(state.hasState("v" + std::to_string(i)));
            EXPECT_EQ(values[i], state.getState("v" + std::to_string(i))[0]);
        }
        EXPECT_EQ("", quarantineFolder());
        Singleton<ProfilesManager>::destroyInstance();
        std::filesystem::remove_all(data());
    }
}

TEST_F(SaveIntegrityTest, EveryListedPlayerHasAStateFileAfterASave) {
    ProfilesManager* manager = start();
    Profile* ann = manager->addProfile("Ann");
    Profile* bob = manager->addProfile("Bob");
    manager->setCurrentProfile(ann);
    ann->getGameState().addState("room", "hall");
    bob->getGameState().addState("room", "attic");
    ASSERT_TRUE(manager->save());
    EXPECT_TRUE(std::filesystem::exists(data() + "Bob_state.xml"));

    // A later change to a player who is not current is saved too.
    bob->getGameState().addState("item", "key");
    ASSERT_TRUE(manager->save());

    manager = restart();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_EQ(2u, manager->getProfiles().size());
    Profile* bobBack = manager->getProfile("Bob");
    ASSERT_NE(nullptr, bobBack);
    EXPECT_EQ("attic", bobBack->getGameState().getState("room")[0]);
    EXPECT_EQ("key", bobBack->getGameState().getState("item")[0]);
    EXPECT_EQ("Ann", manager->getCurrentProfile()->getName());

    // A state file lost since the last save is written again by the next one.
    std::filesystem::remove(data() + "Bob_state.xml");
    ASSERT_TRUE(manager->save());
    manager = restart();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    EXPECT_EQ(2u, manager->getProfiles().size());
}

TEST_F(SaveIntegrityTest, AnUnchangedPlayerFileIsNotRewritten) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    manager->addProfile("Bob");
    ASSERT_TRUE(manager->save());
    manager = restart();
    // A mark the engine would not write: kept while Bob's state does not change.
    const std::string bob = readFile(data() + "Bob_state.xml");
    ASSERT_NE("", bob);
    std::filesystem::last_write_time(data() + "Bob_state.xml", std::filesystem::file_time_type());
    ASSERT_TRUE(manager->save());
    EXPECT_EQ(std::filesystem::file_time_type(), std::filesystem::last_write_time(data() + "Bob_state.xml"));
    EXPECT_EQ(bob, readFile(data() + "Bob_state.xml"));
}

TEST_F(SaveIntegrityTest, HostileNestingIsRefusedAndTheGameStarts) {
    {
        ProfilesManager* manager = start();
        manager->setCurrentProfile(manager->addProfile("Ann"));
        manager->addProfile("Bob");
        ASSERT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
    }
    // A deep state file: that player alone is moved aside.
    const std::string deepState = "<GameState>" + nested(50000) + "</GameState>";
    writeFile(data() + "Bob_state.xml", deepState);
    ProfilesManager* manager = start();
    EXPECT_EQ("profile corrupted:Bob", manager->getLastProfilesLoadResult());
    ASSERT_EQ(1u, manager->getProfiles().size());
    EXPECT_EQ(deepState, readFile(quarantineFolder() + "Bob_state.xml"));
    EXPECT_NE(std::string::npos, log().find("nested deeper than"));
    Singleton<ProfilesManager>::destroyInstance();

    // A deep list: the list and every player file are moved aside, the game starts.
    const std::string deepList = "<Players>" + nested(50000) + "</Players>";
    writeFile(data() + "users.xml", deepList);
    manager = start();
    EXPECT_EQ("profiles list corrupted", manager->getLastProfilesLoadResult());
    EXPECT_TRUE(manager->getProfiles().empty());
    EXPECT_FALSE(std::filesystem::exists(data() + "users.xml"));
}

}  // namespace
