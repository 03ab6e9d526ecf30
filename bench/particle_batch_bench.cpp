// The frame of 10 particle emitters of 500 live particles each (turned, scaled, each particle
// with its own colour) in a 1366 x 768 window, beside the frame of 5,000 sprites of the same
// texture, places, sizes and turns in one colour: what drawing particles costs beyond the
// pixels they cover. The particles do not move while timed (drawing alone). Run under Xvfb
// with Mesa's software renderer.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "GameObjects/Particle/ParticleEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"

using namespace QOREngine;

namespace {

// A 32 x 32 soft disc.
Ptr<Texture> discTexture() {
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(32, 32), PixelFormatRGBA8888, "disc");
    PixelsBuffer pixels(32, 32, 0, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Squared distance from (16, 16), so no root is needed. Pixel (16, 1) gives 225,
            // between 14 * 14 = 196 and 16 * 16 = 256, and gets the half-transparent rim; (16, 0)
            // gives 256 and is fully transparent.
            const int d2 = (x - 16) * (x - 16) + (y - 16) * (y - 16);
            pixels.setPixel(x, y, Colorf(255.f, float(x * 8), float(y * 8), d2 < 14 * 14 ? 255.f : d2 < 16 * 16 ? 128.f : 0.f));
        }
    texture->updateContent(pixels);
    return texture;
}

// Each particle is given a life of 1000, while the 20 steps of 0.05 below add up to 1, so the
// particles made here are still alive when the frames are timed. The count per emitter is not set
// here: the caller checks the total.
std::vector<ParticleEntity*> makeEmitters(Texture* texture) {
    ParticleSystemInfo info;
    info.emission = 100000;
    info.lifetime = -1.f;
    info.particleLifeMin = info.particleLifeMax = 1000.f;
    info.spread = 6.28f;
    info.speedMin = 10.f;
    info.speedMax = 120.f;
    info.sizeStart = 0.5f;
    info.sizeEnd = 1.f;
    info.sizeVar = 1.f;
    info.spinStart = 0.f;
    info.spinEnd = 90.f;
    info.spinVar = 1.f;
    info.colorStart = Colorf(1.f, 0.3f, 0.1f, 1.f);
    info.colorEnd = Colorf(0.2f, 0.4f, 1.f, 0.5f);
    info.colorVar = 1.f;
    info.alphaVar = 1.f;
    std::vector<ParticleEntity*> emitters;
    for (int i = 0; i < 10; ++i) {
        ParticleEntity* emitter = CreateParticleEntity();
        emitter->setTexture(texture);
        emitter->setParticleInfo(info);
        emitter->setGenerateAreaSize(40.f, 40.f);
        // Two rows of five: emitter 0 stands at (150, 200), emitter 4 at (1190, 200) and emitter 9
        // at (1190, 560), all inside the window.
        emitter->setPosition(Vector2<float>(float(150 + (i % 5) * 260), float(200 + (i / 5) * 360)));
        emitter->attachTo(INSTANCE(EntityManager)->getRoot());
        emitters.push_back(emitter);
    }
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    INSTANCE(EntityManager)->reattach();
    root->updateGlobalState(nullptr, 1.f, false);
    for (ParticleEntity* emitter : emitters) emitter->fire();
    for (int step = 0; step < 20; ++step)
        for (ParticleEntity* emitter : emitters) emitter->updateSelf(0.05f);
    return emitters;
}

// Nothing here calls updateSelf, so each call draws the particles as makeEmitters left them.
void frame(RenderSystemOGL* system) {
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    root->updateGlobalState(nullptr, 1.f, false);
    system->beginFrame();
    root->render();
    system->endFrame();
    // Waits until GL has completed the drawing; without it the timed loop could measure little
    // more than the queuing of commands.
    glFinish();
}

// Both cases build the same emitters first, since the sprite case reads its places, sizes and
// turns from their particles. The building stays outside the timed loop.
void BM_FrameOfParticles(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const bool sprites = state.range(0) != 0;
    EntityManager* manager = INSTANCE(EntityManager);
    Ptr<Texture> texture = discTexture();
    std::vector<ParticleEntity*> emitters = makeEmitters(texture.get());
    std::vector<Entity*> made(emitters.begin(), emitters.end());
    int live = 0;
    for (ParticleEntity* emitter : emitters) live += emitter->getParticleAlive();
    // Ten emitters of 500. The time per item below divides by a fixed 5000, so any other total
    // would falsify it.
    if (live != 5000) {
        state.SkipWithError("the emitters did not fill up");
        return;
    }
    if (sprites) {
        // A sprite in each particle's place, size and turn; the emitters are not drawn.
        for (ParticleEntity* emitter : emitters) {
            for (int i = 0; i < emitter->getParticleAlive(); ++i) {
                const Particle& p = emitter->getParticle(i);
                SpriteEntity* sprite = new SpriteEntity();
                sprite->setTexture(texture.get());
                // The emitters hang straight from the root and get no turn or scale here, so
                // adding the two positions gives the place under the root, where the sprite is
                // attached too.
                sprite->setPosition(emitter->getPosition() + p.position);
                sprite->setScale(Vector2<float>(p.size, p.size));
                // The turn reached so far: a spin of 90 at an age of 0.5 gives 45 degrees.
                sprite->setRotationDeg(p.spin * p.age);
                sprite->attachTo(manager->getRoot());
                made.push_back(sprite);
            }
            emitter->setVisible(false);
        }
        manager->reattach();
    }
    // One frame before the timing, so that work done only at the first drawing stays out of the
    // figure.
    frame(system);
    for (auto _ : state) frame(system);
    // Inverting the rate gives time per item, and the 1e-6 turns seconds into microseconds: at 10
    // ms per iteration, 0.01 / (5000 * 1e-6) = 2.
    state.counters["us_per_item"] =
        benchmark::Counter(5000 * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The count is read as a difference around one more frame, outside the timed loop.
    const int before = system->getSurfaceDrawCount();
    frame(system);
    state.counters["draw_calls"] = system->getSurfaceDrawCount() - before;
    // The root is shared by the cases, so entities left in it would be drawn in the next case's
    // frames as well.
    for (Entity* entity : made) manager->destroyEntity(entity);
    manager->reattach();
}
// Argument: particles (0) or sprites in their places (1).
BENCHMARK(BM_FrameOfParticles)->Arg(0)->Arg(1)->ArgName("sprites")->Unit(benchmark::kMillisecond);

}  // namespace
