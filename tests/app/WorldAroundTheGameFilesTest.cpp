// The game executable on the demo data, more of the world around it: a storage folder that cannot
// be looked into, players saved in the game's own folder, a read-only storage folder and its lock,
// a busy standard output, a string table at its size bound, a log file whose writes fail for a
// while.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/WorldAroundTheGame.h"
#include "support/SmallTmpfs.h"

namespace fs = std::filesystem;
using namespace QOREngine;
using namespace QORTest;

namespace {

// Every folder under the path (itself too) and every file get the modes given.
void setModes(const fs::path& path, mode_t folders, mode_t files) {
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& item : fs::directory_iterator(path)) setModes(item.path(), folders, files);
        ASSERT_EQ(0, chmod(path.c_str(), folders)) << path;
    } else {
        ASSERT_EQ(0, chmod(path.c_str(), files)) << path;
    }
}

// --- a storage folder that cannot be looked into ----------------------------------------------

// The storage folder that holds the players cannot be searched (no permission) or gives I/O
// errors: its players' list may be there, so it stays the players' folder (a row says that it
// cannot be written) and no empty list is begun in the next candidate. Once it can be looked into
// again, every player is back.
class UnsearchableStorage : public WorldAroundTheGame, public ::testing::WithParamInterface<bool> {};

TEST_P(UnsearchableStorage, StillHoldsThePlayersAndNoListIsBegunElsewhere) {
    const bool ioError = GetParam();
    seedPlayers(storage());
    GameProcessOptions options;
    std::map<std::string, std::string> changes;
    if (ioError) {
        changes = withFaults("stat,open,opendir,mkdir:path=" + storage() + ":count=0:errno=EIO");
    } else {
        if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
        ASSERT_EQ(0, chmod(storage().c_str(), 0));
        options.through = asAPlayer();
    }
    EXPECT_EQ(0, run("run.txt", options, changes)) << said("run.txt");
    if (!ioError) ASSERT_EQ(0, chmod(storage().c_str(), 0700));
    const std::string text = said("run.txt");
    const std::string reason = ioError ? "Input/output error" : "Permission denied";
    EXPECT_NE(text.find("The storage folder '" + storage() + "' holds the players but cannot be written (" + reason),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("setStoragePath('" + storage() + "')"), std::string::npos) << text;
    EXPECT_EQ(text.find("welcome, new player"), std::string::npos) << "a new list was begun\n" << text;
    EXPECT_FALSE(fs::exists(config.str() + "/" + kStorage + "data/users.xml")) << "an empty list in the next folder";
    EXPECT_NE(text.find("Frames rendered: 20"), std::string::npos) << text;
    expectNoSanitizerReport(text);
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(Reasons, UnsearchableStorage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InputOutputError" : "NoSearchPermission");
                         });

// --- a folder on the way to the per-user folders that cannot be entered -----------------------

