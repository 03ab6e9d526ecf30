#include "ResourceManager/PackageDataStream.h"

#include <zip.h>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "ResourceManager/Package.h"

namespace QOREngine {

PackageDataStream::PackageDataStream(std::shared_ptr<Package> package, zip_file* packageFile, uint64_t index,
                                     int64_t size, const std::string& name, bool authenticatedOnly)
    : DataStream(name),
      m_package(std::move(package)),
      m_packageFile(packageFile),
      m_index(index),
      m_size(size),
      m_authenticatedOnly(authenticatedOnly) {
    QOR_ASSERT(packageFile != NULL);
}

PackageDataStream::~PackageDataStream() {
    if (!m_packageFile) return;
    std::lock_guard<std::mutex> lock(m_package->mutex());
    zip_fclose(m_packageFile);
}

int64_t PackageDataStream::readLocked(void* buffer, int64_t size) {
    if (!m_packageFile || m_failed) return -1;
    const int64_t remaining = m_size - m_position;
    if (remaining <= 0 || size <= 0) return 0;
    const int64_t wanted = size < remaining ? size : remaining;
    // libzip answers a read that meets the end of the data, or a failure, part way with the bytes
    // before it and no error; only the next read says why. Asked again for the rest, it says it
    // now: a short count is never passed on as if the entry went on.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    zip_int64_t count = 0;
    while (got < wanted) {
        count = zip_fread(m_packageFile, out + got, static_cast<zip_uint64_t>(wanted - got));
        if (count <= 0) break;
        got += count;
    }
    m_position += got;
    if (got < wanted) {
        // What was read is the entry's own data and is handed over, as a loose file's is; every
        // later read fails.
        m_failed = true;
        if (count == 0 || zip_error_code_zip(zip_file_get_error(m_packageFile)) == ZIP_ER_EOF) {
            // Nothing more before the declared size: the archive was cut short or changed while
            // open. An error, not an end, and one that sticks as a loose file's does: a reader
            // looking about for data (a decoder seeking its last page) meets a failure, and
            // nothing reads the entry again from a package that is no longer what it was.
            m_ended = true;
            QOR_LOG_ERROR("File '%s' ends at byte %lld in the package, before the %lld bytes it declares: the package "
                          "was cut short or changed while the game reads it, and the file is not read further.",
                          m_name.c_str(), static_cast<long long>(m_position), static_cast<long long>(m_size));
        } else {
            QOR_LOG_ERROR("Error reading file '%s' in package: %s", m_name.c_str(), zip_file_strerror(m_packageFile));
        }
        m_package->noteFailedReadLocked();
        return got > 0 ? got : -1;
    }
    // At the declared end, one more read lets libzip reach the entry's end and compare its
    // checksum: a damaged entry fails here rather than being delivered as if whole.
    if (m_position == m_size && !checkEndLocked()) return -1;
    return got;
}

bool PackageDataStream::checkEndLocked() {
    uint8_t extra = 0;
    const zip_int64_t count = zip_fread(m_packageFile, &extra, 1);
    if (m_authenticatedOnly &&
        (count == 0 || (count < 0 && zip_error_code_zip(zip_file_get_error(m_packageFile)) == ZIP_ER_CRC))) {
        // The checksum libzip compared here is not in the archive: its verdict says nothing, and
        // the authentication code decides, once the lock is let go.
        m_authenticationDue = true;
        return true;
    }
    if (count == 0) return true;
    m_failed = true;
    if (count < 0)
        QOR_LOG_ERROR("Error reading file '%s' in package: %s", m_name.c_str(), zip_file_strerror(m_packageFile));
    else
        QOR_LOG_ERROR("Error reading file '%s' in package: longer than its declared size.", m_name.c_str());
    m_package->noteFailedReadLocked();
    return false;
}

bool PackageDataStream::authenticateAtEnd() {
    m_authenticationDue = false;
    std::string why;
    if (m_package->authenticate(m_index, &why)) return true;
    std::lock_guard<std::mutex> lock(m_package->mutex());
    m_failed = true;
    QOR_LOG_ERROR("Error reading file '%s' in package: %s (its data does not match its authentication code: the "
                  "file was changed or damaged in the package).",
                  m_name.c_str(), why.c_str());
    return false;
}

int64_t PackageDataStream::read64(void* buffer, int64_t size) {
    if (!buffer) return 0;
    int64_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_package->mutex());
        count = readLocked(buffer, size);
    }
    if (m_authenticationDue && !authenticateAtEnd()) return -1;
    return count;
}

bool PackageDataStream::skipLocked(int64_t count) {
    uint8_t scratch[16384];
    while (count > 0) {
        int64_t step = count < static_cast<int64_t>(sizeof(scratch)) ? count : static_cast<int64_t>(sizeof(scratch));
        int64_t done = readLocked(scratch, step);
        if (done <= 0) return false;
        count -= done;
    }
    return true;
}

bool PackageDataStream::seek64(int64_t position) {
    if (!m_packageFile || position < 0 || position > m_size) return false;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(m_package->mutex());
        if (m_ended) return false;
        // Inflated data cannot be walked back: start the entry again.
        if ((position < m_position || m_failed) && !reopenLocked()) return false;
        done = skipLocked(position - m_position);
    }
    if (m_authenticationDue && !authenticateAtEnd()) return false;
    return done;
}

bool PackageDataStream::reopenLocked() {
    zip_file_t* reopened = zip_fopen_index(m_package->archive(), m_index, 0);
    if (!reopened) {
        QOR_LOG_ERROR("Error opening file '%s' in package: %s", m_name.c_str(), zip_strerror(m_package->archive()));
        m_package->noteFailedReadLocked();
        return false;
    }
    zip_fclose(m_packageFile);
    m_packageFile = reopened;
    m_position = 0;
    m_failed = false;
    m_authenticationDue = false;
    return true;
}

PackageRawDataStream::PackageRawDataStream(std::shared_ptr<Package> package, zip_file* packageFile, uint64_t index,
                                           int64_t size, const std::string& name)
    : PackageDataStream(std::move(package), packageFile, index, size, name) {}

bool PackageRawDataStream::seek64(int64_t position) {
    if (!m_packageFile || position < 0 || position > m_size) return false;
    std::lock_guard<std::mutex> lock(m_package->mutex());
    if (m_ended) return false;
    // A failed entry starts again from its beginning.
    if (m_failed && !reopenLocked()) return false;
    // Nothing to move (always so in an empty entry, where libzip's seek is not safe to call).
    if (position == m_position) return true;
    if (zip_fseek(m_packageFile, position, SEEK_SET) != 0) {
        QOR_LOG_ERROR("Error seeking file '%s' in package: %s", m_name.c_str(), zip_file_strerror(m_packageFile));
        return false;
    }
    m_position = position;
    return true;
}

}  // namespace QOREngine
