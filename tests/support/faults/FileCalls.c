// The file calls that a plan can make fail (see Faults.h): each asks the plan first, then calls
// the next definition in the process (the C library's, or a sanitizer's in front of it).
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/faults/Faults.h"

// A failed call: its result, errno set unless the rule gives a result of its own.
#define FAIL_WITH(fault, failed) ((fault).has_result ? (fault).result : (errno = (fault).error, (failed)))
// The same for a call that answers a pointer (null when it fails).
#define FAIL_NULL(fault) ((fault).has_result ? NULL : (errno = (fault).error, NULL))

// A path relative to a folder descriptor, as the plan sees it.
static void joinedPath(int folder, const char* path, char* buffer, size_t size) {
    // Starting empty means a null path reaches the plan as "", which a rule without path= can
    // still count. The real call gets the caller's own arguments whatever is built here.
    buffer[0] = '\0';
    if (!path) return;
    // The system ignores the folder descriptor for an absolute path, so the path stands alone.
    // With AT_FDCWD a relative path stays as the caller wrote it: "saves/a.txt" does not match
    // path=/data/ even when the process works in /data.
    if (path[0] == '/' || folder == AT_FDCWD) {
        snprintf(buffer, size, "%s", path);
        return;
    }
    // A descriptor remembered as "/data/saves" with the path "a.txt" gives "/data/saves/a.txt"; an
    // unknown descriptor gives an empty base and so "/a.txt". A result longer than the buffer is
    // cut, which changes only the text that rules are matched against.
    char base[4096];
    qor_faults_path_of_fd(folder, base, sizeof(base));
    snprintf(buffer, size, "%s/%s", base, path);
}

// Whether the call comes from a sanitizer's symbolizer (its libbacktrace, whose functions the
// runtimes export as __asan_backtrace_*), which opens the program's files while it looks at a
// report, suppressed ones included: such a call goes straight through, untold and unremembered,
// since the library's bookkeeping would allocate and free there while the sanitizer's allocator
// works in another mode. A sanitizer's interceptor passing the program's own call on is not one.
static int fromSanitizer(const void* caller) {
    // dladdr finds the module and the nearest exported symbol for the return address. When either
    // name is missing the answer is 0, so a caller that cannot be named is counted like the
    // program's own calls.
    Dl_info info;
    if (!dladdr(caller, &info) || !info.dli_fname || !info.dli_sname) return 0;
    // Both the symbol and the module have to match. A function of the program with "_backtrace_"
    // in its name is still counted, because its module is not a sanitizer runtime, and so is a
    // runtime's interceptor named plainly "open", because its symbol lacks that text.
    return strstr(info.dli_sname, "_backtrace_") &&
           (strstr(info.dli_fname, "libtsan") || strstr(info.dli_fname, "libasan") ||
            strstr(info.dli_fname, "libubsan") || strstr(info.dli_fname, "liblsan"));
}

// Hands the descriptor back unchanged so that it can wrap the real call in a return statement. A
// real failure (-1) leaves nothing remembered; otherwise later calls that know only the
// descriptor, such as read or fsync, are matched by this path.
static int openedWith(int fd, const char* path) {
    if (fd >= 0) qor_faults_remember_fd(fd, path);
    return fd;
}

// --- open -----------------------------------------------------------------------------------

// The mode that open and openat are given only with O_CREAT or O_TMPFILE, read in the variadic
// function itself.
#define TAKE_MODE(flags, mode)                                                     \
    do {                                                                           \
        if ((flags) & (O_CREAT | O_TMPFILE)) {                                     \
            va_list arguments;                                                     \
            va_start(arguments, flags);                                            \
            mode = va_arg(arguments, mode_t);                                      \
            va_end(arguments);                                                     \
        }                                                                          \
    } while (0)

