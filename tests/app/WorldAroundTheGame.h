#pragma once
// The game executable on the demo data, started as a player's machine treats it: what the rows
// that run it share. Each row checks what the player gets (the game's status, its log, the
// players and their progress at the next start), not how the engine gets there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Core/Serialization/ProfilesManager.h"
#include "Main/QORApplicationDescriptor.h"
#include "support/GameProcess.h"
#include "support/TestSupport.h"

namespace QORTest {

extern const char* const kStorage;  // the demo's storage folder under a data home
// The players the rows start with: the demo's own player (current) and two more, each with
// progress of its own.
extern const char* const kPlayers[3];
const double kRunSeconds = 180;  // a run under the sanitizers on a loaded machine ends well within
// How long after a quit signal's taking (GameProcess::signalTaken) the next one comes to be a
// request of its own: the stop's three seconds, and room for a busy machine, where the handler may
// read the clock a moment after the signal was taken.
constexpr std::chrono::milliseconds kPastTheStop{3500};

std::string progressOf(const std::string& name);

// The players a storage folder holds, as the engine reads them at a start: name -> progress, and
// the current one. Read in this process, on the files the game left.
struct Players {
    std::map<std::string, std::string> progress;
    std::string current;
};

// The profiles manager of this process on a storage folder, gone with the object.
class PlayersIn {
public:
    // With the save key the game runs under.
    explicit PlayersIn(const std::string& storage, const std::string& saveKey = "");
    ~PlayersIn();
    QOREngine::ProfilesManager* manager();

private:
    QOREngine::QORApplicationDescriptor m_descriptor;
};

void seedPlayers(const std::string& storage, const std::string& saveKey = "");
// The player `name` of a storage folder's players makes its progress (progressOf), saved.
void makeProgress(const std::string& storage, const std::string& name);
Players readPlayers(const std::string& storage, const std::string& saveKey = "");
// The seeded players are all there with their progress, "Player 1" current.
void expectSeededPlayers(const std::string& storage, const std::string& saveKey = "");

bool isRoot();
// Root reads and writes whatever the permissions say: the game then runs without the two
// capabilities that let it, so that a mode or an owner keeps it out as it keeps a player out.
std::vector<std::string> asAPlayer();
// Why a game cannot be started as a player here (empty when it can): root without the right to
// give up capabilities (a restricted container) cannot.
std::string whyNotAsAPlayer();

// A file as it is on disk: a save (written aside and renamed into place) gives it another stamp,
// even where the file system hands a freed inode number out again. Empty when there is none.
std::string stampOf(const std::string& path);

// A players' file's text with a chain of elements under its checked element (the last root child
// named `element`), the whole document `depth` levels deep, and its checksum made again: a file
// the game takes as intact.
std::string deepenedPlayersFile(const std::string& text, const std::string& element, size_t depth);

// The game's copy in a folder of its own with the demo's data: every entry of Data/ linked, but
// the paths under it that a row writes itself (and the folders on their way, made real).
void linkData(const std::filesystem::path& from, const std::filesystem::path& to, const std::vector<std::string>& own,
              const std::string& prefix = "");
std::filesystem::path demoData();
// In a game copy's Data folder (linked with "Scripts/Init.lua" left out): a start script that runs
// the demo's, then `after`.
void writeStartScript(const std::filesystem::path& data, const std::string& after);
// For after the demo's start script: an initGame that runs the demo's and the Lua lines `setUp`
// (their locals seen by `eachFrame`), then runs the Lua lines `eachFrame` at every frame, with
// `frames` the frames counted so far (this one included).
std::string afterTheDemoEachFrame(const std::string& eachFrame, const std::string& setUp = "");
// For after the demo's start script: an appWillClose that, after the demo's own, leaves the state
// "closing" on the current player. It reaching the player's file shows that appWillClose and the
// players' closing save ran.
extern const char* const kClosingMark;
// Whether "Player 1" of a storage folder's players has the state `key` (a mark a script left).
bool playerHasState(const std::string& storage, const std::string& key);

// The variables that make a run's calls fail as the plan says (support/faults/Faults.h): the
// library preloaded (before the sanitizers' runtime, which is told to allow it), each failed call
// told on standard errors ("qor-faults: ..."); log: QOR_FAULTS_LOG's value.
std::map<std::string, std::string> withFaults(const std::string& plan, const std::string& log = "1");

// Everything a process writes to a pipe, read as it comes (a pipe has no file-size limit): a
// game's standard output apart from its standard errors, say.
class PipeReader {
public:
    PipeReader() {
        if (pipe2(m_fds, O_CLOEXEC) != 0) return;
        m_reader = std::thread([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t count = read(m_fds[0], buffer, sizeof(buffer));
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) break;
                m_text.append(buffer, size_t(count));
            }
        });
    }
    ~PipeReader() { text(); }
    int writeEnd() const { return m_fds[1]; }
    // Once the writer started: this process's write end goes, and the text comes when the
    // writer's does.
    const std::string& text() {
        if (m_fds[1] >= 0) close(m_fds[1]);
        m_fds[1] = -1;
        if (m_reader.joinable()) m_reader.join();
        if (m_fds[0] >= 0) close(m_fds[0]);
        m_fds[0] = -1;
        return m_text;
    }

