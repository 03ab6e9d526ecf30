// The calls around a log row's time and the process's immediate end (see Faults.h): localtime_r
// and localtime, operation "localtime" (a failed one answers null with the rule's errno), and
// _exit, which first lets the calls held until the end (hold=1) go on and waits for their threads
// to call the same operations again.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <time.h>
#include <unistd.h>

#include "support/faults/Faults.h"

struct tm* localtime_r(const time_t* time, struct tm* result) {
    struct qor_fault fault;
    if (qor_faults_check("localtime", NULL, &fault)) {
        errno = fault.error;
        return NULL;
    }
    NEXT(struct tm* (*)(const time_t*, struct tm*), localtime_r);
    return next_localtime_r(time, result);
}

struct tm* localtime(const time_t* time) {
    struct qor_fault fault;
    if (qor_faults_check("localtime", NULL, &fault)) {
        errno = fault.error;
        return NULL;
    }
    NEXT(struct tm* (*)(const time_t*), localtime);
    return next_localtime(time);
}

void _exit(int status) {
    qor_faults_end();
    NEXT(void (*)(int), _exit);
    next__exit(status);
    for (;;) {
    }
}
