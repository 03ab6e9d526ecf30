// The profiles manager on real files: first start, the player list and state files with their
// checksums, adding, selecting and deleting players, damaged files set aside, failed saves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>

#include "Core/Serialization/PlayerFiles.h"
#include "ProfilesTestSupport.h"
#include "platforms/pc/Main/CursorEntityPC.h"

using namespace QOREngine;
using QORProfilesTest::ProfilesFixture;
using QORProfilesTest::ScopedWriteFailure;
using QORTest::readFile;
using QORTest::writeFile;

namespace {

const char* const kGuestList =
    "<Players>\n"
    "    <Profiles CurrentPlayer=\"Guest\">\n"
    "        <Player Name=\"Guest\"/>\n"
    "    </Profiles>\n"
    "    <Checksum Value=\"1906273102\"/>\n"
    "</Players>";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class ProfilesManagerTest : public ProfilesFixture {};

TEST_F(ProfilesManagerTest, FirstStartCreatesTheDefaultProfileAndTheFirstSaveItsFiles) {
    descriptor.m_defaultProfileName = "Guest";
    ProfilesManager* manager = start();
    ASSERT_EQ(1u, manager->getProfiles().size());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Guest", manager->getCurrentProfile()->getName());
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    EXPECT_EQ(0.5f, audio.sound);
    EXPECT_EQ(0.5f, audio.ambient);
    EXPECT_FALSE(CursorEntityPC::instance()->isVisibleSystemCursor());  // the custom cursor
    EXPECT_FALSE(std::filesystem::exists(data()));  // nothing written at start-up

    audio.music = 0.25f;  // the live volumes are what the save records
    ASSERT_TRUE(manager->save());
    EXPECT_EQ(kGuestList, readFile(data() + "users.xml"));
    EXPECT_EQ(std::vector<std::string>({"Guest_state.xml", "users.xml"}), filesIn(data()));

    manager = restart();
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Guest", manager->getCurrentProfile()->getName());
    EXPECT_EQ(0.25f, manager->getCurrentProfile()->getPreferences().getMusicVolume());
    EXPECT_EQ(0.25f, audio.music);
}

TEST_F(ProfilesManagerTest, StateFileLayoutAndChecksum) {
    ProfilesManager* manager = start();
    Profile* ann = manager->addProfile("Ann");
    ASSERT_NE(nullptr, ann);
    manager->setCurrentProfile(ann);
    ann->getGameState().addState("room", "hall");
    audio.sound = audio.music = audio.voice = 0.5f;
    ASSERT_TRUE(manager->save());
    const std::string data =
        "<Data>\n"
        "    <Tags>\n"
        "        <Tag Name=\"Default\">\n"
        "            <State Name=\"room\" Value=\"hall\"/>\n"
        "        </Tag>\n"
        "    </Tags>\n"
        "    <Preferences>\n"
        "        <MusicVolume>0.5</MusicVolume>\n"
        "        <SoundVolume>0.5</SoundVolume>\n"
        "        <VoiceVolume>0.5</VoiceVolume>\n"
        "        <Fullscreen>1</Fullscreen>\n"
        "        <Widescreem>0</Widescreem>\n"
        "        <CustomCursor>1</CustomCursor>\n"
        "    </Preferences>\n"
        "</Data>";
    std::string indented;
    for (size_t start = 0; start < data.size();) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        indented += "    " + data.substr(start, end - start) + (end < data.size() ? "\n" : "");
        start = end + 1;
    }
    EXPECT_EQ("<GameState>\n" + indented + "\n    <Checksum Value=\"" +
                  std::to_string(PlayerFiles::checksum(data)) + "\"/>\n</GameState>",
              readFile(this->data() + "Ann_state.xml"));
}

