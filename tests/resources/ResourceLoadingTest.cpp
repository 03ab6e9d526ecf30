#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Core/Log/Log.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceFunctions.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceTestSupport.h"

using namespace QOREngine;
using QORTest::TestResource;

namespace {
// A one-way gate between threads: waiters block until it opens.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_condition.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};

// Waits on another thread until the condition holds (a state change the waiting thread cannot be
// told of), then runs the action.
std::thread whenTrue(std::function<bool()> condition, std::function<void()> action) {
    return std::thread([condition = std::move(condition), action = std::move(action)] {
        while (!condition()) std::this_thread::yield();
        action();
    });
}
}  // namespace

class ResourceLoading : public QORTest::ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        for (const char* name : {"gate", "a", "b", "c", "d"}) writeData(std::string("Data/") + name + ".txt", name);
    }
    // Holds the loader inside the load of the named resource until `release` opens; `entered`
    // opens when it got there.
    void holdLoaderIn(const std::string& path, Gate& entered, Gate& release) {
        TestResource::s_onLoad = [path, &entered, &release](TestResource* resource) {
            if (resource->getRelativePath() != path) return;
            entered.open();
            release.wait();
        };
    }
    // Whether the resource at the path exists and has been queued.
    bool isQueued(const std::string& path) {
        Ptr<Resource> resource = m_manager->m_textures->find(root() + path);
        return resource && resource->getLoadingTask() != nullptr;
    }
    size_t positionOf(const std::string& path) {
        auto order = TestResource::loadOrder();
        return static_cast<size_t>(std::find(order.begin(), order.end(), path) - order.begin());
    }
};

TEST_F(ResourceLoading, LoadsOnTheLoaderAndFinishesOnTheMainThread) {
    Ptr<TestResource> a = request("Data/a.txt");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isReady());
    ASSERT_TRUE(pumpUntil([&] { return a->isReady(); }));
    EXPECT_EQ(a->m_content, "a");
    EXPECT_TRUE(a->m_postLoaded);
    EXPECT_NE(a->m_loadThread, std::this_thread::get_id());
    EXPECT_EQ(a->m_postLoadThread, std::this_thread::get_id());
    EXPECT_EQ(a->getLoadingTask(), nullptr);

    // A missing file still becomes ready; what it holds is the kind's business.
    Ptr<TestResource> missing = request("Data/missing.txt", true);
    EXPECT_TRUE(missing->isReady());
    EXPECT_FALSE(missing->m_found);
}

// Deferred A and B queued while the loader is busy, then an instant C: C is decoded before A and
// B and the request returns with C ready.
TEST_F(ResourceLoading, InstantRequestJumpsTheQueue) {
    Gate entered, release;
    holdLoaderIn("Data/gate.txt", entered, release);
    Ptr<TestResource> gate = request("Data/gate.txt");
    entered.wait();
    Ptr<TestResource> a = request("Data/a.txt");
    Ptr<TestResource> b = request("Data/b.txt");
    // The loader goes on once C stands in the queue (the main thread waits for C meanwhile).
    std::thread releaser = whenTrue([this] { return isQueued("Data/c.txt"); }, [&release] { release.open(); });
    Ptr<TestResource> c = request("Data/c.txt", true);
    releaser.join();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isReady());
    EXPECT_EQ(c->m_content, "c");
    EXPECT_LT(positionOf("Data/c.txt"), positionOf("Data/a.txt"));
    EXPECT_LT(positionOf("Data/c.txt"), positionOf("Data/b.txt"));

    EXPECT_TRUE(pumpUntil([&] { return a->isReady() && b->isReady(); }));

    // An instant request for one already queued moves it to the front. (Made from another thread
    // it does not wait, so the loader can be held until the move is done.)
    Gate entered2, release2;
    holdLoaderIn("Data/hold.txt", entered2, release2);
    Ptr<TestResource> hold = request("Data/hold.txt");
    entered2.wait();
    Ptr<TestResource> e = request("Data/e.txt");
    Ptr<TestResource> d = request("Data/d.txt");
    std::string moveRows;
    std::thread mover([&] {
        LogBuffer rows;
        INSTANCE(Log)->allowDebug("resources", true);
        EXPECT_EQ(request("Data/d.txt", true), d);
        INSTANCE(Log)->allowDebug("resources", false);
        moveRows = rows.getContent();
    });
    mover.join();
    release2.open();
    EXPECT_NE(moveRows.find("Moving resource 'Data/d.txt' to instant loading."), std::string::npos) << moveRows;
    EXPECT_TRUE(pumpUntil([&] { return d->isReady() && e->isReady() && hold->isReady(); }));
    EXPECT_LT(positionOf("Data/d.txt"), positionOf("Data/e.txt"));
}

