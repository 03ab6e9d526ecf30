// The resource manager when its loader thread cannot start (a process limit, a full process
// table): the main thread loads the queued resources itself, in queue order, during post-loading
// and instant waits, and every notification comes as it does with the loader thread.
#include <gtest/gtest.h>

#include <thread>

#include "Core/Log/Log.h"
#include "ResourceManager/ResourceFunctions.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceTestSupport.h"
#include "support/faults/ThreadFaults.h"

using namespace QOREngine;
using QORTest::TestResource;

namespace {

class LoadingWithoutALoaderThread : public QORTest::ResourceManagerTest {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d"}) writeData(std::string("Data/") + name + ".txt", name);
        // This program's own first thread start from here on is the loader's.
        ASSERT_EQ(1, QORTest::planThreadFaults("thread:path=test_resources:nth=1:errno=EAGAIN"));
        {
            LogBuffer rows;
            ResourceManagerTest::SetUp();
            m_startRows = rows.getContent();
        }
        m_refused = qor_faults_injected();
        qor_faults_plan("");
    }
    bool loadedHere(const Ptr<TestResource>& resource) const {
        return resource->m_loadThread == std::this_thread::get_id() &&
               resource->m_postLoadThread == std::this_thread::get_id();
    }

    std::string m_startRows;
    long m_refused = 0;
};

TEST_F(LoadingWithoutALoaderThread, TheMainThreadLoadsInQueueOrderWithEveryNotification) {
    ASSERT_EQ(m_refused, 1) << "the loader's thread start was not refused";
    EXPECT_TRUE(m_manager->loadsOnMainThread());
    EXPECT_NE(m_startRows.find("The resource loader's thread cannot start (Resource temporarily unavailable): "
                               "resources are loaded on the main thread."),
              std::string::npos)
        << m_startRows;

    // Deferred requests wait for the frame's post-loading; an instant one jumps the queue and is
    // loaded before the call returns.
    Ptr<TestResource> a = request("Data/a.txt");
    Ptr<TestResource> b = request("Data/b.txt");
    int aReady = 0;
    Resource* seen = nullptr;
    a->setReadinessCallback([&](Resource* resource) {
        ++aReady;
        seen = resource;
    });
    EXPECT_TRUE(TestResource::loadOrder().empty());
    Ptr<TestResource> c = request("Data/c.txt", true);
    EXPECT_TRUE(c->isReady());
    EXPECT_EQ(c->m_content, "c");
    EXPECT_EQ(TestResource::loadOrder(), (std::vector<std::string>{"Data/c.txt"}));

    // The barrier fires once, with no resource, after the work queued before it; the queue-empty
    // notification at the first idle moment after that.
    Ptr<Notification<void(Resource*)>> barrier = ResourceFunctions::getLastResourceLoadedNotification();
    ASSERT_TRUE(barrier);
    int barrierFired = 0;
    bool earlierReady = false;
    Resource* argument = reinterpret_cast<Resource*>(1);
    barrier->add([&](Resource* resource) {
        ++barrierFired;
        argument = resource;
        earlierReady = a->isReady() && b->isReady();
    });
    int emptyFired = 0;
    bool readyWhenEmpty = false;
    ResourceFunctions::getLoadingQueueIsEmptyNotification()->add([&] {
        ++emptyFired;
        readyWhenEmpty = a->isReady() && b->isReady();
    });
    ASSERT_TRUE(pumpUntil([&] { return emptyFired > 0; }));
    for (int i = 0; i < 3; ++i) m_manager->processPostLoadingList();
    EXPECT_EQ(TestResource::loadOrder(), (std::vector<std::string>{"Data/c.txt", "Data/a.txt", "Data/b.txt"}));
    EXPECT_EQ(barrierFired, 1);
    EXPECT_TRUE(earlierReady);
    EXPECT_EQ(argument, nullptr);
    EXPECT_EQ(emptyFired, 1);
    EXPECT_TRUE(readyWhenEmpty);
    EXPECT_EQ(aReady, 1);
    EXPECT_EQ(seen, a.get());
    EXPECT_EQ(b->m_content, "b");
    for (const Ptr<TestResource>& resource : {a, b, c}) {
        EXPECT_TRUE(loadedHere(resource)) << resource->getRelativePath();
        EXPECT_EQ(resource->getLoadingTask(), nullptr) << resource->getRelativePath();
    }
    EXPECT_FALSE(m_manager->hasPendingWork());

    // A missing file still becomes ready, as with the loader thread.
    Ptr<TestResource> missing = request("Data/missing.txt", true);
    EXPECT_TRUE(missing->isReady());
    EXPECT_FALSE(missing->m_found);
}

// A load that requests another resource instantly (a font's page textures) queues it at the front
// without waiting, as on the loader thread: no load runs inside another.
TEST_F(LoadingWithoutALoaderThread, AnInstantRequestFromInsideALoadWaitsItsTurn) {
    ASSERT_EQ(m_refused, 1);
    bool pageWasReady = true;
    Ptr<TestResource> page;
    TestResource::s_onLoad = [&](TestResource* resource) {
        if (resource->getRelativePath() != "Data/a.txt") return;
        page = request("Data/b.txt", true);
        pageWasReady = page->isReady();
    };
    Ptr<TestResource> later = request("Data/d.txt");
    Ptr<TestResource> font = request("Data/a.txt", true);
    EXPECT_TRUE(font->isReady());
    EXPECT_FALSE(pageWasReady);
    ASSERT_TRUE(pumpUntil([&] { return page && page->isReady() && later->isReady(); }));
    EXPECT_EQ(page->m_content, "b");
    EXPECT_EQ(TestResource::loadOrder(), (std::vector<std::string>{"Data/a.txt", "Data/b.txt", "Data/d.txt"}));
    page.reset();
}

// A frame's post-loading takes about the time the main thread would have yielded to the loader
// thread: loads of 10 ms each go at most two a frame (and at least one), not the whole queue.
TEST_F(LoadingWithoutALoaderThread, AFrameLoadsForAboutSixteenMilliseconds) {
    ASSERT_EQ(m_refused, 1);
    TestResource::s_loadDelayMs = 10;
    std::vector<Ptr<TestResource>> queued;
    for (int i = 0; i < 8; ++i) queued.push_back(request("Data/q" + std::to_string(i) + ".txt"));
    size_t loaded = 0;
    int frames = 0;
    while (loaded < queued.size()) {
        m_manager->processPostLoadingList();
        ++frames;
        const size_t now = TestResource::loadOrder().size();
        EXPECT_GE(now - loaded, 1u) << "frame " << frames;
        EXPECT_LE(now - loaded, 2u) << "frame " << frames;
        loaded = now;
    }
    for (const Ptr<TestResource>& resource : queued) EXPECT_TRUE(resource->isReady()) << resource->getRelativePath();
}

}  // namespace
