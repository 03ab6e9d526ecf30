// Script helpers for the animation Lua tests: run frames of a given length and drop the scene at
// the end (before the script host goes).
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "GameObjects/Particle/ParticleEntity.h"
#include "ResourceManager/ResourceManager.h"
#include "support/TestSupport.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame(float dt) { INSTANCE(InputDispatcher)->processFrame(dt); }

// Writes a particle system record (relative to the data root): a steady upward stream.
void writeParticleRecord(const std::string& path, int emission, float lifetime, float life) {
    ParticleSystemInfo info;
    info.emission = emission;
    info.lifetime = lifetime;
    info.particleLifeMin = info.particleLifeMax = life;
    info.speedMin = info.speedMax = 10.0f;
    info.sizeStart = info.sizeEnd = 1.0f;
    info.colorStart = info.colorEnd = Colorf(1.0f, 1.0f, 1.0f, 1.0f);
    const auto bytes = info.encode();
    writeFile(INSTANCE(ResourceManager)->getRootDirectoryPath() + path,
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void finish() {
    // Entities release their script values while the Lua state still lives.
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerAnimationTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestAnim")[
        def("frame", &frame),
        def("writeParticleRecord", &writeParticleRecord),
        def("finish", &finish)
    ];
}

LuaTestBindings add(&registerAnimationTestBindings);

}  // namespace
}  // namespace QORTest
