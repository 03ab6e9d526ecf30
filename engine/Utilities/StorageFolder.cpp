#include "Utilities/StorageFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "Core/Log/Log.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/SafePath.h"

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
std::string g_executable;  // the executable's file name in it ("" for none)
int g_gameFolderFd = -1;   // held on the folder itself: its path follows a rename

// The target of a descriptor's link in /proc ("" when it cannot be read).
std::string linkOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// GameFolder::path under g_gameFolderMutex.
std::string gameFolderPathLocked(std::string* why) {
    // The current folder stands for it, as the platform made it current.
    if (g_gameFolder.empty()) return "./";
    if (g_gameFolderFd < 0) return g_gameFolder;
    struct stat held {};
    std::string now = linkOf(g_gameFolderFd);
    // Without /proc there is nothing to follow it by: the path it had.
    if (now.empty() || ::fstat(g_gameFolderFd, &held) != 0) return g_gameFolder;
    // The path names the folder itself only when what is there now is that folder: a removed one
    // reads "<path> (deleted)", one on a file system unmounted lazily a path of that file system.
    // A rename between the link's reading and the look at its path moves the link on: it is
    // read again then.
    for (int tries = 0; tries < 8; ++tries) {
        struct stat there {};
        if (::stat(now.c_str(), &there) == 0 && there.st_dev == held.st_dev && there.st_ino == held.st_ino)
            return withSlash(now);
        const std::string again = linkOf(g_gameFolderFd);
        if (again.empty() || again == now) break;
        now = again;
    }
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

// Where the game's folder was last, under g_gameFolderMutex, when it cannot be reached by a path
// now: a removed folder's link still names it; else the path it had at the start.
std::string lastGameFolderPathLocked() {
    const std::string now = gameFolderPathLocked(nullptr);
    if (!now.empty()) return now;
    const std::string link = g_gameFolderFd >= 0 ? linkOf(g_gameFolderFd) : std::string();
    const std::string deleted = " (deleted)";
    if (link.size() > deleted.size() && link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0)
        return withSlash(link.substr(0, link.size() - deleted.size()));
    return g_gameFolder;
}

// GameFolder::holdsTheGame under g_gameFolderMutex.
bool holdsTheGameLocked(std::string* why) {
    if (g_gameFolderFd < 0 || g_executable.empty()) return true;
    struct stat info {};
    if (::fstatat(g_gameFolderFd, g_executable.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR) return true;  // a look that tells nothing
    if (why) {
        std::string folder = gameFolderPathLocked(nullptr);
        if (folder.empty()) folder = g_gameFolder;
        *why = "the game's folder '" + folder + "' no longer holds the game: its executable '" + g_executable +
               "' went (the folder is being moved away or deleted while the game runs)";
    }
    return false;
}

// The folders of a relative path, in order ("a/b/" -> "a", "b").
std::vector<std::string> foldersOf(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// The folder `relative` inside the game's folder, looked up through its descriptor, under
// g_gameFolderMutex: 0 with its stat, or the error.
int lookInGameFolderLocked(const std::string& relative, struct stat& info) {
    if (foldersOf(relative).empty()) return ::fstat(g_gameFolderFd, &info) == 0 ? 0 : errno;
    const int fd = ::openat(g_gameFolderFd, withoutSlash(relative).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno != 0 ? errno : EIO;
    const int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Makes the folder `relative` inside the game's folder through its descriptor, under
// g_gameFolderMutex, while the folder holds the game: 0, or the error (`why` then says why where
// the error does not). Folders made here while the executable went are taken away again.
int makeInGameFolderLocked(const std::string& relative, std::string* why) {
    if (!holdsTheGameLocked(why)) return ENOENT;
    const std::vector<std::string> parts = foldersOf(relative);
    std::vector<int> chain;  // the folders on the way, each opened inside the one before
    std::vector<bool> madeHere;
    int error = 0;
    for (const std::string& part : parts) {
        const int parent = chain.empty() ? g_gameFolderFd : chain.back();
        const bool made = ::mkdirat(parent, part.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        const int next = ::openat(parent, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        chain.push_back(next);
        madeHere.push_back(made);
    }
    if (error == 0 && !holdsTheGameLocked(why)) {
        // The executable went meanwhile: what was made goes, deepest first, so that the delete of
        // the folder under way is not stopped by it.
        error = ENOENT;
        for (size_t i = chain.size(); i-- > 0;)
            if (madeHere[i]) ::unlinkat(i == 0 ? g_gameFolderFd : chain[i - 1], parts[i].c_str(), AT_REMOVEDIR);
    }
    for (const int fd : chain) ::close(fd);
    return error;
}

// --- the storage folder ------------------------------------------------------------------------

struct FolderIdentity {
    bool known = false;  // the folder was there when last looked at
    uint64_t device = 0;
    uint64_t inode = 0;
};

std::mutex g_storageMutex;
FolderPlace g_storage;
FolderIdentity g_storageSeen;
StorageFolder::MadeAgainHandler g_madeAgain = nullptr;

// What is at the folder's place: its identity, or the error of the look (ENOTDIR: not a folder).
int lookAtFolder(const FolderPlace& place, const std::string& path, FolderIdentity& found) {
    const int error = place.look(path, found.device, found.inode);
    found.known = error == 0;
    return error;
}

bool sameFolder(const FolderIdentity& a, const FolderIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// The one check of every write into the storage folder: one in the game's own folder may be
// written only while that folder holds the game (`why` says why not). A per-user folder always.
bool mayWriteInto(const FolderPlace& place, std::string* why) {
    return !place.isInGameFolder() || GameFolder::holdsTheGame(why);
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

std::string FolderPlace::lastPath() const {
    return m_inGameFolder ? GameFolder::lastPath() + m_path : m_path;
}

int FolderPlace::look(const std::string& path, uint64_t& device, uint64_t& inode) const {
    struct stat info {};
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(g_gameFolderMutex);
        if (m_inGameFolder && g_gameFolderFd >= 0) {
            error = lookInGameFolderLocked(m_path, info);
        } else if (path.empty()) {
            error = ENOENT;
        } else if (::stat(withoutSlash(path).c_str(), &info) != 0) {
            error = errno != 0 ? errno : EIO;
        }
    }
    if (error != 0) return error;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    device = uint64_t(info.st_dev);
    inode = uint64_t(info.st_ino);
    return 0;
}

int FolderPlace::make(std::string* why) const {
    if (m_inGameFolder) {
        std::lock_guard<std::mutex> lock(g_gameFolderMutex);
        if (g_gameFolderFd >= 0) return makeInGameFolderLocked(m_path, why);
    }
    const std::string folder = path(why);
    return folder.empty() ? ENOENT : MakeFolderFor(withoutSlash(folder));
}

void GameFolder::set(const std::string& folder, const std::string& executable) {
    std::lock_guard<std::mutex> lock(g_gameFolderMutex);
    if (g_gameFolderFd >= 0) ::close(g_gameFolderFd);
    g_gameFolderFd = -1;
    g_gameFolder = withSlash(folder);
    g_executable = folder.empty() ? std::string() : executable;
    if (!folder.empty()) g_gameFolderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool GameFolder::holdsTheGame(std::string* why) {
    std::lock_guard<std::mutex> lock(g_gameFolderMutex);
    return holdsTheGameLocked(why);
}

std::string GameFolder::path(std::string* why) {
    std::lock_guard<std::mutex> lock(g_gameFolderMutex);
    return gameFolderPathLocked(why);
}

std::string GameFolder::lastPath() {
    std::lock_guard<std::mutex> lock(g_gameFolderMutex);
    return lastGameFolderPathLocked();
}

void StorageFolder::set(const FolderPlace& place) {
    FolderIdentity seen;
    const std::string path = place.path();
    if (!path.empty()) lookAtFolder(place, path, seen);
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
    // A game's folder without the game is being moved away or deleted: nothing is made or written
    // there (the next start does not look there, and a folder made would stop the delete).
    if (path.empty() || !mayWriteInto(place, &why)) {
        QOR_LOG_ERROR("The storage folder cannot be written: it is in the game's own folder, and %s. Nothing is saved "
                      "until the game starts again from where its folder is.",
                      why.c_str());
        return std::string();
    }
    FolderIdentity found;
    const int error = lookAtFolder(place, path, found);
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
        std::string cannot;
        const int made = place.make(&cannot);
        if (made != 0 || lookAtFolder(place, path, found) != 0) {
            if (cannot.empty()) cannot = std::strerror(made != 0 ? made : ENOTDIR);
            QOR_LOG_ERROR("The storage folder '%s' is gone (moved or removed while the game runs) and cannot be made "
                          "again (%s): nothing is saved until it can be.",
                          path.c_str(), cannot.c_str());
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

int StorageFolder::makeFolderInside(const std::string& storage, const std::string& folder) {
    const std::string base = withSlash(storage), target = withSlash(folder);
    if (base.empty() || target.compare(0, base.size(), base) != 0) return MakeFolderFor(withoutSlash(folder));
    struct stat info {};
    if (::stat(withoutSlash(base).c_str(), &info) != 0) {
        const int error = errno != 0 ? errno : EIO;
        if (error != ENOENT) return error;
        // Not there: made at its place when that is still where the writer was sent.
        const FolderPlace where = place();
        if (withSlash(where.path()) != base) return ENOENT;
        const int made = where.make();
        if (made != 0) return made;
    } else if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    // Nothing is made in a game's folder that lost the game meanwhile (being deleted).
    if (!mayWriteInto(place(), nullptr)) return ENOENT;
    for (size_t end = target.find('/', base.size()); end != std::string::npos; end = target.find('/', end + 1)) {
        const std::string step = target.substr(0, end);
        if (step.back() == '/') continue;  // "//" in the path
        if (::mkdir(step.c_str(), 0777) == 0) continue;
        const int error = errno;
        if (error != EEXIST) return error;
        if (::stat(step.c_str(), &info) != 0) return errno != 0 ? errno : EIO;
        if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    }
    return 0;
}

bool StorageFolder::holdsFile(const std::string& file, std::string& storage) {
    storage.clear();
    const FolderPlace where = place();
    if (where.empty()) return false;
    // A game's folder that cannot be reached by a path now (removed) is where it was last: nothing
    // is made again there either.
    const std::string folder = where.lastPath();
    if (folder.empty() || !LiesBelowFolder(folder, file)) return false;
    storage = pathForWriting();
    return true;
}

bool StorageFolder::writtenWhereTheGameIs(const std::string& what) {
    std::string why;
    if (mayWriteInto(place(), &why)) return true;
    QOR_LOG_ERROR("%s went into the storage folder in the game's own folder, but %s: the next start does not look "
                  "there, so the save answers false.",
                  what.c_str(), why.c_str());
    return false;
}

}  // namespace QOREngine
