// The application with its players: the current player's volumes reach the audio manager, the
// script global ProfilesManager is published, and the shutdown saves what the player changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "AudioManager/AudioManager.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/ProfilesManager.h"
#include "Main/IPlatform.h"
#include "ApplicationFixture.h"

using namespace QOREngine;

namespace {

class ApplicationProfilesTest : public QORProfilesTest::ApplicationFixture {
protected:
    void SetUp() override {
        ApplicationFixture::SetUp();
        descriptor.m_defaultProfileName = "Guest";
    }
    void start(const std::string& initScript) {
        QORTest::writeFile(data.path() / "Data/Scripts/Init.lua", initScript);
        ApplicationFixture::start();
    }
};

TEST_F(ApplicationProfilesTest, ThePlayersVolumesSurviveARestartThroughTheAudioManager) {
    start("function initGame()\n"
          "    FIRST = ProfilesManager:getCurrentProfile().name\n"
          "    Application:getAudioManager():setMusicVolume(0.25)\n"
          "end\n");
    ASSERT_NE(nullptr, app->getAudioManager());
    EXPECT_EQ(0.5f, app->getAudioManager()->getSoundVolume());  // the defaults were applied
    const std::string dataFolder = INSTANCE(ProfilesManager)->getDataFolder();
    stop();  // the shutdown saves the live volumes into the current player's preferences
    ASSERT_TRUE(std::filesystem::exists(dataFolder + "Guest_state.xml"));

    start("function initGame() end\n");
    Profile* current = INSTANCE(ProfilesManager)->getCurrentProfile();
    ASSERT_NE(nullptr, current);
    EXPECT_EQ("Guest", current->getName());
    EXPECT_EQ(0.25f, current->getPreferences().getMusicVolume());
    EXPECT_EQ(0.25f, app->getAudioManager()->getMusicVolume());
    EXPECT_EQ(0.5f, app->getAudioManager()->getSoundVolume());
    EXPECT_EQ(0.5f, app->getAudioManager()->getAmbientVolume());
}

// The demo's players script when its player's file cannot be read: the player is kept for a later
// run, and the demo runs without one (a warning row, no Lua error), leaving the files as they are.
TEST_F(ApplicationProfilesTest, ThePlayersDemoRunsWithoutAPlayerWhoseFileCannotBeRead) {
    descriptor.m_defaultProfileName.clear();  // the demo makes its own player
    // The game's own script; its cursor part needs the game's images, which are not this test's
    // matter.
    const std::string init = "function getHandledCursor() return nil end\n"
                             "function initGame()\n"
                             "    dofile([[" QOR_GAME_DATA_DIR "/Data/Scripts/Demo/Players.lua]])\n"
                             "    buildPlayersDemo()\n"
                             "end\n";
    start(init);
    ASSERT_NE(nullptr, INSTANCE(ProfilesManager)->getCurrentProfile());
    const std::string dataFolder = INSTANCE(ProfilesManager)->getDataFolder();
    stop();
    const std::string stateFile = dataFolder + "Player 1_state.xml";
    const std::string list = QORTest::readFile(dataFolder + "users.xml");
    ASSERT_TRUE(std::filesystem::is_regular_file(stateFile));
    std::filesystem::rename(stateFile, home.str() + "/kept.xml");
    std::filesystem::create_directory(stateFile);

    std::string log;
    {
        LogBuffer buffer;
        start(init);
        EXPECT_EQ(nullptr, INSTANCE(ProfilesManager)->getCurrentProfile());
        stop();
        log = buffer.getContent();
    }
    EXPECT_NE(std::string::npos, log.find("Players demo: no player this run ('Player 1' cannot be made")) << log;
    EXPECT_EQ(std::string::npos, log.find("Lua error")) << log;
    EXPECT_EQ(list, QORTest::readFile(dataFolder + "users.xml"));
    EXPECT_TRUE(std::filesystem::is_directory(stateFile));
}

// A game with a default player name whose one listed player cannot be read this run: that start
// is not a first start, so the game does not start as a new default player (who would take the
// current place and the list from the listed one). The listed player is back, current, once the
// file can be read again.
TEST_F(ApplicationProfilesTest, NoDefaultPlayerIsMadeWhileTheListedPlayerCannotBeRead) {
    start("function initGame()\n"
          "    local ann = ProfilesManager:addProfile('Ann')\n"
          "    ann:getGameState():setState('room', 'attic')\n"
          "    ProfilesManager:setCurrentProfile(ann)\n"
          "    ProfilesManager:deleteProfile('Guest')\n"
          "end\n");
    const std::string dataFolder = INSTANCE(ProfilesManager)->getDataFolder();
    stop();
    const std::string annFile = dataFolder + "Ann_state.xml";
    ASSERT_TRUE(std::filesystem::is_regular_file(annFile));
    ASSERT_FALSE(std::filesystem::exists(dataFolder + "Guest_state.xml"));
    const std::string list = QORTest::readFile(dataFolder + "users.xml");
    std::filesystem::rename(annFile, home.str() + "/kept.xml");
    std::filesystem::create_directory(annFile);  // Ann's file cannot be read this run

    start("function initGame() end\n");
    EXPECT_EQ(nullptr, INSTANCE(ProfilesManager)->getCurrentProfile());
    EXPECT_EQ(nullptr, INSTANCE(ProfilesManager)->getProfile("Guest"));
    EXPECT_TRUE(INSTANCE(ProfilesManager)->getProfiles().empty());
    stop();
    EXPECT_EQ(list, QORTest::readFile(dataFolder + "users.xml"));
    EXPECT_FALSE(std::filesystem::exists(dataFolder + "Guest_state.xml"));

    std::filesystem::remove(annFile);
    std::filesystem::rename(home.str() + "/kept.xml", annFile);
    start("function initGame() end\n");
    Profile* current = INSTANCE(ProfilesManager)->getCurrentProfile();
    ASSERT_NE(nullptr, current);
    EXPECT_EQ("Ann", current->getName());
    EXPECT_EQ("attic", current->getGameState().getState("room")[0]);
}

}  // namespace
