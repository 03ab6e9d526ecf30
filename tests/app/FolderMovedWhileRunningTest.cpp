// The game executable on the demo data, its folders moved or removed under it while it runs: the
// per-user storage folder moved away, removed, replaced or out of reach, the game's own folder
// (holding the players, or not) renamed or removed or moved where it cannot be written, the log's
// folder removed. A save (the players', a player's own, a script's game state, profile, XML
// document or file) goes where the next start looks for the players and answers true only then; a
// folder gone is made again by whichever write comes first (the console's history too), with every
// player written whole; a log file gone is followed by a new one; the players added, deleted,
// held back or written over by a script after the game's folder moved are those of the folder
// where it is now. A game's folder that lost its executable (moved to another disk: copied, then
// deleted) gets nothing more, and one renamed to and fro keeps nothing at the names it passed
// through.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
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
    // The title's folder (the storage folder's parent) replaced by a plain file: the storage folder
    // cannot be made again.
    PerUserFolderCannotBeMadeAgain,
    // The title's folder cannot be entered (mode 000): the storage folder is there, out of reach.
    PerUserFolderOutOfReach,
    GameFolderRenamed,
    GameFolderRenamedWhereItCannotBeWritten,  // its storage folder read-only there
    GameFolderRemoved,
    // The game's folder moved to another disk (copied there, then deleted) with the players in the
    // per-user folder: the game's folder no longer holds the game, but the players are where the
    // next start (from the copy) looks.
    GameFolderCopiedAway,
    LogFolderRemoved,
};

// Where the players are.
enum class PlayersAt {
    PerUser,       // the data home's storage folder
    InGameFolder,  // the game's own folder (no per-user folder can be written)
    // The game's folder itself ("data/" beside "logs/"), where an earlier version left them; its
    // logs name this game alone.
    GameFolderItself,
    // A plain players' list in the game's own folder, the run having a save key: taken over there.
    PlainListInGameFolder,
};

struct MovedCase {
    const char* name;
    Move move;
    PlayersAt players;
    bool saved;  // the saves after the move answer true
    // A row the first save after the move writes, and one the log writes (each a part of it).
    const char* saveRow;
    const char* logRow;
};

void PrintTo(const MovedCase& c, std::ostream* out) { *out << c.name; }

const char* const kGone =
    "' is gone (moved or removed while the game runs): it is made again there, and every player's file is written "
    "into it again.";
// Any row that takes the storage folder for gone, made again or not.
const char* const kGoneAtAll = "' is gone (moved or removed while the game runs)";
const char* const kReplaced =
    "' is not the one the game wrote to (that one was moved or removed while the game runs, and another made in its "
    "place): every player's file is written into it again.";
const char* const kSaveKey = "sesame";

