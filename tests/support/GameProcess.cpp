#include "support/GameProcess.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace QORTest {

GameProcess::GameProcess(const std::string& executable, const std::map<std::string, std::string>& variables,
                         const std::filesystem::path& output, const GameProcessOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (!variables.count(text.substr(0, text.find('=')))) env.push_back(text);
    }
    for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> words = options.through;
    words.push_back(executable);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = std::filesystem::path(executable).parent_path().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, options.stdoutTo >= 0 ? options.stdoutTo : STDERR_FILENO,
                                     STDOUT_FILENO);
    for (int fd : options.closed) posix_spawn_file_actions_addclose(&actions, fd);
    // The game finds its Data/ beside the executable.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    m_started = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;
    m_ownGroup = options.ownProcessGroup;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess() {
    if (m_started && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int GameProcess::wait(double seconds) {
    if (!m_started) return kTimedOut;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) return kTimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_status;
}

bool GameProcess::ended() {
    if (!m_started) return false;
    if (m_reaped) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_reaped = true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -2000 - WTERMSIG(status);
    return true;
}

void GameProcess::signal(int number) const {
    if (m_started && !m_reaped) kill(m_pid, number);
}

void GameProcess::signalGroup(int number) const {
    if (m_started && !m_reaped && m_ownGroup) kill(-m_pid, number);
}

bool GameProcess::signalTaken(int number, double seconds) const {
    if (!m_started || m_reaped) return false;
    kill(m_pid, number);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (hasPendingSignals(m_pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double GameProcess::processorSeconds() const {
    if (!m_started || m_reaped) return -1;
    // /proc/<pid>/stat: the times are the 14th and 15th fields, counted after the command's ")"
    // (a command may hold blanks and parentheses).
    const std::string stat = readFile("/proc/" + std::to_string(m_pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (!(fields >> user >> system)) return -1;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

bool waitWithinWork(GameProcess& game, const std::function<bool()>& condition, double work, double wallSeconds) {
    const double start = game.processorSeconds();
    waitUntil(
        [&] {
            if (condition()) return true;
            const double now = game.processorSeconds();
            return start < 0 || now < 0 || now - start > work || game.ended();
        },
        wallSeconds);
    return condition();
}

bool waitForText(const std::filesystem::path& file, const std::string& text, double seconds) {
    return waitUntil([&] { return readFile(file).find(text) != std::string::npos; }, seconds);
}

bool waitForText(GameProcess& process, const std::filesystem::path& file, const std::string& text, double seconds) {
    bool there = false;
    waitUntil([&] { return (there = readFile(file).find(text) != std::string::npos) || process.ended(); }, seconds);
    return there || readFile(file).find(text) != std::string::npos;
}

namespace {

// A program's path by PATH's folders, as execvp would find it; empty when it is in none.
std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

namespace {

// Starts an X server (`program` and its arguments after "-displayfd N") on a free display number,
// its output thrown away, with the environment's DISPLAY replaced by `host` when one is given
// (the server a nested one shows its screen on); see startXServer.
std::string startServerOnFreeDisplay(const std::string& name, const std::vector<std::string>& arguments,
                                     const std::string& host, pid_t& pid) {
    pid = -1;
    const std::string program = programOnPath(name);
    if (program.empty()) return {};
    // The server picks a free display number and writes it to the pipe once it takes connections.
    // The pipe's ends are closed in every other child, so that the read below sees the end of the
    // pipe when the server dies before it writes.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    // The descriptor the server is given: 3 in the child, made heritable there.
    const int serverFd = 3;
    std::vector<std::string> words = {program, "-displayfd", std::to_string(serverFd)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Made before the fork: only calls safe in the copy of a threaded process run after it.
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        if (host.empty() || std::string(*entry).rfind("DISPLAY=", 0) != 0) env.push_back(*entry);
    if (!host.empty()) env.push_back("DISPLAY=" + host);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls safe after a fork of a threaded process until the exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        if (fds[1] == serverFd) ::fcntl(serverFd, F_SETFD, 0);
        else if (::dup2(fds[1], serverFd) != serverFd) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string display;
    if (child > 0) {
        pid = child;
        // The server writes the number and its line end separately, and dies when the second
        // write finds the pipe closed: read up to the line end (it is ready by then).
        std::string number;
        char c = 0;
        while (number.size() < 16) {
            const ssize_t count = ::read(fds[0], &c, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0 || c == '\n') break;
            number += c;
        }
        if (c == '\n' && !number.empty()) display = ":" + number;
    }
    ::close(fds[0]);
    return display;
}

}  // namespace

std::string startXServer(const std::string& screen, pid_t& pid) {
    // -noreset: SDL opens, closes and reopens the display while it starts, and a server that
    // resets when its last client leaves can refuse the reopening.
    return startServerOnFreeDisplay("Xvfb", {"-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, "", pid);
}

std::string startNestedXServer(const std::string& host, int width, int height, pid_t& pid) {
    return startServerOnFreeDisplay("Xephyr",
                                    {"-screen", std::to_string(width) + "x" + std::to_string(height), "-resizeable",
                                     "-nolisten", "tcp", "-noreset"},
                                    host, pid);
}

OwnDisplay::OwnDisplay(const std::string& screen) { m_display = startXServer(screen, m_pid); }

OwnDisplay::OwnDisplay(const std::string& host, int width, int height) {
    m_display = startNestedXServer(host, width, height, m_pid);
}

OwnDisplay::~OwnDisplay() { end(SIGTERM); }

void OwnDisplay::end(int signal) {
    if (m_pid <= 0) return;
    kill(m_pid, signal);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

GameCopy::GameCopy(const std::string& executable, const std::filesystem::path& folder)
    : m_original(executable), m_path(folder / std::filesystem::path(executable).filename()) {
    std::error_code ec;
    std::filesystem::create_hard_link(executable, m_path, ec);
    if (ec) std::filesystem::copy_file(executable, m_path, ec);
    m_copied = !ec;
}

bool GameCopy::runStartScript(const std::string& startScript) const {
    namespace fs = std::filesystem;
    if (!m_copied || startScript.empty()) return false;
    std::error_code ec;
    const fs::path original = fs::canonical(m_original.parent_path() / "Data", ec);
    const fs::path data = m_path.parent_path() / "Data";
    if (ec || !fs::create_directories(data / "Scripts", ec)) return false;
    bool linked = true;
    auto link = [&](const fs::path& from, const fs::path& to) {
        fs::create_symlink(from, to, ec);
        linked = linked && !ec;
    };
    for (const auto& item : fs::directory_iterator(original))
        if (item.path().filename() != "Scripts") link(item.path(), data / item.path().filename());
    for (const auto& item : fs::directory_iterator(original / "Scripts"))
        if (item.path().filename() != "Init.lua") link(item.path(), data / "Scripts" / item.path().filename());
    if (!linked) return false;
    writeFile(data / "Scripts" / "Init.lua", startScript);
    return fs::is_regular_file(data / "Scripts" / "Init.lua");
}

}  // namespace QORTest
