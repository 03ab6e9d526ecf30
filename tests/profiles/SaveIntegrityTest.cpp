// A player's progress survives every value a script may store, every player in the list is
// written, and a hostile players' file never stops the game from starting.
#include <gtest/gtest.h>

#include <regex>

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

// A disk with room for the short players' list but not for a new player's state file: that
// player is not listed, so the next start finds every listed player whole.
TEST_F(SaveIntegrityTest, APlayerWhoseStateFileCouldNotBeWrittenIsNotListed) {
    ProfilesManager* manager = start();
    Profile* ann = manager->addProfile("Ann");
    manager->setCurrentProfile(ann);
    ann->getGameState().addState("room", "hall");
    ASSERT_TRUE(manager->save());
    Profile* bob = manager->addProfile("Bob");
    for (int i = 0; i < 400; ++i) bob->getGameState().setState("item" + std::to_string(i), "an item of some length");
    {
        QORTest::ScopedFileSizeLimit room(8192);
        EXPECT_FALSE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();  // the shutdown's save fails the same way
    }
    EXPECT_FALSE(std::filesystem::exists(data() + "Bob_state.xml"));
    EXPECT_NE(std::string::npos, log().find("Player Bob is left out of the saved players list"));

    manager = start();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_EQ(1u, manager->getProfiles().size());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Ann", manager->getCurrentProfile()->getName());
    EXPECT_EQ("hall", manager->getCurrentProfile()->getGameState().getState("room")[0]);
    EXPECT_EQ("", quarantineFolder());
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

// A state the reader would refuse (over its 64 MiB) is not written: the save answers false, the
// log names the player and the size, the old file stays as it was and the player still loads.
// A state that just fits round-trips through a restart.
TEST_F(SaveIntegrityTest, AStateTheReaderWouldRefuseIsNotWrittenAndOneThatFitsRoundTrips) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    manager->getCurrentProfile()->getGameState().setState("room", "hall");
    ASSERT_TRUE(manager->save());
    const std::string list = readFile(data() + "users.xml");
    const std::string state = readFile(data() + "Ann_state.xml");

    // 17 values of 4 MiB.
    const size_t valueBytes = 4u << 20;
    for (int i = 0; i < 17; ++i)
        manager->getCurrentProfile()->getGameState().setState("big" + std::to_string(i), std::string(valueBytes, 'x'));
    const std::regex refused("Player Ann is not saved \\(a state file of ([0-9]+) bytes\\)");
    std::smatch found;
    EXPECT_FALSE(manager->save());
    const std::string logged = log();
    ASSERT_TRUE(std::regex_search(logged, found, refused)) << logged.substr(0, 2000);
    const size_t over = std::stoul(found[1].str());
    EXPECT_GT(over, XMLDocument::kMaxBytes);
    EXPECT_NE(std::string::npos, logged.find("larger than 64 MB (" + std::to_string(over) + " bytes)"));
    EXPECT_TRUE(readFile(data() + "Ann_state.xml") == state);
    EXPECT_TRUE(readFile(data() + "users.xml") == list);
    EXPECT_EQ(std::vector<std::string>({"Ann_state.xml", "users.xml"}), filesIn(data()));

    // The shutdown's save is refused the same way; the next start finds the player as last saved.
    manager = restart();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Ann", manager->getCurrentProfile()->getName());
    GameState& loaded = manager->getCurrentProfile()->getGameState();
    EXPECT_EQ("hall", loaded.getState("room")[0]);
    EXPECT_FALSE(loaded.hasState("big0"));
    EXPECT_EQ("", quarantineFolder());

    // Sixteen of those values, the last one shortened so that the file comes 16 bytes under the
    // limit (the checksum's digits may take up to nine of them): the shutdown's save writes it and
    // the next start reads it back. Without "big16" the file loses that value and its line: 16
    // blanks, <State Name="big16" Value="", "/> and the line break.
    const size_t withoutLast = over - (valueBytes + 47);
    ASSERT_GT(withoutLast, XMLDocument::kMaxBytes);
    const std::string lastValue(valueBytes - (withoutLast - XMLDocument::kMaxBytes) - 16, 'x');
    for (int i = 0; i < 15; ++i) loaded.setState("big" + std::to_string(i), std::string(valueBytes, 'x'));
    loaded.setState("big15", lastValue);
    manager = restart();
    const uintmax_t written = std::filesystem::file_size(data() + "Ann_state.xml");
    EXPECT_LE(written, XMLDocument::kMaxBytes);
    EXPECT_GE(written, XMLDocument::kMaxBytes - 32);
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    GameState& back = manager->getCurrentProfile()->getGameState();
    EXPECT_EQ("hall", back.getState("room")[0]);
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(back.getState("big" + std::to_string(i))[0] == std::string(valueBytes, 'x'));
    EXPECT_TRUE(back.getState("big15")[0] == lastValue);
    EXPECT_FALSE(back.hasState("big16"));
    EXPECT_EQ("", quarantineFolder());
    back.clear();  // a small last save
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

    // A deep list: the list is moved aside, the game starts, and the intact player is listed
    // again from its state file.
    const std::string deepList = "<Players>" + nested(50000) + "</Players>";
    writeFile(data() + "users.xml", deepList);
    manager = start();
    EXPECT_EQ("profiles list corrupted", manager->getLastProfilesLoadResult());
    ASSERT_EQ(1u, manager->getProfiles().size());
    EXPECT_EQ("Ann", manager->getProfiles()[0]->getName());
    EXPECT_FALSE(std::filesystem::exists(data() + "users.xml"));
}

}  // namespace
