#include "support/GameProcess.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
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
    m_started = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess() {
    if (m_started && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int GameProcess::wait(double seconds) {
    if (!m_started || m_reaped) return kTimedOut;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2000 - WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return kTimedOut;
}

void GameProcess::signal(int number) const {
    if (m_started && !m_reaped) kill(m_pid, number);
}

bool waitForText(const std::filesystem::path& file, const std::string& text, double seconds) {
    return waitUntil([&] { return readFile(file).find(text) != std::string::npos; }, seconds);
}

OwnDisplay::OwnDisplay(const std::string& screen) {
    // Xvfb picks a free display and writes its number to a pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // -noreset: SDL opens, closes and reopens the display while it starts, and a server that
    // resets when its last client leaves can refuse the reopening.
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned) {
        // The server writes the number and its line end separately, and dies when the second
        // write finds the pipe closed: read up to the line end (it is ready by then).
        std::string number;
        char c = 0;
        while (number.size() < 16) {
            const ssize_t count = read(fds[0], &c, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0 || c == '\n') break;
            number += c;
        }
        if (c == '\n' && !number.empty()) m_display = ":" + number;
    }
    close(fds[0]);
}

OwnDisplay::~OwnDisplay() { end(SIGTERM); }

void OwnDisplay::end(int signal) {
    if (m_pid <= 0) return;
    kill(m_pid, signal);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

GameCopy::GameCopy(const std::string& executable, const std::filesystem::path& folder)
    : m_path(folder / std::filesystem::path(executable).filename()) {
    std::error_code ec;
    std::filesystem::create_hard_link(executable, m_path, ec);
    if (ec) std::filesystem::copy_file(executable, m_path, ec);
    m_copied = !ec;
}

}  // namespace QORTest
