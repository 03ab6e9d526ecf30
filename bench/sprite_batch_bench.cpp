// The frame of a scene of N rotated 64 x 64 sprites (one image with alpha, half scale), each
// moved and turned every frame by its own Lua update handler, in a 1366 x 768 window: update,
// pre-render and drawing, finished on the GPU. Beside it, the lower bound for the same pixels:
// the same quads drawn from one prepared vertex array in one call with the same texture and
// blend state, timed in the same run and reported as a ratio. Run under Xvfb with Mesa's
// software renderer (LIBGL_ALWAYS_SOFTWARE=1).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "GameObjects/RenderedObject.h"
#include "Render/Surface.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Scripting/ScriptManager.h"
#include "SpriteScene.h"

using namespace QOREngine;

namespace {

// The lower bound: the scene's quads after one frame, put once into one vertex array (window
// coordinates, the texture coordinates of each sprite), drawn per frame with one call.
class OneCallBound {
public:
    explicit OneCallBound(const std::vector<RenderedObject*>& sprites) {
        for (RenderedObject* sprite : sprites) {
            const Surface* surface = sprite->getSurface(0);
            const Matrix44& m = sprite->getWorldMatrix();
            const GLuint first = static_cast<GLuint>(m_vertices.size() / 4);
            for (uint32_t i = 0; i < surface->getVerticesCount(); ++i) {
                const Vector2<float> p = surface->getVertices()[i];
                m_vertices.push_back(p.x * m.m[0] + p.y * m.m[4] + m.m[12]);
                m_vertices.push_back(p.x * m.m[1] + p.y * m.m[5] + m.m[13]);
                m_vertices.push_back(surface->getTexCoords()[i].x);
                m_vertices.push_back(surface->getTexCoords()[i].y);
            }
            for (uint32_t i = 1; i + 1 < surface->getVerticesCount(); ++i)
                m_indices.insert(m_indices.end(), {first, first + i, first + i + 1});
        }
        m_texture = sprites.empty() ? 0 : sprites[0]->getTexture()->getHandle();
    }

    void drawFrame() const {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glColor4f(1.f, 1.f, 1.f, 1.f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), m_vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), m_vertices.data() + 2);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_indices.size()), GL_UNSIGNED_INT, m_indices.data());
        glFinish();
    }

    // Milliseconds per bound frame over a number of frames.
    double timeFrames(RenderSystemOGL* system, int frames) const {
        using Clock = std::chrono::steady_clock;
        system->invalidateStateCache();
        drawFrame();  // warm
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) drawFrame();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
        system->invalidateStateCache();
        return ms;
    }

private:
    std::vector<float> m_vertices;  // x, y, u, v
    std::vector<GLuint> m_indices;
    GLuint m_texture = 0;
};

// The whole frame (update, pre-render, drawing) and its parts, with the one-call bound of the
// same scene timed in the same run: frame_ms (the main loop's period), update_ms (the Lua
// handlers), draw_ms (pre-render, submission and the wait for the picture), bound_ms,
// frame_per_bound, draw_per_bound, update_share, update_ns_per_sprite (one handler call with its
// two engine calls) and update_cpu_ns_per_sprite (the same in the thread's processor time).
// Pipelined frames are the main loop's: the swap is deferred, so each update runs while the
// rasteriser finishes the frame before; serial frames finish each picture before the next
// update (frame = update + drawing).
void BM_FrameOfLuaDrivenSprites(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    system->setBatchingEnabled(state.range(1) != 0);
    system->setDeferredSwap(state.range(2) != 0);
    SpriteScene scene(count);
    if (!scene.ok || sceneSprites().size() != static_cast<size_t>(count)) {
        state.SkipWithError("the scene script did not make its sprites");
        return;
    }
    FrameTimes times;
    for (auto _ : state) runTimedFrame(system, times);
    finishTimedFrames(system, times);
    system->setDeferredSwap(false);
    const double frames = double(state.iterations());
    const double update = times.update / frames;
    const double draw = (times.prerender + times.render) / frames;
    const double frame = update + draw;
    const OneCallBound bound(sceneSprites());
    const double boundMs = bound.timeFrames(system, std::max(10, std::min(100, static_cast<int>(frames))));
    state.counters["frame_ms"] = frame;
    state.counters["update_ms"] = update;
    state.counters["draw_ms"] = draw;
    state.counters["prerender_ms"] = times.prerender / frames;
    state.counters["render_ms"] = times.render / frames;
    state.counters["bound_ms"] = boundMs;
    state.counters["frame_per_bound"] = frame / boundMs;
    state.counters["draw_per_bound"] = draw / boundMs;
    state.counters["update_share"] = update / frame;
    state.counters["update_ns_per_sprite"] = update * 1e6 / count;
    // The same from the thread's processor time (the update's own cost on a loaded machine).
    state.counters["update_cpu_ns_per_sprite"] = times.updateThreadCpu / frames * 1e6 / count;
    system->setBatchingEnabled(true);
}
// Arguments: the sprite count, batching on (1) or off (0: one draw call per surface), and
// pipelined frames (1, the main loop's way) or serial ones (0).
BENCHMARK(BM_FrameOfLuaDrivenSprites)
    ->ArgsProduct({{100, 1000, 5000, 20000}, {0, 1}, {0, 1}})
    ->ArgNames({"sprites", "batched", "pipelined"})
    ->Unit(benchmark::kMillisecond);

// The update phase alone, frame after frame with nothing drawn in between: the handlers' cost
// with the scene's objects in the processor caches (sprites per second), beside the frame
// above, where drawing between updates leaves them cold.
void BM_UpdateOfLuaDrivenSprites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    SpriteScene scene(count);
    if (!scene.ok || sceneSprites().size() != static_cast<size_t>(count)) {
        state.SkipWithError("the scene script did not make its sprites");
        return;
    }
    EntityManager* manager = INSTANCE(EntityManager);
    manager->update(1.f / 60.f);
    for (auto _ : state) manager->update(1.f / 60.f);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpdateOfLuaDrivenSprites)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The lower bound alone, as a benchmark of its own.
void BM_FrameLowerBoundOneDrawCall(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    SpriteScene scene(count);
    EntityManager* manager = INSTANCE(EntityManager);
    manager->update(1.f / 60.f);
    manager->getRoot()->updateGlobalState(nullptr, 1.f, false);
    const std::vector<RenderedObject*> sprites = sceneSprites();
    if (sprites.size() != static_cast<size_t>(count)) {
        state.SkipWithError("the scene script did not make its sprites");
        return;
    }
    const OneCallBound bound(sprites);
    system->invalidateStateCache();
    for (auto _ : state) bound.drawFrame();
    system->invalidateStateCache();
}
BENCHMARK(BM_FrameLowerBoundOneDrawCall)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
