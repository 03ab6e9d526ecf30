// The demo game started under a save key other than the one its players were saved with, and
// after an update that adds a save key: no player is lost, and the log says what happened.
#include <filesystem>
#include <map>
#include <string>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

// Every file under a folder (subfolders too) and what it holds.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file()) files[entry.path().string()] = readFile(entry.path());
    return files;
}

// The run under the other key says the key is the likely cause, moves, writes and adds nothing in
// the players' folder (the demo's new player and its save included), and the next start with the
// key that wrote them finds every player with its progress.
TEST_F(WorldAroundTheGame, AStartUnderAnotherSaveKeyLeavesThePlayersForTheirKey) {
    seedPlayers(storage(), "first key");
    const auto seeded = filesUnder(data());
    ASSERT_EQ(4u, seeded.size());

    EXPECT_EQ(0, run("other.txt", {}, {{"QOR_SAVE_KEY", "second key"}})) << said("other.txt");
    const std::string other = said("other.txt");
    expectRowsAndTheLogClosed(
        other, {"The players list " + data() + "users.prf and all 3 state files beside it fail their check with this "
                "run's save key: they were most likely written under another save key (QOR_SAVE_KEY), not damaged.",
                "nothing is saved over them this run",
                "The players are not saved: the players list " + data() + "users.prf", "Frames rendered: 20"});
    EXPECT_EQ(other.find("is corrupted"), std::string::npos) << other;
    EXPECT_EQ(seeded, filesUnder(data())) << "a players' file was moved, written or added";

    EXPECT_EQ(0, run("first.txt", {}, {{"QOR_SAVE_KEY", "first key"}})) << said("first.txt");
    const std::string first = said("first.txt");
    expectRowsAndTheLogClosed(first, {"Frames rendered: 20"});
    for (const char* row : {"fail their check", "corrupted", "rebuilt"})
        EXPECT_EQ(first.find(row), std::string::npos) << row << "\n" << first;
    expectSeededPlayers(storage(), "first key");
}

// Players saved in plain files by a version without a key: the version with one takes them over
// into keyed files with a row, and a start that goes back to no key finds the plain ones. The
// storage row says what the folder holds: no keyed list yet, the plain one that is taken over. The
// plain players may be in the first per-user folder, or in the second (the first could not be
// written when they began): their folder is taken, not the first one that can be written now.
class PlainPlayersUpdated : public WorldAroundTheGame, public ::testing::WithParamInterface<bool> {
protected:
    std::string plainStorage() const { return GetParam() ? config.str() + "/" + kStorage : storage(); }
};

TEST_P(PlainPlayersUpdated, AnUpdateThatAddsASaveKeyTakesThePlayersOver) {
    const std::string folder = plainStorage(), players = folder + "data/";
    seedPlayers(folder);
    const auto plain = filesUnder(players);

    EXPECT_EQ(0, run("keyed.txt", {}, {{"QOR_SAVE_KEY", "new key"}})) << said("keyed.txt");
    expectRowsAndTheLogClosed(said("keyed.txt"),
                              {"The storage folder is '" + folder + "': no folder holds a players' list "
                               "'data/users.prf' yet, and this one holds the plain players' list 'data/users.xml', "
                               "written without a save key, whose players this game takes over into keyed files.",
                               "the 3 players of the plain players list " + players +
                                   "users.xml (Player 1, Ann, Cid) are taken over with their progress",
                               "Frames rendered: 20"});
    EXPECT_EQ(said("keyed.txt").find("welcome, new player"), std::string::npos) << said("keyed.txt");
    expectSeededPlayers(folder, "new key");
    const auto now = filesUnder(players);
    for (const auto& [path, text] : plain) {
        ASSERT_EQ(1u, now.count(path)) << path;
        EXPECT_EQ(text, now.at(path)) << path;
    }
    expectSeededPlayers(folder);
}

INSTANTIATE_TEST_SUITE_P(Folders, PlainPlayersUpdated, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InTheSecondFolder" : "InTheFirstFolder");
                         });

}  // namespace
