// The game executable on the demo data with the players' file calls failing (libqor_faults.so
// preloaded, its plan in QOR_FAULTS), and on a small stack: the game runs its frames and ends as
// usual, and every player is there at the next start.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <tuple>

#include "ResourceManager/XMLDocument.h"
#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

class PlayersUnderFailingCalls : public WorldAroundTheGame {
protected:
    // The files the players' folder holds beside the players' own (temporary files left, folders of
    // files set aside).
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(data())) {
            const std::string name = entry.path().filename().string();
            if (name != "users.xml" && !std::regex_match(name, std::regex(".*_state\\.xml"))) stray.push_back(name);
        }
        return stray;
    }
};

// A network home folder answering ESTALE for one player's state file through the last frames and
// the exit save (the game saves every five frames): that player stays in the players list, the
// saves that could not confirm the file answer false and say why, no temporary file stays, and
// the player is back at the next start with the progress last saved for it.
TEST_F(PlayersUnderFailingCalls, AStatFailingThroughTheLastSavesDropsNoPlayer) {
    seedPlayers(storage());
    const std::string game = gameWithStartScript(afterTheDemoEachFrame(
              "        if frames % 5 ~= 0 then return end\n"
              "        if frames == 10 then\n"
              "            local marker = io.open(Platform:getStoragePath() .. 'arm-failing-calls', 'w')\n"
              "            if marker then marker:close() end\n"
              "        end\n"
              "        for _, name in ipairs({'Player 1', 'Ann', 'Cid'}) do\n"
              "            local player = ProfilesManager:getProfile(name)\n"
              "            if player then\n"
              "                player:getGameState():setState('progress', name .. ' at frame ' .. frames)\n"
              "            end\n"
              "        end\n"
              "        WriteInfo('Saved at frame ' .. frames .. ': ' .. tostring(ProfilesManager:save()))\n"));
    auto changes = withFaults("stat:path=Ann_state.xml:after=arm-failing-calls:count=0:errno=ESTALE");
    changes["QOR_EXIT_AFTER_FRAMES"] = "24";
    EXPECT_EQ(0, run("run.txt", {}, changes, game)) << said("run.txt");
    const std::string text = said("run.txt");
    EXPECT_NE(text.find("Saved at frame 5: true"), std::string::npos) << text;
    EXPECT_NE(text.find("Saved at frame 10: false"), std::string::npos) << text;
    EXPECT_NE(text.find("Player Ann keeps its place in the saved players list: its state file " + data() +
                        "Ann_state.xml could not be written, and whether it is there cannot be told (" +
                        std::strerror(ESTALE) + ")."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Frames rendered: 24"), std::string::npos) << text;
    expectNoSanitizerReport(text);
    EXPECT_NE(readFile(data() + "users.xml").find("Name=\"Ann\""), std::string::npos) << readFile(data() + "users.xml");
    EXPECT_TRUE(strayFiles().empty()) << strayFiles().front();

    // The last save that ran: the others reached it, Ann keeps what the last good save wrote.
    std::string lastFrame;
    const std::regex saved("Saved at frame ([0-9]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), saved), end; it != end; ++it)
        lastFrame = (*it)[1];
    ASSERT_FALSE(lastFrame.empty());
    const Players players = readPlayers(storage());
    ASSERT_EQ(1u, players.progress.count("Ann")) << "Ann is lost";
    EXPECT_EQ("Ann at frame 5", players.progress.at("Ann"));
    for (const char* name : {"Player 1", "Cid"}) {
        ASSERT_EQ(1u, players.progress.count(name)) << name << " is lost";
        EXPECT_EQ(std::string(name) + " at frame " + lastFrame, players.progress.at(name));
    }
    EXPECT_EQ("Player 1", players.current);
}

// The players' list not found once at the start (ENOENT from a flaky network or FUSE folder):
// the list is rebuilt from the state files beside it and no player is lost; the player saved last
// is current.
TEST_F(PlayersUnderFailingCalls, AListNotFoundOnceAtTheStartLosesNoPlayer) {
    seedPlayers(storage());
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(data() + "Ann_state.xml", now - std::chrono::hours(2));
    fs::last_write_time(data() + "Cid_state.xml", now - std::chrono::hours(1));
    EXPECT_EQ(0, run("run.txt", {}, withFaults("open:path=data/users.xml:nth=1:errno=ENOENT"))) << said("run.txt");
    const std::string text = said("run.txt");
    EXPECT_NE(text.find("qor-faults: open #1 on " + data() + "users.xml fails"), std::string::npos) << text;
    EXPECT_NE(text.find("The players list " + data() + "users.xml was rebuilt from the 3 intact state files beside it"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Frames rendered: 20"), std::string::npos) << text;
    expectNoSanitizerReport(text);
    EXPECT_TRUE(strayFiles().empty()) << strayFiles().front();
    expectSeededPlayers(storage());
}

// Players kept in the fallback folder (the first one was read-only at their first start) while
// the first folder can be written again: a look at the fallback's list that fails once with an
// error other than "not there" (ESTALE, ENOMEM) does not make the first folder the storage
// folder, where an empty list would begin and hide the players from every later start.
TEST_F(PlayersUnderFailingCalls, AFallbackListLookedAtInVainOnceKeepsItsFolder) {
    const std::string fallback = config.str() + "/" + kStorage;
    for (const char* error : {"ESTALE", "ENOMEM"}) {
        SCOPED_TRACE(error);
        fs::remove_all(storage());
        fs::remove_all(fallback);
        seedPlayers(fallback);
        const std::string run = std::string(error) + ".txt";
        EXPECT_EQ(0, this->run(run, {}, withFaults("stat:path=" + fallback + "data/users.xml:nth=1:errno=" + error)))
            << said(run);
        const std::string text = said(run);
        EXPECT_NE(text.find("qor-faults: stat #1 on " + fallback + "data/users.xml fails"), std::string::npos)
            << text;
        EXPECT_NE(text.find("setStoragePath('" + fallback + "')"), std::string::npos) << text;
        EXPECT_EQ(text.find("welcome, new player"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(data() + "users.xml")) << "an empty list was begun in the first folder";
        expectNoSanitizerReport(text);
        expectSeededPlayers(fallback);
    }
}

// A 64 KiB stack (ulimit -s 64): the start reads the players' files and the game runs its frames
// and saves them, with nothing large kept on the stack.
TEST_F(PlayersUnderFailingCalls, TheGameRunsOnASmallStackAndKeepsItsPlayers) {
    seedPlayers(storage());
    std::map<std::string, std::string> changes;
    const GameProcessOptions options = onASmallStack(changes, "--stack=65536");
    EXPECT_EQ(0, run("run.txt", options, changes)) << said("run.txt");
    const std::string text = said("run.txt");
    EXPECT_NE(text.find("Frames rendered: 20"), std::string::npos) << text;
    expectNoSanitizerReport(text);
    expectSeededPlayers(storage());
}

// A players' file nested deeper than a small stack can follow (the parser recurses once per level)
// but within the reader's own bound: under a 64 KiB stack the start reads it, five starts of each
// file, and every player keeps its progress. With no thread to be had for reading it, the players'
// list is refused with the usual row and set aside like a damaged one, and the players are listed
// again from their state files. Each start is a test of its own (a start under the sanitizers on a
// busy machine takes a good part of a minute).
struct DeepFile {
    const char* name;
    const char* file;     // in the data folder
    const char* element;  // the root child whose checksum the file keeps
    bool threadsRefused;
};
const DeepFile kDeepFiles[] = {
    {"DeepList", "users.xml", "Profiles", false},
    {"DeepStateFile", "Ann_state.xml", "Data", false},
    {"DeepListThreadsRefused", "users.xml", "Profiles", true},
};
void PrintTo(const DeepFile& file, std::ostream* out) { *out << file.name; }

class DeepPlayersFileUnderASmallStack : public PlayersUnderFailingCalls,
                                        public ::testing::WithParamInterface<std::tuple<DeepFile, int>> {};

TEST_P(DeepPlayersFileUnderASmallStack, IsReadOrRefusedNeverACrash) {
    const size_t depth = 250;
    const DeepFile& c = std::get<0>(GetParam());
    seedPlayers(storage());
    const std::string path = data() + c.file;
    const std::string deep = deepenedPlayersFile(readFile(path), c.element, depth);
    ASSERT_EQ("", QOREngine::XMLDocument::LimitProblem(deep));
    // The game's saves write the file flat again: each start reads the deep one.
    writeFile(path, deep);
    std::map<std::string, std::string> changes;
    if (c.threadsRefused)
        changes = withFaults("thread:path=" + fs::path(gameExecutable()).filename().string() + ":count=0:errno=EAGAIN");
    const GameProcessOptions options = onASmallStack(changes, "--stack=65536");
    const int status = run("run.txt", options, changes);
    const std::string text = said("run.txt");
    ASSERT_EQ(0, status) << text;
    EXPECT_NE(text.find("Frames rendered: 20"), std::string::npos) << text;
    expectRowsAndTheLogClosed(text, {});
    if (c.threadsRefused) {
        expectRowsAndTheLogClosed(
            text, {"The XML document '" + path + "' is refused: nested " + std::to_string(depth) + " levels deep",
                   "The players list " + path + " is corrupted; it is moved aside"});
        const Players players = readPlayers(storage());
        for (const char* name : kPlayers) {
            ASSERT_EQ(1u, players.progress.count(name)) << name << " is lost";
            EXPECT_EQ(progressOf(name), players.progress.at(name));
        }
    } else {
        for (const char* row : {"is refused", "corrupted", "rebuilt"})
            EXPECT_EQ(text.find(row), std::string::npos) << row << "\n" << text;
        expectSeededPlayers(storage());
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, DeepPlayersFileUnderASmallStack,
                         ::testing::Combine(::testing::ValuesIn(kDeepFiles), ::testing::Range(1, 6)),
                         [](const ::testing::TestParamInfo<std::tuple<DeepFile, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "Start" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