TEST_F(ResourceLoading, ReadinessCallbacks) {
    Ptr<TestResource> a = request("Data/a.txt");
    int first = 0, second = 0;
    Resource* seen = nullptr;
    Connection one = a->setReadinessCallback([&](Resource* resource) { ++first; seen = resource; });
    Connection two = a->setReadinessCallback([&](Resource*) { ++second; });
    EXPECT_TRUE(one.connected());
    ASSERT_TRUE(pumpUntil([&] { return a->isReady(); }));
    for (int i = 0; i < 3; ++i) m_manager->processPostLoadingList();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(seen, a.get());
    EXPECT_FALSE(one.connected());

    int immediate = 0;
    Connection now = a->setReadinessCallback([&](Resource*) { ++immediate; });
    EXPECT_EQ(immediate, 1);  // called before the call returned
    EXPECT_FALSE(now.connected());
}

TEST_F(ResourceLoading, BarrierFiresOnceAfterEarlierWork) {
    EXPECT_FALSE(ResourceFunctions::getLastResourceLoadedNotification());  // idle: nil

    TestResource::s_loadDelayMs = 20;
    Ptr<TestResource> a = request("Data/a.txt");
    Ptr<TestResource> b = request("Data/b.txt");
    Ptr<Notification<void(Resource*)>> barrier = ResourceFunctions::getLastResourceLoadedNotification();
    ASSERT_TRUE(barrier);
    int fired = 0;
    bool earlierReady = false;
    Resource* argument = reinterpret_cast<Resource*>(1);
    barrier->add([&](Resource* resource) {
        ++fired;
        argument = resource;
        earlierReady = a->isReady() && b->isReady();
    });
    ASSERT_TRUE(pumpUntil([&] { return fired > 0; }));
    for (int i = 0; i < 5; ++i) m_manager->processPostLoadingList();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(earlierReady);
    EXPECT_EQ(argument, nullptr);
    // The script's handle stays usable after the barrier's task is gone.
    EXPECT_FALSE(barrier->hasSlots());
    barrier->add([&](Resource*) { ++fired; });
    m_manager->processPostLoadingList();
    EXPECT_EQ(fired, 1);
}

TEST_F(ResourceLoading, QueueEmptyNotificationIsOneShot) {
    Ptr<Notification<void()>> empty = ResourceFunctions::getLoadingQueueIsEmptyNotification();
    ASSERT_TRUE(empty);
    int calls = 0;
    empty->add([&] { ++calls; });
    m_manager->processPostLoadingList();  // idle already: the very next call
    EXPECT_EQ(calls, 1);
    m_manager->processPostLoadingList();
    EXPECT_EQ(calls, 1);

    TestResource::s_loadDelayMs = 30;
    Ptr<TestResource> a = request("Data/a.txt");
    bool readyWhenCalled = false;
    empty->add([&] {
        ++calls;
        readyWhenCalled = a->isReady();
    });
    ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
    EXPECT_TRUE(readyWhenCalled);
    m_manager->processPostLoadingList();
    EXPECT_EQ(calls, 2);
}

// A load that requests another resource instantly (a font's page textures) is on the loader
// thread: it queues the page at the front and does not wait, so nothing deadlocks.
TEST_F(ResourceLoading, InstantRequestFromTheLoaderDoesNotWait) {
    std::atomic<bool> pageWasReady{true};
    Ptr<TestResource> page;
    TestResource::s_onLoad = [&](TestResource* resource) {
        if (resource->getRelativePath() != "Data/a.txt") return;
        Ptr<TestResource> requested = request("Data/b.txt", true);
        pageWasReady = requested->isReady();
        page = requested;
    };
    Ptr<TestResource> font = request("Data/a.txt", true);
    EXPECT_TRUE(font->isReady());
    EXPECT_FALSE(pageWasReady.load());
    ASSERT_TRUE(pumpUntil([&] { return page && page->isReady(); }));
    EXPECT_EQ(page->m_content, "b");
    page.reset();
}