private:
    int m_fds[2] = {-1, -1};
    std::thread m_reader;
    std::string m_text;
};

class WorldAroundTheGame : public ::testing::Test {
protected:
    std::map<std::string, std::string> environment() const {
        return {{"XDG_DATA_HOME", home.str()},
                {"XDG_CONFIG_HOME", config.str()},
                {"XDG_RUNTIME_DIR", runtime.str()},
                {"ALSOFT_DRIVERS", "null"},
                {"QOR_TEST_MODE", "1"},
                {"QOR_WINDOWED", "1"},
                {"QOR_EXIT_AFTER_FRAMES", "20"}};
    }
    std::string storage() const { return home.str() + "/" + kStorage; }
    std::string data() const { return storage() + "data/"; }
    std::filesystem::path out(const std::string& name) const { return output.path() / name; }
    std::string said(const std::string& name) const { return readFile(out(name)); }
    static void expectNoSanitizerReport(const std::string& text) {
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                   "WARNING: ThreadSanitizer"})
            EXPECT_EQ(text.find(report), std::string::npos) << report << "\n" << text;
    }
    // A start under a small stack (`limit` is prlimit's, "--stack=65536" for ulimit -s 64). Drawn
    // with Mesa's softpipe and no compiled vertex stage: llvmpipe compiles its shaders with LLVM on
    // the drawing thread, which takes more stack than that (the driver's own need, met by the size
    // of a thread's usual stack; it showed only where the shader cache was cold). The engine's own
    // use of the stack stays tested.
    static GameProcessOptions onASmallStack(std::map<std::string, std::string>& changes, const char* limit) {
        changes["GALLIUM_DRIVER"] = "softpipe";
        changes["DRAW_USE_LLVM"] = "0";
        GameProcessOptions options;
        options.through = {"prlimit", limit, "--"};
        return options;
    }
    // A run's output holds each of the rows and the log's last one, and no sanitizer report.
    static void expectRowsAndTheLogClosed(const std::string& text, const std::vector<std::string>& rows) {
        for (const std::string& row : rows) EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
        EXPECT_NE(text.find("Log finished."), std::string::npos) << text;
        expectNoSanitizerReport(text);
    }
    // The row of a second quit request by the signal named (e.g. "SIGTERM") in a run's output, its
    // seconds given to the tenth: at least the stop's three, and no more than have gone by since the
    // test sent the first request (the row is there, so both requests came before now).
    static void expectSecondRequestRow(const std::string& text, const std::string& signal,
                                       std::chrono::steady_clock::time_point firstSent) {
        const double atMost = since(firstSent);
        const size_t at = text.find("A second quit request (" + signal + ") came ");
        ASSERT_NE(at, std::string::npos) << "no second request's row for " << signal << "\n" << text;
        const std::string row = text.substr(at, text.find('\n', at) - at);
        static const std::regex form("A second quit request \\([A-Z]+\\) came ([0-9]+\\.[0-9]) seconds after the "
                                     "first, and the game has not closed: it ends now\\.");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(row, match, form)) << row;
        const double seconds = std::stod(match[1].str());
        EXPECT_GE(seconds, 3.0) << row;
        EXPECT_LE(seconds, atMost + 0.05) << row;
    }
    // A second start with these variables (its output in "second.txt") is refused as the
    // single-instance guard refuses one: status 255 (exit code -1) and the row saying so.
    void expectSecondStartRefused(const std::map<std::string, std::string>& variables,
                                  const GameProcessOptions& options = {}) {
        {
            GameProcess second(gameExecutable(), variables, out("second.txt"), options);
            ASSERT_TRUE(second.started());
            EXPECT_EQ(255, second.wait(kRunSeconds)) << said("second.txt");
        }
        EXPECT_NE(said("second.txt").find("An instance of Quillmere Ostrowyn is already running."), std::string::npos)
            << said("second.txt");
    }
    // A copy of the game (in `installed`) whose start script is the demo's followed by `after`.
    std::string gameWithStartScript(const std::string& after) {
        GameCopy copy(gameExecutable(), installed.path());
        EXPECT_TRUE(copy.copied());
        linkData(demoData(), installed.path() / "Data", {"Scripts/Init.lua"});
        writeStartScript(installed.path() / "Data", after);
        return copy.path();
    }
    // A copy of the game (in `installed`) on the demo's data; with oggMusic its music is the
    // demo's Ogg Vorbis hum under the WAV's name (the engine knows a sound file by its first
    // bytes, not by its name), so that it is decoded through libvorbisfile's callbacks.
    std::string gameWithMusic(bool oggMusic) {
        GameCopy copy(gameExecutable(), installed.path());
        EXPECT_TRUE(copy.copied());
        const std::filesystem::path data = installed.path() / "Data";
        linkData(demoData(), data, oggMusic ? std::vector<std::string>{"Sounds/Demo/music.wav"} : std::vector<std::string>{});
        if (oggMusic)
            std::filesystem::copy_file(demoData() / "Videos" / "WindowHum.ogg", data / "Sounds" / "Demo" / "music.wav");
        return copy.path();
    }
    // A run's output shows the sound library given up on after the players' save, the log closed.
    static void expectSoundLibraryGivenUpAfterTheSave(const std::string& text, const std::string& row) {
        const size_t saved = text.find("Shutdown: profiles manager destroyed.");
        ASSERT_NE(saved, std::string::npos) << text;
        EXPECT_LT(saved, text.find(row)) << text;
        expectRowsAndTheLogClosed(text, {row});
    }
    // A run of the demo (or of a copy of the game) that ends by itself; its status.
    int run(const std::string& name, const GameProcessOptions& options = {},
            const std::map<std::string, std::string>& changes = {},
            const std::string& executable = gameExecutable()) {
        auto variables = environment();
        for (const auto& [key, value] : changes) variables[key] = value;
        GameProcess game(executable, variables, out(name), options);
        EXPECT_TRUE(game.started());
        return game.wait(kRunSeconds);
    }

    TempFolder home{"qor-world-home"};
    TempFolder config{"qor-world-config"};
    TempFolder runtime{"qor-world-runtime"};
    TempFolder output{"qor-world-output"};
    TempFolder installed{"qor-world-install"};
};

// A table's case of a game started with its players seeded, on an X server of its own, and a
// folder for the marks its script and the test leave each other.
template <class Case>
class SeededGameCase : public WorldAroundTheGame, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(seedPlayers(storage())); }
    OwnDisplay display{"1920x1080x24"};
    const TempFolder marks{"qor-marks"};
};

}  // namespace QORTest
