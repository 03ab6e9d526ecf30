// The data package library's call that a plan can count or make fail (see Faults.h):
// zip_source_zip, operation "zip_source_zip", through which the engine reads an encrypted entry's
// data once more to compare its authentication code (a plan with nth=0 counts those passes). A
// failed call makes no source and leaves a read error with the rule's errno on the archive, as a
// disk that fails under the package does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <zip.h>

#include "support/faults/Faults.h"

zip_source_t* zip_source_zip(zip_t* archive, zip_t* source, zip_uint64_t index, zip_flags_t flags, zip_uint64_t start,
                             zip_int64_t length) {
    struct qor_fault fault;
    if (qor_faults_check("zip_source_zip", NULL, &fault)) {
        NEXT(zip_error_t* (*)(zip_t*), zip_get_error);
        NEXT(void (*)(zip_error_t*, int, int), zip_error_set);
        if (next_zip_get_error && next_zip_error_set)
            next_zip_error_set(next_zip_get_error(archive), ZIP_ER_READ, fault.error);
        return NULL;
    }
    NEXT(zip_source_t* (*)(zip_t*, zip_t*, zip_uint64_t, zip_flags_t, zip_uint64_t, zip_int64_t), zip_source_zip);
    return next_zip_source_zip ? next_zip_source_zip(archive, source, index, flags, start, length) : NULL;
}