// Destroying the manager with work queued ends the loader after the task being decoded (the
// queued ones are never decoded), releases every queued resource, fires nothing and revives
// nothing.
TEST_F(ResourceLoading, ShutdownWithQueuedWork) {
    Gate entered, release;
    holdLoaderIn("Data/many0.txt", entered, release);
    int callbacks = 0;
    for (int i = 0; i < 40; ++i) {
        Ptr<TestResource> resource = request("Data/many" + std::to_string(i) + ".txt");
        resource->setReadinessCallback([&](Resource*) { ++callbacks; });
    }
    Ptr<TestResource> held = request("Data/a.txt");
    EXPECT_EQ(TestResource::s_alive.load(), 41);
    entered.wait();

    // The held load finishes only once the manager told the loader to stop.
    ResourceManager* manager = m_manager;
    std::thread releaser = whenTrue([manager] { return manager->isLoaderStopping(); }, [&release] { release.open(); });
    Singleton<ResourceManager>::destroyInstance();
    releaser.join();
    EXPECT_EQ(TestResource::loadOrder(), (std::vector<std::string>{"Data/many0.txt"}));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(TestResource::s_alive.load(), 1);  // only the one still held
    EXPECT_FALSE(held->isReady());
    EXPECT_EQ(held->getLoadingTask(), nullptr);
    // A callback on a resource whose task was dropped: reported, not kept, no crash.
    LogBuffer log;
    EXPECT_FALSE(held->setReadinessCallback([&](Resource*) { ++callbacks; }).connected());
    EXPECT_NE(log.getContent().find("task != NULL"), std::string::npos);
    held.reset();
    EXPECT_EQ(TestResource::s_alive.load(), 0);
    EXPECT_FALSE(Singleton<ResourceManager>::exists());
    EXPECT_EQ(ResourceManager::existingInstance(), nullptr);
    m_manager = INSTANCE(ResourceManager);  // for TearDown
}

// With cancel-on-release set, dropping the last outside reference to a queued resource removes
// its task and deletes it at once; it is never decoded.
TEST_F(ResourceLoading, CancelOnReleaseDropsQueuedWork) {
    QORApplicationDescriptor descriptor;
    descriptor.m_cancelLoadingOnRelease = true;
    QORApplicationDescriptor::setActive(&descriptor);
    TestResource::s_loadDelayMs = 80;
    Ptr<TestResource> gate = request("Data/gate.txt");
    Ptr<TestResource> a = request("Data/a.txt");
    ASSERT_NE(a->getLoadingTask(), nullptr);
    const int aliveBefore = TestResource::s_alive.load();
    a.reset();
    EXPECT_EQ(TestResource::s_alive.load(), aliveBefore - 1);
    EXPECT_TRUE(pumpUntil([&] { return gate->isReady(); }));
    auto order = TestResource::loadOrder();
    EXPECT_EQ(std::count(order.begin(), order.end(), "Data/a.txt"), 0);
    QORApplicationDescriptor::setActive(nullptr);

    // With the flag off (the shipped setting) the same drop leaves it queued; it is loaded,
    // post-loaded and deleted when its task goes.
    Ptr<TestResource> b = request("Data/b.txt");
    b.reset();
    EXPECT_EQ(TestResource::s_alive.load(), 2);  // the gate and b
    EXPECT_TRUE(pumpUntil([&] { return !m_manager->hasPendingWork(); }));
    order = TestResource::loadOrder();
    EXPECT_EQ(std::count(order.begin(), order.end(), "Data/b.txt"), 1);
    EXPECT_EQ(TestResource::s_alive.load(), 1);
}

// An instant request cannot wait forever: when its task is cancelled while it waits, the wait
// ends with an error row.
TEST_F(ResourceLoading, InstantRequestNeverHangs) {
    Gate entered, release;
    holdLoaderIn("Data/gate.txt", entered, release);
    Ptr<TestResource> gate = request("Data/gate.txt");
    entered.wait();

    // Once A is queued (behind the held load) its task is cancelled, then the loader goes on.
    std::thread canceller = whenTrue([this] { return isQueued("Data/a.txt"); }, [this, &release] {
        Ptr<Resource> a = m_manager->m_textures->find(root() + "Data/a.txt");
        if (a) m_manager->cancelLoading(a->getLoadingTask());
        release.open();
    });
    LogBuffer log;
    Ptr<TestResource> a = request("Data/a.txt", true);
    canceller.join();
    EXPECT_FALSE(a->isReady());
    EXPECT_NE(log.getContent().find("Instant loading of resource 'Data/a.txt' cannot finish"), std::string::npos);
    EXPECT_TRUE(pumpUntil([&] { return gate->isReady(); }));

    // Requested again after its task was cancelled: queued anew and loaded.
    Ptr<TestResource> retry = request("Data/a.txt", true);
    EXPECT_EQ(retry, a);
    EXPECT_TRUE(a->isReady());
    EXPECT_EQ(a->m_content, "a");
}

