// Particle records: a record file's bytes checked and decoded as setParticle does, and a decoded
// record run by a particle entity for a few seconds of frames (emission, movement, ageing).
#include <cstdint>

#include "Core/Entity/EntityManager.h"
#include "FuzzSupport.h"
#include "GameObjects/Particle/ParticleEntity.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    ParticleSystemInfo info;
    std::string error, notes;
    if (size != ParticleSystemInfo::kRecordSize ||
        !ParticleSystemInfo::decode(data, size, &info, &error, &notes))
        return 0;
    INSTANCE(EntityManager);
    ParticleEntity* particles = CreateParticleEntity();
    uint32_t seed = 1;
    particles->setRandomSource([&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    });
    particles->setParticleInfo(info);
    particles->fire();
    for (int frame = 0; frame < 120; ++frame) particles->updateSelf(1.f / 30.f);
    particles->stopParticle(false);
    particles->updateSelf(0.5f);
    Singleton<EntityManager>::destroyInstance();  // owns the entity
    return 0;
}
