#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "app/WorldAroundTheGame.h"
#include "Core/Log/Log.h"
#include "Main/SystemTraits.h"
#include "platforms/pc/Main/DesktopFolders.h"
#include "platforms/pc/Main/PlatformPC.h"
#include "support/TestSupport.h"

using namespace QOREngine;
namespace fs = std::filesystem;

using QORAppTest::ScopedEnv;

TEST(StorageFolders, CandidatesFollowTheXdgVariables) {
    ScopedEnv home("HOME", "/home/player");
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/player");
        ScopedEnv config("XDG_CONFIG_HOME", "/config/player");
        EXPECT_EQ(storageFolderCandidates(), (std::vector<std::string>{"/data/player", "/config/player"}));
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(storageFolderCandidates(),
                  (std::vector<std::string>{"/home/player/.local/share", "/home/player/.config"}));
    }
}

// A variable that names a file (or anything that is not a folder) gives no candidate, and one that
// is not an absolute path is ignored; each such variable gets a row naming it and saying why.
TEST(StorageFolders, AVariableThatCannotBeUsedIsLeftOutWithARowSayingWhy) {
    QORTest::TempFolder root("qor-storage-variables");
    const std::string file = (root.path() / "a-file").string();
    QORTest::writeFile(file, "not a folder");
    const std::string folder = (root.path() / "config").string();
    struct Case {
        const char* what;
        const char* data;  // XDG_DATA_HOME; "@FILE@": the file, "@MISSING@": a folder not made yet
        std::vector<std::string> candidates;
        std::vector<std::string> rows;
    };
    const std::string missing = (root.path() / "not-made-yet").string();
    const Case cases[] = {
        {"a file", "@FILE@", {folder},
         {"XDG_DATA_HOME names '" + file + "', which is a file, not a folder: the game's files do not go there."}},
        {"a folder not made yet", "@MISSING@", {missing, folder}, {}},
        {"a relative path", "relative/path", {"/home/player/.local/share", folder},
         {"XDG_DATA_HOME is 'relative/path', not an absolute path: it is ignored, and '/home/player/.local/share' is "
          "used in its place."}},
        {"a device", "/dev/null", {folder},
         {"XDG_DATA_HOME names '/dev/null', which is not a folder: the game's files do not go there."}},
    };
    ScopedEnv home("HOME", "/home/player");
    ScopedEnv config("XDG_CONFIG_HOME", folder.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = std::string(c.data) == "@FILE@" ? file : std::string(c.data) == "@MISSING@" ? missing : c.data;
        ScopedEnv variable("XDG_DATA_HOME", data.c_str());
        std::vector<std::string> rows;
        EXPECT_EQ(storageFolderCandidates(&rows), c.candidates);
        EXPECT_EQ(rows, c.rows);
    }
}

