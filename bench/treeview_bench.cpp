// Costs of the tree view on trees of 1,000 and 10,000 rows (parents of 100 rows each): expanding
// every parent and laying the rows out in the next frame, and scrolling from the top to the
// bottom in 100 steps, one frame each. Reported per row laid out and per scroll step, so the
// two sizes show whether the cost grows linearly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GUI/ScrollBarEntity.h"
#include "GUI/TreeViewEntity.h"
#include "GUI/TreeViewItem.h"
#include "GUI/Windows/WindowManager.h"

using namespace QOREngine;

namespace {

// Keep each Arg a multiple of this: the division in buildTree drops a remainder, while the
// counters divide by the full row count.
const int kRowsPerParent = 100;

struct Tree {
    TreeViewEntity* view = nullptr;
    std::vector<TreeViewItem*> parents;
};

// The parents come on top of rows: 1000 gives 10 parents with 100 children each, so 1010 items
// below the root.
Tree buildTree(int rows) {
    EntityManager* manager = INSTANCE(EntityManager);
    Tree tree;
    tree.view = createTreeView(Rectanglef(Vector2f(0, 0), Vector2f(400, 300)), manager->getGameRoot());
    TreeViewItem* root = tree.view->getRootItem();
    for (int p = 0; p < rows / kRowsPerParent; ++p) {
        TreeViewItem* parent = new TreeViewItem("parent " + std::to_string(p));
        root->addItem(parent);
        tree.parents.push_back(parent);
        for (int r = 0; r < kRowsPerParent; ++r) parent->addItem(new TreeViewItem("row " + std::to_string(r)));
    }
    // The new tree gets its first frame here, which keeps that one-off cost out of the timed
    // loops.
    manager->reattach();
    manager->update(0.016f);
    return tree;
}

void tearDown() {
    Singleton<EntityManager>::destroyInstance();
    Singleton<WindowManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

// The library may call this several times while it settles the iteration count, so each call
// builds its own tree and tears it down.
void BM_ExpandAllAndLayOut(benchmark::State& state) {
    LogBuffer quiet;
    const int rows = static_cast<int>(state.range(0));
    Tree tree = buildTree(rows);
    EntityManager* manager = INSTANCE(EntityManager);
    for (auto _ : state) {
        state.PauseTiming();
        // Collapsing gets a frame of its own while the clock is stopped, so that the timed frame
        // has the whole expansion to lay out.
        for (TreeViewItem* p : tree.parents) p->setExpanded(false, false);
        manager->update(0.016f);
        state.ResumeTiming();
        for (TreeViewItem* p : tree.parents) p->setExpanded(true, false);
        manager->update(0.016f);
    }
    state.counters["rows"] = rows;
    // kIsRate divides by the measured seconds and kInvert flips the result, which leaves
    // microseconds per row: 10 iterations of 1000 rows in 0.05 s give 0.05 / 0.01 = 5.
    state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows / 1e6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    tearDown();
}
BENCHMARK(BM_ExpandAllAndLayOut)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ScrollTopToBottom(benchmark::State& state) {
    LogBuffer quiet;
    const int rows = static_cast<int>(state.range(0));
    Tree tree = buildTree(rows);
    EntityManager* manager = INSTANCE(EntityManager);
    for (TreeViewItem* p : tree.parents) p->setExpanded(true, false);
    manager->update(0.016f);
    ScrollBarEntity* bar = tree.view->getScrollBar();
    const int steps = 100;
    for (auto _ : state) {
        // Both ends are included, 0.00 to 1.00, which makes 101 frames; hence steps + 1 in the
        // counters. From the second iteration on, the first step also jumps back from the bottom.
        for (int i = 0; i <= steps; ++i) {
            bar->setScrollPosition(static_cast<float>(i) / steps);
            manager->update(0.016f);
        }
    }
    state.counters["rows"] = rows;
    state.counters["us_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * (steps + 1) / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // If a step costs the same at either size, this falls tenfold from 1000 to 10000 rows; if the
    // cost follows the row count, it stays level.
    state.counters["us_per_row_step"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (steps + 1) * rows / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    tearDown();
}
BENCHMARK(BM_ScrollTopToBottom)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
