#include "ResourceManager/Package.h"

#include <zip.h>

#include <cinttypes>

#include "Core/Log/Log.h"
#include "ResourceManager/PackageDataStream.h"

namespace QOREngine {

namespace {

bool isAes(zip_uint16_t method) {
    return method == ZIP_EM_AES_128 || method == ZIP_EM_AES_192 || method == ZIP_EM_AES_256;
}

// The archive opened read-only, or null with the reason: libzip's text, which carries the
// system's cause ("Can't open file: Permission denied"), with what libzip leaves unsaid.
zip_t* openArchive(const std::string& path, std::string& reason) {
    struct stat status;
    const bool present = ::stat(path.c_str(), &status) == 0;
    if (present && S_ISDIR(status.st_mode)) {
        reason = "it is a folder, not a file";
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = nullptr;
    if (zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error)) {
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive) zip_source_free(source);
    }
    if (!archive) {
        reason = zip_error_strerror(&error);
        if (present && S_ISREG(status.st_mode) && status.st_size == 0) reason += " (the file is empty)";
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

std::shared_ptr<Package> Package::open(const std::string& path, const std::string& password,
                                       std::string* errorText) {
    std::string reason;
    zip_t* archive = openArchive(path, reason);
    if (!archive) {
        if (errorText) *errorText = reason;
        return nullptr;
    }
    std::shared_ptr<Package> package(new Package());
    package->m_path = path;
    package->m_archive = archive;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        package->m_opened.known = true;
        package->m_opened.device = status.st_dev;
        package->m_opened.inode = status.st_ino;
        package->m_opened.size = status.st_size;
        package->m_opened.modifiedNs = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
        if (errorText) *errorText = zip_strerror(archive);
        return nullptr;
    }

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    package->m_entries.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        Entry entry;
        entry.index = static_cast<uint64_t>(i);
        int result = zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        if (result != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            QOR_LOG_ERROR("zip_stat_index result == %d", result);
            continue;
        }
        entry.name = stat.name;
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(stat.size) : 0;
        entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? static_cast<int64_t>(stat.comp_size) : 0;
        const bool uncompressed = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE;
        const bool unencrypted =
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method == ZIP_EM_NONE;
        entry.stored = uncompressed && unencrypted;
        // libzip takes the archive's checksum as valid for every AE-2 entry of 20 bytes or more,
        // and so finds a checksum error at the end of each one whose data does not sum to 0.
        entry.authenticatedOnly = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && isAes(stat.encryption_method) &&
                                  (!(stat.valid & ZIP_STAT_CRC) || stat.crc == 0);
        package->m_byName.emplace(entry.name, package->m_entries.size());  // the first of a name wins
        package->m_entries.push_back(std::move(entry));
    }
    return package;
}

Package::~Package() {
    if (m_archive) zip_discard(m_archive);
}

const Package::Entry* Package::findEntry(const std::string& name) const {
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : &m_entries[found->second];
}

Ptr<DataStream> Package::openEntry(const std::string& entryName, const std::string& streamName) {
    const Entry* entry = findEntry(entryName);
    if (!entry) return Ptr<DataStream>();
    zip_file_t* file = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        file = zip_fopen_index(m_archive, entry->index, 0);
        if (!file) {
            QOR_LOG_ERROR("Error opening file '%s' in package: %s", streamName.c_str(), zip_strerror(m_archive));
            const int code = zip_error_code_zip(zip_get_error(m_archive));
            if (code != ZIP_ER_NOPASSWD && code != ZIP_ER_WRONGPASSWD) noteFailedReadLocked();
            return Ptr<DataStream>();
        }
    }
    if (entry->stored)
        return Ptr<DataStream>(new PackageRawDataStream(shared_from_this(), file, entry->index, entry->size, streamName));
    return Ptr<DataStream>(new PackageDataStream(shared_from_this(), file, entry->index, entry->size, streamName,
                                                 entry->authenticatedOnly));
}

bool Package::authenticate(uint64_t index, std::string* why) {
    // The whole entry as stored, decrypted but not inflated: no checksum is compared on the way,
    // and at its end the authentication code is, which fails the last read when it differs.
    zip_source_t* source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        struct stat now;
        if (m_authenticated.count(index) && !writtenOverLocked(&now)) return true;
        source = zip_source_zip(m_archive, m_archive, index, 0, 0, 0);
        if (!source) {
            if (why) *why = zip_strerror(m_archive);
            return false;
        }
        if (zip_source_open(source) < 0) {
            if (why) *why = zip_error_strerror(zip_source_error(source));
            zip_source_free(source);
            return false;
        }
    }
    uint8_t buffer[16384];
    zip_int64_t count = 0;
    bool verified = false;
    for (;;) {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = zip_source_read(source, buffer, sizeof(buffer));
        if (count > 0) continue;
        verified = count == 0;
        if (!verified) {
            // An entry stored without compression is read through libzip's checksum step even
            // so, which fails at the end for want of the archive's checksum. It only gets there
            // once all the data came through, the authentication code compared included: then
            // its status gives the checksum it worked out. Data that failed before the end has
            // none of its own.
            zip_stat_t status;
            zip_stat_init(&status);
            const bool whole = zip_source_stat(source, &status) == 0 && (status.valid & ZIP_STAT_CRC) && status.crc != 0;
            const zip_error_t* error = zip_source_error(source);
            if (whole && zip_error_code_zip(error) == ZIP_ER_CRC) verified = true;
            else if (why) *why = zip_error_strerror(zip_source_error(source));
            if (!verified) noteFailedReadLocked();
        }
        zip_source_close(source);
        zip_source_free(source);
        if (verified) m_authenticated.insert(index);
        break;
    }
    return verified;
}

bool Package::writtenOverLocked(struct stat* now) const {
    // A package replaced by another file (renamed onto its name, or removed) is not: the game goes
    // on reading the file it opened. One written over in place is.
    if (!m_opened.known || ::stat(m_path.c_str(), now) != 0 || now->st_dev != m_opened.device ||
        now->st_ino != m_opened.inode)
        return false;
    const int64_t modifiedNs = int64_t(now->st_mtim.tv_sec) * 1000000000 + now->st_mtim.tv_nsec;
    return now->st_size != m_opened.size || modifiedNs != m_opened.modifiedNs;
}

void Package::noteFailedReadLocked() {
    struct stat status;
    if (m_changeReported || !writtenOverLocked(&status)) return;
    m_changeReported = true;
    QOR_LOG_ERROR("The data package '%s' %s on disk since the game opened it (%" PRId64 " bytes then, %" PRId64
                  " now): its files can no longer be read as they were. Install an update while the game is "
                  "closed, or put the new package in place by renaming it onto the old one.",
                  m_path.c_str(), status.st_size < m_opened.size ? "was cut short" : "was written over",
                  int64_t(m_opened.size), int64_t(status.st_size));
}

}  // namespace QOREngine
