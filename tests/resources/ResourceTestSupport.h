#pragma once
// Helpers of the resource tests: ZIP packages written with libzip, and a small resource kind
// that shows how new kinds plug into the loader.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ResourceManager/Resource.h"
#include "ResourceManager/ResourceManager.h"
#include "support/TestSupport.h"

namespace QORTest {

struct ZipEntrySpec {
    enum Mode { Stored, Deflated, Encrypted, Folder };
    std::string name;
    std::string data;
    Mode mode = Deflated;
};

// Writes a package; Encrypted entries use AES-256 with the password. False on any libzip error.
bool writeZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries,
              const std::string& password = std::string());

// size bytes of a pattern that differs at every offset of the first 64 KiB and per seed.
std::string patternBytes(size_t size, unsigned seed);

// A resource kind for tests: load() reads its file through the manager on the loader thread;
// postLoad() runs on the main thread. Loading order and live objects are recorded.
class TestResource : public QOREngine::Resource {
public:
    TestResource(const std::string& relativePath, const std::string& fullPath);
    ~TestResource() override;

    void load() override;
    void postLoad() override;

    std::string m_content;
    bool m_found = false;
    bool m_postLoaded = false;
    std::thread::id m_loadThread;
    std::thread::id m_postLoadThread;

    static void reset();
    static std::vector<std::string> loadOrder();
    static std::atomic<int> s_alive;
    // Every load waits this long first (simulates decoding work).
    static std::atomic<int> s_loadDelayMs;
    // Called inside load(), on the loader thread, when set.
    static std::function<void(TestResource*)> s_onLoad;

private:
    static std::mutex s_orderMutex;
    static std::vector<std::string> s_order;
};

// A fresh resource manager over a temporary data root for each test.
class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QOREngine::Ptr<TestResource> request(const std::string& path, bool instant = false);
    // Pumps post-loading (as the frame driver does) until the condition holds or time runs out.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string root() const { return m_folder.str() + "/"; }
    void writeData(const std::string& relativePath, const std::string& content);

    TempFolder m_folder{"qor-resources"};
    QOREngine::ResourceManager* m_manager = nullptr;
};

}  // namespace QORTest