TEST_F(ProfilesManagerTest, ChangedBytesAreDetectedWhileLayoutChangesAreNot) {
    struct Case {
        const char* what;
        std::string list;
        bool corrupted;
    } cases[] = {
        {"as written", kGuestList, false},
        {"re-indented", replaced(replaced(kGuestList, "    <Profiles", "\t<Profiles"), "        <Player", "  <Player"), false},
        {"CRLF", std::regex_replace(std::string(kGuestList), std::regex("\n"), "\r\n"), false},
        {"a letter", replaced(kGuestList, "Name=\"Guest\"", "Name=\"Guesd\""), true},
        {"a space in a value", replaced(kGuestList, "Name=\"Guest\"", "Name=\"Guest \""), true},
        {"no checksum", replaced(kGuestList, "    <Checksum Value=\"1906273102\"/>\n", ""), true},
        {"a checksum 2^32 too high", replaced(kGuestList, "1906273102", "6201240398"), true},
        {"a checksum that is not a number", replaced(kGuestList, "1906273102", "19o6273102"), true},
        {"a parse error", replaced(kGuestList, "</Players>", "</Player>"), true},
        {"a first checksum without value", replaced(kGuestList, "    <Checksum", "    <Checksum/>\n    <Checksum"), false},
        {"a second, wrong checksum", replaced(kGuestList, "</Players>", "    <Checksum Value=\"1\"/>\n</Players>"), false},
        {"an earlier, different Profiles", replaced(kGuestList, "<Players>\n", "<Players>\n    <Profiles/>\n"), false},
        {"a later, different Profiles", replaced(kGuestList, "</Players>", "    <Profiles/>\n</Players>"), true},
    };
    for (const Case& c : cases) {
        XMLDocument document("Players");
        document.LoadFromText(c.list);
        EXPECT_EQ(c.corrupted, ProfilesManager::isCorrupted(document, "Profiles")) << c.what;
    }
}

// A damaged list is set aside with the damaged state files; the players whose state files are
// intact are listed again with their progress, so nothing is lost with the list.
TEST_F(ProfilesManagerTest, ACorruptedListIsSetAsideAndItsIntactPlayersAreListedAgain) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    manager->getCurrentProfile()->getGameState().addState("room", "hall");
    manager->addProfile("Bob");
    ASSERT_TRUE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
    const std::string list = readFile(data() + "users.xml");
    const std::string state = readFile(data() + "Ann_state.xml");
    const std::string bob = replaced(readFile(data() + "Bob_state.xml"), "0.5", "0.6");
    writeFile(data() + "users.xml", replaced(list, "Ann", "Anna"));
    writeFile(data() + "Bob_state.xml", bob);
    writeFile(data() + "notes.txt", "mine");

    manager = start();
    EXPECT_EQ("profiles list corrupted", manager->getLastProfilesLoadResult());
    ASSERT_EQ(1u, manager->getProfiles().size());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Ann", manager->getCurrentProfile()->getName());
    EXPECT_EQ("hall", manager->getCurrentProfile()->getGameState().getState("room")[0]);
    const std::string aside = quarantineFolder();
    ASSERT_NE("", aside);
    EXPECT_EQ(replaced(list, "Ann", "Anna"), readFile(aside + "users.xml"));
    EXPECT_EQ(bob, readFile(aside + "Bob_state.xml"));  // the progress can be recovered
    const std::string asideName = std::filesystem::path(aside).parent_path().filename().string() + "/";
    EXPECT_EQ(std::vector<std::string>({"Ann_state.xml", asideName, "notes.txt"}), filesIn(data()));
    EXPECT_EQ(state, readFile(data() + "Ann_state.xml"));
    EXPECT_NE(std::string::npos, log().find("The players list " + data() + "users.xml was rebuilt")) << log();
    manager->resetLastProfilesLoadResult();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
}

