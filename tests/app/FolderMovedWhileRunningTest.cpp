// The game executable on the demo data, its folders moved or removed under it while it runs: the
// per-user storage folder moved away or removed, the game's own folder (holding the players)
// renamed or removed or moved where it cannot be written, the log's folder removed. A save goes
// where the next start looks for the players and answers true only then; a folder gone is made
// again with every player written whole; a log file gone is followed by a new one.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include "Core/Log/Log.h"
#include "app/WorldAroundTheGame.h"
#include "support/XPointer.h"

namespace fs = std::filesystem;
using namespace QOREngine;
using namespace QORTest;

namespace {

// The logs' folder under a data home or the game's folder.
const char* const kLogs = "QOR Game Studios/Quillmere Ostrowyn/logs";

enum class Move {
    PerUserFolderMovedAway,  // the studio's folder under the data home renamed
    PerUserFolderRemoved,    // the whole data home removed
    GameFolderRenamed,
    GameFolderRenamedWhereItCannotBeWritten,  // its storage folder read-only there
    GameFolderRemoved,
    LogFolderRemoved,
};

struct MovedCase {
    const char* name;
    Move move;
    bool inGameFolder;  // the players in the game's own folder (no per-user folder can be written)
    bool saved;         // the saves after the move answer true
    // A row the first save after the move writes, and one the log writes (each a part of it).
    const char* saveRow;
    const char* logRow;
};

void PrintTo(const MovedCase& c, std::ostream* out) { *out << c.name; }

const char* const kGone =
    "' is gone (moved or removed while the game runs): it is made again there, and every player's file is written "
    "into it again.";

// The demo with saves asked for by the test: a file "save-<n>" in the gates folder makes the
// current player's progress "save <n>" and saves the players, with a row that gives the answer.
// Each start first says what progress it found.
std::string savesOnRequest(const std::string& gates) {
    return afterTheDemoEachFrame("        local gate = io.open([[" + gates +
                                     "/save-]] .. nextSave, 'r')\n"
                                     "        if gate then\n"
                                     "            gate:close()\n"
                                     "            local player = ProfilesManager:getCurrentProfile()\n"
                                     "            player:getGameState():setState('progress', 'save ' .. nextSave)\n"
                                     "            WriteInfo('Save ' .. nextSave .. ' answered ' .. "
                                     "tostring(ProfilesManager:save()))\n"
                                     "            nextSave = nextSave + 1\n"
                                     "        end\n",
                                 "    local state = ProfilesManager:getCurrentProfile():getGameState()\n"
                                 "    WriteInfo('Progress at the start: ' .. (state:hasState('progress') and "
                                 "state:getState('progress'):get(0) or '(none)'))\n"
                                 "    local nextSave = 1\n");
}

// Every folder under the path (itself too) gets the mode.
void setFolderModes(const fs::path& path, mode_t mode) {
    for (const auto& item : fs::recursive_directory_iterator(path))
        if (item.is_directory()) ASSERT_EQ(0, chmod(item.path().c_str(), mode)) << item.path();
    ASSERT_EQ(0, chmod(path.c_str(), mode)) << path;
}

std::string filesIn(const fs::path& folder) {
    std::string names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names += entry.path().filename().string() + " ";
    return names;
}

}  // namespace

class FolderMovedWhileRunning : public WorldAroundTheGame, public ::testing::WithParamInterface<MovedCase> {
protected:
    // Asks for save n and waits for its answer in the run's output.
    std::string save(int n) {
        writeFile(gates.path() / ("save-" + std::to_string(n)), "");
        const std::string row = "Save " + std::to_string(n) + " answered ";
        waitUntil([&] { return said("run.txt").find(row) != std::string::npos; }, kRunSeconds);
        const std::string text = said("run.txt");
        const size_t at = text.find(row);
        if (at == std::string::npos) return "(no answer)";
        return text.substr(at + row.size(), text.find('\n', at) - at - row.size());
    }
    // Ctrl+F12 on the game's window until a screenshot is in the folder.
    bool screenshotInto(const fs::path& folder) {
        XPointer keyboard;
        int x = 0, y = 0;
        if (!keyboard.ok() || !keyboard.findWindow("Quillmere Ostrowyn", x, y)) return false;
        return waitUntil(
            [&] {
                keyboard.key("Control_L", true);
                keyboard.tap("F12");
                keyboard.key("Control_L", false);
                return waitUntil([&] { return !filesIn(folder).empty(); }, 2);
            },
            kRunSeconds);
    }

    TempFolder gates{"qor-world-gates"};
    TempFolder elsewhere{"qor-world-elsewhere"};
};

