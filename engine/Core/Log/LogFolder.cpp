#include "Core/Log/LogFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Log/Log.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace fs = std::filesystem;

namespace {

timespec toTimespec(std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    timespec result{};
    result.tv_sec = std::time_t(seconds.count());
    result.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    return result;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// A log file of the folder and when it was last written.
struct WrittenLog {
    std::string name;
    timespec written{};
    // Dated after now: written before it all the same (nothing else writes there), under a clock
    // that was ahead then, or that has been set back since.
    bool ahead = false;
};

// The log files of the folder (regular files; not `except`, the running log's own), the one
// written last at the end: by the time each was last written, the name telling equal times apart.
// Those dated after `now` come last, in their own order: the runs just before it. Names alone are
// not the order: they are local start times, which a clock that was ahead, or the night summer
// time ends, puts out of order.
std::vector<WrittenLog> logsInWrittenOrder(const std::string& folder, const std::string& except, timespec now) {
    std::vector<WrittenLog> logs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        struct stat status {};
        if (!Log::isLogFileName(name) || name == except || ::stat(it->path().c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        WrittenLog log;
        log.name = std::move(name);
        log.written = status.st_mtim;
        log.ahead = earlier(now, log.written);
        logs.push_back(std::move(log));
    }
    std::sort(logs.begin(), logs.end(), [](const WrittenLog& a, const WrittenLog& b) {
        if (earlier(a.written, b.written) || earlier(b.written, a.written)) return earlier(a.written, b.written);
        return a.name < b.name;
    });
    return logs;
}

// Dates the logs that are dated after `now` back to the whole seconds just before it, in their
// order, so that every later start sees them as written before this moment too. One whose time
// cannot be set (another user's file) keeps its date: it is then still taken for a run just before
// each start. A link is not followed out of the folder.
void dateBackLogsAhead(const std::string& folder, const std::vector<WrittenLog>& logs, timespec now) {
    size_t before = size_t(std::count_if(logs.begin(), logs.end(), [](const WrittenLog& log) { return log.ahead; }));
    for (const WrittenLog& log : logs) {
        if (!log.ahead) continue;
        const timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - std::time_t(before--), 0}};
        (void)::utimensat(AT_FDCWD, (fs::path(folder) / log.name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// How often a running log looks whether its file still has a name and its folder is still where
// the log's folder is: a file removed or a folder moved away is seen within this time of a row (at
// once when something else saw it go, and when the log ends).
constexpr std::chrono::seconds kFolderLookInterval(1);

// Copies the first `size` bytes of one file to another file's position; the error number, 0 when
// all of them are there. In the kernel where it can (not between every two file systems), through
// a buffer where it cannot.
int copyFileStart(int from, int to, uint64_t size) {
    off_t at = 0;
    std::vector<char> buffer;
    int interruptions = 0;
    while (uint64_t(at) < size) {
        const size_t part = size_t(std::min<uint64_t>(size - uint64_t(at), uint64_t(1) << 20));
        ssize_t copied = -1;
        if (buffer.empty()) {
            copied = ::copy_file_range(from, &at, to, nullptr, part, 0);
            if (copied < 0 && errno != EINTR) {
                buffer.resize(size_t(1) << 16);
                continue;
            }
        } else {
            copied = ::pread(from, buffer.data(), std::min(part, buffer.size()), at);
            if (copied > 0) {
                if (const int error = WriteAllText(to, buffer.data(), size_t(copied))) return error;
                at += copied;
            }
        }
        if (copied < 0 && errno == EINTR && ++interruptions < kMaxInterruptedCalls) continue;
        if (copied < 0) return errno;
        if (copied == 0) return EIO;  // the file is shorter than its rows: cut by someone else
        interruptions = 0;
    }
    return 0;
}

}  // namespace

namespace LogFolder {

void removeOldLogs(const std::string& folder, size_t kept, std::chrono::system_clock::time_point now) {
    const timespec start = toTimespec(now);
    std::vector<WrittenLog> logs = logsInWrittenOrder(folder, "", start);
    const size_t removed = logs.size() > kept ? logs.size() - kept : 0;
    std::error_code ec;
    for (size_t i = 0; i < removed; ++i) fs::remove(fs::path(folder) / logs[i].name, ec);
    logs.erase(logs.begin(), logs.begin() + std::ptrdiff_t(removed));
    dateBackLogsAhead(folder, logs, start);
}

void dateBackLogsAfter(const std::string& folder, const std::string& except, std::chrono::system_clock::time_point now) {
    const timespec moment = toTimespec(now);
    dateBackLogsAhead(folder, logsInWrittenOrder(folder, except, moment), moment);
}

std::string newFilePath(const std::string& folder, const struct tm& begun) {
    char name[64];
    std::snprintf(name, sizeof(name), "log-%04d-%02d-%02d-%02d-%02d-%02d", begun.tm_year + 1900, begun.tm_mon + 1,
                  begun.tm_mday, begun.tm_hour, begun.tm_min, begun.tm_sec);
    // Two runs in the same second keep both files; the suffix sorts after the plain name, so
    // where the files' times are equal the clean-up still takes the earlier run for the older.
    std::error_code ec;
    fs::path path = fs::path(folder) / (std::string(name) + ".html");
    for (int suffix = 2; fs::exists(path, ec) && suffix < 100; ++suffix) {
        char tail[24];
        std::snprintf(tail, sizeof(tail), "_%02d.html", suffix);
        path = fs::path(folder) / (std::string(name) + tail);
    }
    return path.string();
}

struct tm localTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = toTimespec(time).tv_sec;
    struct tm parts {};
    localtime_r(&seconds, &parts);
    return parts;
}

}  // namespace LogFolder

void Log::keepEarlierLogsBeforeLocked(std::chrono::system_clock::time_point now) {
    if (now < m_lastWritten) {
        // The clock was set back while this run goes on (to the right time after it was ahead):
        // the earlier runs' logs are dated after this row. They are dated back before it, or the
        // next start would take them, not this run, for the runs written last.
        LogFolder::dateBackLogsAfter(m_place.path(), fs::path(m_fileName).filename().string(), now);
    }
    m_lastWritten = now;
}

// --- the file made again -----------------------------------------------------------------------

void Log::noteFolderLocked(const std::string& folder) {
    // One no longer at the log's place was moved away.
    uint64_t device = 0, inode = 0;
    if (m_place.look(folder, device, inode) == 0) {
        m_folderDevice = device;
        m_folderInode = inode;
    }
}

void Log::followFileLocked(std::chrono::system_clock::time_point now) {
    // A look costs system calls where a row costs a few microseconds: the file and its folder are
    // looked at once a second (at once when asked), by the clock the row reads anyway. Rows
    // written in between to a file that went are carried into the new one with the rest.
    const bool asked = m_lookAtFolder.load(std::memory_order_relaxed) && m_lookAtFolder.exchange(false);
    if (!asked && now >= m_folderLooked && now - m_folderLooked < kFolderLookInterval) return;
    m_folderLooked = now;
    if (!hasFile()) {
        // The file went and none could be made: tried again now and then.
        if (m_fileLost) makeFileAgainLocked(now, FileGone::Lost);
        return;
    }
    // The open file has no name left: removed, alone or with its folder.
    struct stat file {};
    if (::fstat(m_fd, &file) == 0 && file.st_nlink == 0) {
        makeFileAgainLocked(now, FileGone::Removed);
        return;
    }
    // The folder at the log's place is not the one the file is in: the folder was moved away (the
    // file with it). A place that cannot be reached now (the game's folder unmounted) leaves the
    // file as it is while it is there. A place in the game's folder is looked up through that
    // folder's descriptor: the folder renamed meanwhile is no move.
    const std::string folder = m_place.path();
    if (folder.empty()) return;
    uint64_t device = 0, inode = 0;
    const int error = m_place.look(folder, device, inode);
    if (error == 0) {
        if (device == m_folderDevice && inode == m_folderInode) return;
    } else if (error != ENOENT && error != ENOTDIR) {
        return;
    }
    makeFileAgainLocked(now, FileGone::FolderMoved);
}

int Log::carryFileLocked(int from, const std::string& folder, const std::string& path, int& copyError) {
    const int to = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (to < 0) return errno != 0 ? errno : EIO;
    // The header and the rows so far, then the footer: the file as the one gone holds it, whose
    // bytes the size limit counted already.
    copyError = copyFileStart(from, to, m_bodyEnd);
    if (copyError == 0 && ::pwrite(to, m_footer.data(), m_footer.size(), off_t(m_bodyEnd)) != ssize_t(m_footer.size()))
        copyError = errno != 0 ? errno : ENOSPC;
    if (copyError != 0) {
        ::close(to);
        return 0;
    }
    m_fd = to;
    noteFolderLocked(folder);
    return 0;
}

void Log::makeFileAgainLocked(std::chrono::system_clock::time_point now, FileGone how) {
    // Where the file was last (a folder in the game's folder: where that folder is now).
    const std::string gone = getFileName();
    const std::string folderBefore = fs::path(gone).parent_path().string();
    // The file gone is read until the new one holds what it holds: the rows written to it since
    // the last look are in no other place.
    const int goneFd = m_fd;
    m_fd = -1;
    m_folderLooked = now;
    std::string unreachable;
    const std::string folder = m_place.path(&unreachable);
    // Made at its place now: in the game's folder only while that folder holds the game.
    int error = folder.empty() ? ENOENT : m_place.make(&unreachable);
    std::string path;
    int carryError = 0;
    if (error == 0) {
        const struct tm begun = LogFolder::localTime(now);
        path = LogFolder::newFilePath(folder, begun);
        if (goneFd >= 0) error = carryFileLocked(goneFd, folder, path, carryError);
        // Where the rows cannot be carried over (a full disk), the new file begins afresh.
        if (goneFd < 0 || (error == 0 && carryError != 0)) error = openFileLocked(folder, path, begun);
    }
    if (goneFd >= 0) ::close(goneFd);
    if (error == 0) {
        m_fileName = path;
        m_fileLost = false;
        m_lastWritten = now;
        std::string why;
        switch (how) {
            case FileGone::Removed:
                why = "The log file '" + gone + "' was removed while the game runs";
                break;
            case FileGone::FolderMoved:
                why = "The log's folder '" + folderBefore + "' was moved or removed while the game runs, with the log "
                      "file '" + gone + "' in it";
                break;
            case FileGone::Lost:
                why = "The log file '" + gone + "' went while the game runs, and no new one could be made until now";
                break;
        }
        why += ": the log goes on in a new file, '" + path + "'";
        if (carryError != 0)
            why += ", without its rows so far, which could not be copied into it (" +
                   std::string(std::strerror(carryError)) + ")";
        writeOwnRowLocked("blue", "Warning", why + ".");
        return;
    }
    if (m_fileLost) return;
    m_fileLost = true;
    const std::string cause = !unreachable.empty() ? unreachable : std::string(std::strerror(error));
    reportNoFileLocked("The log file '" + gone + "' " +
                       (how == FileGone::FolderMoved ? "went with its folder" : "was removed") +
                       " while the game runs, and no new one can be made (" + cause +
                       "): the log goes to standard output only until one can be.");
}

}  // namespace QOREngine
