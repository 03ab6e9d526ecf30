// The frame cost the developer tools add over scenes of 1,000 and 10,000 entities (parents of 100
// sprites): the whole frame (update, pre-render, drawing) plain, with the debug overlay refreshed
// (its text rebuilt and laid out, the memory read from /proc), and with the hierarchy inspector
// open over the whole tree (a row per entity, watched for destroyed entities, and the selected
// entity described every frame). The differences against the plain frame are the tools' own
// costs per frame; the two sizes show how they grow with the tree. A last case times the
// description alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GUI/Hierarch.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/DebugInfoEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Scripting/ScriptManager.h"

using namespace QOREngine;

namespace {

enum Mode { kPlain = 0, kOverlay = 1, kInspector = 2 };

void buildScene(int entities) {
    EntityManager* manager = INSTANCE(EntityManager);
    for (int p = 0; p < entities / 100; ++p) {
        SpriteEntity* parent = new SpriteEntity();
        parent->setName("parent " + std::to_string(p));
        parent->setSize(Vector2<float>(4.0f, 4.0f));
        parent->setPosition(Vector2<float>(10.0f + p % 50 * 20.0f, 10.0f + p / 50 * 20.0f));
        parent->attachTo(manager->getGameRoot());
        for (int c = 0; c < 99; ++c) {
            SpriteEntity* child = new SpriteEntity();
            child->setName("sprite " + std::to_string(c));
            child->setSize(Vector2<float>(2.0f, 2.0f));
            child->setPosition(Vector2<float>(c % 10 * 1.0f, c / 10 * 1.0f));
            child->attachTo(parent);
        }
    }
    manager->reattach();
    manager->update(0.016f);
}

void tearDown() {
    Hierarch::destroyInstance();
    DebugInfoEntity::destroyInstance();
    Singleton<EntityManager>::destroyInstance();
    Singleton<WindowManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
    Singleton<ScriptManager>::destroyInstance();
}

// Arguments: the entities in the scene, the mode. Reported: ms per frame.
void BM_Frame(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no display");
        return;
    }
    LogBuffer quiet;
    BenchFontRoot fonts("qor-devtools-bench", {{"DejaVuSans.ttf", kBenchDejaVuSans}});
    const int entities = static_cast<int>(state.range(0));
    const Mode mode = static_cast<Mode>(state.range(1));
    buildScene(entities);
    EntityManager* manager = INSTANCE(EntityManager);
    if (mode == kOverlay) {
        DebugInfoEntity* overlay = DebugInfoEntity::instance();
        overlay->setActive(true);
        overlay->setVisible(true);
    }
    if (mode == kInspector) {
        std::vector<std::string> params;
        Hierarch::ShowAndHighlight(params);
        Hierarch* inspector = Hierarch::existing();
        Entity* target = manager->getGameRoot()->getChilds().front()->getChilds().front();
        inspector->switchTarget(inspector->rowOf(target));
    }
    FrameTimes times;
    for (int i = 0; i < 3; ++i) runTimedFrame(system, times);
    times = FrameTimes();
    for (auto _ : state) runTimedFrame(system, times);
    const double frames = static_cast<double>(state.iterations());
    state.counters["update_ms"] = times.update / frames;
    state.counters["prerender_ms"] = times.prerender / frames;
    state.counters["render_ms"] = times.render / frames;
    state.SetLabel(mode == kPlain ? "plain" : mode == kOverlay ? "overlay refreshed" : "inspector open, a sprite described");
    tearDown();
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{1000, 10000}, {kPlain, kOverlay, kInspector}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The description of one entity, as the panel rebuilds it each frame (a text entity: the
// longest kind), in microseconds.
void BM_Describe(benchmark::State& state) {
    LogBuffer quiet;
    BenchFontRoot fonts("qor-devtools-describe", {{"DejaVuSans.ttf", kBenchDejaVuSans}});
    TextEntity* text = new TextEntity();
    text->setName("caption");
    text->setText("The door is locked.");
    text->attachTo(INSTANCE(EntityManager)->getGameRoot());
    INSTANCE(EntityManager)->reattach();
    size_t length = 0;
    for (auto _ : state) length += Hierarch::describe(text).size();
    benchmark::DoNotOptimize(length);
    tearDown();
}
BENCHMARK(BM_Describe)->Unit(benchmark::kMicrosecond);

}  // namespace
