// The application with its players: the current player's volumes reach the audio manager, the
// script global ProfilesManager is published, and the shutdown saves what the player changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "AudioManager/AudioManager.h"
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

}  // namespace
