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
#include <algorithm>
#include <filesystem>

#include <boost/uuid/detail/sha1.hpp>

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

namespace {

bool isUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void appendEscaped(std::string& name, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    name += '%';
    name += digits[c >> 4];
    name += digits[c & 15];
}

// What the digest adds to a cut name: "%~" and 32 hex digits.
constexpr size_t kDigestBytes = 34;

// `escaped` (a name whose every '%' begins an escape of two hex digits) cut to fit in `maxBytes`
// with "%~" and 32 hex digits of `original`'s SHA-1 after it, the cut splitting neither an escape
// nor a UTF-8 letter.
std::string nameWithDigest(const std::string& escaped, const std::string& original, size_t maxBytes) {
    size_t cut = std::min(escaped.size(), maxBytes > kDigestBytes ? maxBytes - kDigestBytes : size_t(0));
    // Not inside an escape (every '%' of `escaped` begins one), nor inside a letter of several bytes.
    if (cut >= 1 && escaped[cut - 1] == '%') cut -= 1;
    else if (cut >= 2 && escaped[cut - 2] == '%') cut -= 2;
    while (cut > 0 && cut < escaped.size() && (static_cast<unsigned char>(escaped[cut]) & 0xC0) == 0x80) --cut;
    boost::uuids::detail::sha1 hash;
    hash.process_bytes(original.data(), original.size());
    boost::uuids::detail::sha1::digest_type digest;
    hash.get_digest(digest);
    char hex[33];
    std::snprintf(hex, sizeof(hex), "%08x%08x%08x%08x", digest[0], digest[1], digest[2], digest[3]);
    return escaped.substr(0, cut) + "%~" + hex;
}

}  // namespace

std::string SingleInstanceLock::pathForTitle(const std::string& title) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    const std::string suffix = ".lock";
    if (runtime && *runtime && runtime[0] == '/' && fs::is_directory(runtime, ec))
        return std::string(runtime) + "/" + oneFolderName(title, nullptr, kMaxFileNameBytes - suffix.size()) + suffix;
    // A shared folder: the user id keeps users apart; the file is opened without following links.
    const std::string userSuffix = "-" + std::to_string(::getuid()) + suffix;
    return "/tmp/" + oneFolderName(title, nullptr, kMaxFileNameBytes - userSuffix.size()) + userSuffix;
}

namespace {

// Why a name cannot name one folder as it stands, by the rule of earlier versions (empty: it can).
std::string whyNotOneFolder(const std::string& name) {
    if (name.empty()) return "is empty";
    if (name == "." || name == "..") return "names a folder's own or upper folder";
    if (name.find('/') != std::string::npos) return "holds '/'";
    if (name.find('\0') != std::string::npos) return "holds a zero byte";
    if (name.size() > SingleInstanceLock::kMaxFileNameBytes)
        return "is longer than " + std::to_string(SingleInstanceLock::kMaxFileNameBytes) + " bytes";
    return {};
}

}  // namespace

std::string oneFolderName(const std::string& name, std::string* why, size_t maxBytes) {
    std::string reason = whyNotOneFolder(name);
    if (reason.empty() && name.size() > maxBytes) reason = "is longer than " + std::to_string(maxBytes) + " bytes";
    if (reason.empty()) {
        // The marks of the names made below: a name holding one is written that way too.
        for (size_t at = name.find('%'); at != std::string::npos && reason.empty(); at = name.find('%', at + 1)) {
            if (at + 1 < name.size() && name[at + 1] == '~')
                reason = "holds '%~', which marks the folder names made from other names";
            else if (at + 2 < name.size() && isUpperHexDigit(name[at + 1]) && isUpperHexDigit(name[at + 2]))
                reason = "holds '" + name.substr(at, 3) + "', which marks the folder names made from other names";
        }
    }
    if (why) *why = reason;
    if (reason.empty()) return name;
    std::string folder;
    const bool dots = name == "." || name == "..";
    for (unsigned char c : name) {
        if (c == '/' || c == '\0' || c == '%' || (dots && c == '.')) appendEscaped(folder, c);
        else folder += char(c);
    }
    return folder.empty() || folder.size() > maxBytes ? nameWithDigest(folder, name, maxBytes) : folder;
}

std::string earlierFolderName(const std::string& name) {
    return whyNotOneFolder(name).empty() ? name : SingleInstanceLock::sanitizeTitle(name);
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

enum class ListLook { There, NotThere, Unknown };

// Whether anything (a file, or what stands in its place) is at the players' list's path. A path
// that cannot be looked at (a folder without search permission, an I/O error, a stale network
// handle) is Unknown, with `why` naming the first step of the path that failed and the error.
ListLook lookForPlayersList(const std::string& path, std::string* why) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return ListLook::There;
    int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) return ListLook::NotThere;
    std::string failed = path;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string step = slash == std::string::npos ? path : path.substr(0, slash);
        if (!step.empty() && ::lstat(step.c_str(), &info) != 0) {
            failed = step;
            error = errno;
            break;
        }
        if (slash == std::string::npos) break;
    }
    if (error == ENOENT || error == ENOTDIR) return ListLook::NotThere;  // gone meanwhile
    if (error == EACCES) {
        const size_t slash = failed.rfind('/');
        const std::string parent = slash == std::string::npos || slash == 0 ? "/" : failed.substr(0, slash);
        *why = "the folder '" + parent + "' cannot be entered (" + std::strerror(error) + ")";
    } else {
        *why = "'" + failed + "' cannot be looked at (" + std::strerror(error) + ")";
    }
    return ListLook::Unknown;
}