TEST_P(FolderMovedWhileRunning, SavesGoWhereTheNextStartLooksAndTheLogGoesOn) {
    const MovedCase& c = GetParam();
    if (c.inGameFolder && !whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    const std::string game = gameWithStartScript(savesOnRequest(gates.str()));
    const fs::path gameFolder = installed.path();
    const std::string before = c.inGameFolder ? gameFolder.string() + "/" + kStorage : storage();
    seedPlayers(before);
    GameProcessOptions options;
    if (c.inGameFolder) {
        ASSERT_EQ(0, chmod(home.str().c_str(), 0500));
        ASSERT_EQ(0, chmod(config.str().c_str(), 0500));
        options.through = asAPlayer();
    }
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    variables["QOR_SCREENSHOTS"] = "1";
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    EXPECT_EQ(save(1), "true") << said("run.txt");

    // Where the players are after the move, and where the game's folder went.
    const fs::path movedGame = elsewhere.path() / "game";
    std::string after = before;
    switch (c.move) {
        case Move::PerUserFolderMovedAway:
            fs::rename(home.path() / "QOR Game Studios", home.path() / "QOR Game Studios (moved)");
            break;
        case Move::PerUserFolderRemoved:
            fs::remove_all(home.path());
            break;
        case Move::GameFolderRenamed:
        case Move::GameFolderRenamedWhereItCannotBeWritten:
            fs::rename(gameFolder, movedGame);
            after = movedGame.string() + "/" + kStorage;
            if (c.move == Move::GameFolderRenamedWhereItCannotBeWritten) setFolderModes(after, 0555);
            break;
        case Move::GameFolderRemoved:
            fs::remove_all(gameFolder);
            break;
        case Move::LogFolderRemoved:
            fs::remove_all(home.path() / kLogs);
            break;
    }
    EXPECT_EQ(save(2), c.saved ? "true" : "false") << said("run.txt");
    if (c.saved) EXPECT_TRUE(screenshotInto(after + "screenshots")) << said("run.txt");
    EXPECT_EQ(save(3), c.saved ? "true" : "false") << said("run.txt");
    process.signal(SIGTERM);
    EXPECT_EQ(0, process.wait(kRunSeconds)) << said("run.txt");
    if (c.move == Move::GameFolderRenamedWhereItCannotBeWritten) setFolderModes(after, 0755);
    if (c.inGameFolder) {
        ASSERT_EQ(0, chmod(home.str().c_str(), 0700));
        ASSERT_EQ(0, chmod(config.str().c_str(), 0700));
    }

    const std::string text = said("run.txt");
    expectRowsAndTheLogClosed(text, {c.saveRow, c.logRow});
    // The gone row comes only where the folder was gone.
    const bool gone = c.move == Move::PerUserFolderMovedAway || c.move == Move::PerUserFolderRemoved;
    EXPECT_EQ(countOf(text, kGone), gone ? 1 : 0) << text;
    // Nothing is made again where the game's folder was.
    if (c.inGameFolder) EXPECT_FALSE(fs::exists(gameFolder)) << filesIn(gameFolder);
    if (c.saved) {
        // Every player whole where the next start looks, the current one with the last save.
        const Players players = readPlayers(after);
        EXPECT_EQ(players.current, "Player 1");
        for (const char* name : kPlayers)
            EXPECT_EQ(players.progress.count(name) ? players.progress.at(name) : "(lost)",
                      std::string(name) == "Player 1" ? std::string("save 3") : progressOf(name))
                << name;
        // The log where its folder is now, to its end.
        const fs::path logs = (c.inGameFolder ? movedGame : home.path()) / kLogs;
        std::string log;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(logs, ec))
            if (readFile(entry.path()).find("Log finished.") != std::string::npos) log = readFile(entry.path());
        EXPECT_NE(log.find("Save 3 answered true"), std::string::npos) << filesIn(logs);
        EXPECT_NE(log.find(Log::escape(c.logRow)), std::string::npos) << log;
    }
    if (c.move != Move::GameFolderRenamed) return;
    // The next start from the new place finds the last save.
    fs::remove_all(gates.path() / "save-1");
    ASSERT_EQ(0, chmod(home.str().c_str(), 0500));
    ASSERT_EQ(0, chmod(config.str().c_str(), 0500));
    {
        variables["QOR_EXIT_AFTER_FRAMES"] = "20";
        GameProcess next((movedGame / fs::path(game).filename()).string(), variables, out("next.txt"), options);
        ASSERT_TRUE(next.started());
        EXPECT_EQ(0, next.wait(kRunSeconds)) << said("next.txt");
    }
    ASSERT_EQ(0, chmod(home.str().c_str(), 0700));
    ASSERT_EQ(0, chmod(config.str().c_str(), 0700));
    expectRowsAndTheLogClosed(said("next.txt"), {"setStoragePath('" + after + "')", "Progress at the start: save 3"});
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FolderMovedWhileRunning,
    ::testing::Values(
        MovedCase{"PerUserFolderMovedAway", Move::PerUserFolderMovedAway, false, true, kGone,
                  "' was moved or removed while the game runs, with the log file '"},
        MovedCase{"PerUserFolderRemoved", Move::PerUserFolderRemoved, false, true, kGone,
                  "' was removed while the game runs: the log goes on in a new file, '"},
        MovedCase{"GameFolderRenamed", Move::GameFolderRenamed, true, true,
                  "(the storage folder moved with the game's folder from '", "Save 3 answered true"},
        MovedCase{"GameFolderRenamedWhereItCannotBeWritten", Move::GameFolderRenamedWhereItCannotBeWritten, true,
                  false, "is not saved: its temporary file cannot be made (Permission denied)", "Log finished."},
        MovedCase{"GameFolderRemoved", Move::GameFolderRemoved, true, false,
                  "The storage folder cannot be written: it is in the game's own folder, and the game's folder '",
                  "' was removed while the game runs, and no new one can be made (the game's folder '"},
        MovedCase{"LogFolderRemoved", Move::LogFolderRemoved, false, true, "Save 2 answered true",
                  "' was removed while the game runs: the log goes on in a new file, '"}),
    QORTest::caseName);
