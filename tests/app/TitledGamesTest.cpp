// Games of different titles, built from one checkout as the README says and run by one player:
// each has a single-instance lock and folders of its own, whatever the letters of its title, and
// a refused second start shows its box under the game's title. Installed in one folder where no
// per-user folder can be written, their players still never mix; players an earlier version left
// in that folder stay the players of the game whose logs are there.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/AppTestSupport.h"
#include "app/TitledGames.h"
#include "app/WorldAroundTheGame.h"
#include "platforms/pc/Main/DesktopFolders.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

const char* const kFirstFrame = "First frame presented";

std::string storageOf(const std::string& root, const std::string& title) {
    return root + "/QOR Game Studios/" + title + "/SE/";
}

}  // namespace

class TitledGames : public WorldAroundTheGame {
protected:
    // Both games of the pair, built.
    void SetUp() override {
        for (const TitledGame& game : kTitledGames)
            ASSERT_TRUE(fs::exists(game.executable)) << game.title << ": " << game.executable;
    }
};

// Two titles that once gave one lock name (the same number of Chinese letters; one sign apart):
// the game runs to its end while the other title's lock is held (by this test, as a running game
// of that title holds it), and a second start of its own title is refused with a box that bears
// the title.
TEST_F(TitledGames, DifferentTitlesRunSideBySideAndTheSameTitleIsRefusedUnderItsTitle) {
    const std::pair<const char*, const char*> pairs[] = {{"幽灵旅馆", "迷雾庄园"}, {"Sherlock & Co", "Sherlock + Co"}};
    for (const auto& [title, otherTitle] : pairs) {
        SCOPED_TRACE(title);
        const TitledGame game = titledGame(title);
        QOREngine::SingleInstanceLock other;
        {
            QORAppTest::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.str().c_str());
            ASSERT_TRUE(other.acquire(QOREngine::SingleInstanceLock::pathForTitle(otherTitle)));
        }
        auto variables = environment();
        variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
        const std::string firstOut = std::string("first-") + title + ".txt";
        GameProcess running(game.executable, variables, out(firstOut));
        ASSERT_TRUE(running.started());
        // Its first frame, or its end (a refused start ends at once).
        waitUntil(
            [&] {
                const std::string text = said(firstOut);
                return text.find(kFirstFrame) != std::string::npos || text.find("Log finished.") != std::string::npos;
            },
            kRunSeconds);
        ASSERT_NE(said(firstOut).find(kFirstFrame), std::string::npos) << said(firstOut);
        EXPECT_EQ(said(firstOut).find("is already running"), std::string::npos) << said(firstOut);

        const std::string againOut = std::string("again-") + title + ".txt";
        EXPECT_EQ(255, run(againOut, {}, {}, game.executable)) << said(againOut);
        EXPECT_NE(said(againOut).find("Message box '" + std::string(title) + "': An instance of " + title +
                                      " is already running."),
                  std::string::npos)
            << said(againOut);

        running.signal(SIGTERM);
        EXPECT_EQ(0, running.wait(kRunSeconds)) << said(firstOut);
        expectRowsAndTheLogClosed(said(firstOut), {"Production Name - " + std::string(title)});
        // The title names its folder as it stands.
        EXPECT_TRUE(fs::exists(storageOf(home.str(), title) + "data/users.xml")) << title;
    }
}

// Where no per-user folder can be made (the variables name files), two games installed in one
// folder keep their files in folders of their own there: neither sees the other's players, and the
// install folder itself gets no players' list.
TEST_F(TitledGames, GamesInOneFolderWithoutAPerUserFolderKeepTheirPlayersApart) {
    const TitledGame first = titledGame("幽灵旅馆"), second = titledGame("Sherlock & Co");
    GameCopy firstCopy(first.executable, installed.path()), secondCopy(second.executable, installed.path());
    ASSERT_TRUE(firstCopy.copied() && secondCopy.copied());
    linkData(demoData(), installed.path() / "Data", {});
    const std::string noData = (output.path() / "no-data-home").string(),
                      noConfig = (output.path() / "no-config-home").string();
    writeFile(noData, "a file");
    writeFile(noConfig, "a file");
    const std::map<std::string, std::string> noHome = {{"XDG_DATA_HOME", noData}, {"XDG_CONFIG_HOME", noConfig}};
    EXPECT_EQ(0, run("first.txt", {}, noHome, firstCopy.path())) << said("first.txt");
    // The first game's player makes progress that the second must not see.
    ASSERT_NO_FATAL_FAILURE(makeProgress(storageOf(installed.str(), first.title), "Player 1"));
    EXPECT_EQ(0, run("second.txt", {}, noHome, secondCopy.path())) << said("second.txt");
    for (const char* name : {"first.txt", "second.txt"})
        EXPECT_NE(said(name).find("No per-user folder is known for the game's files"), std::string::npos) << said(name);
    EXPECT_FALSE(fs::exists(installed.path() / "data")) << "a players' folder shared by the games";
    const Players firstPlayers = readPlayers(storageOf(installed.str(), first.title));
    const Players secondPlayers = readPlayers(storageOf(installed.str(), second.title));
    EXPECT_EQ(firstPlayers.progress.at("Player 1"), progressOf("Player 1"));
    ASSERT_EQ(secondPlayers.progress.count("Player 1"), 1u);
    EXPECT_NE(secondPlayers.progress.at("Player 1"), progressOf("Player 1")) << "the second game has the first's player";
    expectNoSanitizerReport(said("first.txt") + said("second.txt"));
}

