// Costs of the core objects used every frame: firing notifications and copying Ptr handles; and
// what one log row costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Core/Log/Log.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"

using namespace QOREngine;

namespace {

struct Counter {
    int calls = 0;
    void onUpdate(float) { ++calls; }
};

// notify(float) with N connected slots, each a bound member function as engine code connects them.
void BM_NotifySlots(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    Ptr<Notification<void(float)>> notification(new Notification<void(float)>());
    Counter counter;
    for (int i = 0; i < slots; ++i) notification->add([&counter](float dt) { counter.onUpdate(dt); });
    for (auto _ : state) {
        notification->notify(0.016f);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter.calls);
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_slot"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (slots ? slots : 1),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NotifySlots)->Arg(0)->Arg(1)->Arg(10)->Arg(100);

// A notification that nobody ever connected to: the common per-frame case.
void BM_NotifyNeverConnected(benchmark::State& state) {
    Notification<void(float)> notification;
    for (auto _ : state) {
        notification.notify(0.016f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NotifyNeverConnected);

// Connect and disconnect one slot (scripts do this when they hook and unhook handlers).
void BM_AddRemove(benchmark::State& state) {
    Notification<void(float)> notification;
    Counter counter;
    for (auto _ : state) {
        Connection c = notification.add([&counter](float dt) { counter.onUpdate(dt); });
        c.remove();
        notification.notify(0.f);  // drops the empty signal
    }
}
BENCHMARK(BM_AddRemove);

// N slots connected to one notification (N objects sharing one texture each hook its
// notifications): the cost of one add, which must not grow with N.
void BM_ConnectManySlots(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    Counter counter;
    for (auto _ : state) {
        Notification<void(float)> notification;
        std::vector<Connection> connections;
        connections.reserve(static_cast<size_t>(slots));
        for (int i = 0; i < slots; ++i)
            connections.push_back(notification.add([&counter](float dt) { counter.onUpdate(dt); }));
        benchmark::DoNotOptimize(connections.data());
    }
    state.counters["ns_per_add"] = benchmark::Counter(static_cast<double>(state.iterations()) * slots,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConnectManySlots)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct Shared : RefCounted {
    int value = 0;
};

// Copy construction and destruction of a Ptr: one retain and one release.
void BM_PtrCopy(benchmark::State& state) {
    Ptr<Shared> owner(new Shared());
    for (auto _ : state) {
        Ptr<Shared> copy(owner);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_PtrCopy);

// Assignment between two handles of different objects: retain new, release old.
void BM_PtrAssign(benchmark::State& state) {
    Ptr<Shared> a(new Shared()), b(new Shared());
    Ptr<Shared> slot;
    bool flip = false;
    for (auto _ : state) {
        slot = flip ? a : b;
        flip = !flip;
        benchmark::DoNotOptimize(slot.get());
    }
}
BENCHMARK(BM_PtrAssign);

// One log row into a fresh file in a temporary folder (stdout sent to /dev/null): rows that all
// differ, as a game writes them, and one row over and over, as a handler failing every frame.
// A row is about 60 characters; the file is remade every 50,000 rows so that it stays small.
void logRows(benchmark::State& state, bool distinct) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qor-log-bench-" + std::to_string(::getpid()));
    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    auto fresh = [&] {
        Singleton<Log>::destroyInstance();
        LogBuffer hold;
        INSTANCE(Log)->init(folder.string());
        hold.getContent();
    };
    fresh();
    int64_t row = 0;
    for (auto _ : state) {
        INSTANCE(Log)->error("handler failed: attempt to index a nil value (row %lld)",
                             static_cast<long long>(distinct ? row : 0));
        if (++row % 50000 == 0) {
            state.PauseTiming();
            fresh();
            state.ResumeTiming();
        }
    }
    Singleton<Log>::destroyInstance();
    std::fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations());
}
void BM_LogDistinctRows(benchmark::State& state) { logRows(state, true); }
void BM_LogRepeatedRow(benchmark::State& state) { logRows(state, false); }
BENCHMARK(BM_LogDistinctRows);
BENCHMARK(BM_LogRepeatedRow);

}  // namespace
