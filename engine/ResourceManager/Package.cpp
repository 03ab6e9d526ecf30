#include "ResourceManager/Package.h"

#include <zip.h>

#include "Core/Log/Log.h"
#include "ResourceManager/PackageDataStream.h"

namespace QOREngine {

std::shared_ptr<Package> Package::open(const std::string& path, const std::string& password,
                                       std::string* errorText) {
    int errorCode = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &errorCode);
    if (!archive) {
        if (errorText) {
            zip_error_t error;
            zip_error_init_with_code(&error, errorCode);
            *errorText = zip_error_strerror(&error);
            zip_error_fini(&error);
        }
        return nullptr;
    }
    std::shared_ptr<Package> package(new Package());
    package->m_path = path;
    package->m_archive = archive;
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
            return Ptr<DataStream>();
        }
    }
    if (entry->stored)
        return Ptr<DataStream>(new PackageRawDataStream(shared_from_this(), file, entry->index, entry->size, streamName));
    return Ptr<DataStream>(new PackageDataStream(shared_from_this(), file, entry->index, entry->size, streamName));
}

}  // namespace QOREngine
