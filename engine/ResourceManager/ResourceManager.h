#pragma once
// The resource manager: the data root, the optional ZIP data package, the localization tag,
// one cache per resource kind, the texture memory count, and the loader thread.
//
// Threads: openDataStream, the caches, the root and the tag may be used from the main thread,
// the loader thread (inside load) and the audio threads. Post-loading, readiness callbacks,
// barriers and instant waits belong to the main thread (the thread that created the manager).
// Locks: the paths mutex, each cache's mutex, the loading mutex, the post-loading mutex and the
// package mutex; none is held while another is taken, and no resource code runs under them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <atomic>

#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"
#include "Core/Singleton.h"
#include "Core/Math/Vector2.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/PixelFormat.h"
#include "ResourceManager/Resource.h"
#include "ResourceManager/ResourceCache.h"

namespace QOREngine {

class Entity;
class Font;
class FreeTypeFont;
class Package;
class RenderedObject;
class Shader;
class Texture;

class ResourceManager : public Singleton<ResourceManager> {
public:
    // The manager from its construction to the end of its destruction, else null; never
    // creates one (for resources, streams and threads that may outlive it).
    static ResourceManager* existingInstance() { return s_liveManager.load(std::memory_order_acquire); }

    // Whether a resource name stays inside the data root (no absolute path, no ".."); logs an
    // error row naming the path when it does not.
    static bool isSafeResourcePath(const std::string& path);

    // --- configuration -------------------------------------------------------------------
    // Empty or ending with "/".
    void setRootDirectoryPath(const std::string& path);
    std::string getRootDirectoryPath() const;
    // Opens the ZIP data package read-only; the password (the descriptor's package password,
    // may be empty) becomes the default for encrypted entries and is never logged. A missing or
    // invalid package is a warning: false, and everything is read from disk.
    bool setPackageFilePath(const std::string& packageFilePath, const std::string& password);
    // Why the last package asked for could not be opened (libzip's reason); empty when it was.
    std::string getPackageProblem() const;
    void closePackage();
    bool hasPackage() const;
    std::shared_ptr<Package> getPackage() const;
    // When set, "name_<tag>.ext" is preferred to "name.ext" (disk, then package).
    void setLocalizationTag(const std::string& tag);
    std::string getLocalizationTag() const;
    // The storage (save) folder: StorageFolder's, set by the platform (or here, without one);
    // empty or ending with "/". The folder as it is now, asked for at each use.
    void setStoragePath(const std::string& path);
    std::string getStoragePath() const;

    // --- streams ---------------------------------------------------------------------------
    // A data-relative path: localized on disk, plain on disk, localized in the package, plain in
    // the package; loose files fall back to a case-insensitive match of each path element.
    // Absolute paths and ".." elements are refused. Empty when found nowhere (no message).
    Ptr<DataStream> openDataStream(const std::string& relativePath);
    // A disk file, the path used unchanged.
    Ptr<DataStream> openFile(const std::string& path);

    // --- questions -------------------------------------------------------------------------
    // With a package open only the package is consulted (exact entry names).
    bool resourceItemExists(const std::string& path);
    std::vector<std::string> getResourceFolderItems(const std::string& folderPath, bool wantFolders,
                                                    bool wantFiles);
    // Whether storage path + name is a regular file; absolute names and ".." are refused.
    bool savedFileExists(const std::string& name);

    // --- resources ------------------------------------------------------------------------
    // The resource of kind T under root + relativePath (the cache key, as passed): the cached
    // one, or a new one queued for loading. instant: wait (pumping post-loading) until ready.
    template <class T>
    Ptr<T> getResource(const std::shared_ptr<ResourceCache>& cache, const std::string& relativePath, bool instant);

