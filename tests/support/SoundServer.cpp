/*
 * Runs a private pulseaudio as a child process and asks it, through PulseAudio's command-line
 * tools, what it is playing. The constructor writes the settings of server and clients into the
 * given folder and, if the program is found, calls start(), which forks and waits until the socket
 * takes a connection. The process id and the ready flag follow the child's life, while the address
 * outlasts a kill, so clients can find the next server at the same place. Questions about streams
 * and loudness go through runClient(), which collects a tool's output from a file in that folder.
 */
#include "support/SoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace QORTest {

namespace {

// Really connects, because the socket's file can exist with no server listening. The address
// starts zeroed and its last byte is never copied over, so the path stays terminated.
bool accepts(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// For shell words; the text must hold no single quote, as none is escaped.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

OwnSoundServer::OwnSoundServer(const fs::path& folder) : m_folder(folder) {
    writeFile(folder / "server.pa", "load-module module-null-sink sink_name=game\n"
                                    "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                                        (folder / "native").string() + "\n");
    // The game's side: the server named by PULSE_SERVER, nothing started in its place, and the
    // cookie that the client makes kept here instead of in the player's home.
    writeFile(folder / "client.conf",
              "autospawn = no\nenable-shm = no\ncookie-file = " + (folder / "cookie").string() + "\n");
    fs::create_directories(folder / "home");
    if (::system("command -v pulseaudio >/dev/null 2>&1") == 0) start();
}

OwnSoundServer::~OwnSoundServer() { kill(); }

// Looks for the program again to tell a missing one from one that did not start, whose logs are
// then the explanation.
std::string OwnSoundServer::whyNot() const {
    if (m_ready) return std::string();
    if (::system("command -v pulseaudio >/dev/null 2>&1") != 0)
        return "pulseaudio is not installed (tools/install-deps.sh installs it)";
    return "pulseaudio cannot run here:\n" + said();
}

std::map<std::string, std::string> OwnSoundServer::clientVariables() const {
    return {{"ALSOFT_DRIVERS", "pulse"}, {"PULSE_SERVER", m_address}, {"PULSE_CLIENTCONFIG", clientConfig()}};
}

std::string OwnSoundServer::said() const {
    std::string all;
    // start() raises the count before naming its log, so after two starts these are server1.txt
    // and server2.txt.
    for (int start = 1; start <= m_starts; ++start) all += readFile(m_folder / ("server" + std::to_string(start) + ".txt"));
    return all;
}

void OwnSoundServer::stop() const {
    // The guard matters: kill() with -1 would signal every process that this one may signal.
    if (m_pid > 0) ::kill(m_pid, SIGSTOP);
}

void OwnSoundServer::kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGCONT);
    ::kill(m_pid, SIGKILL);
    // Reaps the child so that no zombie stays. Clearing the id then makes a second call, such as
    // the destructor's, do nothing.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_ready = false;
}

bool OwnSoundServer::start() {
    kill();
    const std::string socket = (m_folder / "native").string();
    // A socket left by a killed server refuses connections: it is made anew.
    fs::remove(socket);
    std::vector<std::string> words = {"pulseaudio", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
                                      "--disallow-exit=yes", "--use-pid-file=no", "--disable-shm=yes",
                                      "--realtime=no", "--high-priority=no", "--log-target=stderr",
                                      "--log-level=info", "-n", "-F", (m_folder / "server.pa").string()};
    // The server's whole environment: nothing of the test's own variables is passed on.
    std::vector<std::string> env = {"HOME=" + (m_folder / "home").string(), "XDG_RUNTIME_DIR=" + m_folder.string(),
                                    "XDG_CONFIG_HOME=" + (m_folder / "home").string(),
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:", "PATH=/usr/bin:/bin"};
    // These pointers lead into the strings of words and env, which must not change before the
    // exec.
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string log = (m_folder / ("server" + std::to_string(++m_starts) + ".txt")).string();
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no death signal would come; a changed
        // parent id reveals that, and the child leaves by itself.
        if (getppid() != parent) _exit(127);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) dup2(out, 1), dup2(out, 2);
        execvpe("pulseaudio", argv.data(), envp.data());
        // Reached only when the exec fails. _exit keeps the child from running the test program's
        // exit handlers and flushing its copied buffers.
        _exit(127);
    }
    if (m_pid < 0) return false;
    // Ready once its socket takes a connection.
    m_ready = waitUntil([&] { return running() && accepts(socket); }, 60);
    if (m_ready) m_address = "unix:" + socket;
    return m_ready;
}

// With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended. That call also
// reaps it, so the id is cleared: the system may give it to another process.
bool OwnSoundServer::running() {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    m_pid = -1;
    return false;
}

// The bare environment keeps the machine's sound settings out, and the time limit ends a tool that
// hangs on a stopped server. Gives the command's exit status, or -1 when the shell did not exit
// normally.
int OwnSoundServer::runClient(const std::string& command, std::string& out) const {
    const fs::path output = m_folder / "client.txt";
    const std::string line = "env -i PATH=/usr/bin:/bin HOME=" + quoted((m_folder / "home").string()) +
                             " PULSE_SERVER=" + quoted(m_address) + " PULSE_CLIENTCONFIG=" + quoted(clientConfig()) +
                             " timeout 30 " + command + " >" + quoted(output.string()) + " 2>&1";
    const int status = ::system(line.c_str());
    out = readFile(output);
    fs::remove(output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OwnSoundServer::playingStreams() const {
    std::string out;
    if (runClient("pactl list short sink-inputs", out) != 0) return -1;
    int lines = 0;
    // pactl's short list has one line per stream, so empty output means 0 streams, distinct from
    // the -1 of a failed call.
    for (char c : out) lines += c == '\n';
    return lines;
}

double OwnSoundServer::loudestPlayed(double seconds) const {
    const fs::path recording = m_folder / "played.raw";
    // A frame is two channels of 2 bytes: 0.5 seconds are 22050 frames, or 88200 bytes. Recording
    // takes real time, so `seconds` must stay well below runClient's limit of 30.
    const long bytes = long(seconds * 44100) * 4;
    std::string out;
    // parec records until it is ended: head takes the bytes wanted and ends it.
    runClient("sh -c " +
                  quoted("parec --device=game.monitor --format=s16le --rate=44100 --channels=2 --raw | head -c " +
                         std::to_string(bytes) + " >" + recording.string()),
              out);
    std::ifstream in(recording, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(recording);
    // A short recording counts as none, so that a missing server is not taken for silence.
    if (long(raw.size()) < bytes) return -1;
    int loudest = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        int16_t value;
        std::memcpy(&value, raw.data() + i, 2);
        // Widened to int first, since -32768 has no positive counterpart in 16 bits. Dividing by
        // 32768 then gives 1 for that sample and 0.5 for 16384.
        loudest = std::max(loudest, std::abs(int(value)));
    }
    return loudest / 32768.0;
}

}  // namespace QORTest
