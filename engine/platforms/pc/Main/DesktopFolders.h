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
// as candidate + "/" + relative ending in "/"; "./" when none is writable.
std::string chooseStoragePath(const std::vector<std::string>& candidates, const std::string& relative);
// Creates the file, writes five bytes and removes it; true when at least one byte was written.
bool isFolderWritable(const std::string& folder);

// The executable's folder ending in "/" (empty when unknown).
std::string executableFolder();
// Whether a statfs file-system type is a network file system.
bool isNetworkFileSystemType(long type);
bool isOnNetworkDrive(const std::string& path);

}  // namespace QOREngine
