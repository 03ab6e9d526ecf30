// The audio layer when its read-ahead worker cannot start (a process limit, a full process
// table): no sound, nothing left half made, and the manager reports the layer's error code.
#include <gtest/gtest.h>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "audio/AudioTestSupport.h"
#include "support/faults/ThreadFaults.h"

namespace QORAudioTest {
namespace {

using namespace QOREngine;

// Starts the layer (through the manager when one is given) with this program's own next thread
// start refused, OpenAL's own threads left alone; whether that start was the one refused.
bool startWithTheWorkerRefused(AudioManager* manager) {
    EXPECT_EQ(1, QORTest::planThreadFaults("thread:path=test_audio:nth=1:errno=EAGAIN"));
    audio::testing::useLoopbackDevice(true);
    if (manager)
        manager->init();
    else
        EXPECT_FALSE(audio::init(kMixRate));
    const long refused = qor_faults_injected();
    qor_faults_plan("");
    return refused == 1;
}

TEST(AudioWithoutAWorker, TheLayerFreesWhatItMadeAndTheManagerHasNoSound) {
    LogCapture log;
    ASSERT_TRUE(startWithTheWorkerRefused(nullptr));
    EXPECT_EQ(audio::errorGetCode(), audio::ErrorMemory);
    EXPECT_FALSE(audio::isInitialized());
    EXPECT_TRUE(log.contains("Audio: the read-ahead thread cannot start (Resource temporarily unavailable).")) << log.text();
    // Nothing was left half made: the next start opens the device anew, and works.
    audio::testing::useLoopbackDevice(true);
    EXPECT_TRUE(audio::init(kMixRate)) << audio::errorGetCode();
    audio::free();

    {
        AudioManager manager;
        ASSERT_TRUE(startWithTheWorkerRefused(&manager));
        EXPECT_FALSE(manager.isUsable());
        EXPECT_EQ(manager.getErrorCode(), audio::ErrorMemory);
        EXPECT_TRUE(log.contains("Can't initialize audio device. Error '1'.")) << log.text();
        EXPECT_FALSE(log.contains("AudioManager init")) << log.text();
        const std::vector<uint8_t> bytes = makeWav(ToneSpec());
        EXPECT_EQ(manager.loadSample(bytes.data(), uint32_t(bytes.size())), 0u);
    }
    EXPECT_FALSE(audio::isInitialized());
}

}  // namespace
}  // namespace QORAudioTest
