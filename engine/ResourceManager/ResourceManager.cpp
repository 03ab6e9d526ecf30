/*
 * Finds data by relative path, on disk or in an open data package, and starts and tears down the
 * manager that loads resources. A stream request is normalized, refused if it leaves the data
 * folder, then tried under the root and last in the package; resolveOnDisk turns to FolderListings
 * only when the exact spelling is missing. Root, tag and package are guarded by one mutex:
 * look-ups copy them out under it and do their file work unlocked. The destructor has to join the
 * loader before it empties the task lists the two share.
 */
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Font.h"
#include "ResourceManager/Shader.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/IPlatform.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/Package.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/StorageFolder.h"

namespace fs = std::filesystem;

namespace QOREngine {

std::atomic<ResourceManager*> ResourceManager::s_liveManager{nullptr};

namespace {

// "Data/Textures/logo.png" with "de" gives "Data/Textures/logo_de.png"; the last dot of the
// whole path is used, and a path without one gets the suffix appended.
std::string localizedPath(const std::string& path, const std::string& tag) {
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return path + "_" + tag;
    return path.substr(0, dot) + "_" + tag + path.substr(dot);
}

}  // namespace

// Folder listings for the case-insensitive fallback, re-read when the folder changed.
struct ResourceManager::FolderListings {
    // One folder's entries, keyed by lower-case name with the real spelling as value; stamp is the
    // folder's write time when it was read.
    struct Listing {
        fs::file_time_type stamp;
        std::unordered_map<std::string, std::string> byLowerName;
    };
    std::mutex mutex;
    std::map<std::string, Listing> folders;

    // The entry of folder whose name matches element without regard to ASCII case, or "".
    std::string match(const std::string& folder, const std::string& element) {
        // An empty root makes the first folder empty too, which means the working directory.
        const std::string where = folder.empty() ? std::string(".") : folder;
        std::error_code ec;
        // The time is taken before the names are read, so a change that moves it during the
        // reading makes the stamps differ on the next call and the folder is read again.
        fs::file_time_type stamp = fs::last_write_time(where, ec);
        if (ec) return std::string();
        std::lock_guard<std::mutex> lock(mutex);
        auto found = folders.find(where);
        if (found == folders.end() || found->second.stamp != stamp) {
            Listing listing;
            listing.stamp = stamp;
            std::vector<std::string> names;
            for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec))
                names.push_back(it->path().filename().string());
            std::sort(names.begin(), names.end());  // the same choice every time among clashes
            // emplace keeps the first name stored under a key. With "Logo.png" and "logo.png" in
            // one folder, the byte order of the sort puts "Logo.png" first, so that one answers
            // for "LOGO.PNG".
            for (const std::string& name : names) listing.byLowerName.emplace(ToLowerASCII(name), name);
            found = folders.insert_or_assign(where, std::move(listing)).first;
        }
        auto hit = found->second.byLowerName.find(ToLowerASCII(element));
        // The name is returned as a copy, because another thread may replace the listing once the
        // mutex is released.
        return hit == found->second.byLowerName.end() ? std::string() : hit->second;
    }
};

ResourceManager::ResourceManager()
    : m_listings(std::make_unique<FolderListings>()),
      m_mainThreadId(std::this_thread::get_id()),
      m_loadingQueueIsEmptyNotification(new Notification<void()>()) {
    QOR_LOG_DEBUG("resources", "Resource manager constructor.");
    // Published before the loader thread starts, so code on that thread can already find the
    // manager through existingInstance.
    s_liveManager.store(this, std::memory_order_release);
    m_loaderRunning = true;
    try {
        m_loaderThread = std::thread([this] { loaderThreadBody(); });
    } catch (const std::exception& error) {
        // No thread to be had (a process limit, a full process table): the main thread loads the
        // queued resources itself, in the same order, during post-loading and instant waits.
        m_loaderRunning = false;
        m_loadsOnMainThread = true;
        QOR_LOG_WARNING("The resource loader's thread cannot start (%s): resources are loaded on the main thread.",
                        error.what());
    }
}