// The demo with requests of the test, each answered by a row "<Request> <n> answered <answer>":
// a file "<Request>-<n>" in the gates folder asks for request n (numbered from 1, in order):
//   Save    the current player's progress "save <n>", and the players saved
//   Own     the same, saved by the current player's own game state
//   File    saveFramebufferToFile('shots/frame-<n>.png')
//   Add     a player "Dan" added, and the players saved
//   Delete  the player "Ann" deleted, and the players saved
//   Plain   a plain game state saved over "data/Ann_state.xml" in the storage folder
//   Note    a plain game state saved as "notes/note-<n>.xml" in the storage folder (a folder of
//           its own)
//   Profile a script's profile saved on its own as "profiles/profile-<n>.xml" there
//   Document an XML document a script saves as "documents/document-<n>.xml" there
//   OverAnn a script's profile saved on its own over "data/Ann_state.xml" there
//   Console a console command "note <n>" (its history written into the storage folder)
//   Kept    a plain game state saved as "notes/kept-<n>.xml" in the storage folder as it was at
//           the start (a script that kept the path)
// Each request first opens "acting" there (nothing is there: a mark for the faults library). While
// a file "saving" is there, every frame the current player's progress is "fast <k>" and the
// players are saved ("Fast save <k> answered ..."); once it went, "Fast saves stopped at <k>".
// Each start first says what progress it found.
std::string requestsOnGates(const std::string& gates) {
    return afterTheDemoEachFrame("        for name, act in pairs(actions) do\n"
                                 "            local gate = io.open([[" + gates +
                                     "/]] .. name .. '-' .. nextRequest, 'r')\n"
                                 "            if gate then\n"
                                 "                gate:close()\n"
                                 "                io.open([[" + gates + "/acting]], 'r')\n"
                                 "                WriteInfo(name .. ' ' .. nextRequest .. ' answered ' .. "
                                 "tostring(act(nextRequest)))\n"
                                 "                nextRequest = nextRequest + 1\n"
                                 "                break\n"
                                 "            end\n"
                                 "        end\n"
                                 "        local saving = io.open([[" + gates + "/saving]], 'r')\n"
                                 "        if saving then\n"
                                 "            saving:close()\n"
                                 "            fast = fast + 1\n"
                                 "            progress('fast ' .. fast)\n"
                                 "            WriteInfo('Fast save ' .. fast .. ' answered ' .. "
                                 "tostring(ProfilesManager:save()))\n"
                                 "            wasSaving = true\n"
                                 "        elseif wasSaving then\n"
                                 "            wasSaving = false\n"
                                 "            WriteInfo('Fast saves stopped at ' .. fast)\n"
                                 "        end\n",
                                 "    local state = ProfilesManager:getCurrentProfile():getGameState()\n"
                                 "    WriteInfo('Progress at the start: ' .. (state:hasState('progress') and "
                                 "state:getState('progress'):get(0) or '(none)'))\n"
                                 "    local nextRequest, fast, wasSaving = 1, 0, false\n"
                                 "    local keptStoragePath = getStoragePath()\n"
                                 "    local function progress(text)\n"
                                 "        local state = ProfilesManager:getCurrentProfile():getGameState()\n"
                                 "        state:setState('progress', text)\n"
                                 "    end\n"
                                 "    local actions = {\n"
                                 "        Save = function(n)\n"
                                 "            progress('save ' .. n)\n"
                                 "            return ProfilesManager:save()\n"
                                 "        end,\n"
                                 "        Own = function(n)\n"
                                 "            progress('save ' .. n)\n"
                                 "            return ProfilesManager:getCurrentProfile():getGameState():save()\n"
                                 "        end,\n"
                                 "        File = function(n)\n"
                                 "            return saveFramebufferToFile('shots/frame-' .. n .. '.png')\n"
                                 "        end,\n"
                                 "        Add = function() return ProfilesManager:addProfile('Dan') ~= nil and "
                                 "ProfilesManager:save() end,\n"
                                 "        Delete = function() return ProfilesManager:deleteProfile('Ann') and "
                                 "ProfilesManager:save() end,\n"
                                 "        Plain = function()\n"
                                 "            return GameState(getStoragePath() .. 'data/Ann_state.xml'):save()\n"
                                 "        end,\n"
                                 "        Note = function(n)\n"
                                 "            local note = GameState(getStoragePath() .. 'notes/note-' .. n .. '.xml')\n"
                                 "            note:setState('note', 'note ' .. n)\n"
                                 "            return note:save()\n"
                                 "        end,\n"
                                 "        Profile = function(n)\n"
                                 "            return Profile('Noted', getStoragePath() .. 'profiles/profile-' .. n .. "
                                 "'.xml'):getGameState():save()\n"
                                 "        end,\n"
                                 "        Document = function(n)\n"
                                 "            return XMLDocument('Document'):Save(getStoragePath() .. "
                                 "'documents/document-' .. n .. '.xml')\n"
                                 "        end,\n"
                                 "        OverAnn = function()\n"
                                 "            local profile = Profile('Ann', getStoragePath() .. 'data/Ann_state.xml')\n"
                                 "            profile:getGameState():setState('progress', 'a script of its own')\n"
                                 "            return profile:getGameState():save()\n"
                                 "        end,\n"
                                 "        Kept = function(n)\n"
                                 "            return GameState(keptStoragePath .. 'notes/kept-' .. n .. '.xml'):save()\n"
                                 "        end,\n"
                                 "        Console = function(n)\n"
                                 "            Console:runCommand('note ' .. n)\n"
                                 "            return true\n"
                                 "        end,\n"
                                 "    }\n");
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

// A game copy whose start script answers the test's requests (requestsOnGates).
class MovedFolderGame : public WorldAroundTheGame {
protected:
    // Asks for request n and waits for its answer.
    std::string request(const std::string& name, int n) {
        writeFile(gates.path() / (name + "-" + std::to_string(n)), "");
        return answer(name + " " + std::to_string(n));
    }
    // The answer in the row "<what> answered ..." of the run's output, once it is there.
    std::string answer(const std::string& what) {
        const std::string row = what + " answered ";
        waitUntil([&] { return said("run.txt").find(row) != std::string::npos; }, kRunSeconds);
        const std::string text = said("run.txt");
        const size_t at = text.find(row);
        if (at == std::string::npos) return "(no answer)";
        return text.substr(at + row.size(), text.find('\n', at) - at - row.size());
    }
    // The saves at every frame, and their answers so far by number.
    void startSaving() { writeFile(gates.path() / "saving", ""); }
    std::map<int, std::string> fastAnswers() const {
        static const std::regex row("Fast save ([0-9]+) answered ([a-z]+)");
        std::map<int, std::string> answers;
        const std::string text = said("run.txt");
        for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it)
            answers[std::stoi((*it)[1].str())] = (*it)[2].str();
        return answers;
    }
    // Waits until save n at every frame answered; its answer.
    std::string fastAnswer(int n) { return answer("Fast save " + std::to_string(n)); }
    // Stops them: the number of the last one, once the game said so (-1 when it did not).
    int stopSaving() {
        const std::string row = "Fast saves stopped at ";
        const int before = countOf(said("run.txt"), row);
        fs::remove(gates.path() / "saving");
        if (!waitUntil([&] { return countOf(said("run.txt"), row) > before; }, kRunSeconds)) return -1;
        const std::string text = said("run.txt");
        return std::stoi(text.substr(text.rfind(row) + row.size()));
    }
    // Ctrl+F12 on the game's window (once; until a screenshot is in the folder when one is given).
    bool screenshotKey(const fs::path& folder = fs::path()) {
        XPointer keyboard;
        int x = 0, y = 0;
        if (!keyboard.ok() || !keyboard.findWindow("Quillmere Ostrowyn", x, y)) return false;
        const auto press = [&] {
            keyboard.key("Control_L", true);
            keyboard.tap("F12");
            keyboard.key("Control_L", false);
        };
        if (folder.empty()) {
            press();
            return true;
        }
        return waitUntil(
            [&] {
                press();
                return waitUntil([&] { return !filesIn(folder).empty(); }, 2);
            },
            kRunSeconds);
    }
    // No per-user folder can be written (the data and configuration homes read-only, the game run
    // as a player, whom their modes keep out): the game keeps its files in its own folder.
    void noPerUserFolder(GameProcessOptions& options) {
        ASSERT_EQ(0, chmod(home.str().c_str(), 0500));
        ASSERT_EQ(0, chmod(config.str().c_str(), 0500));
        options.through = asAPlayer();
    }
    // The game (answering requestsOnGates) with its players seeded in its own folder, run as a
    // player to whom no per-user folder can be written, and the variables for a run the test
    // ends: its path.
    std::string gameKeepingItsPlayers(GameProcessOptions& options, std::map<std::string, std::string>& variables) {
        const std::string game = gameWithStartScript(requestsOnGates(gates.str()));
        seedPlayers(installed.str() + "/" + kStorage);
        noPerUserFolder(options);
        variables = environment();
        variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
        variables["QOR_SCREENSHOTS"] = "1";
        return game;
    }
    void perUserFoldersBack() {
        EXPECT_EQ(0, chmod(home.str().c_str(), 0700));
        EXPECT_EQ(0, chmod(config.str().c_str(), 0700));
    }
    // The game's log file in the folder that ran to its end ("" when none did).
    static std::string finishedLogIn(const fs::path& logs) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(logs, ec))
            if (readFile(entry.path()).find("Log finished.") != std::string::npos) return readFile(entry.path());
        return std::string();
    }

    TempFolder gates{"qor-world-gates"};
    TempFolder elsewhere{"qor-world-elsewhere"};
};

