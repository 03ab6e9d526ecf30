/*
 * Builds ZIP packages through libzip, generates repeatable byte patterns, and implements a
 * resource kind that records its own loading plus the fixture that drives it. A test requests a
 * resource through the fixture, load() notes thread, order and content, and pumpUntil() pumps
 * post-loading until the test's condition holds. Delay, hook, load order and live count are static
 * and so shared by all TestResource objects; the fixture resets the first three around each test
 * and checks the live count last.
 */
#include "ResourceTestSupport.h"

#include <zip.h>

#include <list>

#include "Core/Singleton.h"
#include "ResourceManager/DataStream.h"

using namespace QOREngine;

namespace QORTest {

bool writeZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries,
              const std::string& password) {
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    bool ok = true;
    for (const ZipEntrySpec& entry : entries) {
        if (entry.mode == ZipEntrySpec::Folder) {
            ok = ok && zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
            continue;
        }
        // The buffer source copies nothing: entry.data lives until zip_close below.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!source) {
            ok = false;
            continue;
        }
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip takes ownership of a source only when the add succeeds, so after a failed add
            // it must be freed here.
            zip_source_free(source);
            ok = false;
            continue;
        }
        const zip_uint64_t at = static_cast<zip_uint64_t>(index);
        ok = ok && zip_set_file_compression(archive, at, entry.mode == ZipEntrySpec::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0;
        if (entry.mode == ZipEntrySpec::Encrypted)
            ok = ok && zip_file_set_encryption(archive, at, ZIP_EM_AES_256, password.c_str()) == 0;
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so its handle still has to be released.
        zip_discard(archive);
        return false;
    }
    return ok;
}

std::string patternBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Seed 0 starts from 2463534242. The state must not be zero, because the shifts and xors below
    // would keep it zero.
    uint32_t state = 2463534242u ^ (seed * 2654435761u);
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

std::atomic<int> TestResource::s_alive{0};
std::atomic<int> TestResource::s_loadDelayMs{0};
std::function<void(TestResource*)> TestResource::s_onLoad;
std::mutex TestResource::s_orderMutex;
std::vector<std::string> TestResource::s_order;

TestResource::TestResource(const std::string& relativePath, const std::string& fullPath)
    : Resource(relativePath, fullPath) {
    ++s_alive;
}

TestResource::~TestResource() { --s_alive; }

void TestResource::load() {
    m_loadThread = std::this_thread::get_id();
    {
        // The lock covers only the push. A hook that calls loadOrder() would deadlock if the mutex
        // were still held below.
        std::lock_guard<std::mutex> lock(s_orderMutex);
        s_order.push_back(getRelativePath());
    }
    if (int delay = s_loadDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (s_onLoad) s_onLoad(this);
    Ptr<DataStream> stream = openDataStream();
    m_found = stream != nullptr;
    if (stream) m_content = stream->readAsText();
}

void TestResource::postLoad() {
    m_postLoaded = true;
    m_postLoadThread = std::this_thread::get_id();
}

void TestResource::reset() {
    std::lock_guard<std::mutex> lock(s_orderMutex);
    s_order.clear();
    s_loadDelayMs = 0;
    s_onLoad = nullptr;
}

std::vector<std::string> TestResource::loadOrder() {
    std::lock_guard<std::mutex> lock(s_orderMutex);
    return s_order;
}

void ResourceManagerTest::SetUp() {
    TestResource::reset();
    m_manager = INSTANCE(ResourceManager);
    m_manager->setRootDirectoryPath(root());
}

void ResourceManagerTest::TearDown() {
    // Goes before the count check, so that resources held only by the manager are already gone
    // when s_alive is compared with zero.
    Singleton<ResourceManager>::destroyInstance();
    TestResource::reset();
    EXPECT_EQ(TestResource::s_alive.load(), 0);
}

Ptr<TestResource> ResourceManagerTest::request(const std::string& path, bool instant) {
    return m_manager->getResource<TestResource>(m_manager->m_textures, path, instant);
}

bool ResourceManagerTest::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds succeeds without
    // pumping, even with a zero limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        m_manager->processPostLoadingList();
    }
    return true;
}

void ResourceManagerTest::writeData(const std::string& relativePath, const std::string& content) {
    writeFile(m_folder.path() / relativePath, content);
}

}  // namespace QORTest