// Loads that request "page" resources from the loader thread while the main thread requests and
// drops the same pages (a bitmap font's pages): every page ends up loaded once per live object,
// nothing is revived, nothing leaks (run under ThreadSanitizer too).
TEST_F(ResourceLoading, PagesRequestedFromTheLoaderWhileTheMainThreadChurns) {
    for (int i = 0; i < 6; ++i) writeData("Data/page" + std::to_string(i) + ".txt", "page " + std::to_string(i));
    for (int i = 0; i < 20; ++i) writeData("Data/font" + std::to_string(i) + ".txt", "font");
    std::mutex pagesMutex;
    std::vector<Ptr<TestResource>> pages;
    TestResource::s_onLoad = [&](TestResource* resource) {
        if (resource->getRelativePath().compare(0, 9, "Data/font") != 0) return;
        for (int i = 0; i < 6; ++i) {
            Ptr<TestResource> page = request("Data/page" + std::to_string(i) + ".txt");
            std::lock_guard<std::mutex> lock(pagesMutex);
            pages.push_back(page);
        }
    };
    std::vector<Ptr<TestResource>> fonts;
    for (int i = 0; i < 20; ++i) {
        fonts.push_back(request("Data/font" + std::to_string(i) + ".txt"));
        for (int n = 0; n < 6; ++n) {
            Ptr<TestResource> churn = request("Data/page" + std::to_string((i + n) % 6) + ".txt");
            if (n % 2) m_manager->processPostLoadingList();
        }
    }
    ASSERT_TRUE(pumpUntil([&] {
        for (const Ptr<TestResource>& font : fonts)
            if (!font->isReady()) return false;
        return !m_manager->hasPendingWork();
    }));
    {
        std::lock_guard<std::mutex> lock(pagesMutex);
        ASSERT_EQ(pages.size(), 120u);
        for (const Ptr<TestResource>& page : pages) {
            EXPECT_TRUE(page->isReady());
            EXPECT_EQ(page->m_content, "page " + page->getRelativePath().substr(9, 1));
        }
        pages.clear();
    }
    fonts.clear();
    EXPECT_EQ(TestResource::s_alive.load(), 0);
    EXPECT_EQ(m_manager->m_textures->size(), 0u);
}

// The loader reads resources out of the data package while the main thread swaps between two
// packages of the same content, flips the localization tag (whose entries hold the same bytes),
// and reads and lists the package itself: every resource still gets its own bytes, and the
// archives stay alive under open streams (run under ThreadSanitizer too).
TEST_F(ResourceLoading, PackageReadsOnTheLoaderWhileTheMainThreadSwapsPackages) {
    const int kCount = 24;
    std::vector<QORTest::ZipEntrySpec> entries;
    std::vector<std::string> contents;
    for (int i = 0; i < kCount; ++i) {
        contents.push_back(QORTest::patternBytes(48 * 1024, static_cast<unsigned>(i)));
        const std::string name = "Data/Packed/p" + std::to_string(i);
        entries.push_back({name + ".bin", contents.back(), QORTest::ZipEntrySpec::Deflated});
        entries.push_back({name + "_de.bin", contents.back(), QORTest::ZipEntrySpec::Stored});
    }
    ASSERT_TRUE(QORTest::writeZip(m_folder.path() / "one.zip", entries));
    ASSERT_TRUE(QORTest::writeZip(m_folder.path() / "two.zip", entries));
    ASSERT_TRUE(m_manager->setPackageFilePath(root() + "one.zip", ""));

    std::vector<Ptr<TestResource>> resources;
    for (int i = 0; i < kCount; ++i) resources.push_back(request("Data/Packed/p" + std::to_string(i) + ".bin"));
    int swaps = 0;
    ASSERT_TRUE(pumpUntil([&] {
        ++swaps;
        EXPECT_TRUE(m_manager->setPackageFilePath(root() + (swaps % 2 ? "two.zip" : "one.zip"), ""));
        m_manager->setLocalizationTag(swaps % 3 ? "de" : "");
        const int pick = swaps % kCount;
        Ptr<DataStream> stream = m_manager->openDataStream("Data/Packed/p" + std::to_string(pick) + ".bin");
        EXPECT_TRUE(stream && stream->readAsText() == contents[pick]);
        EXPECT_EQ(m_manager->getResourceFolderItems("Data/Packed/", false, true).size(), 2u * kCount);
        for (const Ptr<TestResource>& resource : resources)
            if (!resource->isReady()) return false;
        return !m_manager->hasPendingWork();
    }));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(resources[i]->getRelativePath());
        EXPECT_TRUE(resources[i]->m_found);
        EXPECT_TRUE(resources[i]->m_content == contents[i]);
    }
}