class FolderMovedWhileRunning : public MovedFolderGame, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(FolderMovedWhileRunning, SavesGoWhereTheNextStartLooksAndTheLogGoesOn) {
    const MovedCase& c = GetParam();
    const bool inGameFolder = c.players != PlayersAt::PerUser;
    const bool asPlayer = inGameFolder || c.move == Move::PerUserFolderOutOfReach;
    if (asPlayer && !whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    const std::string game = gameWithStartScript(requestsOnGates(gates.str()));
    const fs::path gameFolder = installed.path();
    // The storage folder inside the game's folder, and where the game's log is beside it.
    const bool itself = c.players == PlayersAt::GameFolderItself;
    const std::string inside = itself ? "" : kStorage;
    const std::string logsInside = itself ? "logs" : kLogs;
    const std::string before = inGameFolder ? gameFolder.string() + "/" + inside : storage();
    const std::string saveKey = c.players == PlayersAt::PlainListInGameFolder ? kSaveKey : "";
    // Plain files in every case: a run with a save key takes them over where they are.
    seedPlayers(before);
    if (itself)
        writeFile(gameFolder / "logs" / "log-2020-01-01-00-00-00.html",
                  "<TD>\n\t\t\t<FONT color=\"black\">\n\t\t\tProduction Name - Quillmere Ostrowyn\t\t</FONT>\n"
                  "\t</TD>\n");
    GameProcessOptions options;
    if (inGameFolder) ASSERT_NO_FATAL_FAILURE(noPerUserFolder(options));
    else if (asPlayer) options.through = asAPlayer();
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    variables["QOR_SCREENSHOTS"] = "1";
    if (!saveKey.empty()) variables["QOR_SAVE_KEY"] = saveKey;
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    EXPECT_EQ(request("Save", 1), "true") << said("run.txt");

    // Where the players are after the move, and where the game's folder went.
    const fs::path movedGame = elsewhere.path() / "game";
    const fs::path titleFolder = home.path() / "QOR Game Studios" / "Quillmere Ostrowyn";
    std::string after = before;
    switch (c.move) {
        case Move::PerUserFolderMovedAway:
            fs::rename(home.path() / "QOR Game Studios", home.path() / "QOR Game Studios (moved)");
            break;
        case Move::PerUserFolderRemoved:
            fs::remove_all(home.path());
            break;
        case Move::PerUserFolderCannotBeMadeAgain:
            fs::remove_all(titleFolder);
            writeFile(titleFolder, "");
            break;
        case Move::PerUserFolderOutOfReach:
            ASSERT_EQ(0, chmod(titleFolder.c_str(), 0));
            break;
        case Move::GameFolderRenamed:
        case Move::GameFolderRenamedWhereItCannotBeWritten:
            fs::rename(gameFolder, movedGame);
            after = movedGame.string() + "/" + inside;
            if (c.move == Move::GameFolderRenamedWhereItCannotBeWritten) setFolderModes(after, 0555);
            break;
        case Move::GameFolderRemoved:
            fs::remove_all(gameFolder);
            break;
        case Move::GameFolderCopiedAway:
            fs::copy(gameFolder, movedGame, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            fs::remove_all(gameFolder);
            break;
        case Move::LogFolderRemoved:
            fs::remove_all(home.path() / kLogs);
            break;
    }
    EXPECT_EQ(request("Save", 2), c.saved ? "true" : "false") << said("run.txt");
    if (c.saved) EXPECT_TRUE(screenshotKey(after + "screenshots")) << said("run.txt");
    EXPECT_EQ(request("Save", 3), c.saved ? "true" : "false") << said("run.txt");
    // A script's own files in the storage folder answer as the players' save does.
    EXPECT_EQ(request("Note", 4), c.saved ? "true" : "false") << said("run.txt");
    EXPECT_EQ(request("Profile", 5), c.saved ? "true" : "false") << said("run.txt");
    process.signal(SIGTERM);
    EXPECT_EQ(0, process.wait(kRunSeconds)) << said("run.txt");
    if (c.move == Move::GameFolderRenamedWhereItCannotBeWritten) setFolderModes(after, 0755);
    if (c.move == Move::PerUserFolderOutOfReach) EXPECT_EQ(0, chmod(titleFolder.c_str(), 0700));
    if (inGameFolder) perUserFoldersBack();

    const std::string text = said("run.txt");
    expectRowsAndTheLogClosed(text, {c.saveRow, c.logRow});
    // The storage folder is said to be gone only where it was (once, as it is made again at once);
    // a folder that cannot be looked into is not gone.
    const bool gone = c.move == Move::PerUserFolderMovedAway || c.move == Move::PerUserFolderRemoved;
    if (c.move != Move::PerUserFolderCannotBeMadeAgain) EXPECT_EQ(countOf(text, kGoneAtAll), gone ? 1 : 0) << text;
    EXPECT_EQ(countOf(text, kGone), gone ? 1 : 0) << text;
    // Nothing is made again where the game's folder was.
    if (inGameFolder) EXPECT_FALSE(fs::exists(gameFolder)) << filesIn(gameFolder);
    if (c.saved) {
        EXPECT_TRUE(fs::exists(after + "notes/note-4.xml")) << filesIn(after);
        EXPECT_TRUE(fs::exists(after + "profiles/profile-5.xml")) << filesIn(after);
        // Every player whole where the next start looks, the current one with the last save.
        const Players players = readPlayers(after, saveKey);
        EXPECT_EQ(players.current, "Player 1");
        for (const char* name : kPlayers)
            EXPECT_EQ(players.progress.count(name) ? players.progress.at(name) : "(lost)",
                      std::string(name) == "Player 1" ? std::string("save 3") : progressOf(name))
                << name;
        // The log where its folder is now, to its end.
        const fs::path logs = (inGameFolder ? movedGame : home.path()) / logsInside;
        const std::string log = finishedLogIn(logs);
        EXPECT_NE(log.find("Save 3 answered true"), std::string::npos) << filesIn(logs);
        EXPECT_NE(log.find(Log::escape(c.logRow)), std::string::npos) << log;
    }
    if (c.move != Move::GameFolderRenamed) return;
    // The next start from the new place finds the last save.
    fs::remove_all(gates.path() / "Save-1");
    ASSERT_NO_FATAL_FAILURE(noPerUserFolder(options));
    {
        variables["QOR_EXIT_AFTER_FRAMES"] = "20";
        GameProcess next((movedGame / fs::path(game).filename()).string(), variables, out("next.txt"), options);
        ASSERT_TRUE(next.started());
        EXPECT_EQ(0, next.wait(kRunSeconds)) << said("next.txt");
    }
    perUserFoldersBack();
    expectRowsAndTheLogClosed(said("next.txt"), {"setStoragePath('" + after + "')", "Progress at the start: save 3"});
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FolderMovedWhileRunning,
    ::testing::Values(
        MovedCase{"PerUserFolderMovedAway", Move::PerUserFolderMovedAway, PlayersAt::PerUser, true, kGone,
                  "' was moved or removed while the game runs, with the log file '"},
        MovedCase{"PerUserFolderRemoved", Move::PerUserFolderRemoved, PlayersAt::PerUser, true, kGone,
                  "' was removed while the game runs: the log goes on in a new file, '"},
        MovedCase{"PerUserFolderCannotBeMadeAgain", Move::PerUserFolderCannotBeMadeAgain, PlayersAt::PerUser, false,
                  "' is gone (moved or removed while the game runs) and cannot be made again (",
                  "' was removed while the game runs, and no new one can be made ("},
        MovedCase{"PerUserFolderOutOfReach", Move::PerUserFolderOutOfReach, PlayersAt::PerUser, false,
                  "is not saved: its temporary file cannot be made (Permission denied)", "Log finished."},
        MovedCase{"GameFolderRenamed", Move::GameFolderRenamed, PlayersAt::InGameFolder, true,
                  "(the storage folder moved with the game's folder from '", "Save 3 answered true"},
        MovedCase{"GameFolderWithAPlainListRenamed", Move::GameFolderRenamed, PlayersAt::PlainListInGameFolder, true,
                  "(the storage folder moved with the game's folder from '", "Save 3 answered true"},
        MovedCase{"GameFolderRenamedWhereItCannotBeWritten", Move::GameFolderRenamedWhereItCannotBeWritten,
                  PlayersAt::InGameFolder, false, "is not saved: its temporary file cannot be made (Permission denied)",
                  "Log finished."},
        MovedCase{"GameFolderRemoved", Move::GameFolderRemoved, PlayersAt::InGameFolder, false,
                  "The storage folder cannot be written: it is in the game's own folder, and the game's folder '",
                  "' was removed while the game runs, and no new one can be made (the game's folder '"},
        MovedCase{"GameFolderWithEarlierPlayersRemoved", Move::GameFolderRemoved, PlayersAt::GameFolderItself, false,
                  "The storage folder cannot be written: it is in the game's own folder, and the game's folder '",
                  "' was removed while the game runs, and no new one can be made (the game's folder '"},
        MovedCase{"GameFolderCopiedAwayWithPlayersPerUser", Move::GameFolderCopiedAway, PlayersAt::PerUser, true,
                  "Save 2 answered true", "Profile 5 answered true"},
        MovedCase{"LogFolderRemoved", Move::LogFolderRemoved, PlayersAt::PerUser, true, "Save 2 answered true",
                  "' was removed while the game runs: the log goes on in a new file, '"}),
    QORTest::caseName);

// --- the first write after the storage folder went --------------------------------------------

enum class FirstWriter {
    Save,
    OwnSave,
    Screenshot,
    ScriptFile,
    ScriptGameState,  // a plain game state in a folder of its own
    ScriptProfile,    // a script's profile saved on its own
    ConsoleCommand,   // the console's history
};

struct FirstWriteCase {
    const char* name;
    bool replaced;  // another folder made in its place (else it is removed)
    FirstWriter writer;
};

void PrintTo(const FirstWriteCase& c, std::ostream* out) { *out << c.name; }

// The per-user storage folder goes after the start read the players and before anything was
// written into it. Whichever write comes first (the players' save, one player's own save, a
// screenshot, a file, a game state or a profile a script saves, the console's history) says so, and every player is in the folder at once with the
// players' list: the game killed right then loses none of them.
class FirstWriteAfterTheStorageFolderWent : public MovedFolderGame,
                                            public ::testing::WithParamInterface<FirstWriteCase> {};

TEST_P(FirstWriteAfterTheStorageFolderWent, SaysSoAndHoldsEveryPlayerAtOnce) {
    const FirstWriteCase& c = GetParam();
    const std::string game = gameWithStartScript(requestsOnGates(gates.str()));
    seedPlayers(storage());
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    variables["QOR_SCREENSHOTS"] = "1";
    GameProcess process(game, variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(process, out("run.txt"), "Progress at the start: ", kRunSeconds)) << said("run.txt");
    const fs::path folder = fs::path(storage()).parent_path();
    if (c.replaced) {
        fs::rename(folder, folder.string() + " (moved)");
        fs::create_directory(folder);
    } else {
        fs::remove_all(folder);
    }
    const bool saves = c.writer == FirstWriter::Save || c.writer == FirstWriter::OwnSave;
    switch (c.writer) {
        case FirstWriter::Save:
            EXPECT_EQ(request("Save", 1), "true") << said("run.txt");
            break;
        case FirstWriter::OwnSave:
            EXPECT_EQ(request("Own", 1), "true") << said("run.txt");
            break;
        case FirstWriter::Screenshot:
            EXPECT_TRUE(screenshotKey(folder / "screenshots")) << said("run.txt");
            break;
        case FirstWriter::ScriptFile:
            EXPECT_EQ(request("File", 1), "true") << said("run.txt");
            EXPECT_TRUE(waitUntil([&] { return fs::exists(folder / "shots" / "frame-1.png"); }, kRunSeconds))
                << said("run.txt");
            break;
        case FirstWriter::ScriptGameState:
            EXPECT_EQ(request("Note", 1), "true") << said("run.txt");
            EXPECT_TRUE(fs::exists(folder / "notes" / "note-1.xml")) << said("run.txt");
            break;
        case FirstWriter::ScriptProfile:
            EXPECT_EQ(request("Profile", 1), "true") << said("run.txt");
            EXPECT_TRUE(fs::exists(folder / "profiles" / "profile-1.xml")) << said("run.txt");
            break;
        case FirstWriter::ConsoleCommand:
            EXPECT_EQ(request("Console", 1), "true") << said("run.txt");
            // Where the storage folder is, made again.
            EXPECT_NE(readFile(folder / "console_history.txt").find("note 1\n"), std::string::npos)
                << filesIn(folder) << "\n" << said("run.txt");
            break;
    }
    // Ended right after that write, as by a crash: nothing else is written.
    process.signal(SIGKILL);
    process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(countOf(text, c.replaced ? kReplaced : kGone), 1) << text;
    EXPECT_EQ(countOf(text, kGoneAtAll), c.replaced ? 0 : 1) << text;
    const Players players = readPlayers(storage());
    EXPECT_EQ(players.current, "Player 1");
    for (const char* name : kPlayers)
        EXPECT_EQ(players.progress.count(name) ? players.progress.at(name) : "(lost)",
                  saves && std::string(name) == "Player 1" ? std::string("save 1") : progressOf(name))
            << name << "\n" << text;
    expectNoSanitizerReport(text);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FirstWriteAfterTheStorageFolderWent,
    ::testing::Values(FirstWriteCase{"RemovedThenSave", false, FirstWriter::Save},
                      FirstWriteCase{"RemovedThenOwnSave", false, FirstWriter::OwnSave},
                      FirstWriteCase{"RemovedThenScreenshot", false, FirstWriter::Screenshot},
                      FirstWriteCase{"RemovedThenScriptFile", false, FirstWriter::ScriptFile},
                      FirstWriteCase{"RemovedThenScriptGameState", false, FirstWriter::ScriptGameState},
                      FirstWriteCase{"RemovedThenScriptProfile", false, FirstWriter::ScriptProfile},
                      FirstWriteCase{"RemovedThenConsoleCommand", false, FirstWriter::ConsoleCommand},
                      FirstWriteCase{"ReplacedThenConsoleCommand", true, FirstWriter::ConsoleCommand},
                      FirstWriteCase{"ReplacedThenOwnSave", true, FirstWriter::OwnSave},
                      FirstWriteCase{"ReplacedThenScreenshot", true, FirstWriter::Screenshot}),
    QORTest::caseName);

// --- players after the game's folder moved ----------------------------------------------------

enum class AfterTheMove {
    PlainSaveOverAHeldPlayer,  // a plain game state saved over the file of a player held this run
    PlayerAdded,               // "Dan", whom the other install has too
    PlayerDeleted,             // "Ann", whom the other install has too
    // A script's profile saved on its own over the file of "Ann" (listed, whom the other install
    // has too): only Ann's own game state writes it.
    ScriptProfileOverAPlayer,
};

struct AfterTheMoveCase {
    const char* name;
    AfterTheMove action;
    const char* answer;
};

void PrintTo(const AfterTheMoveCase& c, std::ostream* out) { *out << c.name; }

// The players in the game's own folder, the folder renamed while the game runs and another
// install of the game put where it was, with players of its own. What the running game does to
// its players then is done in the folder where its own is now: the other install's players are
// neither read nor written nor removed, and a player whose file could not be read at the start
// keeps it.
class PlayersAfterTheGameFolderMoved : public MovedFolderGame,
                                       public ::testing::WithParamInterface<AfterTheMoveCase> {};

TEST_P(PlayersAfterTheGameFolderMoved, AreTheOnesOfTheFolderWhereItIsNow) {
    const AfterTheMoveCase& c = GetParam();
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    GameProcessOptions options;
    std::map<std::string, std::string> variables;
    std::string game;
    ASSERT_NO_FATAL_FAILURE(game = gameKeepingItsPlayers(options, variables));
    const std::string before = installed.str() + "/" + kStorage;
    const fs::path movedGame = elsewhere.path() / "game";
    const std::string after = movedGame.string() + "/" + kStorage;
    const bool held = c.action == AfterTheMove::PlainSaveOverAHeldPlayer;
    if (held) ASSERT_EQ(0, chmod((before + "data/Ann_state.xml").c_str(), 0));
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(process, out("run.txt"), "Progress at the start: ", kRunSeconds)) << said("run.txt");
    fs::rename(installed.path(), movedGame);
    {
        PlayersIn other(before);
        for (const char* name : {"Ann", "Dan"}) {
            Profile* player = other.manager()->addProfile(name);
            ASSERT_NE(nullptr, player) << name;
            player->getGameState().setState("progress", std::string(name) + " of another install");
        }
        ASSERT_TRUE(other.manager()->save());
    }
    std::map<std::string, std::string> others;
    for (const char* file : {"users.xml", "Ann_state.xml", "Dan_state.xml"})
        others[file] = readFile(before + "data/" + file);
    const char* request = c.action == AfterTheMove::PlayerAdded                ? "Add"
                          : c.action == AfterTheMove::PlayerDeleted            ? "Delete"
                          : c.action == AfterTheMove::ScriptProfileOverAPlayer ? "OverAnn"
                                                                               : "Plain";
    EXPECT_EQ(this->request(request, 1), c.answer) << said("run.txt");
    process.signal(SIGTERM);
    EXPECT_EQ(0, process.wait(kRunSeconds)) << said("run.txt");
    perUserFoldersBack();
    if (held) ASSERT_EQ(0, chmod((after + "data/Ann_state.xml").c_str(), 0644));
    const std::string text = said("run.txt");
    expectRowsAndTheLogClosed(text, {});
    // The other install as it was.
    for (const auto& [file, content] : others) EXPECT_EQ(readFile(before + "data/" + file), content) << file;
    const Players players = readPlayers(after);
    const auto progress = [&](const char* name) {
        return players.progress.count(name) ? players.progress.at(name) : std::string("(not there)");
    };
    EXPECT_EQ(progress("Player 1"), progressOf("Player 1"));
    EXPECT_EQ(progress("Cid"), progressOf("Cid"));
    switch (c.action) {
        case AfterTheMove::PlainSaveOverAHeldPlayer:
            EXPECT_EQ(progress("Ann"), progressOf("Ann")) << text;
            EXPECT_NE(text.find("The game state is not saved: " + after + "data/Ann_state.xml is the state file of "
                                "player Ann, which cannot be read"),
                      std::string::npos)
                << text;
            break;
        case AfterTheMove::PlayerAdded:
            EXPECT_EQ(progress("Dan"), "(none)") << text;
            EXPECT_EQ(progress("Ann"), progressOf("Ann"));
            break;
        case AfterTheMove::PlayerDeleted:
            EXPECT_EQ(progress("Ann"), "(not there)") << text;
            EXPECT_FALSE(fs::exists(after + "data/Ann_state.xml"));
            break;
        case AfterTheMove::ScriptProfileOverAPlayer:
            EXPECT_EQ(progress("Ann"), progressOf("Ann")) << text;
            EXPECT_NE(text.find("Player Ann is not saved: " + after + "data/Ann_state.xml is the state file of the "
                                "listed player Ann, which only that player writes."),
                      std::string::npos)
                << text;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, PlayersAfterTheGameFolderMoved,
    ::testing::Values(AfterTheMoveCase{"PlainSaveOverAHeldPlayer", AfterTheMove::PlainSaveOverAHeldPlayer, "false"},
                      AfterTheMoveCase{"PlayerAdded", AfterTheMove::PlayerAdded, "true"},
                      AfterTheMoveCase{"PlayerDeleted", AfterTheMove::PlayerDeleted, "true"},
                      AfterTheMoveCase{"ScriptProfileOverAPlayer", AfterTheMove::ScriptProfileOverAPlayer, "false"}),
    QORTest::caseName);

// --- the game's folder moved to another disk, renamed to and fro ------------------------------

// The players in the game's own folder, saved at every frame. The folder is moved to another disk
// as a file manager does it: copied, then deleted, here step by step (its executable first, then
// the rest). The saves answer true until the executable went and false from then on, with a row
// that says why; nothing is made or written in the folder any more (no screenshot, no file, game
// state, profile or XML document a script saves, each answering false, no console history, not the
// storage folder or the log's folder again), so that the delete goes through to its end; and the
// start from the copy finds the players as they were copied.
TEST_F(MovedFolderGame, CopiedToAnotherDiskAndDeletedDuringSaves) {
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    GameProcessOptions options;
    std::map<std::string, std::string> variables;
    std::string game;
    ASSERT_NO_FATAL_FAILURE(game = gameKeepingItsPlayers(options, variables));
    const fs::path folder = installed.path(), copy = elsewhere.path() / "game";
    const std::string executable = fs::path(game).filename().string();
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    startSaving();
    EXPECT_EQ(fastAnswer(3), "true") << said("run.txt");
    // The copy is made between two saves.
    const int copied = stopSaving();
    ASSERT_GT(copied, 0) << said("run.txt");
    fs::copy(folder, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    startSaving();
    EXPECT_EQ(fastAnswer(copied + 2), "true") << said("run.txt");
    // The delete: the executable first, while the saves go on.
    ASSERT_TRUE(fs::remove(folder / executable));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& [n, answer] : fastAnswers())
                if (answer == "false") return true;
            return false;
        },
        kRunSeconds))
        << said("run.txt");
    const int stopped = stopSaving();
    // Ctrl+F12 and a script's file write nothing, into the storage folder or the current folder
    // (the game's).
    const std::string noGame = "' no longer holds the game: its executable '" + executable + "' went";
    const int rows = countOf(said("run.txt"), noGame);
    ASSERT_TRUE(screenshotKey());
    EXPECT_TRUE(waitUntil([&] { return countOf(said("run.txt"), noGame) > rows; }, kRunSeconds)) << said("run.txt");
    EXPECT_EQ(request("File", 1), "false") << said("run.txt");
    // Nor do a script's game state, profile and XML document (each in a folder of its own), nor the
    // console's history.
    EXPECT_EQ(request("Note", 2), "false") << said("run.txt");
    EXPECT_EQ(request("Profile", 3), "false") << said("run.txt");
    EXPECT_EQ(request("Document", 4), "false") << said("run.txt");
    EXPECT_EQ(request("Console", 5), "true") << said("run.txt");
    // (The screenshot would have been written at the end of its frame, before the file's answer.)
    const auto writtenInTheFolder = [&] {
        std::string written;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            for (const char* name :
                 {"screenshots", "shots", "notes", "profiles", "documents", "console_history.txt"})
                if (it->path().filename() == name) written += it->path().string() + " ";
        return written;
    };
    EXPECT_EQ(writtenInTheFolder(), "");
    // Then the game's own files (the storage folder and the log's folder) while the saves go on:
    // neither is made again, the log saying that no new file can be made.
    startSaving();
    EXPECT_EQ(fastAnswer(stopped + 2), "false") << said("run.txt");
    fs::remove_all(folder / "QOR Game Studios");
    const std::string noLog = "' was removed while the game runs, and no new one can be made (the game's folder '";
    EXPECT_TRUE(waitForText(process, out("run.txt"), noLog, kRunSeconds)) << said("run.txt");
    EXPECT_EQ(fastAnswer(fastAnswers().rbegin()->first + 2), "false") << said("run.txt");
    EXPECT_EQ(request("Note", 6), "false") << said("run.txt");
    EXPECT_EQ(request("Profile", 7), "false") << said("run.txt");
    EXPECT_EQ(request("Console", 8), "true") << said("run.txt");
    EXPECT_FALSE(fs::exists(folder / "QOR Game Studios")) << filesIn(folder / "QOR Game Studios");
    // And the rest: nothing stands in the delete's way, and nothing is made again where it was.
    std::error_code deleted;
    fs::remove_all(folder, deleted);
    EXPECT_FALSE(deleted) << deleted.message() << ": " << filesIn(folder);
    EXPECT_EQ(fastAnswer(fastAnswers().rbegin()->first + 3), "false") << said("run.txt");
    EXPECT_EQ(request("Note", 9), "false") << said("run.txt");
    EXPECT_EQ(request("Document", 10), "false") << said("run.txt");
    // A script that kept the storage folder's path from the start makes nothing there either.
    EXPECT_EQ(request("Kept", 11), "false") << said("run.txt");
    EXPECT_FALSE(fs::exists(folder)) << filesIn(folder);
    stopSaving();
    process.signal(SIGTERM);
    EXPECT_EQ(0, process.wait(kRunSeconds)) << said("run.txt");
    perUserFoldersBack();
    EXPECT_FALSE(fs::exists(folder)) << filesIn(folder);
    const std::string text = said("run.txt");
    // True until the executable went, false from the first false on.
    bool wentFalse = false;
    for (const auto& [n, answer] : fastAnswers()) {
        wentFalse = wentFalse || answer == "false";
        EXPECT_EQ(answer, wentFalse ? "false" : "true") << "fast save " << n << "\n" << text;
    }
    expectRowsAndTheLogClosed(
        text, {"The storage folder cannot be written: it is in the game's own folder, and the game's folder '" +
                   folder.string() + "/" + noGame,
               noLog + folder.string() + "/" + noGame});
    // The start from the copy finds the players as they were copied.
    ASSERT_NO_FATAL_FAILURE(noPerUserFolder(options));
    variables["QOR_EXIT_AFTER_FRAMES"] = "20";
    fs::remove_all(gates.path());
    fs::create_directory(gates.path());
    {
        GameProcess next((copy / executable).string(), variables, out("next.txt"), options);
        ASSERT_TRUE(next.started());
        EXPECT_EQ(0, next.wait(kRunSeconds)) << said("next.txt");
    }
    perUserFoldersBack();
    expectRowsAndTheLogClosed(said("next.txt"), {"Progress at the start: fast " + std::to_string(copied)});
    const Players players = readPlayers(copy.string() + "/" + kStorage);
    for (const char* name : {"Ann", "Cid"})
        EXPECT_EQ(players.progress.count(name) ? players.progress.at(name) : "(lost)", progressOf(name)) << name;
}