// A listed player whose state file is damaged is dropped (its file set aside); one whose state
// file is not found this run is kept in the list, unloaded, as one that cannot be read.
TEST_F(ProfilesManagerTest, ADamagedStateFileDropsThatPlayerAndAMissingOneIsKeptListed) {
    ProfilesManager* manager = start();
    manager->addProfile("Ann");
    manager->addProfile("Bob");
    manager->addProfile("Cid");
    for (const char* name : {"Ann", "Bob", "Cid"}) {
        manager->setCurrentProfile(manager->getProfile(name));
        ASSERT_TRUE(manager->save());
    }
    Singleton<ProfilesManager>::destroyInstance();  // Cid is current
    const std::string bob = readFile(data() + "Bob_state.xml");
    const std::string cid = readFile(data() + "Cid_state.xml");
    writeFile(data() + "Bob_state.xml", replaced(bob, "0.5", "0.6"));
    std::filesystem::rename(data() + "Cid_state.xml", m_storage + "Cid_state.xml");

    manager = start();
    EXPECT_EQ("profile corrupted:Bob", manager->getLastProfilesLoadResult());
    ASSERT_EQ(1u, manager->getProfiles().size());
    EXPECT_EQ("Ann", manager->getProfiles()[0]->getName());
    EXPECT_EQ(nullptr, manager->getCurrentProfile());  // Cid keeps the current place: defaults
    EXPECT_NE(std::string::npos, log().find("Player Bob is corrupted."));
    EXPECT_NE(std::string::npos, log().find("Player Cid's state file " + data() + "Cid_state.xml cannot be read (" +
                                            std::strerror(ENOENT) + "): the player is kept in the players list"))
        << log();
    EXPECT_EQ(replaced(bob, "0.5", "0.6"), readFile(quarantineFolder() + "Bob_state.xml"));
    EXPECT_EQ(nullptr, manager->addProfile("Cid"));
    ASSERT_TRUE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();

    // Found again: Cid is back, current, with his file as it was.
    std::filesystem::rename(m_storage + "Cid_state.xml", data() + "Cid_state.xml");
    manager = start();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_EQ(2u, manager->getProfiles().size());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Cid", manager->getCurrentProfile()->getName());
    EXPECT_EQ(cid, readFile(data() + "Cid_state.xml"));
}

TEST_F(ProfilesManagerTest, AddSelectAndDelete) {
    ProfilesManager* manager = start();
    Profile* ann = manager->addProfile("Ann");
    Profile* bob = manager->addProfile("Bob");
    ASSERT_NE(nullptr, ann);
    ASSERT_NE(nullptr, bob);
    EXPECT_EQ(nullptr, manager->getCurrentProfile());  // adding selects nothing
    EXPECT_EQ(nullptr, manager->addProfile("ANN"));
    EXPECT_EQ(ann, manager->getProfile("aNN"));
    EXPECT_FALSE(manager->deleteProfile("ann"));
    EXPECT_EQ(2u, manager->getProfiles().size());
    // Saved once: the list the last save empties is there (a run that never had a list and has no
    // player writes none).
    ASSERT_TRUE(manager->save());

    bob->getPreferences().setVoiceVolume(0.125f);
    manager->setCurrentProfile(ann);
    EXPECT_EQ(ann, manager->getCurrentProfile());
    EXPECT_TRUE(manager->deleteProfile("Ann"));  // the current one: the last becomes current
    EXPECT_EQ(bob, manager->getCurrentProfile());
    EXPECT_EQ(0.125f, audio.voice);  // applied at once
    EXPECT_TRUE(manager->deleteProfile("Bob"));  // the last one: none is current
    EXPECT_EQ(nullptr, manager->getCurrentProfile());
    EXPECT_TRUE(manager->getProfiles().empty());
    ASSERT_TRUE(manager->save());
    EXPECT_EQ("<Players>\n    <Profiles/>\n    <Checksum Value=\"3459474944\"/>\n</Players>", readFile(data() + "users.xml"));
}

