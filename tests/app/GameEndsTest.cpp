// The game executable ending where its ordered shutdown cannot run: memory that cannot be had, a
// GL driver that cannot be loaded (the X server refuses the context), exit() called from inside a
// call while the game runs, the display breaking inside a call that makes or changes the window,
// its icon or a cursor. Each ends with its status, its log's last rows and its players kept (and
// saved), never with a signal or a sanitizer report.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QOREngine;
using namespace QORTest;

namespace {

// The file's identity on disk: an atomic rewrite (a save) gives it a new one.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class GameEnds : public WorldAroundTheGame {
protected:
    // Every row starts with the seeded players, the current one's file as it was written.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
        m_seeded = inodeOf(currentStateFile());
    }
    // The current player's state file: the game's closing save rewrites it, and nothing else at
    // the start of a game whose players are all there.
    std::string currentStateFile() const { return data() + "Player 1_state.xml"; }
    // A game that ended at once: its rows and its log's last one, no sanitizer report, its players
    // whole and saved (the current player's file rewritten since it was seeded).
    void expectEndedWithPlayersSaved(const std::string& text, const std::vector<std::string>& rows) {
        expectRowsAndTheLogClosed(text, rows);
        // Before the players are read here: reading them saves them too.
        EXPECT_NE(m_seeded, inodeOf(currentStateFile())) << "the players were not saved";
        expectSeededPlayers(storage());
    }

    ino_t m_seeded = 0;
};

// --- memory that cannot be had -----------------------------------------------------------------