// Players that an earlier version saved in the game's own folder itself (its "data/", beside its
// "logs/"): the game whose logs are the only ones there keeps them, even once a per-user folder
// works; another game installed in that folder leaves them alone, with a row saying why.
TEST_F(TitledGames, PlayersAnEarlierVersionLeftInTheGamesFolderStayTheirGames) {
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    const TitledGame maker = titledGame("幽灵旅馆"), other = titledGame("Sherlock & Co");
    GameCopy makerCopy(maker.executable, installed.path()), otherCopy(other.executable, installed.path());
    ASSERT_TRUE(makerCopy.copied() && otherCopy.copied());
    linkData(demoData(), installed.path() / "Data", {});
    // The earlier version's layout: the players and the logs of the game that made them in the
    // game's folder itself (the logs of a real run of that game).
    const std::string own = installed.str() + "/";
    ASSERT_NO_FATAL_FAILURE(seedPlayers(own));
    EXPECT_EQ(0, run("maker-log.txt", {}, {}, makerCopy.path())) << said("maker-log.txt");
    fs::copy(home.path() / "QOR Game Studios" / maker.title / "logs", installed.path() / "logs");
    fs::remove_all(home.path() / "QOR Game Studios");

    struct Start {
        const char* name;
        const TitledGame* game;
        bool perUserFolder;  // else the home and the config folder cannot be written
        bool takesThem;
    };
    const Start starts[] = {
        {"other.txt", &other, true, false},
        {"maker.txt", &maker, true, true},
        {"other-without-home.txt", &other, false, false},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        GameProcessOptions options;
        if (!start.perUserFolder) {
            // A machine where the other game never had a per-user folder.
            fs::remove_all(home.path() / "QOR Game Studios");
            fs::remove_all(config.path() / "QOR Game Studios");
            ASSERT_EQ(0, chmod(home.str().c_str(), 0500));
            ASSERT_EQ(0, chmod(config.str().c_str(), 0500));
            options.through = asAPlayer();
        }
        const std::string executable = start.game == &maker ? makerCopy.path() : otherCopy.path();
        EXPECT_EQ(0, run(start.name, options, {}, executable)) << said(start.name);
        ASSERT_EQ(0, chmod(home.str().c_str(), 0700));
        ASSERT_EQ(0, chmod(config.str().c_str(), 0700));
        const std::string text = said(start.name);
        if (start.takesThem) {
            EXPECT_NE(text.find("The storage folder is the game's own folder '" + own +
                                "': it holds the players' list 'data/users.xml' that an earlier version left there, "
                                "and its logs name this game alone"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("setStoragePath('./')"), std::string::npos) << text;
            EXPECT_EQ(text.find("welcome, new player"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("The game's own folder '" + own +
                                "' holds a players' list 'data/users.xml' that an earlier version left there, but the "
                                "logs in '" + own + "logs/' name other games than this one ('" + maker.title +
                                "'): they are not taken for this game's players, and stay where they are."),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("Players demo: welcome, new player 'Player 1'"), std::string::npos) << text;
        }
        expectNoSanitizerReport(text);
    }
    // The earlier players are untouched by the other game, and the other's are in its own folders.
    expectSeededPlayers(own);
    EXPECT_TRUE(fs::exists(storageOf(installed.str(), other.title) + "data/users.xml")) << said("other-without-home.txt");
}