// A folder above the data folder cannot be entered: only "~/.local" (mode 000), or the whole home
// (mode 500, another user's). Whether the game's folder is there at all cannot be known, and
// nothing saved there could be read: the row names the folder that cannot be entered and why, and
// claims no players' list. The first folder that can be written keeps the players (the config
// folder, else the game's own folder), and the next start, still without that folder, finds them
// there with their progress.
TEST_F(WorldAroundTheGame, AFolderOnTheWayThatCannotBeEnteredLeavesTheSavesToAFolderThatCanBeWritten) {
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    struct Case {
        const char* what;
        bool wholeHome;  // else only ~/.local
    };
    for (const Case& c : {Case{"only ~/.local", false}, Case{"the whole home, another user's", true}}) {
        SCOPED_TRACE(c.what);
        TempFolder root("qor-world-entered");
        const fs::path playerHome = root.path() / "player";
        const fs::path local = playerHome / ".local", dataHome = local / "share", configHome = playerHome / ".config";
        fs::create_directories(dataHome);
        fs::create_directories(configHome);
        TempFolder gameFolder("qor-world-install");
        GameCopy copy(gameExecutable(), gameFolder.path());
        ASSERT_TRUE(copy.copied());
        linkData(demoData(), gameFolder.path() / "Data", {});
        const fs::path closed = c.wholeHome ? playerHome : local;
        const std::string closedWhy = "the folder '" + closed.string() + "' cannot be entered (Permission denied)";
        if (c.wholeHome) ASSERT_EQ(0, chown(playerHome.c_str(), 65534, 65534));
        ASSERT_EQ(0, chmod(closed.c_str(), c.wholeHome ? 0500 : 0));
        auto variables = environment();
        variables["HOME"] = playerHome.string();
        variables["XDG_DATA_HOME"] = dataHome.string();
        variables["XDG_CONFIG_HOME"] = configHome.string();
        const std::string players =
            c.wholeHome ? gameFolder.str() + "/" + kStorage : configHome.string() + "/" + kStorage;
        GameProcessOptions options;
        options.through = asAPlayer();
        for (const char* name : {"first.txt", "second.txt"}) {
            {
                GameProcess game(copy.path(), variables, out(name), options);
                ASSERT_TRUE(game.started());
                EXPECT_EQ(0, game.wait(kRunSeconds)) << said(name);
            }
            const std::string text = said(name);
            const std::string dataRow = "Whether '" + dataHome.string() + "/" + kStorage +
                                        "' holds the players' list 'data/users.xml' cannot be known: " + closedWhy +
                                        ". The players it may hold are not used this run; the next folder is tried.";
            EXPECT_NE(text.find(dataRow), std::string::npos) << dataRow << "\n" << text;
            if (c.wholeHome)
                EXPECT_NE(text.find("Whether '" + configHome.string() + "/" + kStorage +
                                    "' holds the players' list 'data/users.xml' cannot be known: " + closedWhy),
                          std::string::npos)
                    << text;
            EXPECT_EQ(text.find("'" + dataHome.string() + "/" + kStorage + "': it holds the players' list"),
                      std::string::npos)
                << "a list claimed where none could be seen\n" << text;
            EXPECT_NE(text.find("setStoragePath('" + players + "')"), std::string::npos) << text;
            EXPECT_NE(text.find("Frames rendered: 20"), std::string::npos) << text;
            expectNoSanitizerReport(text);
            // The player's progress is kept for the next start.
            if (std::string(name) == "first.txt") {
                EXPECT_NE(text.find("Players demo: welcome, new player 'Player 1'"), std::string::npos) << text;
                ASSERT_NO_FATAL_FAILURE(makeProgress(players, "Player 1"));
            } else {
                EXPECT_EQ(text.find("welcome, new player"), std::string::npos) << "the player was lost\n" << text;
                EXPECT_EQ(readPlayers(players).progress["Player 1"], progressOf("Player 1"));
            }
        }
        ASSERT_EQ(0, chmod(closed.c_str(), 0700));
        if (c.wholeHome) ASSERT_EQ(0, chown(playerHome.c_str(), 0, 0));
    }
}

// --- players saved in the game's own folder ---------------------------------------------------

// A first start where no data folder can be written saves its players in the game's own folder
// (a copy of the game in a folder the player owns), in the title's folder there as in a data
// folder; a later start whose data folder works finds them there, with their progress, and begins
// no list in the data folder.
TEST_F(WorldAroundTheGame, PlayersSavedInTheGamesFolderAreFoundThereOnceADataFolderWorks) {
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    TempFolder installed("qor-world-install");
    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    linkData(demoData(), installed.path() / "Data", {});
    const std::string own = installed.str() + "/" + kStorage;
    ASSERT_EQ(0, chmod(home.str().c_str(), 0500));
    ASSERT_EQ(0, chmod(config.str().c_str(), 0500));
    {
        GameProcessOptions options;
        options.through = asAPlayer();
        GameProcess game(copy.path(), environment(), out("first.txt"), options);
        ASSERT_TRUE(game.started());
        EXPECT_EQ(0, game.wait(kRunSeconds)) << said("first.txt");
    }
    ASSERT_EQ(0, chmod(home.str().c_str(), 0700));
    ASSERT_EQ(0, chmod(config.str().c_str(), 0700));
    EXPECT_NE(said("first.txt").find("setStoragePath('" + own + "')"), std::string::npos) << said("first.txt");
    EXPECT_NE(said("first.txt").find("Players demo: welcome, new player 'Player 1'"), std::string::npos)
        << said("first.txt");
    // The player makes progress there.
    ASSERT_NO_FATAL_FAILURE(makeProgress(own, "Player 1"));

    {
        GameProcess game(copy.path(), environment(), out("second.txt"));
        ASSERT_TRUE(game.started());
        EXPECT_EQ(0, game.wait(kRunSeconds)) << said("second.txt");
    }
    const std::string text = said("second.txt");
    EXPECT_NE(text.find("setStoragePath('" + own + "')"), std::string::npos) << text;
    // Each start says why the players stay there, in the log's file too.
    const std::string why = "The storage folder is in the game's own folder, '" + own +
                            "': it holds the players' list 'data/users.xml', and the players stay where their list "
                            "is (per-user folders are used only while no folder holds one).";
    EXPECT_NE(text.find(why), std::string::npos) << text;
    std::string log;
    // (The log goes where the game's folder is chosen, before the edition's: the data folder now.)
    for (const auto& entry : fs::directory_iterator(home.path() / "QOR Game Studios" / "Quillmere Ostrowyn" / "logs"))
        if (entry.path().extension() == ".html") log += readFile(entry.path());
    EXPECT_NE(log.find(why), std::string::npos) << log;
    EXPECT_EQ(text.find("welcome, new player"), std::string::npos) << "the player was not found\n" << text;
    EXPECT_FALSE(fs::exists(data() + "users.xml")) << "a list was begun in the data folder";
    Players players = readPlayers(own);
    EXPECT_EQ(players.current, "Player 1");
    EXPECT_EQ(players.progress["Player 1"], progressOf("Player 1"));
    expectNoSanitizerReport(said("first.txt") + text);
}