// The players' list is lost (or not found this once) while the state files are there: the start
// lists every player again with its progress, and the one saved last is current.
TEST_F(ProfilesManagerTest, ALostPlayersListIsRebuiltFromTheStateFiles) {
    ASSERT_NO_FATAL_FAILURE(seedRooms("Ann"));
    // Bob's file was written last.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(data() + "Ann_state.xml", now - std::chrono::hours(2));
    std::filesystem::last_write_time(data() + "Bob_state.xml", now - std::chrono::minutes(1));
    std::filesystem::last_write_time(data() + "Cid_state.xml", now - std::chrono::hours(1));
    std::filesystem::remove(data() + "users.xml");

    ProfilesManager* manager = start();
    ASSERT_NO_FATAL_FAILURE(expectRooms(manager));
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Bob", manager->getCurrentProfile()->getName());
    EXPECT_NE(std::string::npos, log().find("The players list " + data() +
                                            "users.xml was rebuilt from the 3 intact state files beside it; player "
                                            "Bob, saved last, is current."))
        << log();
    EXPECT_EQ("", quarantineFolder());

    // A player added and saved in that run is listed beside them.
    manager->setCurrentProfile(manager->addProfile("Dee"));
    ASSERT_TRUE(manager->save());
    const size_t before = log().size();
    manager = restart();
    EXPECT_EQ(4u, manager->getProfiles().size());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Dee", manager->getCurrentProfile()->getName());
    EXPECT_EQ(std::string::npos, log().find("is listed again", before)) << "the list names them all again";
}

// A list that does not name an intact state file beside it (a run that did not find the list
// wrote a new one): that player is listed again with its progress, and the list's current stays.
// An unlisted damaged state file is left as it is, and so is one that cannot be read (whose name
// cannot be taken that run).
TEST_F(ProfilesManagerTest, AnIntactStateFileTheListDoesNotNameIsListedAgain) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    manager->addProfile("Bob")->getGameState().setState("room", "attic");
    ASSERT_TRUE(manager->save());
    const std::string bob = readFile(data() + "Bob_state.xml");
    ASSERT_TRUE(manager->deleteProfile("Bob"));
    ASSERT_TRUE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
    writeFile(data() + "Bob_state.xml", bob);
    writeFile(data() + "Eve_state.xml", "<GameState><Data/></GameState>");
    std::filesystem::create_directory(data() + "Cid_state.xml");

    manager = start();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_EQ(2u, manager->getProfiles().size());
    EXPECT_EQ("Bob", manager->getProfiles()[1]->getName());
    EXPECT_EQ("attic", manager->getProfiles()[1]->getGameState().getState("room")[0]);
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("Ann", manager->getCurrentProfile()->getName());
    EXPECT_NE(std::string::npos, log().find("Player Bob is listed again with its progress: the players list did not "
                                            "name its state file " + data() + "Bob_state.xml."))
        << log();
    EXPECT_NE(std::string::npos, log().find("The state file " + data() + "Eve_state.xml, which the players list does "
                                            "not name, is damaged; it is left as it is"))
        << log();
    EXPECT_NE(std::string::npos, log().find("The state file " + data() + "Cid_state.xml, which the players list does "
                                            "not name, cannot be read (a directory)"))
        << log();
    EXPECT_EQ(nullptr, manager->addProfile("Cid"));
    GameState plain;
    plain.setState("room", "nowhere");
    EXPECT_FALSE(plain.save(data() + "Cid_state.xml"));
    ASSERT_TRUE(manager->save());
    EXPECT_EQ(std::string::npos, readFile(data() + "users.xml").find("Cid"));
    EXPECT_NE(std::string::npos, readFile(data() + "users.xml").find("Bob"));
    EXPECT_EQ("", quarantineFolder());
    EXPECT_EQ("<GameState><Data/></GameState>", readFile(data() + "Eve_state.xml"));
    EXPECT_TRUE(std::filesystem::is_directory(data() + "Cid_state.xml"));
}

