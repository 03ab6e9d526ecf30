// The cost of one empty main-loop turn on the game window: the message pump, the frame routine
// and a cleared, presented frame. The loop's own 1 ms sleep is taken out with a clock that does
// not sleep. Run under a display (xvfb-run for headless machines).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Core/Input/InputDispatcher.h"
#include "Main/FrameClock.h"
#include "Main/IPlatform.h"
#include "Main/QORApplication.h"
#include "platforms/pc/Main/PlatformPC.h"

using namespace QOREngine;

namespace {

class NoSleepClock : public FrameClock {
public:
    void sleep(double) override {}
};

// One windowed application for all the benchmarks, in a temporary storage folder.
struct BenchApp {
    BenchApp() {
        folder = std::filesystem::temp_directory_path() / ("qor-app-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "runtime");
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("QOR_TEST_MODE", "1", 0);
        QORApplicationDescriptor d;
        d.m_title = "QOR App Bench";
        d.m_width = 1366;
        d.m_height = 768;
        d.m_baseWorldWidth = 1024;
        d.m_baseWorldHeight = 768;
        d.m_fullscreen = false;
        d.m_loggingEnabled = false;
        app = std::make_unique<QORApplication>(d);
        app->initApplication();
        platform = static_cast<PlatformPC*>(app->getPlatform());
        platform->setClock(std::make_unique<NoSleepClock>());
    }
    ~BenchApp() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::unique_ptr<QORApplication> app;
    PlatformPC* platform = nullptr;
};

BenchApp& bench() {
    static BenchApp instance;
    return instance;
}

void BM_EmptyMainLoopTurn(benchmark::State& state) {
    PlatformPC* platform = bench().platform;
    for (auto _ : state) platform->runLoopTurn();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyMainLoopTurn)->Unit(benchmark::kMicrosecond);

void BM_MessagePumpOnly(benchmark::State& state) {
    PlatformPC* platform = bench().platform;
    for (auto _ : state) platform->pumpMessages();
}
BENCHMARK(BM_MessagePumpOnly)->Unit(benchmark::kMicrosecond);

// A burst of wheel notches (the argument), then the pump until the queue is empty: the time per
// notch and the turns the burst took.
void BM_PumpWheelBurst(benchmark::State& state) {
    PlatformPC* platform = bench().platform;
    const int notches = int(state.range(0));
    int64_t turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -1;
        for (int i = 0; i < notches; ++i) SDL_PushEvent(&wheel);
        state.ResumeTiming();
        while (SDL_HasEvent(SDL_MOUSEWHEEL)) {
            platform->pumpMessages();
            ++turns;
        }
    }
    state.SetItemsProcessed(state.iterations() * notches);
    state.counters["turns"] = benchmark::Counter(double(turns), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PumpWheelBurst)->Arg(100)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_FrameTickOnly(benchmark::State& state) {
    bench();
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    for (auto _ : state) benchmark::DoNotOptimize(dispatcher->processFrame(0.016f));
}
BENCHMARK(BM_FrameTickOnly)->Unit(benchmark::kMicrosecond);

void BM_ClearAndPresentOnly(benchmark::State& state) {
    bench();
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    for (auto _ : state) dispatcher->render();
}
BENCHMARK(BM_ClearAndPresentOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
