// The entry function of every benchmark program: the process is set up as the game's entry
// function sets it up before its loop (game/main.cpp: the standard descriptors, the two ignored
// signals, the watcher of the game's end and its reserve, a second thread from the start), so
// that what the benchmarks time is what ships; then Google Benchmark runs as its own main would.
#include <benchmark/benchmark.h>

#include "Main/ImmediateEnd.h"
#include "platforms/pc/Main/ProcessSetup.h"

int main(int argc, char** argv) {
    QOREngine::prepareProcess();
    QOREngine::endForLackOfMemoryWhenUncaught();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
