#include "support/GameProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

extern char** environ;

namespace QORTest {

GameProcess::GameProcess(const std::string& executable, const std::map<std::string, std::string>& variables,
                         const std::filesystem::path& output) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (!variables.count(text.substr(0, text.find('=')))) env.push_back(text);
    }
    for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = executable;
    char* argv[] = {program.data(), nullptr};
    const std::string folder = std::filesystem::path(executable).parent_path().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The game finds its Data/ beside the executable.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    m_started = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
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

}  // namespace QORTest
