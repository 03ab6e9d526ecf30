#pragma once
// For the test programs linked with libqor_faults that refuse thread starts of their own process.
#include <thread>

#include "support/faults/Faults.h"

namespace QORTest {

// Sets the plan (see Faults.h) after one thread start of this process's own: ThreadSanitizer's
// runtime starts a background thread at the process's first thread start, from inside that start,
// which a plan of thread starts would otherwise count and refuse in its place.
inline int planThreadFaults(const char* plan) {
    std::thread([] {}).join();
    return qor_faults_plan(plan);
}

}  // namespace QORTest