// A state file left under a new player's name (its list entry lost while the game ran, or put
// back by hand): an intact one gives the player its progress, a damaged one is moved aside and
// the player starts empty, and one that cannot be read is left as it is and the name refused.
TEST_F(ProfilesManagerTest, AFileLeftUnderANewPlayersNameIsTakenUpSetAsideOrLeftAlone) {
    {
        ProfilesManager* manager = start();
        manager->setCurrentProfile(manager->addProfile("Ann"));
        manager->getCurrentProfile()->getGameState().setState("marker", "progress worth keeping");
        manager->addProfile("Bob")->getGameState().setState("marker", "Bob's");
        ASSERT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
    }
    const std::string ann = readFile(data() + "Ann_state.xml");
    const std::string bob = replaced(readFile(data() + "Bob_state.xml"), "Bob's", "Bobs");
    std::filesystem::rename(data() + "Ann_state.xml", m_storage + "Ann_state.xml");
    std::filesystem::rename(data() + "Bob_state.xml", m_storage + "Bob_state.xml");
    std::filesystem::remove(data() + "users.xml");

    ProfilesManager* manager = start();  // a first start: nothing there
    EXPECT_TRUE(manager->getProfiles().empty());
    std::filesystem::rename(m_storage + "Ann_state.xml", data() + "Ann_state.xml");
    writeFile(data() + "Bob_state.xml", bob);  // damaged
    std::filesystem::create_directory(data() + "Cid_state.xml");

    Profile* annBack = manager->addProfile("Ann");
    ASSERT_NE(nullptr, annBack);
    EXPECT_EQ("progress worth keeping", annBack->getGameState().getState("marker")[0]);
    EXPECT_EQ(ann, readFile(data() + "Ann_state.xml"));
    EXPECT_NE(std::string::npos, log().find("Player Ann takes up the progress of the state file")) << log();

    Profile* newBob = manager->addProfile("Bob");
    ASSERT_NE(nullptr, newBob);
    EXPECT_TRUE(newBob->getGameState().getTags().empty());
    const std::string aside = quarantineFolder();
    ASSERT_NE("", aside);
    EXPECT_EQ(bob, readFile(aside + "Bob_state.xml"));
    EXPECT_FALSE(std::filesystem::exists(data() + "Bob_state.xml"));
    EXPECT_NE(std::string::npos, log().find("Bob_state.xml is kept as " + aside + "Bob_state.xml"));

    EXPECT_EQ(nullptr, manager->addProfile("Cid"));
    EXPECT_EQ(nullptr, manager->addProfile("cid"));
    EXPECT_NE(std::string::npos, log().find("A player cannot be named \"Cid\" this run: the state file " + data() +
                                            "Cid_state.xml left under that name is there but cannot be used (a "
                                            "directory); it is left as it is."))
        << log();

    // Saved and read back: Ann with her progress, Bob empty, Cid's entry as it was.
    manager->setCurrentProfile(annBack);
    ASSERT_TRUE(manager->save());
    manager = restart();
    ASSERT_EQ(2u, manager->getProfiles().size());
    EXPECT_EQ("progress worth keeping", manager->getProfile("Ann")->getGameState().getState("marker")[0]);
    EXPECT_FALSE(manager->getProfile("Bob")->getGameState().hasState("marker"));
    EXPECT_TRUE(std::filesystem::is_directory(data() + "Cid_state.xml"));
    EXPECT_EQ(bob, readFile(aside + "Bob_state.xml"));
}

TEST_F(ProfilesManagerTest, DeletingAPlayerRemovesItsStateFile) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    ASSERT_TRUE(manager->save());
    ASSERT_TRUE(std::filesystem::exists(data() + "Ann_state.xml"));
    EXPECT_TRUE(manager->deleteProfile("Ann"));
    EXPECT_FALSE(std::filesystem::exists(data() + "Ann_state.xml"));
}