// Whether this user's own file is at the path.
bool ownsFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// Whether the players' list an earlier version left in the game's own folder is the game's with
// this title: that folder's logs (the log files in "logs/", which every start there wrote) name
// the game at their start ("Production Name - <title>"), and every one that names a game names
// this one. `why` says why not, when not.
bool earlierPlayersAreThisGames(const std::string& folder, const std::string& title, std::string* why) {
    const std::string logs = folder + "logs/";
    const std::string mark = "Production Name - ";
    std::string own = title;
    while (!own.empty() && own.back() == '\t') own.pop_back();
    std::vector<std::string> others;
    bool named = false;
    std::error_code ec;
    for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!Log::isLogFileName(name) || !it->is_regular_file(typeError)) continue;
        // The row comes early in a log: its first mebibyte is read.
        FILE* file = std::fopen(it->path().c_str(), "rb");
        if (!file) continue;
        std::string text(1 << 20, '\0');
        text.resize(std::fread(&text[0], 1, text.size(), file));
        std::fclose(file);
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            const size_t from = at + mark.size();
            const size_t to = text.find_first_of("<\r\n", from);
            std::string game = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
            // The row's text is followed by the markup's tabs; its signs are written as the log's
            // markup writes them.
            while (!game.empty() && game.back() == '\t') game.pop_back();
            game = Log::unescape(game);
            if (game == own) named = true;
            else if (std::find(others.begin(), others.end(), game) == others.end()) others.push_back(game);
        }
    }
    if (!others.empty()) {
        std::string list;
        for (const std::string& other : others) list += (list.empty() ? "'" : "', '") + other;
        *why = "the logs in '" + logs + "' name other games than this one (" + list + "')";
        return false;
    }
    if (!named) {
        *why = "no log in '" + logs + "' names the game that made them";
        return false;
    }
    return true;
}

}  // namespace

