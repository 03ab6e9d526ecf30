// A game that ships its data as a ZIP package, made as the README makes one (the packaged test
// game: its own title, "Game.dat" beside the executable), installed in a folder of its own with a
// package made for each row: encrypted with AES as 7-Zip makes it, one that cannot be opened, and
// one written over while the game runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/ToneFiles.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

std::string packagedGame() { return QOR_PACKAGED_GAME_EXECUTABLE; }

// The game's files: a start script that reads a second script and the string table, as a game
// does, and writes what it got.
const char* const kRooms = "-- the rooms of the game\nROOMS = 7\n";
const char* const kStrings = "TITLE_SE = \"Packaged Test Game\"\nDOOR = \"The door is locked.\"\n";

std::string startScript(const std::string& more = std::string()) {
    return "function initGame()\n"
           "    dofile(\"Data/Scripts/Rooms.lua\")\n"
           "    StringManager:loadStrings(STRINGS_FILE_PATH, false)\n"
           "    WriteInfo(\"package test: rooms \" .. tostring(ROOMS) .. \", \" .. StringManager:getString(\"DOOR\"))\n" +
           more + "end\n";
}

std::vector<std::pair<std::string, std::string>> gameFiles(const std::string& start = startScript()) {
    return {{"Data/Scripts/Init.lua", start}, {"Data/Scripts/Rooms.lua", kRooms}, {"Data/Text/Strings.txt", kStrings}};
}

// A start script's line that writes the game's storage folder, where the test leaves its files.
const char* const kSayStorage = "    WriteInfo(\"package test: storage \" .. Platform:getStoragePath() .. \"|\")\n";

class DataPackage : public WorldAroundTheGame {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v 7z > /dev/null"), 0) << "7z is missing: bash tools/install-deps.sh";
        GameCopy copy(packagedGame(), installed.path());
        ASSERT_TRUE(copy.copied());
        game = copy.path();
        package = installed.path() / "Game.dat";
    }
    // The storage folder a run's kSayStorage line wrote, once it is in the run's output; empty
    // when it does not come.
    static std::string storageSaid(const fs::path& runText) {
        const std::string row = "package test: storage ";
        if (!waitForText(runText, row, kRunSeconds)) return std::string();
        const std::string text = readFile(runText);
        const size_t at = text.find(row) + row.size();
        return text.substr(at, text.find('|', at) - at);
    }
    // The packaged game for a change while it runs, ended by the test's file "go" in its storage
    // folder (or by its time limit): its process, once its start script said the storage folder
    // (`storage`, empty when it did not).
    std::unique_ptr<GameProcess> startUntilTheStorageIsSaid(std::string& storage) {
        auto variables = environment();
        variables.erase("QOR_EXIT_AFTER_FRAMES");
        variables["QOR_EXIT_AFTER_SECONDS"] = "120";
        auto process = std::make_unique<GameProcess>(game, variables, out("run.txt"));
        storage = process->started() ? storageSaid(out("run.txt")) : std::string();
        return process;
    }
    std::string game;
    fs::path package;
};

struct Cipher {
    const char* method;
    const char* password;  // the player's
    bool starts;
    const char* row;  // when it does not
};

void PrintTo(const Cipher& c, std::ostream* out) { *out << c.method << (c.starts ? "" : " wrong password"); }

class AesPackage : public DataPackage, public ::testing::WithParamInterface<Cipher> {};

// With the right password the game reads its scripts and string table from the package; with a
// wrong one, or none, it says which file it cannot open and why, and ends with status 1.
TEST_P(AesPackage, IsReadWithTheRightPassword) {
    const Cipher& c = GetParam();
    ASSERT_TRUE(make7zPackage(package, gameFiles(), std::string("-mem=") + c.method + " '-psesame opens'"));
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "5";
    if (*c.password) variables["QOR_PACKAGE_PASSWORD"] = c.password;
    {
        GameProcess process(game, variables, out("run.txt"));
        ASSERT_TRUE(process.started());
        EXPECT_EQ(process.wait(kRunSeconds), c.starts ? 0 : 1) << said("run.txt");
    }
    const std::string text = said("run.txt");
    if (c.starts) {
        expectRowsAndTheLogClosed(text, {"package test: rooms 7, The door is locked."});
        EXPECT_EQ(text.find("in package:"), std::string::npos) << "no entry fails\n" << text;
    } else {
        expectRowsAndTheLogClosed(
            text, {std::string("Error opening file 'Data/Scripts/Init.lua' in package: ") + c.row,
                   "Message box 'Error': The game's start script 'Data/Scripts/Init.lua' cannot be read from the data "
                   "package."});
    }
    EXPECT_EQ(text.find("sesame opens"), std::string::npos) << "the password is never written";
}