    // The texture of a data-relative path (instant: wait until it is ready). Needs the render
    // system for its upload.
    Ptr<Texture> getTexture(const std::string& relativePath, bool instant);
    // The shader of a data-relative path, always waited for.
    Ptr<Shader> getShader(const std::string& relativePath);
    // An empty texture of the given image size and format, uploaded and ready at once, cached
    // under a key unique to it followed by the name (also its relative path). A side of 0 or
    // less is reported and gives an empty result.
    Ptr<Texture> createEmptyTexture(const Vector2<int>& size, PixelFormat format, const std::string& name);
    // Keeps a texture alive as long as the manager (blank textures made for scripts).
    void holdTexture(const Ptr<Texture>& texture);

    // --- fonts and built-in resources ------------------------------------------------------
    // The font of a data-relative path, waited for: ".ttf", ".ttc" and ".otf" (any case) give a
    // TrueType font, ".fnt" a bitmap font, anything else an empty result.
    Ptr<Font> getFont(const std::string& relativePath);
    // The TrueType font of a path, whatever its extension.
    Ptr<FreeTypeFont> getFreeTypeFont(const std::string& relativePath);
    // The built-in system font's page texture, decoded from the image built into the program,
    // ready at once and in no cache.
    Ptr<Texture> createSystemFontTexture();
    // The built-in system font, the default font of texts and debug text (made on first use
    // when the built-in resources were not created yet; main thread).
    Ptr<Font> getSystemFont();
    // Makes the system font and the nine built-in shaders (main thread, once the render system
    // exists); a second call replaces them.
    void createBuiltInResources();
    Ptr<Shader> m_texturedShader, m_flatColorShader, m_textured3DShader, m_flatColor3DShader, m_lit3DShader,
        m_alphaTestShader, m_yuvShader, m_yuvaShader, m_yuvSoftEdgeShader;

    // The caches of the resource kinds (the kinds' own getters use these).
    const std::shared_ptr<ResourceCache> m_textures = std::make_shared<ResourceCache>("textures");
    const std::shared_ptr<ResourceCache> m_emptyTextures = std::make_shared<ResourceCache>("empty textures");
    const std::shared_ptr<ResourceCache> m_fonts = std::make_shared<ResourceCache>("fonts");
    const std::shared_ptr<ResourceCache> m_shaders = std::make_shared<ResourceCache>("shaders");

    // --- texture memory --------------------------------------------------------------------
    void increaseTextureMemoryUsage(uint64_t size);
    void decreaseTextureMemoryUsage(uint64_t size);
    uint32_t getTextureMemoryUsage() const;
    // Logs every cached texture (file and empty ones), largest first, and the total.
    void logTextureMemoryUsage();
    // The bytes of the ready textures on a rendered object's surfaces; of a whole tree (the
    // rendered objects in it, the entity included).
    static uint32_t GetEntityTexturesMemoryUsage(RenderedObject* ro);
    static uint32_t GetEntityTreeTexturesMemoryUsage(Entity* root);

    // --- rendering context ------------------------------------------------------------------
    // Makes every rendering resource again on the current context (after the window re-created
    // its context, or on request): ready file textures re-decoded and uploaded, empty textures
    // re-created, ready shaders rebuilt. GPU names of the current context are deleted before
    // they are replaced; names of an older context died with it. The memory count follows.
    void reloadRenderingResources();

