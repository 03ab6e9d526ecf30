// The game executable on the demo data, started as a player's machine treats it: files that are
// there but cannot be read, a display that goes, standard streams closed or broken, a storage
// folder that falls back and works again, a second instance, a small file-size limit, a huge
// string table.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "app/WorldAroundTheGame.h"
#include "support/SmallTmpfs.h"

namespace fs = std::filesystem;
using namespace QOREngine;
using namespace QORTest;

namespace {

// --- a players' file that is there but cannot be read ------------------------------------------

enum class Unreadable { Permission, OtherOwner, Directory, NamedPipe, DanglingLink };

struct UnreadableCase {
    const char* name;
    Unreadable kind;
    bool list;  // the players' list, else the demo player's state file
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadablePlayersFile : public WorldAroundTheGame, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    // Puts the file out of the game's reach in the row's way; restore() brings it back as it was.
    void makeUnreadable(const std::string& path) {
        m_path = path;
        m_bytes = readFile(path);
        switch (GetParam().kind) {
            case Unreadable::Permission:
                ASSERT_EQ(0, chmod(path.c_str(), 0));
                break;
            case Unreadable::OtherOwner:
                ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));  // nobody
                ASSERT_EQ(0, chmod(path.c_str(), 0600));
                break;
            case Unreadable::Directory:
                fs::remove(path);
                fs::create_directories(fs::path(path) / "inside");
                break;
            case Unreadable::NamedPipe:
                fs::remove(path);
                ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
                break;
            case Unreadable::DanglingLink:
                // The players' files on a drive that is not mounted.
                fs::remove(path);
                fs::create_symlink(m_drive.path() / "unmounted" / fs::path(path).filename(), path);
                break;
        }
    }
    void restore() {
        switch (GetParam().kind) {
            case Unreadable::Permission:
            case Unreadable::OtherOwner:
                ASSERT_EQ(0, chown(m_path.c_str(), geteuid(), getegid()));
                ASSERT_EQ(0, chmod(m_path.c_str(), 0644));
                break;
            case Unreadable::Directory:
            case Unreadable::NamedPipe:
                fs::remove_all(m_path);
                writeFile(m_path, m_bytes);
                break;
            case Unreadable::DanglingLink:
                // The drive is back: the link leads to the file again.
                writeFile(m_drive.path() / "unmounted" / fs::path(m_path).filename(), m_bytes);
                break;
        }
    }
    // What is at the path, as this process sees it: its type, mode, owner and link target.
    std::string entry() const {
        struct stat info {};
        if (lstat(m_path.c_str(), &info) != 0) return "nothing";
        std::error_code ec;
        return std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
               fs::read_symlink(m_path, ec).string();
    }

    TempFolder m_drive{"qor-world-drive"};
    std::string m_path, m_bytes;
};

TEST_P(UnreadablePlayersFile, IsLeftAsItIsAndEveryPlayerIsBackOnceItCanBeRead) {
    const UnreadableCase& c = GetParam();
    if (c.kind == Unreadable::OtherOwner && !isRoot()) GTEST_SKIP() << "giving a file to another user needs root";
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    seedPlayers(storage());
    const std::string path = c.list ? data() + "users.xml" : data() + "Player 1_state.xml";
    makeUnreadable(path);
    const std::string before = entry();

    GameProcessOptions options;
    options.through = asAPlayer();
    EXPECT_EQ(0, run("run.txt", options)) << said("run.txt");
    const std::string text = said("run.txt");
    // A row names the file and says why; the demo goes on (without its player when that one's
    // file is out of reach).
    EXPECT_NE(text.find(c.list ? "The players list " + path + " cannot be read ("
                               : "Player Player 1's state file " + path + " cannot be read ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Frames rendered: 20"), std::string::npos) << text;
    expectNoSanitizerReport(text);
    EXPECT_EQ(before, entry()) << "the game replaced what was there";

    restore();
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadablePlayersFile,
    ::testing::Values(UnreadableCase{"ListWithoutPermission", Unreadable::Permission, true},
                      UnreadableCase{"ListOfAnotherUser", Unreadable::OtherOwner, true},
                      UnreadableCase{"ListIsADirectory", Unreadable::Directory, true},
                      UnreadableCase{"ListIsANamedPipe", Unreadable::NamedPipe, true},
                      UnreadableCase{"ListIsADanglingLink", Unreadable::DanglingLink, true},
                      UnreadableCase{"StateWithoutPermission", Unreadable::Permission, false},
                      UnreadableCase{"StateOfAnotherUser", Unreadable::OtherOwner, false},
                      UnreadableCase{"StateIsADirectory", Unreadable::Directory, false},
                      UnreadableCase{"StateIsANamedPipe", Unreadable::NamedPipe, false},
                      UnreadableCase{"StateIsADanglingLink", Unreadable::DanglingLink, false}),
    QORTest::caseName);