struct MemoryCase {
    const char* name;
    const char* plan;   // for the main thread: every allocation from this size up fails
    const char* where;  // as the row says it
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class MemoryThatCannotBeHad : public GameEnds, public ::testing::WithParamInterface<MemoryCase> {};

// As under an address-space limit: large allocations fail first. At the start it is the built-in
// font's description (read by the XML reader), during a frame a text's glyph geometry.
TEST_P(MemoryThatCannotBeHad, EndsTheGameWithItsPlayersSaved) {
    const MemoryCase& c = GetParam();
    const int status = run("run.txt", {}, withFaults(c.plan));
    const std::string text = said("run.txt");
    EXPECT_EQ(1, status) << "status 1, not an abort (-2006)\n" << text;
    expectEndedWithPlayersSaved(text,
                                {std::string("Not enough memory: an allocation failed ") + c.where,
                                 "Message box 'Error': There is not enough memory for the game to go on."});
}

INSTANTIATE_TEST_SUITE_P(
    Where, MemoryThatCannotBeHad,
    ::testing::Values(MemoryCase{"AtTheStart", "new:size=49152:thread=main:count=0", "while the game started"},
                      MemoryCase{"DuringAFrame", "new:size=200000:thread=main:count=0", "during a frame"}),
    QORTest::caseName);

// Every allocation of one of the engine's other threads fails (the faults library picks the thread
// by its name): that thread has no memory even for a row. It hands the end over to the main
// thread, which ends the game as above: the row names the thread, the players are saved, status 1.
// It used to end in an abort from inside the thread (the end itself needed memory there).
struct ThreadMemoryCase {
    const char* name;
    const char* plan;
    const char* where;  // as the row says it
    bool oggMusic;      // the demo's music in Ogg Vorbis (decoded through libvorbisfile's callbacks)
};

void PrintTo(const ThreadMemoryCase& c, std::ostream* out) { *out << c.name; }

class MemoryThatAnotherThreadCannotHave : public GameEnds, public ::testing::WithParamInterface<ThreadMemoryCase> {};

TEST_P(MemoryThatAnotherThreadCannotHave, EndsTheGameWithItsPlayersSaved) {
    const ThreadMemoryCase& c = GetParam();
    const std::string game = gameWithMusic(c.oggMusic);
    // Long enough a run that the failure comes before it would end by itself.
    const int status = run("run.txt", {}, [&] {
        auto changes = withFaults(c.plan);
        changes["QOR_EXIT_AFTER_FRAMES"] = "300";
        return changes;
    }(), game);
    const std::string text = said("run.txt");
    EXPECT_EQ(1, status) << "status 1, not an abort (-2006)\n" << text;
    EXPECT_NE(text.find("qor-faults: new #"), std::string::npos) << "no allocation failed\n" << text;
    expectEndedWithPlayersSaved(text,
                                {std::string("Not enough memory: an allocation failed ") + c.where +
                                     ", and the game cannot go on.",
                                 "Message box 'Error': There is not enough memory for the game to go on."});
}

INSTANTIATE_TEST_SUITE_P(
    Where, MemoryThatAnotherThreadCannotHave,
    ::testing::Values(
        // From its first allocation on: a failed load, then its row. The main thread waits for
        // the loads it asked for at the start.
        ThreadMemoryCase{"ResourceLoader", "new:thread=qor-loader:count=0", "on the resource loader's thread", false},
        // From its first allocation on, which comes with the first pass over the music's stream.
        ThreadMemoryCase{"AudioWorker", "new:thread=qor-audio:count=0", "on the audio read-ahead thread", false},
        // From the row of a failed read of the music on: the row is written inside libvorbisfile's
        // read callback, which lets nothing through the library's frames.
        ThreadMemoryCase{"InsideALibraryCallback",
                         "read:path=music.wav:thread=qor-audio:errno=EIO;new:thread=qor-audio:afterfault=1:count=0",
                         "on the audio read-ahead thread and nothing caught it", true}),
    QORTest::caseName);

// --- a GL driver that cannot be loaded ---------------------------------------------------------

// The X server has GLX, the game's GL library finds no driver (its drivers' folder is wrong): the
// server refuses the context with a protocol error. Xlib's default handler would end the process
// from inside SDL's window creation, through exit handlers that crashed.
TEST_F(GameEnds, AGLDriverThatCannotBeLoadedEndsTheStartWithoutAWindow) {
    OwnDisplay display("1920x1080x24");  // its own GL driver found: only the game's is missing
    ASSERT_FALSE(display.name().empty());
    const int status = run("run.txt", {}, {{"DISPLAY", display.name()}, {"LIBGL_DRIVERS_PATH", "/nonexistent"}});
    const std::string text = said("run.txt");
    EXPECT_EQ(1, status) << text;
    expectRowsAndTheLogClosed(text, {"The X server refused a request: BadValue", "The game cannot run without its window."});
    expectSeededPlayers(storage());
}

// --- exit() from inside a call while the game runs ---------------------------------------------

// A script's os.exit is exit() called from inside the Lua library, as a library's own exit()
// would be: at the start (in the start script) or during a frame (in an update handler). The
// process ends with that status, its players saved (the mark the script left reaches the file)
// and its log closed.
struct ExitCase {
    const char* name;
    const char* script;  // after the demo's start script
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class ExitWhileRunning : public GameEnds, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitWhileRunning, EndsTheGameWithItsStatusAndItsPlayersSaved) {
    const std::string game = gameWithStartScript(GetParam().script);
    const int status = run("run.txt", {}, {{"QOR_EXIT_AFTER_FRAMES", "100"}}, game);
    const std::string text = said("run.txt");
    EXPECT_EQ(3, status) << text;
    expectRowsAndTheLogClosed(text, {"The game was ended from inside a call (exit status 3)"});
    expectSeededPlayers(storage());
    // The mark that the script left on the current player, unsaved, for the save to write.
    EXPECT_TRUE(playerHasState(storage(), "mark")) << "the players were not saved";
}

#define QOR_MARK_PLAYER "ProfilesManager:getCurrentProfile():getGameState():setState(\"mark\", \"set\")\n"
INSTANTIATE_TEST_SUITE_P(
    When, ExitWhileRunning,
    ::testing::Values(ExitCase{"InTheStartScript", QOR_MARK_PLAYER "os.exit(3)\n"},
                      ExitCase{"DuringAFrame", "local frames = 0\n"
                                               "getGameRoot().onUpdate:add(function()\n"
                                               "    frames = frames + 1\n"
                                               "    if frames == 5 then\n"
                                               "        " QOR_MARK_PLAYER
                                               "        os.exit(3)\n"
                                               "    end\n"
                                               "end)\n"}),
    QORTest::caseName);
#undef QOR_MARK_PLAYER

// --- the display breaks inside a call that makes or changes what the game has on it ------------

struct FragileCase {
    const char* name;
    const char* plan;    // the call inside which the X server ends (kill= follows)
    const char* script;  // after the demo's start script
};

void PrintTo(const FragileCase& c, std::ostream* out) { *out << c.name; }

class DisplayBreaksInside : public GameEnds, public ::testing::WithParamInterface<FragileCase> {};

// The test's own X server is ended from inside the call (the faults library's display calls), so
// the connection breaks there and nowhere else. The game cannot return into SDL's call: it ends
// at once, and its players are saved on the way (their files rewritten).
TEST_P(DisplayBreaksInside, TheGameEndsAtOnceWithItsPlayersSaved) {
    const FragileCase& c = GetParam();
    const std::string game = gameWithStartScript(c.script);
    OwnDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty());
    auto changes = withFaults(std::string(c.plan) + ":kill=" + std::to_string(display.pid()) + ":pass=1");
    changes["DISPLAY"] = display.name();
    changes["QOR_EXIT_AFTER_FRAMES"] = "100";
    const int status = run("run.txt", {}, changes, game);
    const std::string text = said("run.txt");
    EXPECT_EQ(1, status) << text;
    expectEndedWithPlayersSaved(text,
                                {"The connection to the display '" + display.name() + "' was lost",
                                 "The display went while the window was being set up: the game ends now."});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DisplayBreaksInside,
    ::testing::Values(FragileCase{"WindowCreation", "window:nth=2", ""},  // the first is the probe window
                      FragileCase{"Restyle", "restyle:nth=1", "Platform:getWindow():setFullscreen(true)\n"},
                      FragileCase{"IconUpload", "icon:nth=1", ""},
                      FragileCase{"CursorUpload", "cursor:nth=1", ""},
                      // The first cursor (SDL's hand) asks the server about its extensions and
                      // waits for the answer, once for all cursors; the second (the arrow) only
                      // sends requests, which stay in Xlib's buffer until the calls' end sends them.
                      FragileCase{"SecondCursorUpload", "cursor:nth=2", ""}),
    QORTest::caseName);

}  // namespace
