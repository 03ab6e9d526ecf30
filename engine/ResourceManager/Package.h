#pragma once
// The ZIP data package: one libzip archive shared by every stream over its entries. The entry
// table is read once when the package opens and never changes, so look-ups and listings take
// no lock; every libzip call on the archive or on an open entry holds the package mutex.
// Streams keep the package alive through shared ownership.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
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
    };

    // Opens the archive read-only; an empty password means none. Null on failure, with the
    // reason in errorText (the password is never part of it).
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

private:
    Package() = default;
    std::string m_path;
    zip* m_archive = nullptr;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_byName;
};

}  // namespace QOREngine