// --- the display goes --------------------------------------------------------------------------

struct DisplayEndCase {
    const char* name;
    const char* plan;  // where the faults library ends the X server (none: the test, after the first frame)
    bool focus;        // the test gives the game's window the input focus after the first frame
};

void PrintTo(const DisplayEndCase& c, std::ostream* out) { *out << c.name; }

// The X server ends while the game runs: the game closes as on a quit request, as far as it can
// without a window, and ends with a failure status. Its start script is the demo's with a closing
// that marks the current player's progress: the mark reaching the player's file shows that
// appWillClose and the players' save ran. The server ends at a moment of its own once the first
// frame is shown (mostly while the game draws), or from inside SDL's event read (the faults
// library ends it there), where SDL went on asking the server after Xlib saw it go and aborted or
// faulted. Where the server ends in the read is left to chance in the second case. In the last
// it is the spot that broke every time: the window is given the focus, SDL's read then asks the
// server for the keyboard's state, and the server ends while SDL waits for the second modifier
// mapping (Xlib, finding no answer, would go on with what the first one left in its place).
class DisplayEnds : public WorldAroundTheGame, public ::testing::WithParamInterface<DisplayEndCase> {
protected:
    // The game's window gets the input focus (without a window manager nobody gives it). From a
    // process of its own: the server may end while that one still talks to it.
    static void focusTheGame(const std::string& display) {
        std::vector<std::string> words = {"xdotool", "search", "--sync", "--name", "^Quillmere Ostrowyn$",
                                          "windowfocus"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "DISPLAY=", 8) != 0) env.push_back(*entry);
        env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(0, posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()));
        waitpid(pid, nullptr, 0);
    }
};

TEST_P(DisplayEnds, TheGameClosesAndKeepsThePlayers) {
    const DisplayEndCase& c = GetParam();
    const std::string plan = c.plan;
    seedPlayers(storage());
    const std::string game = gameWithStartScript(kClosingMark);
    OwnDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty());
    auto variables = environment();
    if (!plan.empty())
        for (const auto& [key, value] : withFaults(plan + ":kill=" + std::to_string(display.pid()) + ":pass=1"))
            variables[key] = value;
    variables["DISPLAY"] = display.name();
    variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
    GameProcess process(game, variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    int status = GameProcess::kTimedOut;
    if (plan.empty() || c.focus) {
        // A start script that runs past three seconds (a sanitizer build on a loaded machine) has
        // the display's events read inside it: the read the plan waits for may come there, and
        // the game end before its first frame.
        const bool framedOrEnded = waitUntil(
            [&] {
                if (readFile(out("run.txt")).find("First frame presented") != std::string::npos) return true;
                if (!plan.empty()) status = process.wait(0.02);
                return status != GameProcess::kTimedOut;
            },
            kRunSeconds);
        ASSERT_TRUE(framedOrEnded) << said("run.txt");
    }
    if (plan.empty()) display.end(SIGKILL);
    if (c.focus && status == GameProcess::kTimedOut) focusTheGame(display.name());
    if (status == GameProcess::kTimedOut) status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(1, status) << "a failure status, not a signal or a hang\n" << text;
    expectRowsAndTheLogClosed(text, {"The connection to the display '" + display.name() + "' was lost"});
    EXPECT_EQ(text.find("the game ends now"), std::string::npos) << text;
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "the closing did not reach the player's file";
}

INSTANTIATE_TEST_SUITE_P(When, DisplayEnds,
                         ::testing::Values(DisplayEndCase{"AtAnyMomentAfterTheFirstFrame", "", false},
                                           DisplayEndCase{"InsideTheEventRead", "events:nth=40", false},
                                           DisplayEndCase{"WhileTheEventReadWaitsForAnAnswer",
                                                          "eventreply:path=XGetModifierMapping:nth=2", true}),
                         QORTest::caseName);

// --- a standard stream closed at start ---------------------------------------------------------

