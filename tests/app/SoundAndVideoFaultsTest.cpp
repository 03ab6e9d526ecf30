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

// A PulseAudio of the test's own: no configuration of the machine's (no default script, no
// session bus, no autospawn), a null sink and its socket in a folder of its own. Stopped, then
// ended (continued first, so that a SIGKILL is not left pending on a stopped process) with the
// object, whatever happens to the test; and with the test program, should that end first.
class OwnSoundServer {
public:
    explicit OwnSoundServer(const fs::path& folder) : m_folder(folder) {
        const std::string socket = (folder / "native").string();
        writeFile(folder / "server.pa", "load-module module-null-sink sink_name=game\n"
                                        "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                                            socket + "\n");
        // The game's side: the server named by PULSE_SERVER, nothing started in its place, and the
        // cookie that the client makes kept here instead of in the player's home.
        writeFile(folder / "client.conf",
                  "autospawn = no\nenable-shm = no\ncookie-file = " + (folder / "cookie").string() + "\n");
        fs::create_directories(folder / "home");
        std::vector<std::string> words = {"pulseaudio", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
                                          "--disallow-exit=yes", "--use-pid-file=no", "--disable-shm=yes",
                                          "--realtime=no", "--high-priority=no", "--log-target=stderr",
                                          "--log-level=info", "-n", "-F", (folder / "server.pa").string()};
        std::vector<std::string> env = {"HOME=" + (folder / "home").string(), "XDG_RUNTIME_DIR=" + folder.string(),
                                        "XDG_CONFIG_HOME=" + (folder / "home").string(),
                                        "DBUS_SESSION_BUS_ADDRESS=disabled:", "PATH=/usr/bin:/bin"};
        std::vector<char*> argv, envp;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string log = (folder / "server.txt").string();
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) dup2(out, 1), dup2(out, 2);
            execvpe("pulseaudio", argv.data(), envp.data());
            _exit(127);
        }
        if (m_pid < 0) return;
        // Ready once its socket takes a connection.
        m_ready = waitUntil([&] { return running() && accepts(socket); }, 60);
        if (m_ready) m_address = "unix:" + socket;
    }
    ~OwnSoundServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGCONT);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    OwnSoundServer(const OwnSoundServer&) = delete;
    OwnSoundServer& operator=(const OwnSoundServer&) = delete;

    bool ready() const { return m_ready; }
    // PULSE_SERVER's value for a client.
    const std::string& address() const { return m_address; }
    std::string clientConfig() const { return (m_folder / "client.conf").string(); }
    std::string said() const { return readFile(m_folder / "server.txt"); }
    void stop() const { kill(m_pid, SIGSTOP); }

private:
    bool running() {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
        m_pid = -1;
        return false;
    }
    static bool accepts(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }

    fs::path m_folder;
    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_address;
};

// The sound server stops (SIGSTOP: a server frozen by a debugger, a session suspended) while the
// game plays its music through it, then the player quits. The sound library's last calls wait on
// the server for good: the exit gives up on the library after a few seconds, saves the players
// first, finishes the log and ends with its status. Nothing enters the library again after it
// was given up on, its own exit handler included (that handler would find the device still open,
// its server thread and the stuck call inside the server's library, which it unloads); OpenAL
// Soft says so on standard errors when it runs ("alc_cleanup: 1 device not closed").
TEST_F(WorldAroundTheGame, AStoppedSoundServerDoesNotHoldTheQuit) {
    if (::system("command -v pulseaudio >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pulseaudio is not installed (tools/install-deps.sh installs it)";
    TempFolder folder("qor-sound-server");
    OwnSoundServer server(folder.path());
    if (!server.ready()) GTEST_SKIP() << "pulseaudio cannot run here:\n" << server.said();
    seedPlayers(storage());
    auto variables = environment();
    variables["ALSOFT_DRIVERS"] = "pulse";
    variables["PULSE_SERVER"] = server.address();
    variables["PULSE_CLIENTCONFIG"] = server.clientConfig();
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
