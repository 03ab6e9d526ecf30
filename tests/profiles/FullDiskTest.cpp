// The players on a full disk: a start finds them where they were saved, saves fail and leave
// their files as they were, and with space again the players come back with their progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ApplicationFixture.h"
#include "Core/Serialization/ProfilesManager.h"
#include "platforms/pc/Main/DesktopFolders.h"
#include "support/SmallTmpfs.h"

using namespace QOREngine;
using QORAppTest::ScopedEnv;
namespace fs = std::filesystem;

namespace {

class FullDiskTest : public QORProfilesTest::ApplicationFixture {
protected:
    void SetUp() override {
        ApplicationFixture::SetUp();
        // Where the game's log goes: beside the edition's folder, on the same disk.
        descriptor.m_logDirectory = home.str() + "/QOR Game Studios/" + title + "/logs/";
        QORTest::writeFile(data.path() / "Data/Scripts/Init.lua", "function initGame() end\n");
        // As in the game: the constants name the edition, whose folder holds the players.
        QORTest::writeFile(data.path() / "Data/Scripts/Common/Utils/Constants.lua", "IS_COLLECTORS_EDITION = false\n");
    }
    // A first start, with room: player Ada, current, in the attic. Answers the storage folder.
    std::string startWithAdaInTheAttic() {
        start();
        const std::string storage = app->getPlatform()->getStoragePath();
        EXPECT_EQ(home.str() + "/QOR Game Studios/" + title + "/SE/", storage);
        ProfilesManager* players = INSTANCE(ProfilesManager);
        Profile* ada = players->addProfile("Ada");
        players->setCurrentProfile(ada);
        ada->getGameState().setState("room", "attic");
        EXPECT_TRUE(players->save());
        stop();
        return storage;
    }
    // The started application has Ada, current, in the attic, and nothing was found corrupted.
    static void expectAdaInTheAttic() {
        ProfilesManager* players = INSTANCE(ProfilesManager);
        EXPECT_EQ("", players->getLastProfilesLoadResult());
        Profile* current = players->getCurrentProfile();
        ASSERT_NE(nullptr, current);
        EXPECT_EQ("Ada", current->getName());
        ASSERT_TRUE(current->getGameState().hasState("room"));
        EXPECT_EQ("attic", current->getGameState().getState("room")[0]);
    }
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QORTest::TempFolder config{"qor-fulldisk-config"};
    QORTest::TempFolder output{"qor-fulldisk-output"};
    // The first candidate (the data home) is on the disk that fills up; this one always has room.
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.str().c_str()};
};

TEST_F(FullDiskTest, AStartOnAFullDiskListsThePlayersAndTheirSavesFailLeavingTheirFiles) {
    QORTest::SmallTmpfs disk(home.str(), 4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.whyNot()
                     << "); AStartWhoseWriteTestSeesNoSpaceListsThePlayersOfASaveKey sees a full disk without one";
    const std::string storage = startWithAdaInTheAttic();
    const std::string list = storage + "data/users.xml";
    const std::string state = storage + "data/Ada_state.xml";
    const std::string listText = QORTest::readFile(list);
    const std::string stateText = QORTest::readFile(state);
    ASSERT_NE(std::string::npos, stateText.find("attic"));

    ASSERT_TRUE(disk.fill());

    // The next start: the same folder, the same player with its progress.
    {
        QORTest::ScopedStdoutToFile out(output.path() / "full.txt");
        start();
    }
    EXPECT_EQ(storage, app->getPlatform()->getStoragePath());
    expectAdaInTheAttic();
    // Saves fail as on any full disk, also for a player made now, and at the shutdown.
    ProfilesManager* players = INSTANCE(ProfilesManager);
    ASSERT_NE(nullptr, players->getCurrentProfile());
    players->getCurrentProfile()->getGameState().setState("room", "cellar");
    EXPECT_FALSE(players->save());
    ASSERT_NE(nullptr, players->addProfile("Bo"));
    EXPECT_FALSE(players->save());
    {
        QORTest::ScopedStdoutToFile out(output.path() / "full.txt");
        stop();
    }
    // The rows reached standard output although the log file's disk is full.
    const std::string rows = QORTest::readFile(output.path() / "full.txt");
    EXPECT_NE(std::string::npos, rows.find("The disk is full: the storage folder '" + storage + "'")) << rows;
    EXPECT_NE(std::string::npos, rows.find("Player Ada is not saved")) << rows;
    EXPECT_NE(std::string::npos, rows.find("QORApplication destroyed.")) << rows;
    // The files keep what they held; no player went to the other folder.
    EXPECT_EQ(listText, QORTest::readFile(list));
    EXPECT_EQ(stateText, QORTest::readFile(state));
    EXPECT_EQ((std::vector<std::string>{"Ada_state.xml", "users.xml"}), filesIn(storage + "data/"));
    EXPECT_FALSE(fs::exists(config.path() / "QOR Game Studios" / title / "SE"));

    // With room again the player is back, alone, at the last progress saved.
    disk.release();
    start();
    expectAdaInTheAttic();
    EXPECT_EQ(1u, INSTANCE(ProfilesManager)->getProfiles().size());
    stop();  // while the disk is still there
}

// Where no disk can be filled: the write test sees no space in the first candidate's folders.
std::string g_fullFolder;
int noSpaceInTheFullFolder(const std::string& folder) {
    return folder.compare(0, g_fullFolder.size(), g_fullFolder) == 0 ? ENOSPC : folderWriteError(folder);
}

TEST_F(FullDiskTest, AStartWhoseWriteTestSeesNoSpaceListsThePlayersOfASaveKey) {
    // With a save key the players' list is another file: users.prf.
    descriptor.m_saveKey = "full disk key";
    const std::string storage = startWithAdaInTheAttic();
    ASSERT_TRUE(fs::is_regular_file(storage + "data/users.prf"));

    g_fullFolder = home.str() + "/";
    const FolderWriteTest previous = setFolderWriteTest(&noSpaceInTheFullFolder);
    {
        QORTest::ScopedStdoutToFile out(output.path() / "start.txt");
        start();
    }
    setFolderWriteTest(previous);
    EXPECT_EQ(storage, app->getPlatform()->getStoragePath());
    expectAdaInTheAttic();
    const std::string rows = QORTest::readFile(output.path() / "start.txt");
    EXPECT_NE(std::string::npos, rows.find("The disk is full: the storage folder '" + storage + "' cannot be written (" +
                                           std::strerror(ENOSPC) + ")"))
        << rows;
}

}  // namespace