// A launcher may start the game with any of its standard streams closed. Whatever the process
// opens first must not take that number: the display's connection on standard output or errors
// would get the log's rows, or a library's warnings (OpenAL writes its own on standard errors, as
// libraries on a player's machine do), in the middle of the X protocol.
TEST_F(WorldAroundTheGame, TheGameRunsWithAnyStandardStreamClosed) {
    const char* const names[] = {"input", "output", "errors"};
    for (int closed : {0, 1, 2}) {
        SCOPED_TRACE(std::string("standard ") + names[closed] + " closed");
        TempFolder ownHome("qor-world-home");
        GameProcessOptions options;
        options.closed = {closed};
        const int status = run(std::string(names[closed]) + ".txt", options,
                               {{"XDG_DATA_HOME", ownHome.str()}, {"ALSOFT_LOGLEVEL", "2"}});
        // With standard output or errors closed the log file is what the run says.
        const std::string log = gameLogOf(ownHome.path());
        EXPECT_EQ(0, status) << said(std::string(names[closed]) + ".txt") << log;
        EXPECT_EQ(log.rfind("<HTML>", 0), 0u) << "the log begins with its header\n" << log.substr(0, 400);
        EXPECT_NE(log.find("Frames rendered: 20"), std::string::npos) << log;
        EXPECT_NE(log.find("Log finished."), std::string::npos) << log;
        expectNoSanitizerReport(said(std::string(names[closed]) + ".txt"));
    }
}

// --- the storage folder falls back, and the first one works again -------------------------------

// A first start whose XDG data folder cannot be written saves its players in the fallback
// folder; once the data folder works again, the next start finds them there and begins no
// empty list.
class FallbackStorage : public WorldAroundTheGame, public ::testing::WithParamInterface<bool> {};

TEST_P(FallbackStorage, PlayersMadeInTheFallbackFolderAreFoundOnceTheFirstWorksAgain) {
    const bool fullDisk = GetParam();
    std::unique_ptr<SmallTmpfs> disk;
    GameProcessOptions options;
    if (fullDisk) {
        disk.reset(new SmallTmpfs(home.str(), 1 << 20));
        if (!disk->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk->whyNot();
        ASSERT_TRUE(disk->fill());
    } else {
        if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
        ASSERT_EQ(0, chmod(home.str().c_str(), 0500));
        options.through = asAPlayer();
    }
    EXPECT_EQ(0, run("first.txt", options)) << said("first.txt");
    const std::string fallback = config.str() + "/" + kStorage;
    EXPECT_NE(said("first.txt").find("setStoragePath('" + fallback + "')"), std::string::npos) << said("first.txt");
    EXPECT_NE(said("first.txt").find("Players demo: welcome, new player 'Player 1'"), std::string::npos)
        << said("first.txt");
    // The player makes progress there.
    ASSERT_NO_FATAL_FAILURE(makeProgress(fallback, "Player 1"));

    if (fullDisk) disk->release();
    else ASSERT_EQ(0, chmod(home.str().c_str(), 0700));
    EXPECT_EQ(0, run("second.txt")) << said("second.txt");
    const std::string text = said("second.txt");
    EXPECT_EQ(text.find("welcome, new player"), std::string::npos) << "the player was not found\n" << text;
    EXPECT_FALSE(fs::exists(data() + "users.xml")) << "an empty list was begun in the first folder";
    Players players = readPlayers(fallback);
    EXPECT_EQ(players.current, "Player 1");
    EXPECT_EQ(players.progress["Player 1"], progressOf("Player 1"));
    expectNoSanitizerReport(text);
}

INSTANTIATE_TEST_SUITE_P(Reasons, FallbackStorage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FullDisk" : "ReadOnlyFolder");
                         });

// --- a second instance -------------------------------------------------------------------------

// Two starts whose runtime folders differ (a remote session beside the desktop) would share the
// players: the second is refused as the single-instance guard refuses one, and the first's
// players are whole. Also when the two differ in their data folders too and meet only in the
// fallback folder that holds the players.
TEST_F(WorldAroundTheGame, ASecondInstanceOnTheSameStorageIsRefusedWhateverItsRuntimeFolder) {
    for (const bool otherDataFolder : {false, true}) {
        SCOPED_TRACE(otherDataFolder ? "another data folder, the players in the shared fallback folder"
                                     : "the same data folder");
        TempFolder dataHome("qor-world-home"), configHome("qor-world-config");
        TempFolder otherHome("qor-world-home-b"), otherRuntime("qor-world-runtime-b");
        const std::string players = (otherDataFolder ? configHome.str() : dataHome.str()) + "/" + kStorage;
        seedPlayers(players);
        auto variables = environment();
        variables["XDG_DATA_HOME"] = dataHome.str();
        variables["XDG_CONFIG_HOME"] = configHome.str();
        variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
        GameProcess first(gameExecutable(), variables, out("first.txt"));
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(waitForText(out("first.txt"), "First frame presented", kRunSeconds)) << said("first.txt");

        variables["XDG_RUNTIME_DIR"] = otherRuntime.str();
        if (otherDataFolder) variables["XDG_DATA_HOME"] = otherHome.str();
        variables["QOR_EXIT_AFTER_FRAMES"] = "20";
        expectSecondStartRefused(variables);

        first.signal(SIGTERM);
        EXPECT_EQ(0, first.wait(kRunSeconds)) << said("first.txt");
        EXPECT_EQ(said("first.txt").find("Could not write"), std::string::npos) << said("first.txt");
        expectNoSanitizerReport(said("first.txt") + said("second.txt"));
        expectSeededPlayers(players);
    }
}