// Every choice says which folder it took and why.
TEST(StorageFolders, TheChoiceSaysWhichFolderItTookAndWhy) {
    const std::string relative = PlatformPC::storageRelativePath("Quillmere Ostrowyn", "SE");
    enum Block { kNothing, kFirstIsAFile, kFirstCannotBeEntered, kGameListAnotherUsers };
    struct Case {
        const char* what;
        Block block;
        bool keyed;  // the run has a save key: its list is "data/users.prf", the plain one "data/users.xml"
        std::vector<std::string> lists;  // the players' lists there, in "@1@", "@2@" or "@GAME@"
        std::string row;                 // "@1@", "@2@", "@GAME@": the folders as the row names them
    };
    const std::string plainRow = "no folder holds a players' list 'data/users.prf' yet, and this one holds the plain "
                                 "players' list 'data/users.xml', written without a save key, whose players this game "
                                 "takes over into keyed files.";
    const Case cases[] = {
        {"the first, with no players anywhere", kNothing, false, {},
         "The storage folder is '@1@': no folder holds a players' list yet, and it is the first per-user folder."},
        {"the second, the first cannot be made", kFirstIsAFile, false, {},
         "The storage folder is '@2@': no folder holds a players' list yet, and the per-user folders before it "
         "cannot be made and written ('@1@': Not a directory)."},
        {"the first, which holds the players", kNothing, false, {"@1@data/users.xml"},
         "The storage folder is '@1@': it holds the players' list 'data/users.xml'."},
        {"the second, which holds the players", kNothing, false, {"@2@data/users.xml"},
         "The storage folder is '@2@': it holds the players' list 'data/users.xml'."},
        {"the game's own folder, which holds the players", kNothing, false, {"@GAME@data/users.xml"},
         "The storage folder is in the game's own folder, '@GAME@': it holds the players' list "
         "'data/users.xml', and the players stay where their list is (per-user folders are used only while no "
         "folder holds one)."},
        // A game updated to one with a save key.
        {"a keyed game, with no players anywhere", kNothing, true, {},
         "The storage folder is '@1@': no folder holds a players' list yet, and it is the first per-user folder."},
        {"a keyed game, the plain players in the first", kNothing, true, {"@1@data/users.xml"},
         "The storage folder is '@1@': " + plainRow},
        {"a keyed game, the plain players in the second", kNothing, true, {"@2@data/users.xml"},
         "The storage folder is '@2@': " + plainRow},
        {"a keyed game, the plain players in the game's own folder", kNothing, true, {"@GAME@data/users.xml"},
         "The storage folder is in the game's own folder, '@GAME@': " + plainRow},
        {"a keyed game, its own players in the second and plain ones in the first", kNothing, true,
         {"@1@data/users.xml", "@2@data/users.prf"},
         "The storage folder is '@2@': it holds the players' list 'data/users.prf'."},
        // The plain list goes by the same order as a list of the run's own kind: the per-user
        // folders first to last, then the game's own folder, there only a list of this user's own.
        {"a keyed game, the plain players in both: the first", kNothing, true,
         {"@1@data/users.xml", "@2@data/users.xml"}, "The storage folder is '@1@': " + plainRow},
        {"a keyed game, the plain players in the second and in the game's own folder: the second", kNothing, true,
         {"@2@data/users.xml", "@GAME@data/users.xml"}, "The storage folder is '@2@': " + plainRow},
        {"a keyed game, another user's plain list in the game's own folder", kGameListAnotherUsers, true,
         {"@GAME@data/users.xml"},
         "The storage folder is '@1@': no folder holds a players' list yet, and it is the first per-user folder."},
        // Whether the first holds a plain list cannot be known: it is not taken for one.
        {"a keyed game, the first cannot be entered, the plain players in the second", kFirstCannotBeEntered, true,
         {"@2@data/users.xml"}, "The storage folder is '@2@': " + plainRow},
    };
    std::string skipped;  // why a case could not be set up here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.block == kGameListAnotherUsers && geteuid() != 0) continue;  // only root gives a file away
        QORTest::TempFolder root("qor-storage-choice");
        const std::string first = (root.path() / "data").string(), second = (root.path() / "config").string();
        const std::string game = root.str() + "/game/";
        if (c.block == kFirstIsAFile) QORTest::writeFile(first, "not a folder");
        fs::create_directories(game);
        const auto placed = [&](std::string text) {
            for (const auto& [mark, path] : std::map<std::string, std::string>{
                     {"@1@", first + "/" + relative},
                     {"@2@", second + "/" + relative},
                     {"@GAME@", game + relative}})
                for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                    text.replace(at, mark.size(), path);
            return text;
        };
        for (const std::string& list : c.lists) QORTest::writeFile(placed(list), "<Players/>");
        if (c.block == kGameListAnotherUsers)
            ASSERT_EQ(0, chown(placed("@GAME@data/users.xml").c_str(), 65534, 65534));
        const std::string row = placed(c.row);
        std::string chosen, rows;
        {
            // A folder of mode 000 keeps this thread out, root too.
            if (c.block == kFirstCannotBeEntered) fs::create_directories(first);
            if (c.block == kFirstCannotBeEntered) ASSERT_EQ(0, chmod(first.c_str(), 0));
            QORTest::ScopedNoPermissionOverride denied;
            struct stat inside {};
            if (c.block == kFirstCannotBeEntered && (::lstat((first + "/x").c_str(), &inside) == 0 || errno != EACCES)) {
                ASSERT_EQ(0, chmod(first.c_str(), 0700));
                skipped = "this process enters a folder of mode 000 (its permission override cannot be dropped)";
                continue;
            }
            LogBuffer log;
            chosen = chooseStoragePath({first, second}, relative, c.keyed ? "data/users.prf" : "data/users.xml", game,
                                       "Quillmere Ostrowyn", c.keyed ? "data/users.xml" : "");
            rows = log.getContent();
        }
        if (c.block == kFirstCannotBeEntered) ASSERT_EQ(0, chmod(first.c_str(), 0700));
        EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
        EXPECT_NE(row.find("'" + chosen + "'"), std::string::npos) << chosen;
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(StorageFolders, FirstWritableCandidateWinsElseCurrentFolder) {
    QORTest::TempFolder root("qor-storage");
    const std::string relative = PlatformPC::storageRelativePath("Quillmere Ostrowyn", "SE");
    EXPECT_EQ(relative, "QOR Game Studios/Quillmere Ostrowyn/SE/");
    EXPECT_EQ(PlatformPC::storageRelativePath("Quillmere Ostrowyn", ""), "QOR Game Studios/Quillmere Ostrowyn/");
    // A candidate that is a file cannot hold folders: the next one is taken.
    QORTest::writeFile(root.path() / "blocked", "not a folder");
    const std::string blocked = (root.path() / "blocked").string();
    const std::string good = (root.path() / "data").string();
    std::string chosen = chooseStoragePath({blocked, good}, relative);
    EXPECT_EQ(chosen, good + "/" + relative);
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_FALSE(fs::exists(chosen + "writetest.dat"));  // the probe is removed
    EXPECT_EQ(chooseStoragePath({blocked, ""}, relative), "./" + relative);
    EXPECT_EQ(chooseStoragePath({}, relative), "./" + relative);
    // In the game's own folder, made there.
    const std::string game = root.str() + "/game/";
    EXPECT_EQ(chooseStoragePath({blocked}, relative, "data/users.xml", game), game + relative);
    EXPECT_TRUE(fs::is_directory(game + relative));
}

// The write test's answers by folder (0, writable, for any other): disks that are full, over
// quota, read-only or forbidden, without having to make them.
std::map<std::string, int> g_writeErrors;
int recordedWriteError(const std::string& folder) {
    auto found = g_writeErrors.find(folder);
    return found == g_writeErrors.end() ? 0 : found->second;
}

// The folder holding the players' list comes first, and stays theirs whatever its write test says:
// a start never begins an empty list while another folder holds one.
TEST(StorageFolders, AFolderHoldingThePlayersComesFirstAndStaysTheirsWhenItCannotBeWritten) {
    enum Row { kNone, kDiskFull, kCannotWrite };
    struct Case {
        const char* what;
        int firstError, secondError;
        bool firstHoldsPlayers, secondHoldsPlayers;
        int chosen;  // 0 or 1: that candidate; -1: the current folder
        Row row;     // the error row about the chosen folder
        // The run has a save key, and the players are in the plain list an earlier version wrote.
        bool keyed = false;
    };
    const Case cases[] = {
        {"full, with the players", ENOSPC, 0, true, false, 0, kDiskFull},
        {"over quota, with the players", EDQUOT, 0, true, false, 0, kDiskFull},
        {"full, without players", ENOSPC, 0, false, false, 1, kNone},
        {"full, the players in the next one, which is full too", ENOSPC, ENOSPC, false, true, 1, kDiskFull},
        {"both full, no players", ENOSPC, ENOSPC, false, false, -1, kNone},
        {"forbidden, with the players", EACCES, 0, true, false, 0, kCannotWrite},
        {"read-only, with the players", EROFS, 0, true, false, 0, kCannotWrite},
        {"writable, the players in the next one (a fallback's)", 0, 0, false, true, 1, kNone},
        {"read-only, the players in the next one", EROFS, 0, false, true, 1, kNone},
        {"both hold players: the first wins", 0, 0, true, true, 0, kNone},
        {"both hold players, the first read-only: it still wins", EROFS, 0, true, true, 0, kCannotWrite},
        // The folder of the plain list that a game updated to a save key takes over is theirs too.
        {"a keyed game: full, with the plain players", ENOSPC, 0, true, false, 0, kDiskFull, true},
        {"a keyed game: read-only, with the plain players", EROFS, 0, true, false, 0, kCannotWrite, true},
        {"a keyed game: the plain players in the next one, which is full too", ENOSPC, ENOSPC, false, true, 1,
         kDiskFull, true},
        {"a keyed game: full, without players", ENOSPC, 0, false, false, 1, kNone, true},
    };
    const std::string relative = PlatformPC::storageRelativePath("Quillmere Ostrowyn", "SE");
    const FolderWriteTest previous = setFolderWriteTest(&recordedWriteError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QORTest::TempFolder root("qor-storage-full");
        const std::string first = (root.path() / "data").string(), second = (root.path() / "config").string();
        const std::string firstFolder = first + "/" + relative, secondFolder = second + "/" + relative;
        if (c.firstHoldsPlayers) QORTest::writeFile(firstFolder + "data/users.xml", "<Players/>");
        if (c.secondHoldsPlayers) QORTest::writeFile(secondFolder + "data/users.xml", "<Players/>");
        g_writeErrors = {{firstFolder, c.firstError}, {secondFolder, c.secondError}};
        LogBuffer log;
        const std::string chosen = chooseStoragePath({first, second}, relative,
                                                     c.keyed ? "data/users.prf" : "data/users.xml", "", "",
                                                     c.keyed ? "data/users.xml" : "");
        const std::string rows = log.getContent();
        EXPECT_EQ(c.chosen == 0 ? firstFolder : c.chosen == 1 ? secondFolder : "./" + relative, chosen);
        EXPECT_EQ(c.row == kDiskFull, rows.find("The disk is full: the storage folder '" + chosen + "'") != std::string::npos)
            << rows;
        EXPECT_EQ(c.row == kCannotWrite,
                  rows.find("The storage folder '" + chosen + "' holds the players but cannot be written") !=
                      std::string::npos)
            << rows;
        // A folder that holds no players is not made when the players' folder is chosen.
        if (c.chosen == 1 && c.secondHoldsPlayers) EXPECT_FALSE(fs::exists(firstFolder));
    }
    // Without the list's name nothing is kept (the list of a save key is another file).
    QORTest::TempFolder root("qor-storage-full");
    const std::string folder = (root.path() / "data").string() + "/" + relative;
    QORTest::writeFile(folder + "data/users.xml", "<Players/>");
    g_writeErrors = {{folder, ENOSPC}};
    EXPECT_EQ("./" + relative, chooseStoragePath({(root.path() / "data").string()}, relative));
    EXPECT_EQ("./" + relative, chooseStoragePath({(root.path() / "data").string()}, relative, "data/users.prf"));
    EXPECT_EQ(&recordedWriteError, setFolderWriteTest(previous));
}

// Players saved in the game's own folder (no candidate could be written at their first start) are
// found there again when a candidate works; a list there of another user's is not theirs. Those an
// earlier version saved in the game's folder itself ("data/", beside its "logs/", where several
// games installed in one folder shared them) are this game's only when the logs there name this
// game alone; a row says why they are not taken otherwise.
TEST(StorageFolders, PlayersInTheGamesFolderAreFoundThereAgain) {
    const std::string title = "Quillmere Ostrowyn";
    const std::string relative = PlatformPC::storageRelativePath(title, "SE");
    // A log's row as the log writes it.
    const auto logNaming = [](const std::string& game) {
        return "<TD>\n\t\t\t<FONT color=\"black\">\n\t\t\tProduction Name - " + game + "\t\t</FONT>\n\t</TD>\n";
    };
    enum Where { kOwnFolder, kEarlierLayout };
    struct Case {
        const char* what;
        Where where;
        std::vector<std::string> logs;  // the games that the earlier layout's logs name, one log each
        bool anotherUsers;
        bool taken;
        const char* row;  // a row of the choice (empty: none looked for)
    };
    const Case cases[] = {
        {"in the game's folder, under the title's folder", kOwnFolder, {}, false, true, ""},
        {"another user's, under the title's folder", kOwnFolder, {}, true, false, ""},
        {"left by an earlier version, its logs naming this game", kEarlierLayout, {title, title}, false, true,
         "that an earlier version left there, and its logs name this game alone, so the players stay there"},
        {"left by an earlier version, its logs naming another game too", kEarlierLayout, {title, "Lantern Keeper"},
         false, false, "name other games than this one ('Lantern Keeper')"},
        {"left by an earlier version, its logs naming another game", kEarlierLayout, {"Lantern & Co"}, false, false,
         "name other games than this one ('Lantern & Co')"},
        {"left by an earlier version, without logs", kEarlierLayout, {}, false, false, "names the game that made them"},
        {"left by an earlier version, its logs naming a game whose title begins like this one's", kEarlierLayout,
         {title + " 2"}, false, false, "name other games than this one ('Quillmere Ostrowyn 2')"},
        {"another user's, left by an earlier version", kEarlierLayout, {title}, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUsers && geteuid() != 0) continue;  // only root gives a file away
        QORTest::TempFolder root("qor-storage-current");
        const std::string gameFolder = root.str() + "/game/";
        const std::string list = (c.where == kOwnFolder ? gameFolder + relative : gameFolder) + "data/users.xml";
        QORTest::writeFile(list, "<Players/>");
        for (size_t i = 0; i < c.logs.size(); ++i)
            QORTest::writeFile(gameFolder + "logs/log-2026-01-0" + std::to_string(i + 1) + "-10-00-00.html",
                               logNaming(Log::escape(c.logs[i])));
        if (c.anotherUsers) ASSERT_EQ(0, chown(list.c_str(), 65534, 65534));
        const std::string candidate = (root.path() / "home").string();
        LogBuffer log;
        const std::string chosen = chooseStoragePath({candidate}, relative, "data/users.xml", gameFolder, title);
        const std::string own = c.where == kOwnFolder ? gameFolder + relative : "./";
        EXPECT_EQ(c.taken ? own : candidate + "/" + relative, chosen);
        if (*c.row) EXPECT_NE(log.getContent().find(c.row), std::string::npos) << log.getContent();
        EXPECT_EQ(candidate + "/" + relative, chooseStoragePath({candidate}, relative, "data/users.xml"))
            << "without the game's folder only the candidates count";
    }
}

// A title names the game's folder under "QOR Game Studios" as it stands when it can name one
// folder there (so that players of a game with such a title stay where they are). Any other title
// gives the name the single-instance lock's name is made from, with a row saying why: never a
// folder of the studio's own, a folder above it or nested ones. The edition's folder, named by the
// storage name and the edition, is one folder inside the game's by the same rule. The whole start
// (players' folder, logs) stays in the game's folder, and the home holds nothing else; the patch
// folder is the game's folder too.
// A start's folders of the test's own: the home (its data and configuration folders within), the
// runtime folder (made) and the game's folder.
struct FoldersOfATest {
    explicit FoldersOfATest(const char* name) : root(name) { fs::create_directories(runtime); }
    QORTest::TempFolder root;
    const fs::path home = root.path() / "home", dataHome = home / "data", runtime = root.path() / "runtime",
                   data = root.path() / "game";
};

// What a start of a game with the title and storage name decides, in a home of the test's own
// (its data and configuration folders under `home`): its folders, and the rows it wrote.
struct FoldersOfAStart {
    std::string storage, patches, logFile, rows;
};

FoldersOfAStart startIn(const fs::path& home, const fs::path& dataHome, const fs::path& runtime,
                        const fs::path& data, const std::string& title, const std::string& storageName) {
    ScopedEnv homeVariable("HOME", home.c_str());
    ScopedEnv dataVariable("XDG_DATA_HOME", dataHome.c_str());
    ScopedEnv configVariable("XDG_CONFIG_HOME", (home / "config").c_str());
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.c_str());
    ScopedEnv audio("ALSOFT_DRIVERS", "null");
    LogBuffer rows;
    QORApplicationDescriptor descriptor = QORAppTest::testDescriptor(title);
    descriptor.m_storageName = storageName;
    auto* app = new QORAppTest::TestApp(descriptor);
    app->getPlatform()->setResourcesDirectoryPath(data.string() + "/");
    app->initApplication();
    FoldersOfAStart start{app->getPlatform()->getStoragePath(), app->getPlatform()->getPatchDirectoryPath(),
                          INSTANCE(Log)->getFileName(), ""};
    delete app;
    start.rows = rows.getContent();
    return start;
}