std::string chooseStoragePath(const std::vector<std::string>& candidates, const std::string& relative,
                              const std::string& playersList, const std::string& currentFolder,
                              const std::string& title, const std::string& plainPlayersList, bool* inGameFolder) {
    bool ownFolder = false;
    if (!inGameFolder) inGameFolder = &ownFolder;
    *inGameFolder = false;
    std::string suffix = relative;
    if (suffix.empty() || suffix.back() != '/') suffix += '/';
    std::vector<std::string> folders;
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        std::string path = candidate;
        if (path.back() != '/') path += '/';
        folders.push_back(path + suffix);
    }
    std::string gameFolder = currentFolder;
    if (!gameFolder.empty() && gameFolder.back() != '/') gameFolder += '/';
    // The players come first: a folder that holds their list is the storage folder even when a
    // candidate before it would do, so that players saved in a fallback folder (the first one was
    // full or read-only at their first start) are found again once the first one works. Of two
    // such folders the first in order wins. The game's own folder, where the players go when no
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
        if (playersList.empty()) break;
        std::string why;
        const ListLook look = lookForPlayersList(path + playersList, &why);
        if (look == ListLook::There) {
            QOR_LOG_INFO("The storage folder is '%s': it holds the players' list '%s'.", path.c_str(),
                         playersList.c_str());
            return keepPlayersFolder(path, path);
        }
        if (look != ListLook::Unknown) continue;
        // The game's folder is there but cannot be looked into: the players it most likely holds
        // stay its own, and saves fail until it can be (an empty list begun elsewhere would be
        // taken for them).
        struct stat info {};
        if (::lstat(path.substr(0, path.size() - 1).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            QOR_LOG_INFO("The storage folder is '%s': it is there, and whether it holds the players' list '%s' cannot "
                         "be known (%s), so it is taken to hold them.",
                         path.c_str(), playersList.c_str(), why.c_str());
            return keepPlayersFolder(path, path);
        }
        // A folder on the way to it cannot be entered: whether the game has a folder there at all
        // cannot be known, and nothing saved there could be read. A folder that can be written
        // keeps this run's saves.
        QOR_LOG_WARNING("Whether '%s' holds the players' list '%s' cannot be known: %s. The players it may hold are "
                        "not used this run; the next folder is tried.",
                        path.c_str(), playersList.c_str(), why.c_str());
    }
    if (!gameFolder.empty() && !playersList.empty()) {
        const std::string own = gameFolder + suffix;
        if (ownsFile(own + playersList)) {
            // Saved there by a start that had no per-user folder, most likely: each start says why
            // they stay.
            QOR_LOG_INFO("The storage folder is in the game's own folder, '%s': it holds the players' list '%s', and "
                         "the players stay where their list is (per-user folders are used only while no folder "
                         "holds one).",
                         own.c_str(), playersList.c_str());
            *inGameFolder = true;
            return keepPlayersFolder(own, own);
        }
        // An earlier version put them into the game's folder itself, where several games
        // installed in one folder shared them: they are this game's only where its logs show it.
        if (ownsFile(gameFolder + playersList)) {
            std::string why;
            if (earlierPlayersAreThisGames(gameFolder, title, &why)) {
                QOR_LOG_INFO("The storage folder is the game's own folder '%s': it holds the players' list '%s' that "
                             "an earlier version left there, and its logs name this game alone, so the players stay "
                             "there (per-user folders are used only while no folder holds one).",
                             gameFolder.c_str(), playersList.c_str());
                *inGameFolder = true;
                return keepPlayersFolder("./", gameFolder);
            }
            QOR_LOG_WARNING("The game's own folder '%s' holds a players' list '%s' that an earlier version left there, "
                            "but %s: they are not taken for this game's players, and stay where they are.",
                            gameFolder.c_str(), playersList.c_str(), why.c_str());
        }
    }
    // No folder holds a list of this run's kind. A game updated to one with a save key finds the
    // plain list its earlier version wrote: that folder keeps the players, whose files the players
    // manager takes over into keyed ones, where the first folder that can be written would start
    // without them. Folders that cannot be looked into were named above.
    if (!plainPlayersList.empty() && !playersList.empty()) {
        const auto holdsThePlainList = [&](const std::string& path, const char* where) {
            QOR_LOG_INFO("The storage folder is %s'%s': no folder holds a players' list '%s' yet, and this one holds "
                         "the plain players' list '%s', written without a save key, whose players this game takes "
                         "over into keyed files.",
                         where, path.c_str(), playersList.c_str(), plainPlayersList.c_str());
            return keepPlayersFolder(path, path);
        };
        std::string why;
        for (const std::string& path : folders)
            if (lookForPlayersList(path + plainPlayersList, &why) == ListLook::There)
                return holdsThePlainList(path, "");
        if (!gameFolder.empty() && ownsFile(gameFolder + suffix + plainPlayersList)) {
            *inGameFolder = true;
            return holdsThePlainList(gameFolder + suffix, "in the game's own folder, ");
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
    // The game's folder holds the files as a per-user folder would, under the title's own folder:
    // games installed in one folder keep their players apart.
    const std::string own = (gameFolder.empty() ? std::string("./") : gameFolder) + suffix;
    if (folders.empty())
        QOR_LOG_WARNING("No per-user folder is known for the game's files (HOME, XDG_DATA_HOME and XDG_CONFIG_HOME "
                        "give none that can be used): they go into the game's own folder, in '%s'.",
                        own.c_str());
    else
        QOR_LOG_WARNING("No storage folder could be made and written (%s): the game's files go into the game's own "
                        "folder, in '%s'.",
                        refusals.c_str(), own.c_str());
    if (!gameFolder.empty()) {
        std::error_code ec;
        fs::create_directories(own, ec);
        if (ec) QOR_LOG_ERROR("The folder '%s' cannot be made (%s): saving fails.", own.c_str(), ec.message().c_str());
    }
    *inGameFolder = true;
    return own;
}

void takeOverEarlierFolder(const std::string& parent, const std::string& name, const std::string& title) {
    const std::string oldName = earlierFolderName(name), newName = oneFolderName(name);
    if (oldName == newName) return;
    // The name as it stands gave no other name's folder.
    const bool surely = oldName == name;
    std::string folder = parent;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string from = folder + oldName, to = folder + newName;
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (::lstat(to.c_str(), &info) == 0) {
        // The new one holds the game's files already (a start of this version made it, and an
        // earlier version, run again since, the old one): neither is merged into the other.
        QOR_LOG_WARNING("The folder '%s', where an earlier version put %s, is left as it is: the folder '%s' is there "
                        "already, and the game's files go there.",
                        from.c_str(), surely ? "this game's files" : "the files of games of this name", to.c_str());
        return;
    }
    if (errno != ENOENT) return;  // the new one may be there
    std::string why;
    if (!surely && !earlierPlayersAreThisGames(from + "/", title, &why)) {
        QOR_LOG_WARNING("The folder '%s', where an earlier version put the files of games of this name, may hold "
                        "this game's players, but %s: it is left as it is, and the game's files go into '%s'.",
                        from.c_str(), why.c_str(), to.c_str());
        return;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        QOR_LOG_ERROR("The folder '%s', where an earlier version put this game's files, cannot be renamed '%s' (%s): "
                      "its players are not used.",
                      from.c_str(), to.c_str(), std::strerror(errno));
        return;
    }
    QOR_LOG_INFO("The folder '%s', where an earlier version put this game's files, is now '%s' (%s).", from.c_str(),
                 to.c_str(), surely ? "no other name gave that folder" : "its logs name this game alone");
}

namespace {
// The running executable's path (empty when unknown).
fs::path executablePath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}
}  // namespace

std::string executableFolder() {
    const fs::path exe = executablePath();
    if (exe.empty()) return {};
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string executableName() { return executablePath().filename().string(); }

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
