#pragma once
// The desktop's per-user folders, the single-instance lock and the executable's location.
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

    // False when another holder has the lock (or the file cannot be opened; `busy` tells which).
    bool acquire(const std::string& path, bool* busy = nullptr);
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // "<runtime folder>/<title made safe for a file name>.lock"; the runtime folder is
    // $XDG_RUNTIME_DIR, else a per-user name under /tmp.
    static std::string pathForTitle(const std::string& title);
    // The title with every character other than letters, digits, '-', '_' and '.' replaced by '_'.
    static std::string sanitizeTitle(const std::string& title);

private:
    int m_fd = -1;
};

// The folders tried for the player's files, in order: $XDG_DATA_HOME (default ~/.local/share),
// then $XDG_CONFIG_HOME (default ~/.config). Never a folder shared by all users.
std::vector<std::string> storageFolderCandidates();
// The first candidate in which `relative` can be created and written (a "writetest.dat" probe),
// as candidate + "/" + relative ending in "/"; "./" when none is writable. A candidate whose probe
// fails for lack of space is taken all the same when it holds the players' list (`playersList`,
// relative to that folder), with an error row saying that the disk is full: the players stay
// where they are.
std::string chooseStoragePath(const std::vector<std::string>& candidates, const std::string& relative,
                              const std::string& playersList = std::string());
// Creates "writetest.dat" in the folder, writes five bytes, closes and removes it: 0 when the file
// was made, at least one byte written and the file closed, else the error number of the step
// that failed.
int folderWriteError(const std::string& folder);
// The write test chooseStoragePath runs (folderWriteError unless replaced; null restores it).
// Returns the one replaced.
using FolderWriteTest = int (*)(const std::string& folder);
FolderWriteTest setFolderWriteTest(FolderWriteTest test);

// The executable's folder ending in "/" (empty when unknown).
std::string executableFolder();
// Whether a statfs file-system type is a network file system.
bool isNetworkFileSystemType(long type);
bool isOnNetworkDrive(const std::string& path);

}  // namespace QOREngine
