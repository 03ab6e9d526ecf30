// Script helpers of the audio Lua tests: a loopback audio manager published as the global
// "AudioManager", tone files, and time that advances the mix and the entity tree together.
#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "Core/Entity/EntityManager.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "audio/AudioTestSupport.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORAudioTest {
namespace {

AudioManager* g_manager = nullptr;

void start(lua_State* L) {
    INSTANCE(EntityManager);
    audio::testing::useLoopbackDevice(true);
    g_manager = new AudioManager();
    g_manager->init();
    luabind::globals(L)["AudioManager"] = LuaCheckedPtr<AudioManager>(g_manager);
}

void finish() {
    // Tracks die with the tree (releasing their script values while the Lua state lives),
    // before the manager they use.
    if (Singleton<EntityManager>::exists()) Singleton<EntityManager>::destroyInstance();
    delete g_manager;
    g_manager = nullptr;
}

void writeTone(const std::string& path, double seconds, bool ogg) {
    ToneSpec spec{8000, 1, seconds, 440, 0.5, 16};
    QORTest::writeFile(path, asString(ogg ? makeOgg(spec) : makeWav(spec)));
}

float soundVolume() { return g_manager ? g_manager->getSoundVolume() : -1.f; }
float musicVolume() { return g_manager ? g_manager->getMusicVolume() : -1.f; }

void registerAudioTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "AudioTestHost")[
        def("start", &start),
        def("finish", &finish),
        def("advance", &QORAudioTest::advance),
        def("writeTone", &writeTone),
        def("soundVolume", &soundVolume),
        def("musicVolume", &musicVolume)
    ];
}

QORTest::LuaTestBindings add(&registerAudioTestBindings);

}  // namespace
}  // namespace QORAudioTest
