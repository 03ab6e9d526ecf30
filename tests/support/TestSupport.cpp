/*
 * Gives the tests private folders, whole-file reads and writes, packages made by the 7z program,
 * timed waits and searches in the demo game's log, and lets them change process state for the life
 * of an object. The log waits are built in layers: waitUntil repeats a condition, the condition
 * reads the whole log afresh through gameLogOf, and countOf or a plain search judges the text. The
 * scoped classes save the old state in the constructor and put it back in the destructor, so
 * nested ones must end in reverse order.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <chrono>
#include <fstream>
#include <thread>
#include <sstream>

namespace QORTest {

TempFolder::TempFolder(const std::string& prefix) {
    // A name nobody can predict or hold in advance, created with mode 0700 (it also serves as
    // a runtime folder, which must be private).
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder from " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

ScopedNoPermissionOverride::ScopedNoPermissionOverride() {
    // Without root there is no override to drop; m_dropped stays false and the destructor does
    // nothing.
    if (geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    if (syscall(SYS_capget, &header, saved) != 0) return;
    // Only the effective bits are cleared. The permitted set keeps both capabilities, which is
    // what lets the destructor raise them again. Pid 0 in the header means the calling thread, so
    // the object must end on the thread that made it.
    __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        lowered[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    m_dropped = syscall(SYS_capset, &header, lowered) == 0;
    for (int i = 0; i < 2; ++i) {
        m_saved[i][0] = saved[i].effective;
        m_saved[i][1] = saved[i].permitted;
        m_saved[i][2] = saved[i].inheritable;
    }
}

ScopedNoPermissionOverride::~ScopedNoPermissionOverride() {
    if (!m_dropped) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    for (int i = 0; i < 2; ++i) saved[i] = {m_saved[i][0], m_saved[i][1], m_saved[i][2]};
    syscall(SYS_capset, &header, saved);
}

ScopedStdoutToFile::ScopedStdoutToFile(const std::filesystem::path& file) {
    // Rows still buffered belong to the previous output; without the flush they would land in the
    // file.
    std::fflush(stdout);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << file << " for standard output";
        return;
    }
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

ScopedStdoutToFile::~ScopedStdoutToFile() {
    // Flushed while the descriptor still leads to the file, so that the last rows end up there.
    std::fflush(stdout);
    if (m_saved < 0) return;
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool make7zPackage(const std::filesystem::path& package,
                   const std::vector<std::pair<std::string, std::string>>& files, const std::string& options) {
    // The files are laid out in a folder beside the package and 7z runs inside it, so the package
    // stores the names relative to that folder. The package path must be absolute, as the shell
    // resolves it after the cd.
    const std::filesystem::path source = package.parent_path() / ("source-" + package.filename().string());
    std::filesystem::remove_all(source);
    std::string command = "cd '" + source.string() + "' && 7z a -tzip " + options + " '" + package.string() + "'";
    for (const auto& file : files) {
        writeFile(source / file.first, file.second);
        command += " '" + file.first + "'";
    }
    command += " > /dev/null 2>&1";
    const bool made = std::system(command.c_str()) == 0;
    std::filesystem::remove_all(source);
    return made;
}

std::string gameLogOf(const std::filesystem::path& home) {
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(home / "QOR Game Studios" / "Quillmere Ostrowyn" / "logs", ec))
        if (entry.path().extension() == ".html") return readFile(entry.path());
    return {};
}

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition()) return true;
        // Checked after the condition, so the condition is asked at least once even with zero
        // seconds, and once more after the last sleep.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool hasPendingSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // Both labels are 7 characters long, and a hexadecimal mask follows. Any character other than
    // 0 and blanks is a set bit: "ShdPnd: 0000000000004000" gives true. A process that is gone has
    // no such file and gives false.
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            line.find_first_not_of("0\t ", 7) != std::string::npos)
            return true;
    return false;
}

bool waitForGameLog(const std::filesystem::path& home, const std::string& text, double seconds) {
    return waitUntil([&] { return gameLogOf(home).find(text) != std::string::npos; }, seconds);
}

int countOf(const std::string& text, const std::string& part) {
    // An empty part would be found at the same place forever, as the step below would be 0.
    if (part.empty()) return 0;
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

int countInGameLog(const std::filesystem::path& home, const std::string& text) {
    return countOf(gameLogOf(home), text);
}

bool waitForGameLogCount(const std::filesystem::path& home, const std::string& text, int count, double seconds) {
    return waitUntil([&] { return countInGameLog(home, text) >= count; }, seconds);
}

std::string scriptFaultIn(const std::string& log, const std::string& script) {
    for (size_t at = log.find(script); at != std::string::npos; at = log.find(script, at + script.size())) {
        size_t after = at + script.size();
        size_t digits = after < log.size() && log[after] == ':' ? after + 1 : after;
        while (digits < log.size() && std::isdigit(static_cast<unsigned char>(log[digits]))) ++digits;
        // For "ListsDemo.lua:14: in function", digits stops behind 14 and ": in " follows, so the
        // search goes on; "ListsDemo.lua:14: attempt" is returned up to the end of its row.
        const bool tracebackEntry =
            digits > after + 1 && log.compare(digits, 5, ": in ") == 0;
        if (!tracebackEntry) return log.substr(at, log.find('\n', at) - at);
    }
    return {};
}

}  // namespace QORTest
