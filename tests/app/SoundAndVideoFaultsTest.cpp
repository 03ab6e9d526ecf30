// The game executable on the demo data with its sound and video failing from outside: files whose
// reads end early (cut short, or rewritten in place by an updater while the game reads them), and
// a sound library that does not return from its last calls at exit (a sound server that was
// stopped). The calls fail through libqor_faults (support/faults/Faults.h), preloaded, or the
// server is a real one of the test's own, stopped.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/SoundServer.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

// --- a sound or video file whose reads end early -------------------------------------------------

struct EarlyEndCase {
    const char* name;
    const char* file;  // the demo's file whose reads end
    const char* plan;  // from which read on (reads of that file, counted from its opening)
    bool oggMusic;     // the music in Ogg Vorbis instead of the demo's WAV
};

void PrintTo(const EarlyEndCase& c, std::ostream* out) { *out << c.name; }

class FilesWhoseReadsEndEarly : public WorldAroundTheGame, public ::testing::WithParamInterface<EarlyEndCase> {};

// From its nth read on, every read of the file finds nothing more (as when the file is cut short,
// or truncated by an updater that writes it again in place). The game ends by itself as asked,
// with status 0; a row names the file and says it ended before its length; that track is silent,
// or that video stops. With the Ogg Vorbis music (and the video's Ogg Vorbis soundtrack) the
// game used to spin for good while opening the file.
TEST_P(FilesWhoseReadsEndEarly, GiveARowNamingTheFileAndTheGameEndsAsAsked) {
    const EarlyEndCase& c = GetParam();
    const std::string game = gameWithMusic(c.oggMusic);

    // No row per failed call: a game spinning on a file would write them for ever.
    const int status = run("run.txt", {}, withFaults(std::string("read:path=") + c.file + ":" + c.plan, "0"), game);
    const std::string text = said("run.txt");
    ASSERT_NE(status, GameProcess::kTimedOut) << "the game hung on the file\n" << text;
    EXPECT_EQ(0, status) << text;
    expectRowsAndTheLogClosed(text, {std::string(c.file) + "' ends at byte", "Frames rendered: 20"});
}

INSTANTIATE_TEST_SUITE_P(
    Demo, FilesWhoseReadsEndEarly,
    ::testing::Values(
        // Read 4 comes once the Vorbis headers are in: the end of the file is looked for next.
        EarlyEndCase{"OggMusicWhileOpening", "music.wav", "nth=4:count=0:ret=0", true},
        EarlyEndCase{"WavMusic", "music.wav", "nth=6:count=0:ret=0", false},
        EarlyEndCase{"VoiceWhilePlaying", "voice.wav", "nth=7:count=0:ret=0", false},
        EarlyEndCase{"SoundEffect", "click.wav", "nth=1:count=0:ret=0", false},
        EarlyEndCase{"Video", "Window.webm", "nth=3:count=0:ret=0", false},
        EarlyEndCase{"VideoSoundtrackWhileOpening", "WindowHum.ogg", "nth=4:count=0:ret=0", false}),
    [](const ::testing::TestParamInfo<EarlyEndCase>& info) { return std::string(info.param.name); });

// --- a sound library that does not return at exit ----------------------------------------------

struct StuckCallCase {
    const char* name;
    const char* plan;
};

void PrintTo(const StuckCallCase& c, std::ostream* out) { *out << c.name; }

class StuckSoundLibraryAtExit : public WorldAroundTheGame, public ::testing::WithParamInterface<StuckCallCase> {};

// One of the sound library's last calls never returns (a sound server stopped with SIGSTOP, a
// mixer gone astray after the clock stepped back). The players' closing save is done before it,
// the exit waits a few seconds on the library, says so, finishes the log and ends with status 0.
// The game used to wait for good.
TEST_P(StuckSoundLibraryAtExit, TheExitGivesUpOnItAfterTheSaveAndEndsWithItsStatus) {
    const StuckCallCase& c = GetParam();
    seedPlayers(storage());
    const int status = run("run.txt", {}, withFaults(c.plan, "0"), gameWithStartScript(kClosingMark));
    const std::string text = said("run.txt");
    ASSERT_NE(status, GameProcess::kTimedOut) << "the exit waited on the sound library\n" << text;
    EXPECT_EQ(0, status) << text;
    // The library is given up on after the players' save.
    expectSoundLibraryGivenUpAfterTheSave(text, "The sound library did not answer within");
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "the closing did not reach the player's file";
}

INSTANTIATE_TEST_SUITE_P(Demo, StuckSoundLibraryAtExit,
                         ::testing::Values(StuckCallCase{"DestroyContext", "alcDestroyContext:block=1"},
                                           // The first call makes the context current at start.
                                           StuckCallCase{"ReleaseContext", "alcMakeContextCurrent:nth=2:block=1"},
                                           StuckCallCase{"CloseDevice", "alcCloseDevice:block=1"}),
                         [](const ::testing::TestParamInfo<StuckCallCase>& info) { return std::string(info.param.name); });

// --- a real sound server that stops answering ---------------------------------------------------

// The sound server stops (SIGSTOP: a server frozen by a debugger, a session suspended) while the
// game plays its music through it, then the player quits. The sound library's last calls wait on
// the server for good: the exit gives up on the library after a few seconds, saves the players
// first, finishes the log and ends with its status. Nothing enters the library again after it
// was given up on, its own exit handler included (that handler would find the device still open,
// its server thread and the stuck call inside the server's library, which it unloads); OpenAL
// Soft says so on standard errors when it runs ("alc_cleanup: 1 device not closed").
TEST_F(WorldAroundTheGame, AStoppedSoundServerDoesNotHoldTheQuit) {
    TempFolder folder("qor-sound-server");
    OwnSoundServer server(folder.path());
    if (!server.ready()) GTEST_SKIP() << server.whyNot();
    seedPlayers(storage());
    auto variables = environment();
    for (const auto& [name, value] : server.clientVariables()) variables[name] = value;
    variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
    variables["ALSOFT_LOGLEVEL"] = "1";  // the library's errors on standard errors
    GameProcess game(gameWithStartScript(kClosingMark), variables, out("run.txt"));
    ASSERT_TRUE(game.started());
    // Playing: the game's frames are up and its sound reaches the server.
    ASSERT_TRUE(waitForText(out("run.txt"), "First frame presented", kRunSeconds)) << said("run.txt");
    ASSERT_TRUE(waitUntil([&] { return server.said().find("Created input") != std::string::npos; }, kRunSeconds))
        << "the game's sound did not reach the server\n" << said("run.txt") << server.said();
    server.stop();
    game.signal(SIGTERM);
    const int status = game.wait(kRunSeconds);
    const std::string text = said("run.txt");
    ASSERT_NE(status, GameProcess::kTimedOut) << "the quit waited on the stopped sound server\n" << text;
    EXPECT_EQ(0, status) << text;
    expectSoundLibraryGivenUpAfterTheSave(text, "The sound library did not answer within 3 seconds");
    EXPECT_EQ(text.find("AL lib:", text.find("Log finished.")), std::string::npos)
        << "the sound library was entered again after the log finished\n" << text;
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "the closing did not reach the player's file";
}

}  // namespace
