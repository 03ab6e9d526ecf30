// The game executable on the demo data with its sound and video failing from outside: files whose
// reads end early (cut short, or rewritten in place by an updater while the game reads them), a
// sound library that does not return from its last calls at exit (a sound server that was
// stopped), the whole game stopped for a while (SIGSTOP and SIGCONT, as Ctrl+Z and fg or a paused
// virtual machine), and a sound server that goes away and comes back. The calls fail through
// libqor_faults (support/faults/Faults.h), preloaded, or the server is a real one of the test's
// own (support/SoundServer.h).
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/SoundServer.h"
#include "support/ToneFiles.h"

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
    QORTest::caseName);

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
                         QORTest::caseName);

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

// --- the game's music through a stall, and through a lost sound server ------------------------

using Clock = std::chrono::steady_clock;

// A row the start script writes every few frames about its own music: a 100-second track that
// does not loop, played from the start. (Its frame number keeps the log from folding rows that
// tell the same place.)
struct MusicRow {
    double position = -1;
    double duration = -1;
    bool playing = false;
};

const char* const kMusicRow = "Stall test music at ";

class MusicThroughTheWorld : public WorldAroundTheGame {
protected:
    std::string gameWithLongMusic() {
        GameCopy copy(gameExecutable(), installed.path());
        EXPECT_TRUE(copy.copied());
        const fs::path data = installed.path() / "Data";
        linkData(demoData(), data, {"Scripts/Init.lua", "Sounds/Long.wav"});
        const std::vector<uint8_t> tone = makeWav({22050, 1, 100.0, 330, 0.37, 16});
        writeFile(data / "Sounds" / "Long.wav", std::string(tone.begin(), tone.end()));
        writeStartScript(data, std::string(kClosingMark) +
                                   afterTheDemoEachFrame(
                                       "        if frames % 5 == 0 then\n"
                                       "            WriteInfo(string.format(\"" + std::string(kMusicRow) +
                                           "%.3f of %.3f, playing %s (frame %d)\", stallMusic:getTimePosition(),\n"
                                           "                stallMusic:getDuration(), tostring(stallMusic:isPlaying()), frames))\n"
                                           "        end\n",
                                       "    stallMusic = CreateMusicTrack(\"Data/Sounds/Long.wav\")\n"
                                       "    stallMusic:setVolume(0.8)\n"
                                       "    stallMusic:play()\n"));
        return copy.path();
    }
    // The rows written so far, in order.
    std::vector<MusicRow> musicRows() const {
        std::vector<MusicRow> rows;
        const std::string text = said("run.txt");
        for (size_t at = text.find(kMusicRow); at != std::string::npos; at = text.find(kMusicRow, at + 1)) {
            MusicRow row;
            char playing[8] = {};
            if (std::sscanf(text.c_str() + at + std::strlen(kMusicRow), "%lf of %lf, playing %7s", &row.position,
                            &row.duration, playing) == 3) {
                row.playing = std::string(playing) == "true";
                rows.push_back(row);
            }
        }
        return rows;
    }
    MusicRow lastRow() const {
        const std::vector<MusicRow> rows = musicRows();
        return rows.empty() ? MusicRow() : rows.back();
    }
    // Waits for `count` more rows than there are now; the last of them.
    MusicRow nextRows(size_t count) const {
        const size_t now = musicRows().size();
        EXPECT_TRUE(waitUntil([&] { return musicRows().size() >= now + count; }, kRunSeconds)) << said("run.txt");
        return lastRow();
    }
};

struct StallCase {
    const char* name;
    bool soundServer;  // else OpenAL's null output
    double seconds;
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class AStoppedGame : public MusicThroughTheWorld, public ::testing::WithParamInterface<StallCase> {};

// The whole game stops for a few seconds (SIGSTOP, then SIGCONT), as with Ctrl+Z and fg, a paused
// virtual machine or a machine swapping, while its music streams. Its read-ahead thread is
// stopped too, so the music's source plays its queue and runs dry; OpenAL's null output even
// plays the whole stall's worth at once on the continue. Three seconds after the continue the
// music plays on, no further than where it stood before the stop plus the wall time that passed:
// it used to race to its end (and the track ended) within moments of the continue. The game then
// ends as asked, with its players saved.
TEST_P(AStoppedGame, ItsMusicPlaysOnFromWhereItWas) {
    const StallCase& c = GetParam();
    // A sound server only for the cases that play through one.
    TempFolder folder("qor-sound-server");
    std::optional<OwnSoundServer> server;
    if (c.soundServer) {
        server.emplace(folder.path());
        if (!server->ready()) GTEST_SKIP() << server->whyNot();
    }
    seedPlayers(storage());
    auto variables = environment();
    if (server)
        for (const auto& [name, value] : server->clientVariables()) variables[name] = value;
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    GameProcess game(gameWithLongMusic(), variables, out("run.txt"));
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitUntil([&] { return lastRow().position >= 1.0; }, kRunSeconds)) << said("run.txt");
    const MusicRow before = lastRow();
    const Clock::time_point stopped = Clock::now();
    game.signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::duration<double>(c.seconds));
    game.signal(SIGCONT);
    const Clock::time_point continued = Clock::now();
    // The first row written three seconds after the continue.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const MusicRow after = nextRows(1);
    const double wall = since(stopped);
    EXPECT_TRUE(after.playing) << said("run.txt");
    EXPECT_GE(after.position, before.position + 1.0) << "it did not play on after the continue";
    // A row is written a few frames after the place it tells: a second for that.
    EXPECT_LE(after.position, before.position + wall + 1.0)
        << "it went " << after.position - before.position << " s on in " << wall << " s ("
        << since(continued) << " s after the continue)";
    EXPECT_NEAR(after.duration, 100.0, 0.01);

    game.signal(SIGTERM);
    const int status = game.wait(kRunSeconds);
    const std::string text = said("run.txt");
    ASSERT_NE(status, GameProcess::kTimedOut) << text;
    EXPECT_EQ(0, status) << text;
    expectRowsAndTheLogClosed(text, {"Shutdown: profiles manager destroyed."});
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "the closing did not reach the player's file";
}