// The return address has to be taken in the interposed function itself: inside a helper,
// __builtin_return_address(0) would point into this library and fromSanitizer would judge the
// wrong caller. NEXT comes before that test because both ways out need the real function. A call
// that the plan fails returns before the real open, so no file is created or truncated and no
// descriptor is remembered.
#define OPEN_LIKE(name)                                                            \
    int name(const char* path, int flags, ...) {                                   \
        mode_t mode = 0;                                                           \
        TAKE_MODE(flags, mode);                                                    \
        NEXT(int (*)(const char*, int, ...), name);                                \
        if (fromSanitizer(__builtin_return_address(0))) return next_##name(path, flags, mode); \
        struct qor_fault fault;                                                    \
        if (qor_faults_check("open", path, &fault)) return (int)FAIL_WITH(fault, -1); \
        return openedWith(next_##name(path, flags, mode), path);                   \
    }
// Each use defines a function under the C library's own name, which the dynamic linker finds ahead
// of the C library's. Both names are needed, since a program built for 64-bit file offsets calls
// open64 where another calls open; both count as the same operation "open".
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                                          \
    int name(int folder, const char* path, int flags, ...) {                       \
        mode_t mode = 0;                                                           \
        TAKE_MODE(flags, mode);                                                    \
        char full[4096];                                                           \
        joinedPath(folder, path, full, sizeof(full));                              \
        struct qor_fault fault;                                                    \
        if (qor_faults_check("open", full, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(int, const char*, int, ...), name);                           \
        return openedWith(next_##name(folder, path, flags, mode), full);           \
    }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

#define CREAT_LIKE(name)                                                           \
    int name(const char* path, mode_t mode) {                                      \
        struct qor_fault fault;                                                    \
        if (qor_faults_check("open", path, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(const char*, mode_t), name);                                  \
        return openedWith(next_##name(path, mode), path);                          \
    }
CREAT_LIKE(creat)
CREAT_LIKE(creat64)

#define FOPEN_LIKE(name)                                                           \
    FILE* name(const char* path, const char* mode) {                               \
        struct qor_fault fault;                                                    \
        if (qor_faults_check("open", path, &fault)) return FAIL_NULL(fault); \
        NEXT(FILE * (*)(const char*, const char*), name);                          \
        FILE* file = next_##name(path, mode);                                      \
        if (file) {                                                                \
            qor_faults_remember_object(file, path);                                \
            qor_faults_remember_fd(fileno(file), path);                            \
        }                                                                          \
        return file;                                                               \
    }
FOPEN_LIKE(fopen)
FOPEN_LIKE(fopen64)

FILE* fdopen(int fd, const char* mode) {
    // fdopen asks the plan nothing, as the descriptor was already counted when it was opened. It
    // only carries the descriptor's path over to the new FILE, without which fread, fwrite and
    // fclose on that stream could not be matched by path=.
    NEXT(FILE * (*)(int, const char*), fdopen);
    FILE* file = next_fdopen(fd, mode);
    if (file) {
        char path[4096];
        qor_faults_path_of_fd(fd, path, sizeof(path));
        // A descriptor with no known path, such as a pipe's end, gives an empty text, and then the
        // stream is left unremembered too.
        if (path[0]) qor_faults_remember_object(file, path);
    }
    return file;
}

// The template is the path: "<file>.XXXXXX" beside the file it will become.
#define MKSTEMP_LIKE(name, ...)                                                    \
    {                                                                              \
        struct qor_fault fault;                                                    \
        if (qor_faults_check("open", path, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(), name);                                                     \
        return openedWith(next_##name(__VA_ARGS__), path);                         \
    }
// The plan is asked with the template, but the path remembered is the finished name, because the
// real call fills in the X's in place before openedWith reads the array. For "/data/a.XXXXXX" a
// rule with path=/data/a. therefore matches the open and the later writes, while one with
// path=XXXXXX matches the open alone. The function pointer has no parameter list so that one macro
// serves the forms with and without flags.
int mkstemp(char* path) MKSTEMP_LIKE(mkstemp, path)
int mkstemp64(char* path) MKSTEMP_LIKE(mkstemp64, path)
int mkostemp(char* path, int flags) MKSTEMP_LIKE(mkostemp, path, flags)
int mkostemp64(char* path, int flags) MKSTEMP_LIKE(mkostemp64, path, flags)

// --- stat -----------------------------------------------------------------------------------

#define STAT_LIKE(name, statType)                                                  \
    int name(const char* path, struct statType* buffer) {                          \
        struct qor_fault fault;                                                    \
        if (qor_faults_check("stat", path, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(const char*, struct statType*), name);                        \
        return next_##name(path, buffer);                                          \
    }
STAT_LIKE(stat, stat)
STAT_LIKE(stat64, stat64)
STAT_LIKE(lstat, stat)
STAT_LIKE(lstat64, stat64)

#define FSTAT_LIKE(name, statType)                                                 \
    int name(int fd, struct statType* buffer) {                                    \
        struct qor_fault fault;                                                    \
        if (qor_faults_check_fd("stat", fd, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(int, struct statType*), name);                                \
        return next_##name(fd, buffer);                                            \
    }
FSTAT_LIKE(fstat, stat)
FSTAT_LIKE(fstat64, stat64)

#define FSTATAT_LIKE(name, statType)                                               \
    int name(int folder, const char* path, struct statType* buffer, int flags) {   \
        char full[4096];                                                           \
        joinedPath(folder, path, full, sizeof(full));                              \
        struct qor_fault fault;                                                    \
        int counted = (flags & AT_EMPTY_PATH) && (!path || !*path)                 \
                          ? qor_faults_check_fd("stat", folder, &fault)            \
                          : qor_faults_check("stat", full, &fault);                \
        if (counted) return (int)FAIL_WITH(fault, -1);                             \
        NEXT(int (*)(int, const char*, struct statType*, int), name);              \
        return next_##name(folder, path, buffer, flags);                           \
    }
FSTATAT_LIKE(fstatat, stat)
FSTATAT_LIKE(fstatat64, stat64)

// The C library's older entry points, which a sanitizer's own fstat and stat call in their place.
#define XSTAT_LIKE(name, statType)                                                 \
    int name(int version, const char* path, struct statType* buffer) {             \
        struct qor_fault fault;                                                    \
        if (qor_faults_check("stat", path, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(int, const char*, struct statType*), name);                   \
        return next_##name(version, path, buffer);                                 \
    }
XSTAT_LIKE(__xstat, stat)
XSTAT_LIKE(__xstat64, stat64)
XSTAT_LIKE(__lxstat, stat)
XSTAT_LIKE(__lxstat64, stat64)

#define FXSTAT_LIKE(name, statType)                                                \
    int name(int version, int fd, struct statType* buffer) {                       \
        struct qor_fault fault;                                                    \
        if (qor_faults_check_fd("stat", fd, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(int, int, struct statType*), name);                           \
        return next_##name(version, fd, buffer);                                   \
    }
FXSTAT_LIKE(__fxstat, stat)
FXSTAT_LIKE(__fxstat64, stat64)

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* buffer) {
    // The joined path exists for the plan alone; the real statx still gets the folder and the path
    // as they came.
    char full[4096];
    joinedPath(folder, path, full, sizeof(full));
    struct qor_fault fault;
    // With AT_EMPTY_PATH and no path the question is about the descriptor itself, so it is matched
    // by the path it was opened with. The joined text would not do: for "" it would be the
    // folder's path with a slash added, and for a null path it would be empty.
    const int counted = (flags & AT_EMPTY_PATH) && (!path || !*path) ? qor_faults_check_fd("stat", folder, &fault)
                                                                     : qor_faults_check("stat", full, &fault);
    if (counted) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(int, const char*, int, unsigned int, struct statx*), statx);
    return next_statx(folder, path, flags, mask, buffer);
}

// --- read and write -------------------------------------------------------------------------

ssize_t read(int fd, void* buffer, size_t size) {
    struct qor_fault fault;
    // FAIL_WITH sets errno first and then yields -1, and nothing is taken from the descriptor, so
    // a caller that tries again reads the same bytes. With ret=0 errno stays as it was and the
    // caller sees an end of file.
    if (qor_faults_check_fd("read", fd, &fault)) return (ssize_t)FAIL_WITH(fault, -1);
    NEXT(ssize_t (*)(int, void*, size_t), read);
    return next_read(fd, buffer, size);
}

// Reads at an offset share the operation "read" with read and fread, so one rule counts them
// together: after one read and one pread on matching paths, nth=3 fails an fread that follows.
#define PREAD_LIKE(name, bufferType)                                                \
    ssize_t name(int fd, bufferType buffer, size_t size, off_t offset) {            \
        struct qor_fault fault;                                                    \
        if (qor_faults_check_fd("read", fd, &fault)) return (ssize_t)FAIL_WITH(fault, -1); \
        NEXT(ssize_t (*)(int, bufferType, size_t, off_t), name);                   \
        return next_##name(fd, buffer, size, offset);                              \
    }
PREAD_LIKE(pread, void*)
PREAD_LIKE(pread64, void*)

// A write that fails with a part: the first bytes go in and their count is the answer.
static size_t partOf(const struct qor_fault* fault, size_t size) {
    // With part=100, a write of 4096 bytes is cut to 100, and a write of 40 keeps its 40. The
    // callers test part > 0 first, which the cast relies on: a negative number would become a huge
    // size.
    return (size_t)fault->part < size ? (size_t)fault->part : size;
}

// The part goes to the caller's own offset and the real call's answer is returned, so an error
// that really happens during the partial write still reaches the caller. NEXT expands to several
// declarations and statements, so it has to stand by itself and not as the body of an if without
// braces.
#define PWRITE_LIKE(name)                                                          \
    ssize_t name(int fd, const void* buffer, size_t size, off_t offset) {           \
        struct qor_fault fault;                                                    \
        const int failed = qor_faults_check_fd("write", fd, &fault);               \
        NEXT(ssize_t (*)(int, const void*, size_t, off_t), name);                  \
        if (!failed) return next_##name(fd, buffer, size, offset);                 \
        if (fault.part > 0) return next_##name(fd, buffer, partOf(&fault, size), offset); \
        return (ssize_t)FAIL_WITH(fault, -1);                                      \
    }
PWRITE_LIKE(pwrite)
PWRITE_LIKE(pwrite64)

ssize_t write(int fd, const void* buffer, size_t size) {
    struct qor_fault fault;
    // The answer is kept instead of returning at once, because a failed write may still need the
    // real function to put its first bytes in.
    const int failed = qor_faults_check_fd("write", fd, &fault);
    NEXT(ssize_t (*)(int, const void*, size_t), write);
    if (!failed) return next_write(fd, buffer, size);
    // The part is tested before the plain failure, so a short count is returned as a success and
    // errno is not set by the rule. A caller that loops over short writes then calls again for the
    // rest, and that call is counted as a new one.
    if (fault.part > 0) return next_write(fd, buffer, partOf(&fault, size));
    return (ssize_t)FAIL_WITH(fault, -1);
}

// A FILE is matched by the path remembered when fopen or fdopen made it. The answer counts items,
// not bytes, so a rule's ret= is taken as a number of items here.
size_t fread(void* buffer, size_t size, size_t count, FILE* file) {
    struct qor_fault fault;
    if (qor_faults_check_object("read", file, &fault)) {
        // A FILE has no errno of its own to return: the error is set on it, as a failed read
        // leaves it (ferror answers true), and nothing is read.
        if (fault.has_result) return (size_t)fault.result;
        errno = fault.error;
        // This is the C library's own flag behind ferror, and it stays set until something such as
        // clearerr or rewind clears it. With ret= the function has already returned above, leaving
        // the stream's error and end-of-file indicators as they were.
        file->_flags |= _IO_ERR_SEEN;
        return 0;
    }
    NEXT(size_t (*)(void*, size_t, size_t, FILE*), fread);
    return next_fread(buffer, size, count, file);
}

// Failing takes one of three ways: the rule's own result with the stream untouched, a partial
// write followed by the error, or the error alone with 0 items.
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* file) {
    struct qor_fault fault;
    const int failed = qor_faults_check_object("write", file, &fault);
    NEXT(size_t (*)(const void*, size_t, size_t, FILE*), fwrite);
    if (!failed) return next_fwrite(buffer, size, count, file);
    // The rule's result is looked at before its part here, whereas write and pwrite look at the
    // part first; a rule giving both would act differently on the two kinds of call.
    if (fault.has_result) return (size_t)fault.result;
    size_t written = 0;
    // The test of size keeps the division below from dividing by zero when the caller asks for
    // items of no bytes.
    if (fault.part > 0 && size > 0) {
        // fwrite answers in whole items, so the part is rounded down to them. With part=100,
        // size=8 and count=50 the 400 bytes are cut to 100, which makes 12 items, and 96 bytes are
        // written. With part=5 no item fits and nothing is written.
        const size_t items = partOf(&fault, size * count) / size;
        // The items go into the stream as in any fwrite, so they may wait in its buffer until a
        // flush. The error is set only after this call, which could otherwise change errno itself.
        written = next_fwrite(buffer, size, items, file);
    }
    // As a write that failed under it leaves the stream: its error indicator set, which the
    // caller's ferror() and fflush() see.
    errno = fault.error;
#ifdef _IO_ERR_SEEN
    file->_flags |= _IO_ERR_SEEN;
#endif
    // A count below what was asked for is how fwrite reports an error; without a part this is 0.
    return written;
}

// A copy in the kernel counts against the file it writes to; a failed one copies nothing (EXDEV:
// the two files are on different file systems, which the kernel does not copy between).
ssize_t copy_file_range(int from, off64_t* fromAt, int to, off64_t* toAt, size_t size, unsigned int flags) {
    struct qor_fault fault;
    // Only the target is asked about, so a copy out of a folder that a rule names, into one it
    // does not, is not counted. A program that falls back to read and write after the failure is
    // then counted under those operations.
    if (qor_faults_check_fd("copy", to, &fault)) return (ssize_t)FAIL_WITH(fault, -1);
    NEXT(ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int), copy_file_range);
    return next_copy_file_range(from, fromAt, to, toAt, size, flags);
}

// A failed sync does not reach the kernel at all. The data written earlier stays where it was, and
// the caller learns only that it cannot rely on it being on the disk.
#define SYNC_LIKE(name)                                                            \
    int name(int fd) {                                                             \
        struct qor_fault fault;                                                    \
        if (qor_faults_check_fd("fsync", fd, &fault)) return (int)FAIL_WITH(fault, -1); \
        NEXT(int (*)(int), name);                                                  \
        return next_##name(fd);                                                    \
    }
// Both names count as "fsync", so a rule need not know which of the two the program uses.
SYNC_LIKE(fsync)
SYNC_LIKE(fdatasync)

// --- close: the descriptor goes whatever the answer, as the kernel closes it -----------------

int close(int fd) {
    // The real function is looked up first because the sanitizer's way out just below needs it
    // too.
    NEXT(int (*)(int), close);
    // Descriptors that the symbolizer opened through open were not remembered, so there is nothing
    // to count or forget when it closes them.
    if (fromSanitizer(__builtin_return_address(0))) return next_close(fd);
    struct qor_fault fault;
    // The plan has to be asked before the path is forgotten, since a rule with path= finds the
    // descriptor's path through that very entry.
    const int failed = qor_faults_check_fd("close", fd, &fault);
    // Forgetting comes before the real close. Once the number is free, another thread's open may
    // be given it and remember a new path under it, and forgetting afterwards would erase that new
    // entry.
    qor_faults_forget_fd(fd);
    const int result = next_close(fd);
    // For a failed call the real result is dropped, and errno is set after the real close so that
    // the rule's error is the one the caller finds. The descriptor is gone either way, so closing
    // it again could hit a file opened since under the same number.
    return failed ? (int)FAIL_WITH(fault, -1) : result;
}

int fclose(FILE* file) {
    struct qor_fault fault;
    // The same order as in close: ask while the path is still known, forget, then close.
    const int failed = qor_faults_check_object("close", file, &fault);
    qor_faults_forget_object(file);
    // The descriptor's number has to be read from the stream now, because the FILE may not be used
    // after the real fclose. fopen remembers the path under both the stream and the descriptor, so
    // both entries have to go.
    qor_faults_forget_fd(fileno(file));
    NEXT(int (*)(FILE*), fclose);
    const int result = next_fclose(file);
    // EOF takes the place of -1 as the failed answer. The real fclose has already flushed and
    // released the stream, so the caller must not touch it again even after a failure.
    return failed ? (int)FAIL_WITH(fault, EOF) : result;
}

// --- names: rename, unlink, mkdir -----------------------------------------------------------

int rename(const char* from, const char* to) {
    struct qor_fault fault;
    // The new name is the one that counts. A program that writes "/data/a.tmp" and renames it to
    // "/data/a" is matched by the name it ends with. A refused rename leaves both names as they
    // were.
    if (qor_faults_check("rename", to, &fault)) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(const char*, const char*), rename);
    return next_rename(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    char full[4096];
    // Only the target's folder is resolved, in line with rename, which counts by the new name as
    // well.
    joinedPath(toFolder, to, full, sizeof(full));
    struct qor_fault fault;
    if (qor_faults_check("rename", full, &fault)) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(int, const char*, int, const char*), renameat);
    return next_renameat(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    char full[4096];
    joinedPath(toFolder, to, full, sizeof(full));
    struct qor_fault fault;
    // The flags are not looked at, so an exchange of two names (RENAME_EXCHANGE) also counts by
    // its second name alone.
    if (qor_faults_check("rename", full, &fault)) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(int, const char*, int, const char*, unsigned int), renameat2);
    return next_renameat2(fromFolder, from, toFolder, to, flags);
}

// The operation is a parameter apart from the function's name, because two functions here count
// under one name.
#define PATH_CALL(name, op)                                                        \
    int name(const char* path) {                                                   \
        struct qor_fault fault;                                                    \
        if (qor_faults_check(op, path, &fault)) return (int)FAIL_WITH(fault, -1);  \
        NEXT(int (*)(const char*), name);                                          \
        return next_##name(path);                                                  \
    }
// remove also deletes empty folders, so a rule on "unlink" can fail the removal of a folder as
// well as that of a file.
PATH_CALL(unlink, "unlink")
PATH_CALL(remove, "unlink")

int unlinkat(int folder, const char* path, int flags) {
    char full[4096];
    joinedPath(folder, path, full, sizeof(full));
    struct qor_fault fault;
    // The flags play no part in the count: a call with AT_REMOVEDIR, which removes a folder,
    // counts as "unlink" like the removal of a file.
    if (qor_faults_check("unlink", full, &fault)) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(int, const char*, int), unlinkat);
    return next_unlinkat(folder, path, flags);
}

int mkdir(const char* path, mode_t mode) {
    struct qor_fault fault;
    // The plan is asked before the system, so a call on a folder that already exists counts too.
    // Making "/data/a" and then "/data/a/b" is two counted calls for path=/data/, and nth=2
    // refuses the inner one and leaves the outer in place.
    if (qor_faults_check("mkdir", path, &fault)) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(const char*, mode_t), mkdir);
    return next_mkdir(path, mode);
}

int mkdirat(int folder, const char* path, mode_t mode) {
    char full[4096];
    // The joined path lets a rule written for full paths match a folder made relative to a
    // descriptor.
    joinedPath(folder, path, full, sizeof(full));
    struct qor_fault fault;
    if (qor_faults_check("mkdir", full, &fault)) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(int, const char*, mode_t), mkdirat);
    return next_mkdirat(folder, path, mode);
}

int flock(int fd, int operation) {
    struct qor_fault fault;
    // The operation is not looked at, so unlocking counts like locking. For a lock, an unlock and
    // a second lock on one file, the second lock is nth=3. A failed call leaves the lock's state
    // unchanged.
    if (qor_faults_check_fd("flock", fd, &fault)) return (int)FAIL_WITH(fault, -1);
    NEXT(int (*)(int, int), flock);
    return next_flock(fd, operation);
}

// --- folders --------------------------------------------------------------------------------

DIR* opendir(const char* path) {
    struct qor_fault fault;
    // With ret= the answer is null all the same, only with errno left as it was, since a number
    // cannot stand for a DIR.
    if (qor_faults_check("opendir", path, &fault)) return FAIL_NULL(fault);
    NEXT(DIR * (*)(const char*), opendir);
    DIR* folder = next_opendir(path);
    // The path is kept under the DIR pointer, which is all that readdir is given later.
    if (folder) qor_faults_remember_object(folder, path);
    return folder;
}

DIR* fdopendir(int fd) {
    struct qor_fault fault;
    // A refused call leaves the descriptor open and still the caller's to close, as a real failure
    // of fdopendir does.
    if (qor_faults_check_fd("opendir", fd, &fault)) return FAIL_NULL(fault);
    NEXT(DIR * (*)(int), fdopendir);
    DIR* folder = next_fdopendir(fd);
    if (folder) {
        // The path moves from the descriptor to the DIR as in fdopen; an unknown one is not
        // remembered.
        char path[4096];
        qor_faults_path_of_fd(fd, path, sizeof(path));
        if (path[0]) qor_faults_remember_object(folder, path);
    }
    return folder;
}

// A null from readdir also means the end of the listing, and errno alone tells the two apart, so a
// caller has to clear errno before the call to notice the failure. Each call counts, the one that
// finds the end included: a folder with two files gives four entries with "." and "..", so nth=3
// stops after two entries and nth=5 fails where the end would be.
#define READDIR_LIKE(name, entryType)                                              \
    struct entryType* name(DIR* folder) {                                          \
        struct qor_fault fault;                                                    \
        if (qor_faults_check_object("readdir", folder, &fault)) {                  \
            errno = fault.error;                                                   \
            return NULL;                                                           \
        }                                                                          \
        NEXT(struct entryType * (*)(DIR*), name);                                  \
        return next_##name(folder);                                                \
    }
READDIR_LIKE(readdir, dirent)
READDIR_LIKE(readdir64, dirent64)

int closedir(DIR* folder) {
    // The entry goes before the real close, because the freed address may be handed out again for
    // another DIR or FILE whose path would then be lost. Closing a folder is not counted by any
    // operation, so no rule can fail it.
    qor_faults_forget_object(folder);
    NEXT(int (*)(DIR*), closedir);
    return next_closedir(folder);
}
