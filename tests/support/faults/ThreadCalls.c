// The thread starts that a plan can refuse (see Faults.h), as a full process table or a low
// process limit refuses them: pthread_create answers the error and starts nothing; the process
// starts (fork) likewise. And the timed waits for a lock or a semaphore that a plan can cut short,
// as a wait whose time ran out, and the waits for a signal (pause), which a plan can tell of.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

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

pid_t fork(void) {
    struct qor_fault fault;
    if (qor_faults_check("fork", NULL, &fault)) {
        errno = fault.error;
        return fault.has_result ? (pid_t)fault.result : -1;
    }
    NEXT(pid_t (*)(void), fork);
    return next_fork();
}

// A timed lock counts only when it would wait: a lock that is free is taken at once, as the call
// would take it (and one the call cannot wait for answers as the call would). A failed one answers
// the rule's error without waiting. The lock is tried with the call itself and a time already past
// (which never times out a lock that can be had at once): a sanitizer sees the lock taken exactly
// as it sees the call (ThreadSanitizer intercepts pthread_mutex_timedlock but not
// pthread_mutex_clocklock, and the engine tells it of the latter itself). 1 with the answer in
// *error, 0 when the call goes on.
static int waitCutShort(int tried, int* error) {
    if (tried != ETIMEDOUT) {
        *error = tried;
        return 1;
    }
    struct qor_fault fault;
    if (!qor_faults_check("timedlock", NULL, &fault)) return 0;
    *error = fault.has_result ? (int)fault.result : fault.error;
    return 1;
}

static const struct timespec kPast = {0, 0};

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) {
    NEXT(int (*)(pthread_mutex_t*, const struct timespec*), pthread_mutex_timedlock);
    int error = 0;
    if (waitCutShort(next_pthread_mutex_timedlock(mutex, &kPast), &error)) return error;
    return next_pthread_mutex_timedlock(mutex, until);
}

int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until) {
    NEXT(int (*)(pthread_mutex_t*, clockid_t, const struct timespec*), pthread_mutex_clocklock);
    int error = 0;
    if (waitCutShort(next_pthread_mutex_clocklock(mutex, clock, &kPast), &error)) return error;
    return next_pthread_mutex_clocklock(mutex, clock, until);
}

// A timed wait on a semaphore: a failed one answers -1 with the rule's errno at once instead of
// waiting (ETIMEDOUT: the time ran out).
static int semaphoreWaitCutShort(void) {
    struct qor_fault fault;
    if (!qor_faults_check("timedwait", NULL, &fault)) return 0;
    errno = fault.error;
    return 1;
}

int sem_timedwait(sem_t* semaphore, const struct timespec* until) {
    if (semaphoreWaitCutShort()) return -1;
    NEXT(int (*)(sem_t*, const struct timespec*), sem_timedwait);
    return next_sem_timedwait(semaphore, until);
}

int sem_clockwait(sem_t* semaphore, clockid_t clock, const struct timespec* until) {
    if (semaphoreWaitCutShort()) return -1;
    NEXT(int (*)(sem_t*, clockid_t, const struct timespec*), sem_clockwait);
    return next_sem_clockwait(semaphore, clock, until);
}

// A wait for a signal; a failed one answers -1 with the rule's errno at once.
int pause(void) {
    struct qor_fault fault;
    if (qor_faults_check("pause", NULL, &fault)) {
        errno = fault.error;
        return -1;
    }
    NEXT(int (*)(void), pause);
    return next_pause();
}
