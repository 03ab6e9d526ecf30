#include "Utilities/StorageFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Core/Log/Log.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace {

std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The folder's own path for the system calls: without its last '/' (but "/" itself).
std::string withoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// --- the game's own folder ---------------------------------------------------------------------

std::mutex g_gameFolderMutex;
std::string g_gameFolder;  // at the start, ending in "/"
int g_gameFolderFd = -1;   // held on the folder itself: its path follows a rename

// --- the storage folder ------------------------------------------------------------------------

struct FolderIdentity {
    bool known = false;  // the folder was there when last looked at
    dev_t device = 0;
    ino_t inode = 0;
};

std::mutex g_storageMutex;
FolderPlace g_storage;
FolderIdentity g_storageSeen;
StorageFolder::MadeAgainHandler g_madeAgain = nullptr;

// What is at the folder's path: its identity, or the error of the look (ENOTDIR: not a folder).
int lookAtFolder(const std::string& path, FolderIdentity& found) {
    struct stat info {};
    const std::string folder = withoutSlash(path);
    if (::stat(folder.c_str(), &info) != 0) return errno != 0 ? errno : EIO;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    found.known = true;
    found.device = info.st_dev;
    found.inode = info.st_ino;
    return 0;
}

bool sameFolder(const FolderIdentity& a, const FolderIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

}  // namespace

FolderPlace FolderPlace::at(const std::string& path) {
    FolderPlace place;
    place.m_path = path;
    return place;
}

FolderPlace FolderPlace::inGameFolder(const std::string& relative) {
    FolderPlace place;
    place.m_inGameFolder = true;
    place.m_path = relative;
    return place;
}

FolderPlace FolderPlace::inside(const std::string& name) const {
    FolderPlace place = *this;
    if (!place.m_path.empty() && place.m_path.back() != '/') place.m_path += '/';
    place.m_path += name;
    return place;
}

std::string FolderPlace::path(std::string* why) const {
    if (!m_inGameFolder) return m_path;
    const std::string game = GameFolder::path(why);
    return game.empty() ? std::string() : game + m_path;
}

void GameFolder::set(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_gameFolderMutex);
    if (g_gameFolderFd >= 0) ::close(g_gameFolderFd);
    g_gameFolderFd = -1;
    g_gameFolder = withSlash(folder);
    if (!folder.empty()) g_gameFolderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string GameFolder::path(std::string* why) {
    std::lock_guard<std::mutex> lock(g_gameFolderMutex);
    // The current folder stands for it, as the platform made it current.
    if (g_gameFolder.empty()) return "./";
    if (g_gameFolderFd < 0) return g_gameFolder;
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", g_gameFolderFd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
    struct stat held {};
    // Without /proc there is nothing to follow it by: the path it had.
    if (length <= 0 || ::fstat(g_gameFolderFd, &held) != 0) return g_gameFolder;
    const std::string now(target, size_t(length));
    // The path names the folder itself only when what is there now is that folder: a removed one
    // reads "<path> (deleted)", one on a file system unmounted lazily a path of that file system.
    struct stat there {};
    if (::stat(now.c_str(), &there) == 0 && there.st_dev == held.st_dev && there.st_ino == held.st_ino)
        return withSlash(now);
    if (why) {
        const std::string deleted = " (deleted)";
        if (now.size() > deleted.size() && now.compare(now.size() - deleted.size(), deleted.size(), deleted) == 0)
            *why = "the game's folder '" + now.substr(0, now.size() - deleted.size()) +
                   "' was removed while the game runs";
        else
            *why = "the game's folder (first at '" + g_gameFolder +
                   "') cannot be reached by a path now: its file system was unmounted";
    }
    return std::string();
}

void StorageFolder::set(const FolderPlace& place) {
    FolderIdentity seen;
    const std::string path = place.path();
    if (!path.empty()) lookAtFolder(path, seen);
    std::lock_guard<std::mutex> lock(g_storageMutex);
    g_storage = place;
    g_storageSeen = seen;
}

void StorageFolder::set(const std::string& path) { set(FolderPlace::at(path)); }

FolderPlace StorageFolder::place() {
    std::lock_guard<std::mutex> lock(g_storageMutex);
    return g_storage;
}

std::string StorageFolder::path() { return place().path(); }

void StorageFolder::setMadeAgainHandler(MadeAgainHandler handler) {
    std::lock_guard<std::mutex> lock(g_storageMutex);
    g_madeAgain = handler;
}

std::string StorageFolder::pathForWriting() {
    FolderPlace place;
    FolderIdentity seen;
    {
        std::lock_guard<std::mutex> lock(g_storageMutex);
        place = g_storage;
        seen = g_storageSeen;
    }
    if (place.empty()) return std::string();
    std::string why;
    const std::string path = place.path(&why);
    if (path.empty()) {
        QOR_LOG_ERROR("The storage folder cannot be written: it is in the game's own folder, and %s. Nothing is saved "
                      "until the game starts again from where its folder is.",
                      why.c_str());
        return std::string();
    }
    FolderIdentity found;
    const int error = lookAtFolder(path, found);
    if (error == 0 && (!seen.known || sameFolder(found, seen))) {
        if (!seen.known) {
            std::lock_guard<std::mutex> lock(g_storageMutex);
            g_storageSeen = found;
        }
        return path;
    }
    // A look that fails for another reason (no permission on the way, an I/O error) tells nothing,
    // and a folder never found there (it could not be made at the start) lost nothing: the write
    // itself makes it, or says what is wrong.
    if (error != 0 && (!seen.known || (error != ENOENT && error != ENOTDIR))) return path;
    if (error != 0) {
        const int made = MakeFolderFor(withoutSlash(path));
        if (made != 0 || lookAtFolder(path, found) != 0) {
            const int cause = made != 0 ? made : ENOTDIR;
            QOR_LOG_ERROR("The storage folder '%s' is gone (moved or removed while the game runs) and cannot be made "
                          "again (%s): nothing is saved until it can be.",
                          path.c_str(), std::strerror(cause));
            return std::string();
        }
    }
    MadeAgainHandler handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_storageMutex);
        // Another writer may have found it first: it says so, once.
        if (sameFolder(g_storageSeen, found)) return path;
        g_storageSeen = found;
        handler = g_madeAgain;
    }
    // Found for the first time (another one had been there when the game looked first).
    if (!seen.known) return path;
    // The logs were most likely beside it: the log looks at its own folder at this row.
    INSTANCE(Log)->lookAtFolderAtNextRow();
    if (error != 0)
        QOR_LOG_WARNING("The storage folder '%s' is gone (moved or removed while the game runs): it is made again "
                        "there, and every player's file is written into it again.",
                        path.c_str());
    else
        QOR_LOG_WARNING("The storage folder '%s' is not the one the game wrote to (that one was moved or removed while "
                        "the game runs, and another made in its place): every player's file is written into it again.",
                        path.c_str());
    if (handler) handler();
    return path;
}

}  // namespace QOREngine
