// Script helpers for the video Lua tests: run frames, copy a test clip (or one of the demo's
// videos) into the data root, an audio manager over OpenAL Soft's loopback device for
// soundtracks, and drop the scene at the end (before the script host goes).
#include <cmath>
#include <vector>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace QORTest {
namespace {

AudioManager* g_audio = nullptr;

// With the audio started, the soundtracks' mix advances by dt first (on the loopback device
// nothing plays unless rendered), then the frame runs.
void frame(float dt) {
    if (g_audio && dt > 0.f) {
        const int frames = static_cast<int>(std::lround(dt * 44100.0));
        std::vector<int16_t> mix(static_cast<size_t>(frames) * 2);
        audio::testing::renderLoopback(mix.data(), frames);
    }
    INSTANCE(InputDispatcher)->processFrame(dt);
}

// tests/video/clips/<name> to <data root>/Videos/<name>.
void copyClip(const std::string& name) {
    writeFile(INSTANCE(ResourceManager)->getRootDirectoryPath() + "Videos/" + name,
              readFile(std::string(QOR_TEST_SOURCE_DIR) + "/video/clips/" + name));
}

// The demo's game/Data/Videos/<name> to <data root>/Videos/<name>.
void copyDemoVideo(const std::string& name) {
    writeFile(INSTANCE(ResourceManager)->getRootDirectoryPath() + "Videos/" + name,
              readFile(std::string(QOR_GAME_DATA_DIR) + "/Data/Videos/" + name));
}

// An initialised audio manager whose time advances only with TestVideo.frame.
bool startAudio() {
    audio::testing::useLoopbackDevice(true);
    g_audio = new AudioManager();
    g_audio->init();
    return g_audio->isUsable();
}

void finish() {
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
    // After the tracks, which free their streams through it.
    delete g_audio;
    g_audio = nullptr;
}

void registerVideoTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestVideo")[
        def("frame", &frame),
        def("copyClip", &copyClip),
        def("copyDemoVideo", &copyDemoVideo),
        def("startAudio", &startAudio),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerVideoTestBindings);

}  // namespace
}  // namespace QORTest