TEST_F(ProfilesManagerTest, NamesThatCannotBeFileNamesAreRefusedAndMarkupSurvives) {
    ProfilesManager* manager = start();
    writeFile(m_storage + "x_state.xml", "keep");
    for (const char* name : {"../x", "a/b", "", "..", "a\\b", "tab\t"})
        EXPECT_EQ(nullptr, manager->addProfile(name)) << name;
    EXPECT_EQ("keep", readFile(m_storage + "x_state.xml"));
    const std::string tricky = "O\"Brien & <Co>";
    Profile* profile = manager->addProfile(tricky);
    ASSERT_NE(nullptr, profile);
    manager->setCurrentProfile(profile);
    profile->getGameState().addState("answer", "\"<&>\"");
    ASSERT_TRUE(manager->save());
    EXPECT_NE(std::string::npos, readFile(data() + "users.xml").find("Name=\"O&quot;Brien &amp; &lt;Co&gt;\""));

    manager = restart();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ(tricky, manager->getCurrentProfile()->getName());
    EXPECT_EQ("\"<&>\"", manager->getCurrentProfile()->getGameState().getState("answer")[0]);
}

TEST_F(ProfilesManagerTest, AFailedSaveReportsFalseAndKeepsTheOldFiles) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    manager->getCurrentProfile()->getGameState().addState("room", "hall");
    ASSERT_TRUE(manager->save());
    const std::string list = readFile(data() + "users.xml");
    const std::string state = readFile(data() + "Ann_state.xml");
    manager->addProfile("Bob");
    manager->getCurrentProfile()->getGameState().addState("room", "attic");
    {
        ScopedWriteFailure failure(data());
        EXPECT_FALSE(manager->save());
    }
    EXPECT_EQ(list, readFile(data() + "users.xml"));
    EXPECT_EQ(state, readFile(data() + "Ann_state.xml"));
    EXPECT_EQ(std::vector<std::string>({"Ann_state.xml", "users.xml"}), filesIn(data()));  // no leftovers
    EXPECT_TRUE(manager->save());
}

TEST_F(ProfilesManagerTest, LeftoverTemporaryFilesOfAnInterruptedSaveAreRemoved) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    ASSERT_TRUE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
    writeFile(data() + "users.xml.a1B2c3", "<Play");
    writeFile(data() + "Ann_state.xml.Zz9900", "");
    writeFile(data() + "notes.txt", "mine");
    writeFile(data() + "notes.xml.backup", "mine too");
    manager = start();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    EXPECT_EQ(std::vector<std::string>({"Ann_state.xml", "notes.txt", "notes.xml.backup", "users.xml"}), filesIn(data()));
}

TEST_F(ProfilesManagerTest, ANewProfileTakesTheLiveSettingsNotTheFile) {
    ProfilesManager* manager = start();
    audio.sound = 0.75f;
    audio.music = 0.25f;
    audio.voice = 0.125f;
    Profile* profile = manager->addProfile("Ann");
    EXPECT_EQ(0.75f, profile->getPreferences().getSoundVolume());
    EXPECT_EQ(0.25f, profile->getPreferences().getMusicVolume());
    EXPECT_EQ(0.125f, profile->getPreferences().getVoiceVolume());
    EXPECT_TRUE(profile->getPreferences().isShowCustomCursor());
    Profile free("Free", data() + "free.xml");
    EXPECT_EQ(0.5f, free.getPreferences().getSoundVolume());  // descriptor defaults
    EXPECT_TRUE(free.getPreferences().isFullScreen());
    EXPECT_FALSE(free.getPreferences().isWidescreen());
}

TEST_F(ProfilesManagerTest, AProfileNobodyOwnsCannotBecomeCurrent) {
    ProfilesManager* manager = start();
    Profile local("Local", data() + "local.xml");
    manager->setCurrentProfile(&local);
    EXPECT_EQ(nullptr, manager->getCurrentProfile());
    auto shared = std::make_shared<Profile>("Shared", data() + "shared_state.xml");
    manager->setCurrentProfile(shared.get());
    EXPECT_EQ(shared.get(), manager->getCurrentProfile());
    shared.reset();  // the manager keeps it while it is current
    EXPECT_EQ("Shared", manager->getCurrentProfile()->getName());
    EXPECT_TRUE(manager->save());
    EXPECT_TRUE(std::filesystem::exists(data() + "shared_state.xml"));
}

