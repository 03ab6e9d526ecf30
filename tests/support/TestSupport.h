#pragma once
// Shared helpers of the engine's tests.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/resource.h>

namespace QORTest {

// A fresh private folder (mode 0700, unpredictable name) under the system's temporary folder,
// removed with its content when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "qor-test");
    ~TempFolder();
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

std::string readFile(const std::filesystem::path& path);
// Creates the parent folders; a failed write fails the running test.
void writeFile(const std::filesystem::path& path, const std::string& content);
// A ZIP package as 7-Zip makes one: `7z a -tzip` over the files (name, content) into the package,
// with the options (a method and a password such as "-mem=AES256 '-psesame'", a level such as
// "-mx0" for stored entries, or none). False when 7z fails or is missing.
bool make7zPackage(const std::filesystem::path& package,
                   const std::vector<std::pair<std::string, std::string>>& files, const std::string& options);

// Names the tests of a parameter table by each case's `name` (INSTANTIATE_TEST_SUITE_P's last
// argument).
inline const auto caseName = [](const auto& info) { return std::string(info.param.name); };

// Asks the condition again every 20 ms until it holds (true) or the time is up (false): a gate on
// what another process writes as it runs.
bool waitUntil(const std::function<bool()>& condition, double seconds);
// The seconds gone by since a moment on the steady clock.
double since(std::chrono::steady_clock::time_point start);
// Whether a process has a signal sent to it that none of its threads has taken yet (its handler
// not yet run, its default action not yet taken).
bool hasPendingSignals(pid_t pid);

// The demo game's HTML log under an XDG data home (empty while there is none).
std::string gameLogOf(const std::filesystem::path& home);
// Polls that log (written row by row) until the text appears or the time is up.
bool waitForGameLog(const std::filesystem::path& home, const std::string& text, double seconds);
// How many times the part is in the text (matches that do not overlap).
int countOf(const std::string& text, const std::string& part);
// How many times the text is in that log; and a wait until it is there at least `count` times (a
// row that the game writes again, such as a control taking the focus anew).
int countInGameLog(const std::filesystem::path& home, const std::string& text);
bool waitForGameLogCount(const std::filesystem::path& home, const std::string& text, int count, double seconds);
// Where the log names the script (a file name such as "ListsDemo.lua") other than as an entry of
// a stack traceback ("ListsDemo.lua:14: in function 'f'"): a fault the script met or its load's
// failure, with the rest of its row; empty when there is none. A long call's warning shows the
// call's traceback, which is no fault (a slow build on a loaded machine takes its first calls past
// the warning's time).
std::string scriptFaultIn(const std::string& log, const std::string& script);

// Sends this process's standard output to the end of a file while it lives (rows the engine
// prints, measured or searched afterwards); the previous output comes back after.
class ScopedStdoutToFile {
public:
    explicit ScopedStdoutToFile(const std::filesystem::path& file);
    ~ScopedStdoutToFile();
    ScopedStdoutToFile(const ScopedStdoutToFile&) = delete;
    ScopedStdoutToFile& operator=(const ScopedStdoutToFile&) = delete;

private:
    int m_saved = -1;
};

// Root reads, writes and enters whatever the permissions say: while this lives, the calling thread
// loses the capabilities that let it (the others keep theirs), so that a mode of 000 keeps root
// out as it keeps a player out. Nothing changes where they cannot be dropped.
class ScopedNoPermissionOverride {
public:
    ScopedNoPermissionOverride();
    ~ScopedNoPermissionOverride();
    ScopedNoPermissionOverride(const ScopedNoPermissionOverride&) = delete;
    ScopedNoPermissionOverride& operator=(const ScopedNoPermissionOverride&) = delete;

private:
    // The thread's capability sets as they were (the kernel's two 32-bit words of each).
    unsigned m_saved[2][3]{};
    bool m_dropped = false;
};

// Limits the size of the files this process writes while it lives: a write past the limit fails
// (with EFBIG, as a full disk fails one), a smaller file is written whole.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_previousSignal = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previousLimit);
        rlimit limit = m_previousLimit;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        signal(SIGXFSZ, m_previousSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_previousLimit{};
    sighandler_t m_previousSignal = SIG_DFL;
};

}  // namespace QORTest