struct TitleCase {
    const char* what;
    std::string title;
    std::string folder;
    const char* why;  // the row's reason; empty: no row
    std::string storageName = "";
    bool collectors = false;
    std::string edition = "SE";  // the edition's folder inside the game's
    const char* storageWhy = "";  // the edition's row's reason; empty: no row
};

// Every start is a game's own (a window, its scripts, its logs): one a test, so that a busy
// machine stretches no test past its time.
std::vector<TitleCase> titleCases() {
    std::string utf8At255;  // 127 two-byte letters and one byte
    for (int i = 0; i < 127; ++i) utf8At255 += "\xC3\xA9";
    utf8At255 += "x";
    std::string utf8Over255;
    for (int i = 0; i < 200; ++i) utf8Over255 += "\xC3\xA9";
    return {
        {"a plain title", "Quillmere Ostrowyn", "Quillmere Ostrowyn", ""},
        {"a title beginning with a dot", ".Lantern Keeper", ".Lantern Keeper", ""},
        {"letters of other scripts and punctuation", "\xC3\x9C" "ber: \xE5\x90\x8D\xE5\xAD\x97 (2)?",
         "\xC3\x9C" "ber: \xE5\x90\x8D\xE5\xAD\x97 (2)?", ""},
        {"255 bytes", utf8At255, utf8At255, ""},
        {"a slash", "A/B", "A%2FB", "holds '/'"},
        {"the upper folder", "..", "%2E%2E", "names a folder's own or upper folder"},
        {"two levels up", "../../escape", "..%2F..%2Fescape", "holds '/'"},
        {"empty", "", "%~da39a3ee5e6b4b0d3255bfef95601890", "is empty"},
        {"the folder itself", ".", "%2E", "names a folder's own or upper folder"},
        {"a zero byte", std::string("A\0B", 3), "A%00B", "holds a zero byte"},
        {"256 bytes", std::string(256, 'x'), std::string(221, 'x') + "%~53dab551701657356ed8b75653865a2e",
         "is longer than 255 bytes"},
        {"400 bytes of two-byte letters: cut between letters", utf8Over255,
         utf8Over255.substr(0, 220) + "%~41f11f3d6e8d2ed79e405deb6f43b238", "is longer than 255 bytes"},
        {"a '%' and a slash", "100% A/B", "100%25 A%2FB", "holds '/'"},
        {"a '%' alone", "100% Fun", "100% Fun", ""},
        {"a '%' before two hex digits", "A%2FB", "A%252FB",
         "holds '%2F', which marks the folder names made from other names"},
        {"a '%' before a '~'", "A%~B", "A%25~B", "holds '%~', which marks the folder names made from other names"},
        {"a plain storage name", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", "\xC3\x9C" "ber Edition: 2", false,
         "\xC3\x9C" "ber Edition: 2_SE"},
        {"the collector's edition", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", "", true, "CE"},
        {"a storage name with a slash", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", "A/B", false, "A%2FB_SE",
         "holds '/'"},
        {"the upper folder as storage name", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", "..", false, ".._SE"},
        {"two upper folders as storage name", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", "../..", true,
         "..%2F.._CE", "holds '/'"},
        {"a storage name two levels up", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", "../../escape", false,
         "..%2F..%2Fescape_SE", "holds '/'"},
        {"a storage name and a title both unsafe", "../x", "..%2Fx", "holds '/'", "../../escape", false,
         "..%2F..%2Fescape_SE", "holds '/'"},
        {"a storage name with a zero byte", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", std::string("A\0B", 3),
         false, "A%00B_SE", "holds a zero byte"},
        {"a storage name of 253 bytes", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", std::string(253, 'x'), false,
         std::string(221, 'x') + "%~02d0ce55c040b673e1505ae354f15b01", "is longer than 255 bytes"},
        {"a storage name of 252 bytes", "Quillmere Ostrowyn", "Quillmere Ostrowyn", "", std::string(252, 'x'), false,
         std::string(252, 'x') + "_SE"},
    };
}

class TitleFolders : public ::testing::TestWithParam<size_t> {};

TEST_P(TitleFolders, TheTitleNamesOneFolderInsideTheStudiosFolder) {
    const TitleCase c = titleCases()[GetParam()];
    SCOPED_TRACE(c.what);
    const FoldersOfATest folders("qor-title");
    const fs::path &home = folders.home, &dataHome = folders.dataHome, &runtime = folders.runtime,
                   &data = folders.data;
    fs::create_directories(dataHome);
    fs::create_directories(data);
    // The constants scripts say the edition, as the demo's do.
    QORTest::writeFile(data / "Data/Scripts/Common/Utils/Constants.lua",
                       std::string("IS_COLLECTORS_EDITION = ") + (c.collectors ? "true" : "false") + "\n");
    const FoldersOfAStart start = startIn(home, dataHome, runtime, data, c.title, c.storageName);
    const std::string &storage = start.storage, &patches = start.patches, &logFile = start.logFile,
                      &log = start.rows;

    const fs::path gameFolder = dataHome / "QOR Game Studios" / c.folder;
    EXPECT_EQ(storage, (gameFolder / c.edition).string() + "/");
    // The patch folder is named as the game's folder is.
    EXPECT_EQ(patches, gameFolder.string() + "/");
    EXPECT_EQ(logFile.rfind(gameFolder.string() + "/logs/", 0), 0u) << logFile;
    EXPECT_TRUE(fs::is_directory(gameFolder / "logs"));
    // The home holds the game's folder, the folders on its way to it, and nothing else.
    const std::string within = gameFolder.string() + "/";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
        const std::string path = entry.path().string();
        const bool inGameFolder = (path + "/").rfind(within, 0) == 0;
        const bool onTheWay = within.rfind(path + "/", 0) == 0;
        EXPECT_TRUE(inGameFolder || onTheWay) << path;
    }
    // A row shows a name up to a zero byte in it.
    const auto shown = [](const std::string& name) { return name.substr(0, name.find('\0')); };
    const std::string row = "The title '" + shown(c.title) + "' " + c.why +
                            ", so it cannot name the game's folder as it stands: the players' files and the "
                            "logs go into 'QOR Game Studios/" + c.folder + "/' instead.";
    if (*c.why)
        EXPECT_NE(log.find(row), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("so it cannot name the game's folder"), std::string::npos) << log;
    const std::string edition = QORApplication::editionStorageName(c.storageName, c.collectors);
    const std::string storageRow = "The storage name '" + shown(c.storageName) +
                                   "' gives the edition's folder the name '" + shown(edition) + "', which " +
                                   c.storageWhy + ": the players' files go into 'QOR Game Studios/" + c.folder +
                                   "/" + c.edition + "/' instead.";
    if (*c.storageWhy)
        EXPECT_NE(log.find(storageRow), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("gives the edition's folder the name"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(StorageFolders, TitleFolders, ::testing::Range(size_t(0), titleCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // The case's words as one name: "a plain title" is "APlainTitle".
                             std::string name;
                             bool upper = true;
                             for (const char* at = titleCases()[info.param].what; *at; ++at) {
                                 const unsigned char letter = static_cast<unsigned char>(*at);
                                 if (!std::isalnum(letter)) {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? char(std::toupper(letter)) : char(letter);
                                 upper = false;
                             }
                             return name;
                         });

// A storage folder that cannot be had under any per-user folder falls back to the game's own
// folder with a row that says why, for each folder tried.
TEST(StorageFolders, TheFallbackToTheGamesFolderSaysWhy) {
    QORTest::TempFolder root("qor-storage-fallback");
    QORTest::writeFile(root.path() / "blocked", "not a folder");
    const std::string blocked = (root.path() / "blocked").string();
    const std::string relative = PlatformPC::storageRelativePath("Quillmere Ostrowyn", "SE");
    {
        LogBuffer rows;
        EXPECT_EQ(chooseStoragePath({blocked}, relative), "./" + relative);
        EXPECT_NE(rows.getContent().find("No storage folder could be made and written ('" + blocked + "/" + relative +
                                         "': Not a directory): the game's files go into the game's own folder, in "
                                         "'./" + relative + "'."),
                  std::string::npos)
            << rows.getContent();
    }
    {
        LogBuffer rows;
        EXPECT_EQ(chooseStoragePath({}, relative), "./" + relative);
        EXPECT_NE(rows.getContent().find("No per-user folder is known for the game's files"), std::string::npos)
            << rows.getContent();
    }
}

TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstReleases) {
    QORTest::TempFolder runtime("qor-runtime");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.str().c_str());
    const std::string path = SingleInstanceLock::pathForTitle("Quillmere Ostrowyn");
    EXPECT_EQ(path, runtime.str() + "/Quillmere Ostrowyn.lock");
    SingleInstanceLock first, second;
    ASSERT_TRUE(first.acquire(path));
    bool busy = false;
    EXPECT_FALSE(second.acquire(path, &busy));
    EXPECT_TRUE(busy);
    first.release();
    EXPECT_TRUE(second.acquire(path, &busy));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SingleInstance, TitlesBecomeSafeFileNames) {
    EXPECT_EQ(SingleInstanceLock::sanitizeTitle("../../etc/passwd"), "_.._.._etc_passwd");
    EXPECT_EQ(SingleInstanceLock::sanitizeTitle("A: B/C"), "A__B_C");
    EXPECT_EQ(SingleInstanceLock::sanitizeTitle(""), "_");
    ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    std::string fallback = SingleInstanceLock::pathForTitle("Game");
    EXPECT_EQ(fallback.rfind("/tmp/Game-", 0), 0u) << fallback;
    // A long title's lock is one file name still (at most 255 bytes).
    const std::string longLock = fs::path(SingleInstanceLock::pathForTitle(std::string(400, 'x'))).filename();
    EXPECT_LE(longLock.size(), 255u);
    EXPECT_EQ(longLock.rfind(std::string(200, 'x'), 0), 0u) << longLock;
}

// Titles that earlier gave one lock name or one folder name (the same number of Chinese letters,
// one sign apart, a name made safe beside the title it was made from, names that mark a made
// name, long titles alike in their first 255 bytes): each has a lock and a folder of its own, one
// file name inside its folder, whose lock holds. Titles that name one file as they stand keep it.
TEST(SingleInstance, EveryTitleHasALockAndAFolderOfItsOwn) {
    const std::string longTitle(400, 'x');
    const std::vector<std::string> titles = {
        "\xE5\xB9\xBD\xE7\x81\xB5\xE6\x97\x85\xE9\xA6\x86", "\xE8\xBF\xB7\xE9\x9B\xBE\xE5\xBA\x84\xE5\x9B\xAD",
        "Sherlock & Co", "Sherlock + Co", "Sherlock___Co", "Sherlock _ Co", "A/B", "A_B", "A%2FB", "A%252FB",
        "A:B", "", "_", ".", "_.", "..", "%2E%2E", "%~da39a3ee5e6b4b0d3255bfef95601890", std::string("A\0B", 3),
        "A%00B", longTitle + "a", longTitle + "b", std::string(221, 'x') + "%~53dab551701657356ed8b75653865a2e",
        std::string(250, 'y'), std::string(251, 'y'), "\xC3\x9C" "ber: \xE5\x90\x8D\xE5\xAD\x97 (2)"};
    QORTest::TempFolder runtime("qor-runtime");
    std::map<std::string, std::string> locks, tmpLocks, folders;  // name -> title
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        std::string lock;
        {
            ScopedEnv env("XDG_RUNTIME_DIR", runtime.str().c_str());
            lock = SingleInstanceLock::pathForTitle(title);
        }
        std::string tmpLock;
        {
            ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
            tmpLock = SingleInstanceLock::pathForTitle(title);
        }
        const std::string folder = oneFolderName(title);
        for (const std::string& path : {lock, tmpLock}) {
            const std::string name = fs::path(path).filename();
            EXPECT_LE(name.size(), 255u) << path;
            EXPECT_EQ(fs::path(path).parent_path(), path == lock ? runtime.path() : fs::path("/tmp")) << path;
        }
        EXPECT_LE(folder.size(), 255u);
        EXPECT_TRUE(folder != "." && folder != ".." && !folder.empty()) << folder;
        EXPECT_EQ(folder.find_first_of(std::string("/\0", 2)), std::string::npos) << folder;
        EXPECT_TRUE(locks.emplace(lock, title).second) << lock << " is also the lock of " << locks[lock];
        EXPECT_TRUE(tmpLocks.emplace(tmpLock, title).second) << tmpLock << " is also the lock of " << tmpLocks[tmpLock];
        EXPECT_TRUE(folders.emplace(folder, title).second) << folder << " is also the folder of " << folders[folder];
    }
    // Each lock holds against a second holder of its own title only.
    std::vector<std::unique_ptr<SingleInstanceLock>> held;
    for (const auto& [path, title] : locks) {
        held.push_back(std::make_unique<SingleInstanceLock>());
        EXPECT_TRUE(held.back()->acquire(path)) << title;
    }
    for (const auto& [path, title] : locks) {
        SingleInstanceLock second;
        bool busy = false;
        EXPECT_FALSE(second.acquire(path, &busy)) << title;
        EXPECT_TRUE(busy) << title;
    }
    // Titles that name one file as they stand keep their names.
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.str().c_str());
    for (const std::string title : {"Lantern-Keeper_2.0", "Quillmere Ostrowyn", "Sherlock & Co",
                                    "\xC3\x9C" "ber: \xE5\x90\x8D\xE5\xAD\x97 (2)", "100% Fun"})
        EXPECT_EQ(SingleInstanceLock::pathForTitle(title), runtime.str() + "/" + title + ".lock");
}

// A long name is cut where "%~" and the digest still fit, and an escape ("%2F" for "/", "%00" for
// the zero byte, "%25" for "%") that the cut would split goes whole: the cut falls before its '%'
// (right after it, or after its first digit) and never leaves a '%' without its two digits. So
// for each place a cut name is made in (the game's folder, the lock in the runtime folder with
// ".lock" after it, the lock under /tmp with the user's number and ".lock") and an escape that
// ends right at the cut, straddles it by one or two bytes, or begins at it.
TEST(SingleInstance, ACutNameNeverSplitsAnEscape) {
    QORTest::TempFolder runtime("qor-runtime");
    const std::string runtimeSuffix = ".lock", tmpSuffix = "-" + std::to_string(::getuid()) + ".lock";
    // The name a title gives without what is added after it.
    const auto lockName = [](const std::string& title, const char* runtimeFolder, const std::string& suffix) {
        ScopedEnv env("XDG_RUNTIME_DIR", runtimeFolder);
        const std::string name = fs::path(SingleInstanceLock::pathForTitle(title)).filename();
        EXPECT_GE(name.size(), suffix.size());
        EXPECT_EQ(name.substr(name.size() - std::min(name.size(), suffix.size())), suffix) << name;
        return name.substr(0, name.size() - std::min(name.size(), suffix.size()));
    };
    struct Place {
        const char* what;
        size_t room;  // the bytes the name may take
        std::function<std::string(const std::string&)> name;
    };
    const Place places[] = {
        {"the game's folder", 255, [](const std::string& title) { return oneFolderName(title); }},
        {"the lock in the runtime folder", 255 - runtimeSuffix.size(),
         [&](const std::string& title) { return lockName(title, runtime.str().c_str(), runtimeSuffix); }},
        {"the lock under /tmp", 255 - tmpSuffix.size(),
         [&](const std::string& title) { return lockName(title, nullptr, tmpSuffix); }},
    };
    struct Sign {
        std::string text, escape;
    };
    const Sign signs[] = {{"/", "%2F"}, {std::string(1, '\0'), "%00"}, {"%", "%25"}};
    const size_t kDigest = 34;  // "%~" and 32 hex digits
    for (const Place& place : places) {
        const size_t cut = place.room - kDigest;
        std::map<std::string, std::string> names;  // name -> what gave it
        for (const Sign& sign : signs) {
            // The escape's first byte this many bytes before the cut: 3 ends right at it, 2 and 1
            // straddle it, 0 begins at it.
            for (const size_t before : {3, 2, 1, 0}) {
                const std::string what = std::string(place.what) + ", '" + sign.escape + "' " +
                                         std::to_string(before) + " bytes before the cut";
                SCOPED_TRACE(what);
                const std::string title = std::string(cut - before, 'x') + sign.text + std::string(40, 'y');
                const std::string name = place.name(title);
                const std::string kept = std::string(cut - before, 'x') + (before == 3 ? sign.escape : "");
                ASSERT_GE(name.size(), kDigest) << name;
                EXPECT_EQ(name.substr(0, name.size() - 32), kept + "%~") << name;
                EXPECT_EQ(name.find_first_not_of("0123456789abcdef", name.size() - 32), std::string::npos) << name;
                EXPECT_LE(name.size(), place.room);
                EXPECT_TRUE(names.emplace(name, what).second) << name << " is also the name of " << names[name];
            }
        }
    }
}

// A game's folder (or an edition's) that an earlier version named otherwise is taken over, renamed,
// where it is surely this game's: its name then was the title as it stands (no other title gave
// it), or the logs in it name this game alone. Otherwise it stays as it is, with a row saying why,
// and the game's files go into the new folder. So it does where the new folder is there already
// (an earlier version run again after this one): the new one keeps its players, and the earlier
// one is left whole beside it.
TEST(StorageFolders, AFolderAnEarlierVersionNamedOtherwiseIsTakenOverWhereSurelyTheGames) {
    struct Case {
        const char* what;
        std::string title, storageName;
        std::string earlierGame, earlierEdition;  // the earlier version's folders
        std::string newGame, newEdition;          // the folders now
        std::vector<std::string> logs;            // games named by the logs in the earlier game folder
        bool taken;
        const char* row;
        bool newThere = false;                    // the folders now are there too, with players
    };
    const Case cases[] = {
        {"a title that names a folder as it stands, with a mark in it", "A%41B", "", "A%41B", "SE", "A%2541B", "SE",
         {}, true, "(no other name gave that folder)"},
        {"a title made safe, its logs naming it alone", "A/B", "", "A_B", "SE", "A%2FB", "SE", {"A/B", "A/B"}, true,
         "(its logs name this game alone)"},
        {"a title made safe, its logs naming the game whose title was that name", "A/B", "", "A_B", "SE", "A%2FB",
         "SE", {"A_B"}, false, "name other games than this one ('A_B')"},
        {"a title made safe, without logs", "A/B", "", "A_B", "SE", "A%2FB", "SE", {}, false,
         "no log in"},
        {"a storage name that names a folder as it stands, with a mark in it", "Quillmere Ostrowyn", "E%41",
         "Quillmere Ostrowyn", "E%41_SE", "Quillmere Ostrowyn", "E%2541_SE", {"Quillmere Ostrowyn"}, true,
         "(no other name gave that folder)"},
        {"a storage name made safe", "Quillmere Ostrowyn", "E/F", "Quillmere Ostrowyn", "E_F_SE", "Quillmere Ostrowyn",
         "E%2FF_SE", {"Quillmere Ostrowyn"}, false, "no log in"},
        {"a title that names a folder as it stands, the new folder there", "A%41B", "", "A%41B", "SE", "A%2541B", "SE",
         {}, false, "where an earlier version put this game's files, is left as it is: the folder '", true},
        {"a title made safe, its logs naming it alone, the new folder there", "A/B", "", "A_B", "SE", "A%2FB", "SE",
         {"A/B"}, false, "where an earlier version put the files of games of this name, is left as it is: the folder '",
         true},
        {"a storage name that names a folder as it stands, the new folder there", "Quillmere Ostrowyn", "E%41",
         "Quillmere Ostrowyn", "E%41_SE", "Quillmere Ostrowyn", "E%2541_SE", {"Quillmere Ostrowyn"}, false,
         "where an earlier version put this game's files, is left as it is: the folder '", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FoldersOfATest folders("qor-earlier-folder");
        const fs::path &home = folders.home, &dataHome = folders.dataHome, &runtime = folders.runtime,
                       &data = folders.data;
        QORTest::writeFile(data / "Data/Scripts/Common/Utils/Constants.lua", "IS_COLLECTORS_EDITION = false\n");
        const fs::path earlier = dataHome / "QOR Game Studios" / c.earlierGame;
        const std::string players = (earlier / c.earlierEdition / "data/users.xml").string();
        QORTest::writeFile(players, "<Players/>");
        // A file of the earlier folder's that no start reads or writes: it shows the folder taken over.
        const fs::path screenshot = earlier / c.earlierEdition / "screenshots/screenshot-2026-01-01-10-00-00.jpg";
        QORTest::writeFile(screenshot, "a picture");
        for (size_t i = 0; i < c.logs.size(); ++i)
            QORTest::writeFile(earlier / "logs" / ("log-2026-01-0" + std::to_string(i + 1) + "-10-00-00.html"),
                               "\t\t\tProduction Name - " + Log::escape(c.logs[i]) + "\t\t</FONT>\n");
        const fs::path now = dataHome / "QOR Game Studios" / c.newGame / c.newEdition;
        // The new folder's players and a file of its own, which no start reads or writes.
        const fs::path nowScreenshot = now / "screenshots/now.jpg";
        if (c.newThere) {
            QORTest::seedPlayers(now.string() + "/");
            QORTest::writeFile(nowScreenshot, "a picture of the new folder");
        }
        const FoldersOfAStart start = startIn(home, dataHome, runtime, data, c.title, c.storageName);
        const std::string &storage = start.storage, &log = start.rows;
        EXPECT_EQ(storage, now.string() + "/");
        EXPECT_EQ(c.taken, fs::exists(now / "screenshots" / screenshot.filename())) << log;
        EXPECT_EQ(!c.taken, fs::exists(players)) << log;
        EXPECT_NE(log.find(c.row), std::string::npos) << c.row << "\n" << log;
        if (c.newThere) {
            EXPECT_EQ(QORTest::readFile(nowScreenshot), "a picture of the new folder") << log;
            QORTest::expectSeededPlayers(now.string() + "/");
            EXPECT_EQ(QORTest::readFile(screenshot), "a picture") << log;
            // The row names both folders.
            const fs::path earlierFolder = c.storageName.empty() ? earlier : earlier / c.earlierEdition;
            const fs::path newFolder = c.storageName.empty() ? now.parent_path() : now;
            EXPECT_NE(log.find("The folder '" + earlierFolder.string() + "', where an earlier version put "),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("is left as it is: the folder '" + newFolder.string() +
                               "' is there already, and the game's files go there."),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("cannot be renamed"), std::string::npos) << log;
        }
    }
}

TEST(NetworkDrive, NetworkFileSystemTypes) {
    EXPECT_TRUE(isNetworkFileSystemType(0x6969));       // NFS
    EXPECT_TRUE(isNetworkFileSystemType(0xFF534D42L));  // CIFS
    EXPECT_TRUE(isNetworkFileSystemType(0xFE534D42L));  // SMB2
    EXPECT_FALSE(isNetworkFileSystemType(0xEF53));      // ext4
    EXPECT_FALSE(isNetworkFileSystemType(0x01021994));  // tmpfs
    EXPECT_FALSE(isNetworkFileSystemType(0x65735546));  // FUSE (AppImages run from it)
    EXPECT_FALSE(isOnNetworkDrive(fs::temp_directory_path().string()));
}

TEST(SystemInformation, TextsComeFromTheSystemFilesAndAreEmptyWhenMissing) {
    QORTest::TempFolder root("qor-sysroot");
    QORTest::writeFile(root.path() / "etc/os-release", "NAME=Test\nPRETTY_NAME=\"Test Linux 1\"\n");
    QORTest::writeFile(root.path() / "proc/cpuinfo",
                       "processor\t: 0\nvendor_id\t: GenuineTest\nmodel name\t: Test CPU 9000\ncpu MHz\t\t: 3199.999\n");
    // 6 GiB of memory: more than 32 bits of bytes.
    QORTest::writeFile(root.path() / "proc/meminfo",
                       "MemTotal:        6291456 kB\nMemAvailable:    3145728 kB\nSwapTotal:       1048576 kB\nSwapFree:         524288 kB\n");
    QORTest::writeFile(root.path() / "sys/class/drm/card0/device/vendor", "0x8086\n");
    QORTest::writeFile(root.path() / "sys/class/drm/card0/device/device", "0x3e92\n");
    SystemTraits traits = SystemTraits::read(root.str());
    EXPECT_EQ(traits.m_osName.rfind("Test Linux 1 (", 0), 0u) << traits.m_osName;
    EXPECT_EQ(traits.m_processor, "GenuineTest, Test CPU 9000, ~3199 Mhz");
    EXPECT_EQ(traits.m_memory, "physical 6144.0 mb (available 3072.0 mb), virtual 1024.0 mb (available 512.0 mb)");
    EXPECT_EQ(traits.m_video, "card0 [0x8086:0x3e92]");
    EXPECT_EQ(ReadPhysicalMemoryBytes(false, root.str()), 6442450944ull);

    QORTest::TempFolder bare("qor-sysroot-empty");
    SystemTraits empty = SystemTraits::read(bare.str());
    EXPECT_EQ(empty.m_processor, "");
    EXPECT_EQ(empty.m_memory, "");
    EXPECT_EQ(empty.m_video, "");
    EXPECT_FALSE(empty.m_osVersion.empty());  // from uname, not from files
}

TEST(SystemInformation, LogHeaderHasTheSevenLabelsInOrder) {
    QORTest::TempFolder logs("qor-log-header");
    INSTANCE(Log)->init(logs.str());
    std::string html = QORTest::readFile(INSTANCE(Log)->getFileName());
    size_t position = 0;
    for (const char* label : {"OS Version:", "OS:", "Computer:", "Language:", "Processor:", "Memory:", "Video:"}) {
        size_t found = html.find(std::string("\">") + label, position);
        ASSERT_NE(found, std::string::npos) << label;
        position = found;
    }
}

// The tests' runtime and storage folders: private, distinct and gone afterwards.
TEST(TestFolders, TemporaryFoldersArePrivateDistinctAndRemoved) {
    fs::path kept;
    {
        QORTest::TempFolder first("qor-runtime"), second("qor-runtime");
        EXPECT_NE(first.path(), second.path());
        EXPECT_EQ(fs::status(first.path()).permissions() & fs::perms::all, fs::perms::owner_all);
        QORTest::writeFile(first.path() / "a" / "b.txt", "text");
        EXPECT_EQ(QORTest::readFile(first.path() / "a" / "b.txt"), "text");
        kept = first.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}
