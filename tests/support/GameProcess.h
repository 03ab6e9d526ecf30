#pragma once
// The built game executable run as a player would start it: an argument list (no shell), the
// test's environment with some variables replaced, standard output and errors in a file.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace QORTest {

#ifdef QOR_GAME_EXECUTABLE
inline std::string gameExecutable() { return QOR_GAME_EXECUTABLE; }
#endif

class GameProcess {
public:
    GameProcess(const std::string& executable, const std::map<std::string, std::string>& variables,
                const std::filesystem::path& output);
    // A process still running is killed.
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool started() const { return m_started; }
    // The exit code; -2000 - signal when a signal ended it; kTimedOut when it did not end in time.
    int wait(double seconds);
    void signal(int number) const;

    static constexpr int kTimedOut = -1000;

private:
    pid_t m_pid = -1;
    bool m_started = false;
    bool m_reaped = false;
};

}  // namespace QORTest