// Tears down in a fixed order: held textures, loader thread, leftover tasks, package, built-in
// resources, and the live pointer last.
ResourceManager::~ResourceManager() {
    // A storage folder set here, without a platform, goes with the manager.
    if (!IPlatform::m_instance) StorageFolder::set(FolderPlace());
    m_heldTextures.clear();
    {
        // The flag is set under the loading mutex so that a loader checking it under the same
        // mutex cannot miss the change between its check and its sleep.
        std::lock_guard<std::mutex> lock(m_loadingMutex);
        m_stopLoader = true;
    }
    m_loaderCondition.notify_all();
    // Not joinable when the thread could not be started; joining it then would throw.
    if (m_loaderThread.joinable()) m_loaderThread.join();

    // Leftover work goes without post-loading and without notifications. Destroying a task may
    // delete its resource, which leaves its cache on its own (the cache is shared with it).
    for (;;) {
        // Tasks are collected under the locks but deleted outside them, since a deletion can run
        // resource code that needs the same mutexes. The loop repeats until a pass finds nothing,
        // which also catches work queued by those deletions.
        std::vector<LoadingTask*> leftovers;
        {
            std::lock_guard<std::mutex> lock(m_loadingMutex);
            leftovers.assign(m_loadingList.begin(), m_loadingList.end());
            m_loadingList.clear();
            if (m_currentTask) leftovers.push_back(m_currentTask);
            m_currentTask = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(m_postLoadingMutex);
            leftovers.insert(leftovers.end(), m_postLoadingList.begin(), m_postLoadingList.end());
            m_postLoadingList.clear();
        }
        if (leftovers.empty()) break;
        for (LoadingTask* task : leftovers) delete task;
    }
    std::shared_ptr<Package> package;
    {
        std::lock_guard<std::mutex> lock(m_pathsMutex);
        package = std::move(m_package);
    }
    package.reset();  // open streams keep the archive until they go
    releaseBuiltInResources();
    m_loadingQueueIsEmptyNotification.reset();
    // Cleared only now, so that resources destroyed in the steps above still find the manager
    // through existingInstance.
    s_liveManager.store(nullptr, std::memory_order_release);
    QOR_LOG_INFO("ResourceManager destroyed.");
}

// --- configuration ------------------------------------------------------------------------

void ResourceManager::setRootDirectoryPath(const std::string& path) {
    // Paths are joined by plain concatenation, so "Data/" and "Textures/logo.png" give
    // "Data/Textures/logo.png"; without the final slash the two names would run together.
    QOR_ASSERT(path.empty() || path.back() == '/');
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    m_rootDirectoryPath = path;
}

std::string ResourceManager::getRootDirectoryPath() const {
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    return m_rootDirectoryPath;
}

// Opens the archive before taking the mutex, so other threads' look-ups do not wait for it. A
// failed open still replaces the previous package, leaving none in use.
bool ResourceManager::setPackageFilePath(const std::string& packageFilePath, const std::string& password) {
    QOR_ASSERT(! packageFilePath.empty());
    std::shared_ptr<Package> package;
    std::string reason;
    if (!packageFilePath.empty()) package = Package::open(packageFilePath, password, &reason);
    if (!package && reason.empty()) reason = "no path";
    // Declared outside the locked block so that, if this is the last reference to the old package,
    // it is destroyed after the mutex is released.
    std::shared_ptr<Package> previous;
    {
        std::lock_guard<std::mutex> lock(m_pathsMutex);
        previous = std::move(m_package);
        m_package = package;
        m_packageProblem = package ? std::string() : reason;
    }
    if (!package) {
        QOR_LOG_WARNING("Data package '%s' is not found or is invalid: %s.", packageFilePath.c_str(), reason.c_str());
        return false;
    }
    QOR_LOG_DEBUG("resources", "Using data package: '%s'", packageFilePath.c_str());
    return true;
}

void ResourceManager::closePackage() {
    // Declared before the lock: locals are destroyed in reverse order, so the mutex is released
    // before the old package can go.
    std::shared_ptr<Package> previous;
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    previous = std::move(m_package);
    m_package.reset();
    m_packageProblem.clear();
}

std::string ResourceManager::getPackageProblem() const {
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    return m_packageProblem;
}

bool ResourceManager::hasPackage() const {
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    return m_package != nullptr;
}

std::shared_ptr<Package> ResourceManager::getPackage() const {
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    return m_package;
}

