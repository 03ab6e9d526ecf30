// The frame cost the developer tools add over a scene of 10,000 entities (100 parents of 100
// sprites): the same frame with the overlay inactive and with it refreshed (its text rebuilt and
// laid out, the memory read from /proc), and with the hierarchy inspector open over the whole
// tree (10,000 rows watched for destroyed entities, the selected entity described every frame).
// The differences against the plain frame are the tools' own costs per frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GUI/Windows/WindowManager.h"
#include "GUI/Hierarch.h"
#include "GameObjects/DebugInfoEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "Scripting/ScriptManager.h"

using namespace QOREngine;

namespace {

void buildScene(int entities) {
    EntityManager* manager = INSTANCE(EntityManager);
    for (int p = 0; p < entities / 100; ++p) {
        SpriteEntity* parent = new SpriteEntity();
        parent->setName("parent " + std::to_string(p));
        parent->attachTo(manager->getGameRoot());
        for (int c = 0; c < 99; ++c) {
            SpriteEntity* child = new SpriteEntity();
            child->setName("sprite " + std::to_string(c));
            child->attachTo(parent);
        }
    }
    manager->reattach();
    manager->update(0.016f);
}

void tearDown() {
    Singleton<EntityManager>::destroyInstance();
    Singleton<WindowManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
    Singleton<ScriptManager>::destroyInstance();
}

void BM_FrameWithOverlay(benchmark::State& state) {
    LogBuffer quiet;
    const bool overlayOn = state.range(0) != 0;
    buildScene(10000);
    DebugInfoEntity* overlay = DebugInfoEntity::instance();
    overlay->setActive(overlayOn);
    overlay->setVisible(overlayOn);
    EntityManager* manager = INSTANCE(EntityManager);
    manager->reattach();
    for (auto _ : state) manager->update(0.016f);
    state.SetLabel(overlayOn ? "overlay refreshed" : "overlay inactive");
    tearDown();
}
BENCHMARK(BM_FrameWithOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FrameWithInspector(benchmark::State& state) {
    LogBuffer quiet;
    buildScene(10000);
    EntityManager* manager = INSTANCE(EntityManager);
    std::vector<std::string> params;
    Hierarch::ShowAndHighlight(params);
    Hierarch* inspector = Hierarch::existing();
    Entity* target = manager->getGameRoot()->getChilds().front()->getChilds().front();
    inspector->switchTarget(inspector->rowOf(target));
    manager->reattach();
    manager->update(0.016f);
    for (auto _ : state) manager->update(0.016f);
    state.SetLabel("inspector open, a sprite described");
    tearDown();
    Hierarch::destroyInstance();
}
BENCHMARK(BM_FrameWithInspector)->Unit(benchmark::kMillisecond);

}  // namespace
