#pragma once
// Streams over entries of the data package. Each holds its package by shared ownership and takes
// the package mutex around every libzip call. A read that fails (a damaged entry, a failing disk)
// gives a log row and answers the bytes read before the failure (-1 with none); later reads answer
// -1 until a seek opens the entry again. An entry that ends before its declared size (the archive
// cut short or changed while open) gives one row naming it and where it ended, as a loose file
// does, at the read that meets that end (which hands over the bytes before it); then every read
// fails and every seek is refused. An entry whose only safeguard is its AES authentication code has
// that code compared once it has been read to its end: a mismatch fails the read that reached the
// end.
#include <memory>

#include "ResourceManager/DataStream.h"

struct zip_file;

namespace QOREngine {

class Package;

// A compressed or encrypted entry, inflated (and decrypted) by libzip while it is read. The
// position is counted; a forward seek skips, a backward seek reopens the entry and skips.
class PackageDataStream : public DataStream {
public:
    PackageDataStream(std::shared_ptr<Package> package, zip_file* packageFile, uint64_t index, int64_t size,
                      const std::string& name, bool authenticatedOnly = false);
    ~PackageDataStream() override;

    bool isOpened() const override { return m_packageFile != nullptr; }
    int64_t getSize64() const override { return m_size; }
    int64_t read64(void* buffer, int64_t size) override;
    bool seek64(int64_t position) override;
    int64_t tell64() const override { return m_position; }

protected:
    // Under the package mutex.
    int64_t readLocked(void* buffer, int64_t size);
    bool skipLocked(int64_t count);
    // At the declared end: whether the entry ends there with a good checksum (else failed, logged).
    bool checkEndLocked();
    // Opens the entry again at its start (after a failure, or to walk back).
    bool reopenLocked();
    // Compares the authentication code the end of the entry called for; the caller holds no lock.
    bool authenticateAtEnd();

    std::shared_ptr<Package> m_package;
    zip_file* m_packageFile;
    uint64_t m_index;
    int64_t m_size;
    int64_t m_position = 0;
    bool m_failed = false;
    bool m_ended = false;  // ended before its declared size: for good
    bool m_authenticatedOnly;
    bool m_authenticationDue = false;  // read to its end, the code not compared yet
};

// An entry stored without compression and without encryption: seeks go straight to the
// position inside the archive.
class PackageRawDataStream : public PackageDataStream {
public:
    PackageRawDataStream(std::shared_ptr<Package> package, zip_file* packageFile, uint64_t index, int64_t size,
                         const std::string& name);
    bool seek64(int64_t position) override;
};

}  // namespace QOREngine
