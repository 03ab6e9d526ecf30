// The application with its players: the current player's volumes reach the audio manager, the
// script global ProfilesManager is published, and the shutdown saves what the player changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "AudioManager/AudioManager.h"
#include "Core/Serialization/ProfilesManager.h"
#include "Main/IPlatform.h"
#include "app/AppTestSupport.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using QORAppTest::ScopedEnv;
using QORAppTest::TestApp;

namespace {

class ApplicationProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        IPlatform::setMessageBoxHandler([](const std::string&, const std::string&) {});
        descriptor = QORAppTest::testDescriptor("QOR Profiles Test " + std::to_string(getpid()));
        descriptor.m_defaultProfileName = "Guest";
    }
    void TearDown() override {
        delete app;
        app = nullptr;
        IPlatform::setMessageBoxHandler(nullptr);
    }
    void start(const std::string& initScript) {
        QORTest::writeFile(data.path() / "Data/Scripts/Init.lua", initScript);
        app = new TestApp(descriptor);
        app->getPlatform()->setResourcesDirectoryPath(data.str() + "/");
        app->initApplication();
    }
    void stop() {
        delete app;
        app = nullptr;
    }

    QORTest::TempFolder home{"qor-profiles-home"};
    QORTest::TempFolder runtime{"qor-profiles-runtime"};
    QORTest::TempFolder data{"qor-profiles-data"};
    ScopedEnv dataHome{"XDG_DATA_HOME", home.str().c_str()};
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.str().c_str()};
    ScopedEnv audio{"ALSOFT_DRIVERS", "null"};
    QORApplicationDescriptor descriptor;
    TestApp* app = nullptr;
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
