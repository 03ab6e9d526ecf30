// Animation costs per frame: 1,000 key-frame effectors on 1,000 sprites (the tree update with
// and without them, us per effector), and 10 emitters of 500 particles (integration and
// emission, and drawing in a real window under Xvfb: us per particle).
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GameObjects/Particle/ParticleEntity.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"

using namespace QOREngine;

namespace {

const int kSprites = 1000;
// Ten emitters of 500 particles make 5,000 particles for an update or a draw to work through.
const int kEmitters = 10;

// Ends each benchmark's scene, so that the next run starts on a new entity manager instead of
// adding its objects to the old tree.
void tearDown() {
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

// Reports time per item: the rate of items handled, inverted. 1,000 iterations over 1,000 sprites
// in 0.5 s are 2,000,000 items a second, shown as 0.5 us. Call it after the timed loop, because
// the iteration count is still 0 before it.
void setPerItem(benchmark::State& state, const char* name, int count) {
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 1,000 sprites under "game"; with effectors, each has a looping effector over x, y, rotation,
// opacity and scale with three keys per channel.
void BM_FrameOfAnimatedSprites(benchmark::State& state) {
    LogBuffer quiet;
    const bool animated = state.range(0) != 0;
    EntityManager* manager = INSTANCE(EntityManager);
    for (int i = 0; i < kSprites; ++i) {
        SpriteEntity* sprite = new SpriteEntity();
        // A grid of 40 columns, 30 apart; integer division gives the row, so sprite 999 stands at
        // (1170, 720).
        sprite->setPosition(Vector2f(static_cast<float>(i % 40) * 30.0f, static_cast<float>(i / 40) * 30.0f));
        if (!animated) continue;
        AnimationEffector* effector = CreateAnimationEffector();
        for (int channel = 1; channel <= 5; ++channel) {
            effector->setKey(channel, 0.0f, 0.0f);
            // The middle key differs from sprite to sprite, from 1.0 for the first to 1.999 for
            // the last, and so stays below the final key at 2.0.
            effector->setKey(channel, 1.0f + 0.001f * static_cast<float>(i), 1.0f);
            effector->setKey(channel, 2.0f, 0.5f);
        }
        effector->setMode(AnimationEffector::EModeLoop);
        effector->attachTo(sprite);
        effector->play();
    }
    manager->reattach();
    // The step is fixed, not measured, so a run plays the same animation however fast the machine
    // is.
    for (auto _ : state) manager->update(0.016f);
    // The whole update is divided by the sprite count in both cases; the effector's own cost is
    // the difference between the two counters.
    setPerItem(state, animated ? "per_effector_incl_sprite" : "per_sprite", kSprites);
    tearDown();
}
BENCHMARK(BM_FrameOfAnimatedSprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

ParticleSystemInfo fullPoolInfo() {
    ParticleSystemInfo info;
    info.emission = 1000;
    info.lifetime = -1.0f;
    info.particleLifeMin = 100.0f;
    info.particleLifeMax = 200.0f;
    info.spread = 6.28f;
    info.speedMin = 5.0f;
    info.speedMax = 20.0f;
    info.gravityMin = 1.0f;
    info.gravityMax = 3.0f;
    info.radialAccelMin = -1.0f;
    info.radialAccelMax = 1.0f;
    info.tangentialAccelMin = -1.0f;
    info.tangentialAccelMax = 1.0f;
    info.sizeStart = 0.5f;
    info.sizeEnd = 0.1f;
    info.spinStart = 10.0f;
    info.spinEnd = 50.0f;
    info.colorStart = Colorf(1.0f, 0.8f, 0.2f, 1.0f);
    info.colorEnd = Colorf(1.0f, 0.1f, 0.0f, 0.0f);
    return info;
}

// Ten emitters whose pools are full (500 particles each, living long enough not to die).
std::vector<ParticleEntity*> makeEmitters(Texture* texture) {
    std::vector<ParticleEntity*> emitters;
    for (int i = 0; i < kEmitters; ++i) {
        ParticleEntity* emitter = CreateParticleEntity();
        uint32_t seed = static_cast<uint32_t>(i) * 7919u;
        // Each lambda keeps its own copy of the seed, so the emitters draw separate sequences that
        // repeat from run to run. The multiplication wraps in 32 bits, and the better-mixed high
        // bits are returned as 0 to 32767: emitter 0 goes from seed 0 to 1013904223 and returns
        // 15470.
        emitter->setRandomSource([seed]() mutable {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 16) & 0x7fffu;
        });
        if (texture) emitter->setTexture(texture);
        emitter->setParticleInfo(fullPoolInfo());
        emitter->setPosition(Vector2f(100.0f + 110.0f * static_cast<float>(i), 400.0f));
        emitter->fire();
        emitters.push_back(emitter);
    }
    INSTANCE(EntityManager)->reattach();
    // Half a second at an emission of 1,000 brings out the 500 particles before the callers count
    // them.
    for (ParticleEntity* emitter : emitters) emitter->updateSelf(0.5f);
    return emitters;
}

void BM_ParticleUpdate(benchmark::State& state) {
    LogBuffer quiet;
    std::vector<ParticleEntity*> emitters = makeEmitters(nullptr);
    int particles = 0;
    for (ParticleEntity* emitter : emitters) particles += emitter->getParticleAlive();
    // The emitters are updated directly, which keeps the entity manager's tree walk out of the
    // figure.
    for (auto _ : state)
        for (ParticleEntity* emitter : emitters) emitter->updateSelf(0.016f);
    state.counters["particles"] = particles;
    setPerItem(state, "per_particle", particles);
    tearDown();
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw(benchmark::State& state) {
    LogBuffer quiet;
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        // SkipWithError does not leave the function, hence the return; no scene exists yet, so
        // there is nothing to tear down.
        state.SkipWithError("no display");
        return;
    }
    // This handle lives until the function returns, after tearDown, so the raw pointer given to
    // the emitters stays valid while they exist.
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(16, 16), PixelFormatRGBA8888, "particle");
    PixelsBuffer pixels(16, 16, 0, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels.setPixel(x, y, Colorf(255.f, 255.f, 255.f, 255.f));
    texture->updateContent(pixels);
    std::vector<ParticleEntity*> emitters = makeEmitters(texture.get());
    int particles = 0;
    for (ParticleEntity* emitter : emitters) particles += emitter->getParticleAlive();
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    // Nothing is updated here, so every iteration draws the same particles.
    for (auto _ : state) {
        root->updateGlobalState(nullptr, 1.f, false);
        system->beginFrame();
        root->render();
        system->endFrame();
    }
    // Waits for the drawing still queued before the scene goes; the timer has already stopped, so
    // this wait is not counted.
    glFinish();
    state.counters["particles"] = particles;
    setPerItem(state, "per_particle", particles);
    tearDown();
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
