#pragma once
// The desktop's per-user folders, the single-instance lock and the executable's location.
#include <cstddef>
#include <string>
#include <vector>

namespace QOREngine {

// Holds an exclusive lock on a file for as long as the object lives.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock() { release(); }
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another holder has the lock (or the file cannot be opened; `busy` tells which,
    // `error` the error number). A file that exists but cannot be opened for writing (a read-only
    // folder) is locked through a read-only descriptor.
    bool acquire(const std::string& path, bool* busy = nullptr, int* error = nullptr);
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // "<runtime folder>/<the title's folder name>.lock", one per title (oneFolderName, within a
    // file name's length with the suffix); the runtime folder is $XDG_RUNTIME_DIR, else a per-user
    // name under /tmp.
    static std::string pathForTitle(const std::string& title);
    // The name earlier versions made from a title for the lock and for a folder that the title
    // could not name: every character other than letters, digits, '-', '_' and '.' replaced by
    // '_', a '_' put before an empty name or one that begins with '.', cut to `maxBytes` bytes.
    // Different titles could share it; only the look for an earlier version's folder uses it.
    static std::string sanitizeTitle(const std::string& title, size_t maxBytes = kMaxFileNameBytes);

    // The longest name of one file or folder (Linux's NAME_MAX).
    static constexpr size_t kMaxFileNameBytes = 255;

private:
    int m_fd = -1;
};

// The name of one folder inside another made from `name`: the title's for the game's folder under
// "QOR Game Studios/" (storage, logs, patches), the edition's storage name's for the edition's
// folder inside the game's. It is the name itself when it names one folder there as it stands
// (not empty, "." or "..", without '/' or a zero byte, at most 255 bytes) and holds no '%' before
// two hex digits (0-9, A-F) or '~', so that the players stay where earlier starts saved them.
// Else it is the name with '/', the zero byte, '%' (and the dots of "." and "..") written as '%'
// and two hex digits; a name that is then empty or longer than 255 bytes (`maxBytes`) is cut and ends in "%~"
// and 32 hex digits of the whole name's SHA-1. Two different names never give one folder, and no
// name leaves the folder it is in. `why`, when given, says why the name is not taken as it stands
// (empty when it is).
std::string oneFolderName(const std::string& name, std::string* why = nullptr,
                          size_t maxBytes = SingleInstanceLock::kMaxFileNameBytes);

// The folders tried for the player's files, in order: $XDG_DATA_HOME (default ~/.local/share),
// then $XDG_CONFIG_HOME (default ~/.config). Never a folder shared by all users. A variable that
// names something other than a folder (a file) gives no candidate; one that is not an absolute
// path is ignored (its default stands in). `unused`, when given, gets a row for each such variable
// saying why it is not used.
std::vector<std::string> storageFolderCandidates(std::vector<std::string>* unused = nullptr);
// The storage folder, as candidate + "/" + relative ending in "/", or in the game's own folder
// (`currentFolder`) when no candidate does. The first folder, in the candidates' order, that holds
// the players' list (`playersList`, relative to the folder: anything at that path) is chosen
// whatever its write test says, with an error row when it cannot be written (saves fail there
// until it can): the players stay where they are, and no start begins an empty list while another
// folder holds one. A candidate where the list cannot be looked for (a folder on its way that
// cannot be entered, an I/O error) is passed over with a row naming what could not be looked at
// and why. Then the game's own folder: `currentFolder` + relative when it holds a list of this
// user's own; else "./" (the current folder, which stands for `currentFolder`) when the folder
// itself holds such a list, which earlier versions left there, and its logs name the game
// `title` alone (else a row says why those players are not taken). Without such a folder: the
// first candidate in which `relative` can be created and written (a "writetest.dat" probe), else
// `currentFolder` + relative (made when it is not there), with a warning row saying why. Before
// that, a run with a save key whose list no folder holds takes the first folder, in the same
// order (the game's own folder last), that holds the plain list (`plainPlayersList`, given only
// to such a run): its players are taken over there. An info row says which folder was taken and
// why (it holds the players' list, or the plain one, or it is the first that can be written, and
// what the ones before it answered). `inGameFolder`, when given, tells whether the folder chosen
// is in the game's own folder (its path then `currentFolder`, or "./", followed by the part inside).
std::string chooseStoragePath(const std::vector<std::string>& candidates, const std::string& relative,
                              const std::string& playersList = std::string(),
                              const std::string& currentFolder = std::string(),
                              const std::string& title = std::string(),
                              const std::string& plainPlayersList = std::string(), bool* inGameFolder = nullptr);
// Takes over the folder inside `parent` that an earlier version named after `name` (a title or a
// storage name; earlierFolderName) as the one oneFolderName names now (renamed), when the latter
// is not there yet and the former is surely the game's (its name was `name` as it stands, which no
// other name gave) or its logs name the game `title` alone. Where the new one is there already,
// it keeps the game's files and the earlier one is left as it is. Rows say what was done, or why
// not.
void takeOverEarlierFolder(const std::string& parent, const std::string& name, const std::string& title);
// Creates "writetest.dat" in the folder, writes five bytes, closes and removes it: 0 when the file
// was made, at least one byte written and the file closed, else the error number of the step
// that failed.
int folderWriteError(const std::string& folder);
// The write test chooseStoragePath runs (folderWriteError unless replaced; null restores it).
// Returns the one replaced.
using FolderWriteTest = int (*)(const std::string& folder);
FolderWriteTest setFolderWriteTest(FolderWriteTest test);

// The folder name an earlier version made from `name` (the name as it stands when it named one
// folder, else sanitizeTitle's): where its players may be when oneFolderName gives another name.
std::string earlierFolderName(const std::string& name);

// The executable's folder ending in "/" (empty when unknown).
std::string executableFolder();
// The executable's file name in that folder (empty when unknown).
std::string executableName();
// Whether a statfs file-system type is a network file system.
bool isNetworkFileSystemType(long type);
bool isOnNetworkDrive(const std::string& path);

}  // namespace QOREngine