// A hand-edited list naming a player twice would give two profiles writing one file: the second
// entry is skipped with a warning row, and the player's progress survives saves and restarts.
TEST_F(ProfilesManagerTest, APlayerListedTwiceIsLoadedOnce) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    manager->getCurrentProfile()->getGameState().setState("room", "hall");
    ASSERT_TRUE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
    const std::string twice = replaced(readFile(data() + "users.xml"), "        <Player Name=\"Ann\"/>\n",
                                       "        <Player Name=\"Ann\"/>\n        <Player Name=\"Ann\"/>\n");
    XMLDocument list("Players");
    ASSERT_TRUE(list.LoadFromText(twice));
    XMLDocument::ElementPtr profiles = list.GetRootElement()->children().front();
    ASSERT_EQ(2u, profiles->children().size());
    writeFile(data() + "users.xml", twice.substr(0, twice.find("    <Checksum")) + "    <Checksum Value=\"" +
                                        std::to_string(ProfilesManager::getChecksum(profiles)) + "\"/>\n</Players>");

    manager = start();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_EQ(1u, manager->getProfiles().size());
    EXPECT_NE(std::string::npos, log().find("Player Ann is skipped"));
    manager->getCurrentProfile()->getGameState().setState("room", "attic");
    ASSERT_TRUE(manager->save());
    manager = restart();
    ASSERT_NE(nullptr, manager->getCurrentProfile());
    EXPECT_EQ("attic", manager->getCurrentProfile()->getGameState().getState("room")[0]);
}

// A second listed name whose state file is the first one's (a hard link; a file system that
// ignores case does the same): only the first is loaded, and no file of it is listed again.
TEST_F(ProfilesManagerTest, ASecondNameOnTheSameFileIsLoadedOnce) {
    ProfilesManager* manager = start();
    manager->setCurrentProfile(manager->addProfile("Ann"));
    manager->getCurrentProfile()->getGameState().setState("room", "hall");
    manager->addProfile("Bob");
    ASSERT_TRUE(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
    std::filesystem::remove(data() + "Bob_state.xml");
    std::filesystem::create_hard_link(data() + "Ann_state.xml", data() + "Bob_state.xml");
    std::filesystem::create_hard_link(data() + "Ann_state.xml", data() + "Cid_state.xml");

    manager = start();
    EXPECT_EQ("", manager->getLastProfilesLoadResult());
    ASSERT_EQ(1u, manager->getProfiles().size());
    EXPECT_NE(std::string::npos, log().find("Player Bob is skipped: its state file " + data() +
                                            "Bob_state.xml is the one of player Ann, listed before it."))
        << log();
    EXPECT_NE(std::string::npos, log().find("The state file " + data() +
                                            "Cid_state.xml is not listed again: it is the file of player Ann."))
        << log();
}

// A profile a script makes reads its file without the save key; made current and saved, its file
// is written the same way, so that the script finds its progress again.
TEST_F(ProfilesManagerTest, AScriptProfileReadsBackWhatTheManagerWroteForIt) {
    descriptor.m_saveKey = "s4v3";
    ProfilesManager* manager = start();
    auto visitor = std::make_shared<Profile>("Visitor", m_storage + "visitor_state.xml");
    visitor->getGameState().setState("room", "porch");
    manager->setCurrentProfile(visitor.get());
    ASSERT_TRUE(manager->save());
    Profile again("Visitor", m_storage + "visitor_state.xml");
    ASSERT_TRUE(again.getGameState().hasState("room"));
    EXPECT_EQ("porch", again.getGameState().getState("room")[0]);
}

}  // namespace