// --- a read-only storage folder and its lock --------------------------------------------------

// The players' storage folder cannot be written (modes without write permission, or a read-only
// file system) and holds the lock file of an earlier run: two starts that meet only there (their
// own data and runtime folders) still exclude each other. The second is refused; the first's
// players are whole.
class ReadOnlyStorageLock : public WorldAroundTheGame, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadOnlyStorageLock, StillRefusesASecondInstance) {
    const bool readOnlyMount = GetParam();
    const std::string players = config.str() + "/" + kStorage;
    seedPlayers(players);
    writeFile(players + "instance.lock", "");  // left by an earlier run
    GameProcessOptions options;
    std::unique_ptr<ReadOnlyFolder> mount;
    if (readOnlyMount) {
        mount.reset(new ReadOnlyFolder(players));
        if (!mount->mounted()) GTEST_SKIP() << "the folder cannot be mounted read-only here: " << mount->whyNot();
    } else {
        if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
        setModes(players, 0555, 0444);
        options.through = asAPlayer();
    }
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
    GameProcess first(gameExecutable(), variables, out("first.txt"), options);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForText(out("first.txt"), "First frame presented", kRunSeconds)) << said("first.txt");

    TempFolder otherHome("qor-world-home-b"), otherRuntime("qor-world-runtime-b");
    variables["XDG_DATA_HOME"] = otherHome.str();
    variables["XDG_RUNTIME_DIR"] = otherRuntime.str();
    variables["QOR_EXIT_AFTER_FRAMES"] = "20";
    expectSecondStartRefused(variables, options);
    first.signal(SIGTERM);
    EXPECT_EQ(0, first.wait(kRunSeconds)) << said("first.txt");
    EXPECT_EQ(said("first.txt").find("lock '" + players + "instance.lock' could not be taken"), std::string::npos)
        << said("first.txt");
    expectNoSanitizerReport(said("first.txt") + said("second.txt"));

    if (mount) mount->release();
    else setModes(players, 0700, 0600);
    expectSeededPlayers(players);
}

INSTANTIATE_TEST_SUITE_P(Reasons, ReadOnlyStorageLock, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ReadOnlyFileSystem" : "ReadOnlyModes");
                         });

// --- a busy standard output -------------------------------------------------------------------

// Writes to standard output fail for a moment as a non-blocking output that is full fails them
// (EAGAIN), or as a signal interrupts them (EINTR): those rows are lost there, and the rows after
// them still come (standard output is not given up, and the log file does not say it is).
class BusyStandardOutput : public WorldAroundTheGame, public ::testing::WithParamInterface<const char*> {};

