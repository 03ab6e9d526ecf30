#pragma once
// The ZIP data package: one libzip archive shared by every stream over its entries. The entry
// table is read once when the package opens and never changes, so look-ups and listings take
// no lock; every libzip call on the archive or on an open entry holds the package mutex.
// Streams keep the package alive through shared ownership.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/Pointers/RefCounted.h"

struct zip;

namespace QOREngine {

class DataStream;

class Package : public std::enable_shared_from_this<Package> {
public:
    struct Entry {
        std::string name;
        uint64_t index = 0;
        int64_t size = 0;            // uncompressed
        int64_t compressedSize = 0;
        bool stored = false;         // no compression and no encryption
        // Encrypted with AES, and without a checksum of its data in the archive (WinZip's AE-2
        // form, which 7-Zip writes, carries 0): only the entry's authentication code vouches
        // for it, so it is checked once the entry has been read whole.
        bool authenticatedOnly = false;
    };

    // Opens the archive read-only; an empty password means none. Null on failure, with the
    // reason in errorText (libzip's, with the system's cause where there is one; the password is
    // never part of it). An empty file is no package.
    static std::shared_ptr<Package> open(const std::string& path, const std::string& password,
                                         std::string* errorText = nullptr);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& getPath() const { return m_path; }
    // The entries in archive order (those whose description could be read).
    const std::vector<Entry>& getEntries() const { return m_entries; }
    // The entry with exactly this name (case-sensitive), or null.
    const Entry* findEntry(const std::string& name) const;

    // A stream over the named entry (streamName names it in messages); empty when the entry
    // does not exist, and empty with an error row when it cannot be opened.
    Ptr<DataStream> openEntry(const std::string& entryName, const std::string& streamName);

    // For the package's streams only.
    std::mutex& mutex() { return m_mutex; }
    zip* archive() { return m_archive; }

    // Reads the entry's decrypted data to its end, so that its authentication code is compared;
    // false (with libzip's reason in why) when it does not match or the data cannot be read.
    // Takes the package mutex for each step, never across the whole entry: other streams read
    // on meanwhile. The caller holds no lock. An entry found whole is not read again for this
    // (a looping sound reaches its end again and again) while the package file stays as opened.
    bool authenticate(uint64_t index, std::string* why);

    // A read or an open of an entry failed (caller holds the package mutex): when the package's
    // file on disk is no longer the one opened (another size, time or file), one error row for
    // the package says so, as that is why.
    void noteFailedReadLocked();

private:
    Package() = default;
    std::string m_path;
    zip* m_archive = nullptr;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_byName;
    // The package file as it was opened, to tell a file changed on disk from a damaged one.
    struct FileState {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modifiedNs = 0;
    } m_opened;
    bool m_changeReported = false;  // under the mutex
    std::unordered_set<uint64_t> m_authenticated;  // entries found whole; under the mutex
    // Whether the package file on disk is the one opened but no longer as it was (caller holds
    // the mutex).
    bool writtenOverLocked(struct stat* now) const;
};

}  // namespace QOREngine
