#include "platforms/pc/Main/DesktopFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Core/Log/Log.h"

namespace QOREngine {

namespace fs = std::filesystem;

bool SingleInstanceLock::acquire(const std::string& path, bool* busy, int* error) {
    release();
    if (busy) *busy = false;
    if (error) *error = 0;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int openError = errno;
    if (fd < 0 && (openError == EACCES || openError == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // The first refusal says why (the read-only retry finds no file where none could be made).
        if (error) *error = openError;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (busy) *busy = errno == EWOULDBLOCK;
        if (error) *error = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void SingleInstanceLock::release() {
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

std::string SingleInstanceLock::sanitizeTitle(const std::string& title, size_t maxBytes) {
    std::string name;
    for (unsigned char c : title) name += (std::isalnum(c) || c == '-' || c == '_' || c == '.') ? char(c) : '_';
    if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
    // One byte per character: the cut splits none.
    if (name.size() > maxBytes) name.resize(maxBytes);
    return name;
}

std::string SingleInstanceLock::pathForTitle(const std::string& title) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    const std::string suffix = ".lock";
    if (runtime && *runtime && runtime[0] == '/' && fs::is_directory(runtime, ec))
        return std::string(runtime) + "/" + sanitizeTitle(title, kMaxFileNameBytes - suffix.size()) + suffix;
    // A shared folder: the user id keeps users apart; the file is opened without following links.
    const std::string userSuffix = "-" + std::to_string(::getuid()) + suffix;
    return "/tmp/" + sanitizeTitle(title, kMaxFileNameBytes - userSuffix.size()) + userSuffix;
}

std::string oneFolderName(const std::string& name, std::string* why) {
    std::string reason;
    if (name.empty())
        reason = "is empty";
    else if (name == "." || name == "..")
        reason = "names a folder's own or upper folder";
    else if (name.find('/') != std::string::npos)
        reason = "holds '/'";
    else if (name.find('\0') != std::string::npos)
        reason = "holds a zero byte";
    else if (name.size() > SingleInstanceLock::kMaxFileNameBytes)
        reason = "is longer than " + std::to_string(SingleInstanceLock::kMaxFileNameBytes) + " bytes";
    if (why) *why = reason;
    return reason.empty() ? name : SingleInstanceLock::sanitizeTitle(name);
}

namespace {

// What is at a path that is there but is not a folder ("" for a folder, or for nothing there).
std::string notAFolder(const std::string& path) {
    struct stat info {};
    // Nothing there (it is made), or it cannot be looked at (the write test says why).
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
    if (S_ISREG(info.st_mode)) return "a file, not a folder";
    return "not a folder";
}

}  // namespace

std::vector<std::string> storageFolderCandidates(std::vector<std::string>* unused) {
    std::vector<std::string> candidates;
    const char* home = std::getenv("HOME");
    auto folder = [&](const char* variable, const char* fallback) {
        const char* value = std::getenv(variable);
        if (value && value[0] == '/') {
            const std::string why = notAFolder(value);
            if (why.empty()) return std::string(value);
            // Nothing can be made in it: the next folder takes the game's files.
            if (unused)
                unused->push_back(std::string(variable) + " names '" + value + "', which is " + why +
                                  ": the game's files do not go there.");
            return std::string();
        }
        // XDG: a relative path in the variable is invalid and is ignored.
        const std::string standIn = home && *home ? std::string(home) + fallback : std::string();
        if (value && *value && unused)
            unused->push_back(std::string(variable) + " is '" + value + "', not an absolute path: it is ignored" +
                              (standIn.empty() ? std::string(".") : ", and '" + standIn + "' is used in its place."));
        return standIn;
    };
    std::string data = folder("XDG_DATA_HOME", "/.local/share");
    std::string config = folder("XDG_CONFIG_HOME", "/.config");
    if (!data.empty()) candidates.push_back(data);
    if (!config.empty() && config != data) candidates.push_back(config);
    return candidates;
}

namespace {

FolderWriteTest g_folderWriteTest = &folderWriteError;

// A full file system, or a full disk quota: the same to the player.
bool isOutOfSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

int folderWriteError(const std::string& folder) {
    std::string probe = folder + "writetest.dat";
    FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file) return errno != 0 ? errno : EIO;
    errno = 0;
    size_t written = std::fwrite("12345", 1, 5, file);
    int error = written >= 1 ? 0 : (errno != 0 ? errno : EIO);
    // A full disk often shows only here, when the buffered bytes are written out.
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    std::remove(probe.c_str());
    return error;
}

FolderWriteTest setFolderWriteTest(FolderWriteTest test) {
    FolderWriteTest previous = g_folderWriteTest;
    g_folderWriteTest = test ? test : &folderWriteError;
    return previous;
}

namespace {

// Whether anything (a file, or what stands in its place) is at the players' list's path. Only a
// path that is surely not there holds none: one that cannot be looked at (a folder without search
// permission, an I/O error, a stale network handle, a kernel short of memory) may hold it.
bool holdsPlayersList(const std::string& folder, const std::string& playersList) {
    if (playersList.empty()) return false;
    struct stat info {};
    if (::lstat((folder + playersList).c_str(), &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG;
}

}  // namespace

std::string chooseStoragePath(const std::vector<std::string>& candidates, const std::string& relative,
                              const std::string& playersList, const std::string& currentFolder) {
    std::string suffix = relative;
    if (suffix.empty() || suffix.back() != '/') suffix += '/';
    std::vector<std::string> folders;
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        std::string path = candidate;
        if (path.back() != '/') path += '/';
        folders.push_back(path + suffix);
    }
    // The players come first: a folder that holds their list is the storage folder even when a
    // candidate before it would do, so that players saved in a fallback folder (the first one was
    // full or read-only at their first start) are found again once the first one works. Of two
    // such folders the first in order wins. The current folder, where the players go when no
    // candidate can be written, is looked at last, and only for a list of this user's own: a game
    // folder is shared by the users of the machine.
    const auto keepPlayersFolder = [](const std::string& path, const std::string& folder) {
        const int error = g_folderWriteTest(folder);
        // Saves fail there until it can be written again; moving on would begin an empty list
        // elsewhere, which the next start would then take for the players.
        if (isOutOfSpaceError(error))
            QOR_LOG_ERROR("The disk is full: the storage folder '%s' cannot be written (%s). Its players are kept; "
                          "saving fails until there is free space.",
                          path.c_str(), std::strerror(error));
        else if (error != 0)
            QOR_LOG_ERROR("The storage folder '%s' holds the players but cannot be written (%s). Its players are "
                          "kept; saving fails until it can be written.",
                          path.c_str(), std::strerror(error));
        return path;
    };
    for (const std::string& path : folders) {
        if (!holdsPlayersList(path, playersList)) continue;
        QOR_LOG_INFO("The storage folder is '%s': it holds the players' list '%s'.", path.c_str(), playersList.c_str());
        return keepPlayersFolder(path, path);
    }
    if (!currentFolder.empty() && !playersList.empty()) {
        std::string folder = currentFolder;
        if (folder.back() != '/') folder += '/';
        struct stat info {};
        if (::lstat((folder + playersList).c_str(), &info) == 0 && info.st_uid == ::geteuid()) {
            // Saved there by a start that had no per-user folder, most likely: each start says why
            // they stay.
            QOR_LOG_INFO("The storage folder is the game's own folder '%s': it holds the players' list '%s', and the "
                         "players stay where their list is (per-user folders are used only while no folder holds "
                         "one).",
                         folder.c_str(), playersList.c_str());
            return keepPlayersFolder("./", folder);
        }
    }
    std::string refusals;  // why each candidate was not taken
    for (const std::string& path : folders) {
        std::error_code ec;
        fs::create_directories(path, ec);
        std::error_code statusError;
        int error = 0;
        if (!fs::is_directory(path, statusError)) {
            error = ec ? ec.value() : statusError ? statusError.value() : ENOTDIR;
        } else if ((error = g_folderWriteTest(path)) == 0) {
            if (refusals.empty())
                QOR_LOG_INFO("The storage folder is '%s': no folder holds a players' list yet, and it is the first "
                             "per-user folder.",
                             path.c_str());
            else
                QOR_LOG_INFO("The storage folder is '%s': no folder holds a players' list yet, and the per-user "
                             "folders before it cannot be made and written (%s).",
                             path.c_str(), refusals.c_str());
            return path;
        }
        refusals += (refusals.empty() ? "'" : "; '") + path + "': " + std::strerror(error);
    }
    if (folders.empty())
        QOR_LOG_WARNING("No per-user folder is known for the game's files (neither HOME nor XDG_DATA_HOME or "
                        "XDG_CONFIG_HOME is set): they go into the game's own folder.");
    else
        QOR_LOG_WARNING("No storage folder could be made and written (%s): the game's files go into the game's own "
                        "folder.",
                        refusals.c_str());
    return "./";
}

std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool isNetworkFileSystemType(long type) {
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x564C:      // NCP
        case 0x5346414F:  // AFS
        case 0x00C36400:  // Ceph
        case 0x73757245:  // Coda
        case 0x01021997:  // 9p
            return true;
        default:
            return false;
    }
}

bool isOnNetworkDrive(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    return isNetworkFileSystemType(long(info.f_type));
}

}  // namespace QOREngine