// --- a small file-size limit -------------------------------------------------------------------

class FileSizeLimit : public WorldAroundTheGame, public ::testing::WithParamInterface<int> {};

TEST_P(FileSizeLimit, WritesPastItFailAndTheGameGoesOn) {
    seedPlayers(storage());
    // The log's file stops at the limit: what the run says is read from its standard output.
    PipeReader output;
    GameProcessOptions options;
    options.through = {"prlimit", "--fsize=" + std::to_string(GetParam()), "--"};
    options.stdoutTo = output.writeEnd();
    EXPECT_EQ(0, run("errors.txt", options)) << said("errors.txt");
    const std::string text = output.text();
    EXPECT_NE(text.find("LOG WRITING ERROR:  " + std::to_string(EFBIG)), std::string::npos) << text;
    EXPECT_NE(text.find("appWillClose"), std::string::npos) << text;
    EXPECT_NE(text.find("Log finished."), std::string::npos) << text;
    expectNoSanitizerReport(text + said("errors.txt"));
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(Bytes, FileSizeLimit, ::testing::Values(1024, 8192));

// --- standard output into a pipe whose reader goes ---------------------------------------------

// Its reader gone before the game wrote anything (`qor_game | true`), or after the first rows
// (`qor_game | head -c 2000`): the game runs and closes as usual, its log file whole.
TEST_F(WorldAroundTheGame, AStandardOutputPipeWhoseReaderGoesStopsOnlyTheOutput) {
    for (const bool readsFirst : {false, true}) {
        SCOPED_TRACE(readsFirst ? "the reader takes the first rows" : "the reader is gone at the start");
        TempFolder ownHome("qor-world-home");
        seedPlayers(ownHome.str() + "/" + kStorage);
        int fds[2];
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
        if (!readsFirst) close(fds[0]);
        GameProcessOptions options;
        options.stdoutTo = fds[1];
        auto variables = environment();
        variables["XDG_DATA_HOME"] = ownHome.str();
        GameProcess game(gameExecutable(), variables, out("errors.txt"), options);
        close(fds[1]);
        ASSERT_TRUE(game.started());
        if (readsFirst) {
            // Up to the row that opens the log file, as many bytes as that takes.
            std::string taken;
            char buffer[256];
            while (taken.find("Creating log file") == std::string::npos) {
                const ssize_t count = read(fds[0], buffer, sizeof(buffer));
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) break;
                taken.append(buffer, size_t(count));
            }
            close(fds[0]);
            EXPECT_NE(taken.find("Creating log file"), std::string::npos) << taken;
        }
        EXPECT_EQ(0, game.wait(kRunSeconds)) << said("errors.txt");
        const std::string log = gameLogOf(ownHome.path());
        const size_t notice = log.find("Standard output cannot be written (Broken pipe): the log goes on in its file only.");
        if (!readsFirst) {
            EXPECT_NE(notice, std::string::npos) << log;
            EXPECT_LT(notice, log.find("appWillClose")) << log;
        }
        EXPECT_NE(log.find("appWillClose"), std::string::npos) << log;
        EXPECT_NE(log.find("Log finished."), std::string::npos) << log;
        expectNoSanitizerReport(said("errors.txt"));
        expectSeededPlayers(ownHome.str() + "/" + kStorage);
    }
}

// --- a huge string table -----------------------------------------------------------------------

// The demo's data with Data/Text/Strings.txt replaced by 3 GiB of zero bytes (a sparse file): the
// game turns it away at once and starts without it.
TEST_F(WorldAroundTheGame, AHugeStringTableIsTurnedAwayAndTheGameStartsWithoutIt) {
    TempFolder installed("qor-world-install");
    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    linkData(demoData(), installed.path() / "Data", {"Text/Strings.txt"});
    const fs::path table = installed.path() / "Data" / "Text" / "Strings.txt";
    writeFile(table, "");
    fs::resize_file(table, uintmax_t(3) << 30);

    GameProcess game(copy.path(), environment(), out("run.txt"));
    ASSERT_TRUE(game.started());
    EXPECT_EQ(0, game.wait(kRunSeconds)) << said("run.txt");
    const std::string text = said("run.txt");
    EXPECT_NE(text.find("The string table 'Data/Text/Strings.txt' is not loaded."), std::string::npos) << text;
    EXPECT_NE(text.find("First frame presented"), std::string::npos) << text;
    expectNoSanitizerReport(text);
}

}  // namespace