INSTANTIATE_TEST_SUITE_P(Ciphers, AesPackage,
                         ::testing::Values(Cipher{"AES128", "sesame opens", true, ""},
                                           Cipher{"AES192", "sesame opens", true, ""},
                                           Cipher{"AES256", "sesame opens", true, ""},
                                           Cipher{"AES256", "sesame shuts", false, "Wrong password provided"},
                                           Cipher{"AES128", "", false, "No password provided"}));

enum class Broken { CutShort, Empty, Folder, Unreadable, NotAZip, Missing };

struct BrokenCase {
    const char* name;
    Broken kind;
    const char* reason;  // libzip's, or what it leaves unsaid
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenPackage : public DataPackage, public ::testing::WithParamInterface<BrokenCase> {};

// A package that cannot be opened: the row and the player's message name it and say why,
// rather than sending the player to look for a data folder the game never had.
TEST_P(BrokenPackage, IsNamedWithWhy) {
    const BrokenCase& c = GetParam();
    GameProcessOptions options;
    if (c.kind == Broken::Unreadable) {
        if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
        options.through = asAPlayer();
    }
    ASSERT_TRUE(make7zPackage(package, gameFiles(), ""));
    const std::string whole = readFile(package);
    switch (c.kind) {
        case Broken::CutShort:
            fs::resize_file(package, whole.size() / 2);
            break;
        case Broken::Empty:
            fs::resize_file(package, 0);
            break;
        case Broken::Folder:
            fs::remove(package);
            fs::create_directories(package / "Data");
            break;
        case Broken::Unreadable:
            ASSERT_EQ(0, chmod(package.c_str(), 0));
            break;
        case Broken::NotAZip:
            writeFile(package, "these are not the bytes of a package\n");
            break;
        case Broken::Missing:
            fs::remove(package);
            break;
    }
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "5";
    {
        GameProcess process(game, variables, out("run.txt"), options);
        ASSERT_TRUE(process.started());
        EXPECT_EQ(process.wait(kRunSeconds), 1) << said("run.txt");
    }
    const std::string why = c.reason;
    expectRowsAndTheLogClosed(said("run.txt"),
                              {"Data package '" + package.string() + "' is not found or is invalid: " + why + ".",
                               "Message box 'Error': The game's data package '" + package.string() +
                                   "' cannot be opened (" + why + ")."});
    EXPECT_EQ(said("run.txt").find("data folder'"), std::string::npos) << said("run.txt");
}

INSTANTIATE_TEST_SUITE_P(Packages, BrokenPackage,
                         ::testing::Values(BrokenCase{"cut short", Broken::CutShort, "Not a zip archive"},
                                           BrokenCase{"empty", Broken::Empty, "Not a zip archive (the file is empty)"},
                                           BrokenCase{"a folder", Broken::Folder, "it is a folder, not a file"},
                                           BrokenCase{"unreadable", Broken::Unreadable,
                                                      "Can't open file: Permission denied"},
                                           BrokenCase{"not a zip", Broken::NotAZip, "Not a zip archive"},
                                           BrokenCase{"missing", Broken::Missing, "No such file"}));

enum class Update { WrittenOver, CutShort, Renamed };

struct UpdateCase {
    const char* name;
    Update kind;
};

void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class UpdatedPackage : public DataPackage, public ::testing::WithParamInterface<UpdateCase> {};

// An update installed while the game runs. Written over in place or cut short: one row says the
// package changed on disk since the game opened it; the string table's reload names the table,
// and a script's dofile of a script it can no longer read fails with an error naming it. Put in
// place by renaming: the game reads on from the package it opened.
TEST_P(UpdatedPackage, WhileTheGameRuns) {
    const UpdateCase& c = GetParam();
    // Once the test's file "go" is in the storage folder: the rooms again, then the table again.
    const std::string again = std::string(kSayStorage) +
        "    local done = false\n"
        "    getGameRoot().onUpdate:add(function()\n"
        "        if done or not savedFileExists(\"go\") then return end\n"
        "        done = true\n"
        "        ROOMS = nil\n"
        "        local ok, message = pcall(dofile, \"Data/Scripts/Rooms.lua\")\n"
        "        StringManager:loadStrings(STRINGS_FILE_PATH, false)\n"
        "        WriteInfo(\"package test: again \" .. tostring(ok) .. \", \" .. tostring(message) .. \", rooms \" .. "
        "tostring(ROOMS))\n"
        "        Platform:exit()\n"
        "    end)\n";
    std::string noise(300000, '\0');
    unsigned state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    // A large script between the rooms and the string table (in 7-Zip's order of names), as a
    // game's package has: neither is read again from what the file's buffer kept of the other.
    std::string world = "--[[\n";
    for (const char byte : noise) world += char('a' + static_cast<unsigned char>(byte) % 26);
    world += "\n]]\n";
    auto files = gameFiles(startScript(again));
    files.push_back({"Data/Scripts/World.lua", world});
    ASSERT_TRUE(make7zPackage(package, files, ""));
    // The update: a large first entry, so that every place of an entry of the old package lies in it.
    const fs::path update = installed.path() / "update" / "Game.dat";
    fs::create_directories(update.parent_path());
    files.insert(files.begin(), {"Data/Audio/Intro.bin", noise});  // first in 7-Zip's order too
    ASSERT_TRUE(make7zPackage(update, files, "-mx0"));

    std::string storage;
    const std::unique_ptr<GameProcess> process = startUntilTheStorageIsSaid(storage);
    ASSERT_FALSE(storage.empty()) << said("run.txt");
    switch (c.kind) {
        case Update::WrittenOver: {
            // As `cp` installs a file: the same file, truncated and written again.
            std::ofstream(package, std::ios::binary | std::ios::trunc) << readFile(update);
            break;
        }
        case Update::CutShort:
            fs::resize_file(package, 100);
            break;
        case Update::Renamed:
            fs::rename(update, package);
            break;
    }
    writeFile(fs::path(storage) / "go", "");
    EXPECT_EQ(process->wait(kRunSeconds), 0) << said("run.txt");
    const std::string text = said("run.txt");
    const std::string changed = "The data package '" + package.string() + "' " +
                                (c.kind == Update::CutShort ? "was cut short" : "was written over") +
                                " on disk since the game opened it";
    if (c.kind == Update::Renamed) {
        expectRowsAndTheLogClosed(text, {"package test: again true, nil, rooms 7"});
        EXPECT_EQ(text.find("The data package '"), std::string::npos) << text;
        EXPECT_EQ(text.find("in package:"), std::string::npos) << text;
        return;
    }
    expectRowsAndTheLogClosed(
        text, {changed,
               "The string table 'Data/Text/Strings.txt' is not loaded",
               "package test: again false, the script 'Data/Scripts/Rooms.lua' cannot be read, rooms nil"});
    EXPECT_EQ(countOf(text, "The data package '"), 1) << "said once\n" << text;
    EXPECT_EQ(text.find("ASSERTION FAILED"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Updates, UpdatedPackage,
                         ::testing::Values(UpdateCase{"written over", Update::WrittenOver},
                                           UpdateCase{"cut short", Update::CutShort},
                                           UpdateCase{"renamed into place", Update::Renamed}));

struct PlayingCase {
    const char* name;
    const char* file;    // its name in the package, where it is the last entry
    bool demo;           // the demo's own file of that name, else a tone of its own
    const char* play;    // Lua: `media` made from the path PATH and played in a loop
    const char* hold;    // Lua: run once it plays, before the cut
    const char* goOn;    // Lua: run once the package was cut
};

void PrintTo(const PlayingCase& c, std::ostream* out) { *out << c.name; }

class APackageCutWhileItPlays : public DataPackage, public ::testing::WithParamInterface<PlayingCase> {};

// A video or a music track stored in the package as it is (not compressed), its last entry,
// plays in a loop when the package is cut to half its length in place. The read that crosses
// the cut comes back short: there the rows name the package and the file, with the byte where
// the file now ends; the video or the track stops as a failed read stops it, and the game plays
// on and ends as asked. The video used to stop with only its decoder's rows ("Failed to read
// complete frame"), naming neither.
TEST_P(APackageCutWhileItPlays, SaysWhichPackageAndWhichFileWhereItEnds) {
    const PlayingCase& c = GetParam();
    std::string play = c.play;
    play.replace(play.find("PATH"), 4, std::string("\"") + c.file + "\"");
    const std::string script = "function initGame()\n" + std::string(kSayStorage) + play +
                               "    local state = \"starting\"\n"
                               "    getGameRoot().onUpdate:add(function()\n"
                               "        if state == \"starting\" and media:getTimePosition() > 0 then\n"
                               "            state = \"cut\"\n" + c.hold +
                               "            WriteInfo(\"package test: playing\")\n"
                               "        elseif state == \"cut\" and savedFileExists(\"go\") then\n"
                               "            state = \"on\"\n" + c.goOn +
                               "        elseif state == \"on\" and not media:isPlaying() then\n"
                               "            state = \"stopped\"\n"
                               "            WriteInfo(\"package test: stopped\")\n"
                               "            Platform:exit()\n"
                               "        end\n"
                               "    end)\n"
                               "end\n";
    std::string media;
    if (c.demo) {
        media = readFile(demoData() / std::string(c.file).substr(std::string("Data/").size()));
    } else {
        const std::vector<uint8_t> tone = makeWav({44100, 1, 8.0, 330, 0.37, 16});
        media.assign(tone.begin(), tone.end());
    }
    ASSERT_FALSE(media.empty());
    ASSERT_TRUE(make7zPackage(package, {{"Data/Scripts/Init.lua", script}, {c.file, media}}, "-mx0"));
    const std::string whole = readFile(package);
    const size_t cut = whole.size() / 2;
    const size_t at = whole.find(media.substr(0, 64));
    ASSERT_NE(at, std::string::npos) << "stored as it is";
    ASSERT_LT(at, cut) << "the cut lies in the file's data";
    ASSERT_GT(at + media.size(), cut) << "the cut lies in the file's data";

    std::string storage;
    const std::unique_ptr<GameProcess> process = startUntilTheStorageIsSaid(storage);
    ASSERT_FALSE(storage.empty()) << said("run.txt");
    ASSERT_TRUE(waitForText(out("run.txt"), "package test: playing", kRunSeconds)) << said("run.txt");
    fs::resize_file(package, cut);
    writeFile(fs::path(storage) / "go", "");
    EXPECT_EQ(process->wait(kRunSeconds), 0) << said("run.txt");
    const std::string text = said("run.txt");
    expectRowsAndTheLogClosed(
        text, {"The data package '" + package.string() + "' was cut short on disk since the game opened it (" +
                   std::to_string(whole.size()) + " bytes then, " + std::to_string(cut) + " now)",
               std::string("File '") + c.file + "' ends at byte " + std::to_string(cut - at) + " in the package",
               "package test: stopped"});
    EXPECT_EQ(countOf(text, "The data package '"), 1) << "said once\n" << text;
    EXPECT_EQ(countOf(text, "' ends at byte "), 1) << "said once\n" << text;
}

INSTANTIATE_TEST_SUITE_P(
    Media, APackageCutWhileItPlays,
    ::testing::Values(
        // Frames are read one by one, each when it is shown: whenever the cut comes, the next pass
        // reads the frame that crosses it.
        PlayingCase{"Video", "Data/Videos/Window.webm", true,
                    "    media = CreateVideoEntity(PATH, false)\n"
                    "    media:setLooped(true)\n"
                    "    media:play()\n",
                    "", ""},
        // The music is read ahead of what is heard, by a fraction of a second at this rate; paused
        // while the package is cut, it has not read as far as the cut and goes on to read across it.
        PlayingCase{"Music", "Data/Sounds/Long.wav", false,
                    "    media = CreateMusicTrack(PATH)\n"
                    "    media:setRepeated(true)\n"
                    "    media:play()\n",
                    "            media:pause()\n", "            media:play()\n"}),
    QORTest::caseName);

}  // namespace