TEST_P(BusyStandardOutput, LosesOnlyTheRowsItWasBusyFor) {
    const std::string error = GetParam();
    EXPECT_EQ(0, run("run.txt", {}, withFaults("write:path=<stdout>:nth=12:count=3:errno=" + error)))
        << said("run.txt");
    const std::string text = said("run.txt");
    for (const char* call : {"#12", "#13", "#14"})
        EXPECT_NE(text.find(std::string("qor-faults: write ") + call + " on <stdout> fails with "), std::string::npos)
            << text;
    // The last rows of the run reach standard output.
    EXPECT_NE(text.find("appWillClose"), std::string::npos) << text;
    EXPECT_NE(text.find("Log finished."), std::string::npos) << text;
    const std::string log = gameLogOf(home.path());
    EXPECT_NE(log.find("Log finished."), std::string::npos) << log;
    EXPECT_EQ(log.find("Standard output cannot be written"), std::string::npos) << log;
    expectNoSanitizerReport(text);
}

INSTANTIATE_TEST_SUITE_P(Errors, BusyStandardOutput, ::testing::Values("EAGAIN", "EINTR"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// --- a string table at its size bound ---------------------------------------------------------

// The demo's string table followed by zero bytes up to 16 MiB (the bound the README gives), or
// one byte past it: the first is read, the second is turned away with its row, and the game
// starts either way.
class StringTableAtTheBound : public WorldAroundTheGame, public ::testing::WithParamInterface<bool> {};

TEST_P(StringTableAtTheBound, IsReadAndOneBytePastItIsTurnedAway) {
    const bool past = GetParam();
    const uintmax_t bound = uintmax_t(16) << 20;
    TempFolder installed("qor-world-install");
    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    linkData(demoData(), installed.path() / "Data", {"Text/Strings.txt"});
    const fs::path table = installed.path() / "Data" / "Text" / "Strings.txt";
    writeFile(table, readFile(demoData() / "Text" / "Strings.txt") + "\n");
    fs::resize_file(table, past ? bound + 1 : bound);

    GameProcess game(copy.path(), environment(), out("run.txt"));
    ASSERT_TRUE(game.started());
    EXPECT_EQ(0, game.wait(kRunSeconds)) << said("run.txt");
    const std::string text = said("run.txt");
    const std::string refused = "/Data/Text/Strings.txt' is not read: " + std::to_string(bound + 1) +
                                " bytes, more than the " + std::to_string(bound) + " bytes a text may have.";
    EXPECT_EQ(text.find(refused) != std::string::npos, past) << text;
    EXPECT_EQ(text.find("The string table 'Data/Text/Strings.txt' is not loaded.") != std::string::npos, past) << text;
    if (!past) EXPECT_EQ(text.find("' not found."), std::string::npos) << "the table's strings are missing\n" << text;
    EXPECT_NE(text.find("First frame presented"), std::string::npos) << text;
    expectNoSanitizerReport(text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StringTableAtTheBound, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OneBytePast" : "AtTheBound");
                         });

// --- a log file whose writes fail for a while -------------------------------------------------

// The disk fills up in the middle of a row of the log (part of it goes in, then nothing), then
// there is room again; later a second streak of failed writes comes. Each streak is told on
// standard output, and the file ends with the closing rows and nothing after them.
TEST_F(WorldAroundTheGame, ALogWhoseWritesFailTwiceTellsEachTimeAndEndsWhole) {
    seedPlayers(storage());
    const std::string logs = "/Quillmere Ostrowyn/logs/log-";
    EXPECT_EQ(0, run("run.txt", {},
                     withFaults("write:path=" + logs + ":nth=20:count=3:part=200:errno=ENOSPC;write:path=" + logs +
                                ":nth=40:count=2:errno=ENOSPC")))
        << said("run.txt");
    const std::string text = said("run.txt");
    EXPECT_NE(text.find("qor-faults: write #20 on "), std::string::npos) << text;
    EXPECT_NE(text.find("qor-faults: write #40 on "), std::string::npos) << text;
    EXPECT_EQ(countOf(text, "LOG WRITING ERROR:  " + std::to_string(ENOSPC)), 2) << text;
    const std::string log = gameLogOf(home.path());
    const std::string footer = "</TBODY></TABLE></FONT><FONT color=\"#999999\"></P></FONT></BODY></HTML>";
    const size_t lastRow = log.rfind("<TR>\n");
    ASSERT_NE(lastRow, std::string::npos) << log;
    const std::string closing = log.substr(lastRow);
    EXPECT_NE(closing.find("Log finished."), std::string::npos) << closing;
    EXPECT_EQ(closing.substr(closing.find("</TR>\n") + 6), footer) << "something after the closing rows";
    EXPECT_EQ(log.find('\0'), std::string::npos);
    expectNoSanitizerReport(text);
    expectSeededPlayers(storage());
}

}  // namespace