void ResourceManager::setLocalizationTag(const std::string& tag) {
    // The tag becomes part of file names: one that could name another folder ("x/../..") or
    // leave the data folder is refused, and the tag in force stays.
    if (tag.find_first_of(std::string("/\\.\0", 4)) != std::string::npos) {
        QOR_LOG_ERROR("Localization tag '%s' is refused: it may not hold '/', '\\', '.' or a zero character.",
                      tag.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    m_localizationTag = tag;
}

std::string ResourceManager::getLocalizationTag() const {
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    return m_localizationTag;
}

void ResourceManager::setStoragePath(const std::string& path) { StorageFolder::set(path); }

std::string ResourceManager::getStoragePath() const { return StorageFolder::path(); }

// Copies root and tag under a single lock, so one look-up cannot combine the root from before a
// change with the tag from after it.
ResourceManager::Paths ResourceManager::pathsSnapshot() const {
    std::lock_guard<std::mutex> lock(m_pathsMutex);
    return Paths{m_rootDirectoryPath, m_localizationTag};
}

bool ResourceManager::isSafeResourcePath(const std::string& path) {
    if (IsSafeRelativePath(path)) return true;
    QOR_LOG_ERROR("Resource path '%s' is refused: it leaves the data folder.", path.c_str());
    return false;
}

// --- streams ------------------------------------------------------------------------------

std::string ResourceManager::resolveOnDisk(const std::string& root, const std::string& relativePath,
                                           bool wantDirectory) {
    auto isWanted = [wantDirectory](const std::string& path) {
        return wantDirectory ? IsDirectory(path) : IsRegularFile(path);
    };
    // A trailing slash names a folder, so such a path can never be a file.
    if (!wantDirectory && !relativePath.empty() && relativePath.back() == '/') return std::string();
    std::string exact = root + relativePath;
    // Root and path both empty mean the working directory, which needs a name before it can be
    // tested.
    if (exact.empty()) exact = "./";
    if (isWanted(exact)) return exact;

    // Game data made on a case-insensitive file system: match each element without regard to
    // case, taking the exact name wherever it exists.
    std::vector<std::string> elements;
    // Splits at slashes and skips empty elements: "Textures//logo.png" gives "Textures" and
    // "logo.png".
    size_t start = 0;
    while (start < relativePath.size()) {
        size_t end = relativePath.find('/', start);
        if (end == std::string::npos) end = relativePath.size();
        if (end > start) elements.push_back(relativePath.substr(start, end - start));
        start = end + 1;
    }
    // Nothing but the root was asked for, and the exact test above has already failed for it.
    if (elements.empty()) return std::string();
    std::string current = root;
    // With root "Data/", request "textures/logo.PNG" and "Data/Textures/Logo.png" on a
    // case-sensitive disk, "Data/textures" is missing, so the listing supplies "Textures" and
    // current becomes "Data/Textures/"; the last element then matches "Logo.png". The root itself
    // is taken as spelled.
    for (size_t i = 0; i < elements.size(); ++i) {
        const bool last = i + 1 == elements.size();
        std::string candidate = current + elements[i];
        const bool present = last ? isWanted(candidate) : IsDirectory(candidate);
        if (!present) {
            std::string match = m_listings->match(current, elements[i]);
            if (match.empty()) return std::string();
            candidate = current + match;
            // The listing holds files and folders alike, so a match may be of the wrong kind, such
            // as a file where a folder has to follow.
            if (last ? !isWanted(candidate) : !IsDirectory(candidate)) return std::string();
        }
        current = last ? candidate : candidate + "/";
    }
    if (wantDirectory) current += "/";
    return current;
}

Ptr<DataStream> ResourceManager::openOnDisk(const std::string& root, const std::string& relativePath) {
    std::string path = resolveOnDisk(root, relativePath, false);
    if (path.empty()) return Ptr<DataStream>();
    return FileDataStream::open(path);
}

Ptr<DataStream> ResourceManager::openDataStream(const std::string& relativePath) {
    RenderSystem::showPresentedFrameBeforeBlocking();
    const std::string path = NormalizePath(MakeGenericPath(relativePath));
    if (path.empty() || !isSafeResourcePath(path)) return Ptr<DataStream>();
    const Paths paths = pathsSnapshot();
    const std::string localized = paths.tag.empty() ? std::string() : localizedPath(path, paths.tag);

    Ptr<DataStream> stream;
    // Both disk attempts come before the package, so a loose file overrides the archive: with tag
    // "de", a plain "logo.png" on disk wins over "logo_de.png" in the package.
    if (!localized.empty()) stream = openOnDisk(paths.root, localized);
    if (!stream) stream = openOnDisk(paths.root, path);
    if (stream) return stream;

    // This local reference keeps the package alive while an entry is opened, even if another
    // thread calls closePackage meanwhile.
    std::shared_ptr<Package> package = getPackage();
    if (!package) return Ptr<DataStream>();
    if (!localized.empty()) stream = package->openEntry(localized, relativePath);
    if (!stream) stream = package->openEntry(path, relativePath);
    return stream;
}

Ptr<DataStream> ResourceManager::openFile(const std::string& path) {
    RenderSystem::showPresentedFrameBeforeBlocking();
    return FileDataStream::open(path);
}

// --- questions ----------------------------------------------------------------------------

bool ResourceManager::resourceItemExists(const std::string& path) {
    QOR_ASSERT(path.empty() || path[0] != '/');
    const std::string item = NormalizePath(MakeGenericPath(path));
    if (item.empty() || !isSafeResourcePath(item)) return false;
    if (std::shared_ptr<Package> package = getPackage()) return package->findEntry(item) != nullptr;
    // On disk the trailing slash decides the kind: "Textures/" has to be a folder, "Textures" a
    // regular file.
    const bool folder = item.back() == '/';
    return !resolveOnDisk(getRootDirectoryPath(), item, folder).empty();
}

std::vector<std::string> ResourceManager::getResourceFolderItems(const std::string& folderPath, bool wantFolders,
                                                                 bool wantFiles) {
    QOR_ASSERT(folderPath.empty() || folderPath[0] != '/');
    std::vector<std::string> result;
    std::string folder = NormalizePath(MakeGenericPath(folderPath));
    if (!folder.empty() && !isSafeResourcePath(folder)) return result;
    // The slash keeps the prefix test in the package on whole names: "Textures/" does not match
    // "Textures2/a.png", as "Textures" would.
    if (!folder.empty() && folder.back() != '/') folder += '/';

    if (std::shared_ptr<Package> package = getPackage()) {
        // Subfolders are derived from entry names, so one turns up once per entry below it. For
        // folder "Data/", the entries "Data/a/x.png", "Data/a/y.png" and "Data/b.png" give the
        // folder "Data/a/" once and the file "Data/b.png".
        std::set<std::string> seenFolders;
        for (const Package::Entry& entry : package->getEntries()) {
            const std::string& name = entry.name;
            // The size test also skips the entry of the listed folder itself.
            if (name.size() <= folder.size() || name.compare(0, folder.size(), folder) != 0) continue;
            size_t slash = name.find('/', folder.size());
            if (slash == std::string::npos) {
                if (wantFiles) result.push_back(name);
            } else if (wantFolders) {
                std::string sub = name.substr(0, slash + 1);
                if (seenFolders.insert(sub).second) result.push_back(sub);
            }
        }
        return result;
    }

    const std::string root = getRootDirectoryPath();
    // The spelling found on disk serves only for reading; the returned names start with the folder
    // as requested, just as the package branch returns full relative paths.
    std::string resolved = resolveOnDisk(root, folder, true);
    if (resolved.empty()) {
        QOR_LOG_WARNING("Resource path '%s' does not exist", (root + folder).c_str());
        return result;
    }
    for (std::string& name : ParseDirectory(resolved, std::string(), wantFolders, wantFiles))
        result.push_back(folder + name);
    return result;
}

bool ResourceManager::savedFileExists(const std::string& name) {
    if (!IsSafeRelativePath(name)) {
        QOR_LOG_ERROR("Saved file name '%s' is refused: it leaves the storage folder.", name.c_str());
        return false;
    }
    // Plain concatenation works because the storage path is empty or ends with "/".
    return IsRegularFile(getStoragePath() + NormalizePath(MakeGenericPath(name)));
}

// --- texture memory -----------------------------------------------------------------------

void ResourceManager::increaseTextureMemoryUsage(uint64_t size) {
    QOR_ASSERT(size > 0);
    m_textureMemoryUsage += size;
}

void ResourceManager::decreaseTextureMemoryUsage(uint64_t size) {
    QOR_ASSERT(size > 0);
    // Subtracts in a compare-and-exchange loop, so the check against going below zero and the
    // store act on the same value. Removing 30 from 100 while another thread adds 50 fails the
    // exchange, reloads current as 150 and then stores 120.
    uint64_t current = m_textureMemoryUsage.load();
    for (;;) {
        if (!QOR_CHECK(size <= current)) {
            // Taking away more than is counted would wrap the unsigned value to a huge number, so
            // the count restarts at zero.
            m_textureMemoryUsage = 0;
            return;
        }
        if (m_textureMemoryUsage.compare_exchange_weak(current, current - size)) return;
    }
}

uint32_t ResourceManager::getTextureMemoryUsage() const {
    uint64_t usage = m_textureMemoryUsage.load();
    // The count has 64 bits but the result 32, so it is capped: 5368709120 bytes (5 GiB) is
    // returned as 4294967295, where a bare cast would give 1073741824.
    return usage > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(usage);
}

}  // namespace QOREngine