// A longer stall is the same to the engine: QOR_LONG_STALLS=1 adds 20 and 60 seconds.
std::vector<StallCase> stallCases() {
    std::vector<StallCase> cases = {{"NullOutput3s", false, 3}, {"SoundServer3s", true, 3}};
    if (std::getenv("QOR_LONG_STALLS")) {
        cases.push_back({"NullOutput20s", false, 20});
        cases.push_back({"SoundServer60s", true, 60});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Music, AStoppedGame, ::testing::ValuesIn(stallCases()),
                         QORTest::caseName);

struct ServerGoneCase {
    const char* name;
    bool back;  // the server starts again before the quit
};

void PrintTo(const ServerGoneCase& c, std::ostream* out) { *out << c.name; }

class ASoundServerGoneAway : public MusicThroughTheWorld, public ::testing::WithParamInterface<ServerGoneCase> {};

const char* const kLostRow = "Audio: the sound output was lost";
const char* const kBackRow = "Audio: the sound output is back";

// The sound server is killed while the game plays through it. A row says so at once (OpenAL's
// own line on standard errors was all there was); the game plays on, its music going on in
// silence by the wall clock and still playing. Once the server is started again a row says that
// sound is back, the game's sound reaches the server again and the music goes on from where the
// clock has brought it. A quit while the server is gone, or after its return, ends the game at
// once with its players saved, the library's last calls not given up on.
TEST_P(ASoundServerGoneAway, IsARowAndTheSoundComesBackWithIt) {
    const ServerGoneCase& c = GetParam();
    TempFolder folder("qor-sound-server");
    OwnSoundServer server(folder.path());
    if (!server.ready()) GTEST_SKIP() << server.whyNot();
    seedPlayers(storage());
    auto variables = environment();
    for (const auto& [name, value] : server.clientVariables()) variables[name] = value;
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    GameProcess game(gameWithLongMusic(), variables, out("run.txt"));
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitUntil([&] { return lastRow().position >= 1.0; }, kRunSeconds)) << said("run.txt");
    ASSERT_EQ(server.playingStreams(), 1) << server.said();

    server.kill();
    const Clock::time_point killed = Clock::now();
    ASSERT_TRUE(waitForText(out("run.txt"), kLostRow, kRunSeconds)) << said("run.txt");
    EXPECT_LT(since(killed), 5.0) << "the loss was noticed only after " << since(killed) << " s";
    // Gone: the music plays on in silence, by the wall clock.
    const MusicRow gone = nextRows(2);
    const Clock::time_point goneAt = Clock::now();
    const MusicRow later = nextRows(10);
    EXPECT_TRUE(later.playing) << said("run.txt");
    EXPECT_GT(later.position, gone.position) << said("run.txt");
    // A row is written a few frames after the place it tells: a second for that.
    EXPECT_LE(later.position, gone.position + since(goneAt) + 1.0) << said("run.txt");

    if (c.back) {
        ASSERT_TRUE(server.start()) << server.said();
        ASSERT_TRUE(waitForText(out("run.txt"), kBackRow, kRunSeconds)) << said("run.txt");
        const MusicRow back = nextRows(2);
        EXPECT_TRUE(back.playing);
        EXPECT_GE(back.position, later.position) << said("run.txt");
        EXPECT_LE(back.position, gone.position + since(goneAt) + 1.0) << said("run.txt");
        EXPECT_EQ(server.playingStreams(), 1) << server.said();
        // A new output may start with a moment of silence on a busy machine: the sound has to come.
        EXPECT_TRUE(waitUntil([&] { return server.loudestPlayed(0.3) > 0.01; }, 60))
            << "the game's sound does not reach the server again";
    }

    game.signal(SIGTERM);
    const int status = game.wait(kRunSeconds);
    const std::string text = said("run.txt");
    ASSERT_NE(status, GameProcess::kTimedOut) << "the quit waited on the sound server\n" << text;
    EXPECT_EQ(0, status) << text;
    expectRowsAndTheLogClosed(text, {"Shutdown: profiles manager destroyed."});
    EXPECT_EQ(text.find("did not answer"), std::string::npos) << text;
    EXPECT_EQ(countOf(text, kLostRow), 1) << text;
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "the closing did not reach the player's file";
}

INSTANTIATE_TEST_SUITE_P(Music, ASoundServerGoneAway,
                         ::testing::Values(ServerGoneCase{"QuitWhileGone", false}, ServerGoneCase{"QuitAfterItsReturn", true}),
                         QORTest::caseName);

}  // namespace