// A save under way while the executable goes (held by the faults library at its file's rename
// until the executable is gone): it answers false with a row that says why, and the next one
// writes nothing there. The players' save, a player's own save, a script's game state and a
// script's profile saved on its own.
struct WentDuringCase {
    const char* name;
    const char* request;
    const char* file;  // the file whose rename is held (a part of its path)
    // What the row that says where it went names ("{storage}" for the storage folder's path).
    const char* what;
};

void PrintTo(const WentDuringCase& c, std::ostream* out) { *out << c.name; }

class ExecutableWentDuringTheSave : public MovedFolderGame, public ::testing::WithParamInterface<WentDuringCase> {};

// Each file under the folder with its stamp.
std::map<std::string, std::string> stampsIn(const fs::path& folder) {
    std::map<std::string, std::string> stamps;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        stamps[entry.path().string()] = entry.is_directory() ? "(folder)" : stampOf(entry.path().string());
    return stamps;
}

TEST_P(ExecutableWentDuringTheSave, AnswersFalseAndTheNextWritesNothing) {
    const WentDuringCase& c = GetParam();
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    GameProcessOptions options;
    std::map<std::string, std::string> variables;
    std::string game;
    ASSERT_NO_FATAL_FAILURE(game = gameKeepingItsPlayers(options, variables));
    const fs::path folder = installed.path();
    const std::string executable = fs::path(game).filename().string();
    const fs::path goOn = gates.path() / "go-on";
    for (const auto& [name, value] : withFaults(std::string("rename:path=") + c.file + ":after=" + gates.str() +
                                                "/acting:thread=main:nth=1:until=" + goOn.string() + ":pass=1"))
        variables[name] = value;
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    writeFile(gates.path() / (std::string(c.request) + "-1"), "");
    ASSERT_TRUE(waitForText(process, out("run.txt"), "waits for " + goOn.string(), kRunSeconds)) << said("run.txt");
    ASSERT_TRUE(fs::remove(folder / executable));
    writeFile(goOn, "");
    EXPECT_EQ(answer(std::string(c.request) + " 1"), "false") << said("run.txt");
    const std::string storageFolder = folder.string() + "/" + kStorage;
    const auto files = stampsIn(storageFolder);
    EXPECT_EQ(request(c.request, 2), "false") << said("run.txt");
    process.signal(SIGTERM);
    EXPECT_EQ(0, process.wait(kRunSeconds)) << said("run.txt");
    perUserFoldersBack();
    std::string what = c.what;
    if (what.find("{storage}") != std::string::npos) what.replace(what.find("{storage}"), 9, storageFolder);
    expectRowsAndTheLogClosed(said("run.txt"), {what + " went into the storage folder in the game's own folder, but "
                                                       "the game's folder '" + folder.string() +
                                                "/' no longer holds the game: its executable '" + executable +
                                                "' went"});
    EXPECT_EQ(stampsIn(storageFolder), files);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ExecutableWentDuringTheSave,
    ::testing::Values(WentDuringCase{"PlayersSave", "Save", "users.xml", "The players' files"},
                      WentDuringCase{"PlayersOwnSave", "Own", "Player 1_state.xml", "Player Player 1's state file"},
                      WentDuringCase{"ScriptGameState", "Note", "note-1.xml",
                                     "The XML document {storage}notes/note-1.xml"},
                      WentDuringCase{"ScriptProfile", "Profile", "profile-1.xml",
                                     "The XML document {storage}profiles/profile-1.xml"}),
    QORTest::caseName);

