// The thread starts that a plan can refuse (see Faults.h), as a full process table or a low
// process limit refuses them: pthread_create answers the error and starts nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <string.h>

#include "support/faults/Faults.h"

// Modules that only pass a thread start on: the C++ library's std::thread, the C library, the
// sanitizers' interceptors and this library.
static int passesOn(const char* module) {
    static const char* const kPassing[] = {"libqor_faults", "libstdc++", "libc.so", "libpthread", "libasan",
                                           "libtsan",       "libubsan",  "libgcc_s"};
    for (size_t i = 0; i < sizeof(kPassing) / sizeof(kPassing[0]); ++i)
        if (strstr(module, kPassing[i])) return 1;
    return 0;
}

// The file of the module that asked for the thread: the first caller outside the modules above
// ("" when none is known).
static void startingModule(char* buffer, size_t size) {
    buffer[0] = '\0';
    void* frames[16];
    const int count = backtrace(frames, (int)(sizeof(frames) / sizeof(frames[0])));
    for (int i = 1; i < count; ++i) {
        Dl_info info;
        if (!dladdr(frames[i], &info) || !info.dli_fname || !info.dli_fname[0]) continue;
        if (passesOn(info.dli_fname)) continue;
        strncpy(buffer, info.dli_fname, size - 1);
        buffer[size - 1] = '\0';
        return;
    }
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* argument) {
    char module[4096];
    startingModule(module, sizeof(module));
    struct qor_fault fault;
    // pthread_create answers its error instead of setting errno.
    if (qor_faults_check("thread", module, &fault)) return fault.has_result ? (int)fault.result : fault.error;
    NEXT(int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*), pthread_create);
    return next_pthread_create(thread, attributes, routine, argument);
}
