// Costs of one frame of the scene graph: the tree update, the pre-render pass and a hit test
// for trees of 1,000 to 100,000 rendered objects, flat (all under "game") and deep (chains of
// up to 1,000 levels), 1,000 attach plus 1,000 destroy requests carried out at one point, and
// the heap bytes one plain rendered object takes in a tree of 100,000.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GameObjects/RenderedObject.h"

using namespace QOREngine;

namespace {

const int kChainLength = 1000;

RenderedObject* makeBox(Entity* parent, float x, float y) {
    RenderedObject* box = new RenderedObject();
    box->setPosition(Vector2f(x, y));
    box->setBoundingBox(Rectanglef(0.0f, 0.0f, 8.0f, 8.0f));
    box->attachTo(parent);
    return box;
}

// Builds the tree and carries out its attachments; boxes sit on a grid away from (-50, -50),
// where the hit test finds nothing (the worst case: every entity is visited).
void buildTree(int count, bool deep) {
    EntityManager* manager = INSTANCE(EntityManager);
    Entity* game = manager->getGameRoot();
    Entity* parent = game;
    for (int i = 0; i < count; ++i) {
        if (deep && i % kChainLength == 0) parent = game;
        RenderedObject* box = makeBox(parent, static_cast<float>(i % 100) * 0.01f, static_cast<float>(i / 100) * 0.01f);
        if (deep) parent = box;
    }
    manager->reattach();
}

void tearDown() {
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void setPerEntity(benchmark::State& state, int count) {
    state.counters["entities"] = count;
    state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameUpdate(benchmark::State& state) {
    LogBuffer quiet;
    const int count = static_cast<int>(state.range(0));
    buildTree(count, state.range(1) != 0);
    EntityManager* manager = INSTANCE(EntityManager);
    for (auto _ : state) manager->update(0.016f);
    setPerEntity(state, count);
    tearDown();
}

void BM_PreRenderPass(benchmark::State& state) {
    LogBuffer quiet;
    const int count = static_cast<int>(state.range(0));
    buildTree(count, state.range(1) != 0);
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    for (auto _ : state) {
        // The root moved: every world matrix below it is rebuilt.
        root->setTransformChanged(true);
        root->updateGlobalState(nullptr, 1.0f, false);
    }
    setPerEntity(state, count);
    tearDown();
}

void BM_HitTest(benchmark::State& state) {
    LogBuffer quiet;
    const int count = static_cast<int>(state.range(0));
    buildTree(count, state.range(1) != 0);
    EntityManager* manager = INSTANCE(EntityManager);
    InputResponder* hit = nullptr;
    for (auto _ : state) {
        hit = manager->findResponderAt(Vector2f(-50.0f, -50.0f), nullptr);
        benchmark::DoNotOptimize(hit);
    }
    setPerEntity(state, count);
    tearDown();
}

// 1,000 new entities requested under "game" and the 1,000 made the turn before destroyed, all
// carried out at one deferred-operation point, beside a tree of the given size.
void BM_AttachAndDestroy1000(benchmark::State& state) {
    LogBuffer quiet;
    const int count = static_cast<int>(state.range(0));
    buildTree(count, false);
    EntityManager* manager = INSTANCE(EntityManager);
    Entity* game = manager->getGameRoot();
    std::vector<Entity*> previous;
    for (auto _ : state) {
        std::vector<Entity*> fresh;
        fresh.reserve(1000);
        for (int i = 0; i < 1000; ++i) fresh.push_back(makeBox(game, 1.0f, 1.0f));
        for (Entity* e : previous) e->destroy();
        manager->reattach();
        previous.swap(fresh);
    }
    state.counters["tree"] = count;
    state.counters["ns_per_request"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2000,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    tearDown();
}

// A chain as deep as the tree may be, requested from the top down (each new entity under the
// one made before) and carried out at one point: the cost per level, which the depth bounds.
void BM_BuildChainTopDown(benchmark::State& state) {
    LogBuffer quiet;
    EntityManager* manager = INSTANCE(EntityManager);
    Entity* game = manager->getGameRoot();
    const int levels = Entity::kMaxTreeDepth - 1;
    for (auto _ : state) {
        Entity* parent = game;
        Entity* top = nullptr;
        for (int i = 0; i < levels; ++i) {
            parent = makeBox(parent, 0.0f, 0.0f);
            if (!top) top = parent;
        }
        manager->reattach();
        top->destroy();
        manager->reattach();
    }
    state.counters["ns_per_level"] = benchmark::Counter(static_cast<double>(state.iterations()) * levels,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    tearDown();
}

void treeSizes(benchmark::internal::Benchmark* b) {
    for (int deep : {0, 1})
        for (int count : {1000, 10000, 100000}) b->Args({count, deep});
    b->ArgNames({"n", "deep"});
}

}  // namespace

BENCHMARK(BM_FrameUpdate)->Apply(treeSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreRenderPass)->Apply(treeSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTest)->Apply(treeSizes)->Unit(benchmark::kMicrosecond);
// Heap growth of building a flat tree of 100,000 plain rendered objects (the object, its first
// surface and the tree's bookkeeping), per object.
void BM_HeapBytesPerRenderedObject(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        INSTANCE(EntityManager);
        const size_t before = mallinfo2().uordblks;
        buildTree(count, false);
        bytes += static_cast<double>(mallinfo2().uordblks - before);
        state.PauseTiming();
        EntityManager::destroyInstance();
        state.ResumeTiming();
    }
    state.counters["bytes_per_object"] = bytes / (double(state.iterations()) * count);
}

BENCHMARK(BM_HeapBytesPerRenderedObject)->Arg(100000)->ArgName("objects")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildChainTopDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttachAndDestroy1000)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("tree")->Unit(benchmark::kMicrosecond);