struct ToAndFroCase {
    const char* name;
    // One save held (by the faults library) at its second look at a path under the second name
    // until the folder went on to its first name again; else round trips back to back for a second
    // during saves at every frame.
    bool held;
};

void PrintTo(const ToAndFroCase& c, std::ostream* out) { *out << c.name; }

// The game's folder (holding the players) renamed to a second and a third name and back, while
// the game saves. Nothing is left at the names it passed through, and the saves after it went
// back answer true, with every player whole there.
class GameFolderRenamedToAndFro : public MovedFolderGame, public ::testing::WithParamInterface<ToAndFroCase> {};

TEST_P(GameFolderRenamedToAndFro, LeavesNothingAtTheNamesItPassedThrough) {
    const ToAndFroCase& c = GetParam();
    if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
    GameProcessOptions options;
    std::map<std::string, std::string> variables;
    std::string game;
    ASSERT_NO_FATAL_FAILURE(game = gameKeepingItsPlayers(options, variables));
    const fs::path folder = installed.path(), one = elsewhere.path() / "game-one", two = elsewhere.path() / "game-two";
    const std::string storageFolder = folder.string() + "/" + kStorage;
    const fs::path goOn = gates.path() / "go-on";
    if (c.held)
        for (const auto& [name, value] : withFaults("stat,open,mkdir:path=" + two.string() + ":after=" + gates.str() +
                                                    "/acting:thread=main:nth=2:until=" + goOn.string() + ":pass=1"))
            variables[name] = value;
    GameProcess process(game, variables, out("run.txt"), options);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(process, out("run.txt"), "Progress at the start: ", kRunSeconds)) << said("run.txt");
    std::string last;
    if (c.held) {
        fs::rename(folder, one);
        fs::rename(one, two);
        writeFile(gates.path() / "Save-1", "");
        ASSERT_TRUE(waitForText(process, out("run.txt"), "waits for " + goOn.string(), kRunSeconds))
            << said("run.txt");
        fs::rename(two, folder);
        writeFile(goOn, "");
        EXPECT_NE(answer("Save 1"), "(no answer)") << said("run.txt");
        EXPECT_EQ(request("Save", 2), "true") << said("run.txt");
        last = "save 2";
    } else {
        startSaving();
        EXPECT_EQ(fastAnswer(2), "true") << said("run.txt");
        // Round trips back to back for a second, many saves meeting the folder under each name.
        const auto start = std::chrono::steady_clock::now();
        std::error_code renamed;
        while (!renamed && since(start) < 1.0) {
            fs::rename(folder, one, renamed);
            if (!renamed) fs::rename(one, two, renamed);
            if (!renamed) fs::rename(two, folder, renamed);
        }
        EXPECT_FALSE(renamed) << renamed.message() << ": " << filesIn(one) << "/ " << filesIn(two);
        // The saves begun after the last rename.
        const int during = fastAnswers().rbegin()->first;
        for (int n = during + 2; n <= during + 4; ++n) EXPECT_EQ(fastAnswer(n), "true") << n << "\n" << said("run.txt");
        last = "fast " + std::to_string(stopSaving());
    }
    EXPECT_FALSE(fs::exists(one)) << filesIn(one);
    EXPECT_FALSE(fs::exists(two)) << filesIn(two);
    process.signal(SIGTERM);
    EXPECT_EQ(0, process.wait(kRunSeconds)) << said("run.txt");
    perUserFoldersBack();
    EXPECT_FALSE(fs::exists(one)) << filesIn(one);
    EXPECT_FALSE(fs::exists(two)) << filesIn(two);
    expectRowsAndTheLogClosed(said("run.txt"), {});
    const Players players = readPlayers(storageFolder);
    for (const char* name : kPlayers)
        EXPECT_EQ(players.progress.count(name) ? players.progress.at(name) : "(lost)",
                  std::string(name) == "Player 1" ? last : progressOf(name))
            << name;
    EXPECT_NE(finishedLogIn(folder / kLogs), "") << filesIn(folder / kLogs);
}

INSTANTIATE_TEST_SUITE_P(Renames, GameFolderRenamedToAndFro,
                         ::testing::Values(ToAndFroCase{"DuringSavesAtEveryFrame", false},
                                           ToAndFroCase{"WhileASaveLooksAtTheOldName", true}),
                         QORTest::caseName);
