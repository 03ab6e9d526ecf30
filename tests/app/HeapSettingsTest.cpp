// The game's heap settings (limitHeapRetention, from the process setup): under the allocations of
// a scene rebuilt again and again (large blocks made and freed, small ones kept between them),
// the C library's heap keeps no more free memory than a few trim thresholds, where its own
// settings keep megabytes that no block uses; a threshold given in the environment is the
// player's and stays. Measured in qor_heap_probe, a program without the sanitizers (they replace
// malloc), from the heap's own figures: the same allocations give the same figures on any load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platforms/pc/Main/ProcessSetup.h"
#include "support/GameProcess.h"
#include "support/TestSupport.h"

using namespace QORTest;

namespace {

struct ProbeFigures {
    int status = -1;
    std::string output;
    long inForce = -1;
    long freePeakKib = -1;
    long freeEndKib = -1;
    long mappedEndKib = -1;
};

long figure(const std::string& output, const std::string& name) {
    const size_t at = output.find(name + "=");
    return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + name.size() + 1, nullptr, 10);
}

ProbeFigures probe(const std::map<std::string, std::string>& variables) {
    TempFolder folder("qor-heap-probe");
    const std::filesystem::path out = folder.path() / "probe.txt";
    ProbeFigures figures;
    {
        GameProcess process(QOR_HEAP_PROBE, variables, out);
        if (!process.started()) return figures;
        figures.status = process.wait(120);
    }
    figures.output = readFile(out);
    figures.inForce = figure(figures.output, "in_force");
    figures.freePeakKib = figure(figures.output, "free_peak_kib");
    figures.freeEndKib = figure(figures.output, "free_end_kib");
    figures.mappedEndKib = figure(figures.output, "mapped_end_kib");
    return figures;
}

}  // namespace

TEST(HeapSettingsTest, RebuiltScenesLeaveNoMegabytesFreeInTheHeapUnlessTheEnvironmentSaysOtherwise) {
    // Free memory held at most: a few trim thresholds with the game's settings.
    const long bound = long(4 * QOREngine::kHeapTrimThreshold / 1024);
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        bool settingsInForce;  // the game's settings reported in force
        bool bounded;          // the free memory held stays within the bound
    } cases[] = {
        {"the game's settings", {{"QOR_HEAP_PROBE", "game"}}, true, true},
        // The probe sees what it is meant to: the library's own settings keep megabytes free.
        {"the library's own settings", {{"QOR_HEAP_PROBE", "library"}}, false, false},
        // A threshold given in the environment is kept (the large blocks then stay in the heap).
        {"a threshold in a variable", {{"QOR_HEAP_PROBE", "game"}, {"MALLOC_MMAP_THRESHOLD_", "8388608"}}, true, false},
        {"a threshold in the tunables",
         {{"QOR_HEAP_PROBE", "game"}, {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=8388608"}},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeFigures figures = probe(c.variables);
        ASSERT_EQ(figures.status, 0) << figures.output;
        ASSERT_GE(figures.freePeakKib, 0) << figures.output;
        EXPECT_EQ(figures.inForce, c.settingsInForce ? 1 : 0) << figures.output;
        if (c.bounded) {
            EXPECT_LE(figures.freePeakKib, bound) << figures.output;
            EXPECT_LE(figures.freeEndKib, bound) << figures.output;
            // Every large block went back to the system when it was freed.
            EXPECT_EQ(figures.mappedEndKib, 0) << figures.output;
        } else {
            EXPECT_GT(figures.freePeakKib, 4096) << figures.output;  // at least a page's worth
        }
    }
}