    // --- loading ---------------------------------------------------------------------------
    // Queues a resource not yet queued (instant: at the front); an instant request for a queued
    // one moves it to the front; an instant request on the main thread then waits until the
    // resource is ready, while a task for it exists and the loader runs.
    void scheduleLoading(const Ptr<Resource>& resource, bool instant);
    // Main thread, once per frame: post-loads finished resources, fires their callbacks, then
    // the loading-queue-empty notification when idle. Yields 16 ms first while the loader works
    // (without a loader thread: loads queued resources for about as long itself).
    void processPostLoadingList();
    // Removes a queued or decoded (not yet post-loaded) task and destroys it.
    void cancelLoading(LoadingTask* task);
    // Null when idle; otherwise a notification fired once (with a null resource) after all the
    // work queued so far was post-loaded.
    Ptr<Notification<void(Resource*)>> getLastResourceLoadedNotification();
    // Its slots are called once, at the next idle moment of post-loading, then dropped.
    Ptr<Notification<void()>> getLoadingQueueIsEmptyNotification() const { return m_loadingQueueIsEmptyNotification; }
    // Whether anything is queued, being decoded or waiting for post-loading.
    bool hasPendingWork();
    // Whether the loader was told to stop (the manager is being destroyed); any thread.
    bool isLoaderStopping();
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThreadId; }
    // Whether the loader thread could not start, so that the main thread loads (main thread).
    bool loadsOnMainThread() const { return m_loadsOnMainThread; }

protected:
    ResourceManager();
    ~ResourceManager() override;

private:
    struct Paths {
        std::string root;
        std::string tag;
    };
    Paths pathsSnapshot() const;
    Ptr<DataStream> openOnDisk(const std::string& root, const std::string& relativePath);
    std::string resolveOnDisk(const std::string& root, const std::string& relativePath, bool wantDirectory);
    void loaderThreadBody();
    // The loader's steps for the current task, shared by the loader thread and the main thread:
    // load its resource, then hand it on to post-loading.
    void loadTask(LoadingTask* task);
    void finishTask(LoadingTask* task);
    // Without a loader thread: loads the first queued task on the main thread; false when none.
    bool loadNextOnMainThread();
    // Whether a task is queued or being decoded.
    bool loaderHasWork();
    // Post-loads what the loader finished, without yielding first.
    void drainPostLoadingList();
    void waitForInstant(const Ptr<Resource>& resource);
    void destroyTask(LoadingTask* task);
    Ptr<Font> createSystemFont();
    void reloadBuiltInResources();
    void releaseBuiltInResources();

    std::mutex m_builtInMutex;  // guards m_systemFont
    Ptr<Font> m_systemFont;

    mutable std::mutex m_pathsMutex;
    std::string m_rootDirectoryPath;
    std::string m_localizationTag;
    std::shared_ptr<Package> m_package;  // guarded by m_pathsMutex (the pointer, not the archive)
    std::string m_packageProblem;        // guarded by m_pathsMutex

    std::atomic<uint64_t> m_textureMemoryUsage{0};

    // Case-insensitive look-up: folder listings, read only after an exact miss.
    struct FolderListings;
    std::unique_ptr<FolderListings> m_listings;

    std::mutex m_loadingMutex;
    std::condition_variable m_loaderCondition;
    std::deque<LoadingTask*> m_loadingList;
    LoadingTask* m_currentTask = nullptr;
    bool m_stopLoader = false;

    std::mutex m_postLoadingMutex;
    std::condition_variable m_postLoadingCondition;
    std::deque<LoadingTask*> m_postLoadingList;

    std::atomic<bool> m_loaderRunning{false};
    std::thread m_loaderThread;
    bool m_loadsOnMainThread = false;  // the loader thread could not start
    int m_mainThreadLoadDepth = 0;     // a load running on the main thread (requests made inside it are not waited for)
    std::thread::id m_mainThreadId;

    Ptr<Notification<void()>> m_loadingQueueIsEmptyNotification;
    std::vector<Ptr<Resource>> m_heldTextures;  // released first when the manager goes

    static std::atomic<ResourceManager*> s_liveManager;
};

template <class T>
Ptr<T> ResourceManager::getResource(const std::shared_ptr<ResourceCache>& cache, const std::string& relativePath,
                                    bool instant) {
    if (!cache) return Ptr<T>();
    if (!isSafeResourcePath(relativePath)) return Ptr<T>();
    const std::string fullPath = getRootDirectoryPath() + relativePath;
    bool created = false;
    Ptr<Resource> resource = cache->findOrCreate(
        fullPath, [&]() -> Resource* { return new T(relativePath, fullPath); },
        [](Resource* candidate) { return dynamic_cast<T*>(candidate) != nullptr; }, created);
    if (created) resource->onRegistered();
    scheduleLoading(resource, instant);
    return Ptr<T>(static_cast<T*>(resource.get()));
}

}  // namespace QOREngine
