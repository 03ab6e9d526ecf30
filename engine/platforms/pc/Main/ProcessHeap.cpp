// The C library's heap settings of the game's process (see limitHeapRetention). Depends on
// nothing else of the engine.
#include <cstdlib>
#include <cstring>

#include "platforms/pc/Main/ProcessSetup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace QOREngine {

namespace {

// Whether the environment sets the value already, as a variable of its own or as a tunable.
bool setByEnvironment(const char* variable, const char* tunable) {
    if (std::getenv(variable)) return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, tunable);
}

}  // namespace

bool limitHeapRetention() {
#if defined(__GLIBC__)
    bool inForce = true;
    // Setting either one also fixes the other, which the library would otherwise move with
    // every mapped block freed.
    if (!setByEnvironment("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
        inForce = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMapThreshold)) == 1 && inForce;
    if (!setByEnvironment("MALLOC_TRIM_THRESHOLD_", "glibc.malloc.trim_threshold"))
        inForce = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimThreshold)) == 1 && inForce;
    return inForce;
#else
    return false;
#endif
}

}  // namespace QOREngine
