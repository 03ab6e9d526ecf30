#pragma once
// Calls the system makes fail on purpose, as a failing disk, a full process table or a stuck
// library would: a shared library of interposed C functions (libqor_faults.so). The game takes it
// through LD_PRELOAD with its plan in the environment variable QOR_FAULTS; a test program linked
// with it sets its plan through qor_faults_plan(). Unarmed, every call goes straight through.
//
// A plan is rules separated by ';'. A rule is the operations it counts, separated by ',', then
// fields separated by ':':
//   path=TEXT    only calls on a path holding TEXT (for calls on a descriptor, a FILE or a DIR: the
//                path it was opened with); without it every call of the operations counts. The
//                standard streams the process started with are "<stdin>", "<stdout>" and
//                "<stderr>" (their descriptors 0, 1 and 2, and stdio's FILE objects)
//   after=TEXT   the rule counts nothing until a call of any operation on a path holding TEXT
//                (a marker file a script opens, say) was seen; that call is not counted
//   nth=N        the first call that fails (1: the first counted; 0: none fails, calls are counted)
//   count=C      how many counted calls fail from the nth on (0: every one; default 1)
//   errno=E      the error of a failed call (a name such as EIO, or a number; default EIO)
//   ret=R        a failed call returns R with errno untouched instead (read and fread: 0, an early
//                end of the file)
//   block=1      a failed call never returns (a library stuck in it)
//   part=N       the first call that fails writes its first N bytes (fewer when it has fewer) and
//                returns their count, as a disk that fills up in the middle of the call does; the
//                ones after it fail (write, pwrite and fwrite only)
//   size=N       only calls asking at least N bytes count (operation "new": a full address space
//                fails the large requests first)
//   thread=T     only calls on the main thread (main), on any other thread (other), or on threads
//                whose name (as the system shows it: pthread_setname_np) holds T count
//   afterfault=1 the rule counts nothing until a call failed, by this rule or another one
//   kill=PID     before a counted call fails, process PID (a test's own X server, say) is ended
//                with SIGKILL and waited for until it is gone; kill=self ends the calling process
//                itself there with SIGKILL, as a crash inside a library that nothing catches
//   pass=1       a counted call goes on as if it had not failed (after kill=, if any)
//   hold=1       a counted call that fails waits, as if the call took that long, until the process's
//                immediate end (its _exit), and then goes on as if it had not failed; _exit first
//                waits (5 seconds at most) until each thread so let go calls the same operation
//                again (the time stamp of its next log row, say), so that what the thread does in
//                between happens while the process ends. A held call counts as failed
//                (afterfault=1) from the moment it is decided.
//   until=PATH   a counted call that fails first waits until there is a file at PATH (a gate the
//                test opens when it is ready), as if the call took that long, and then fails, goes
//                on (pass=1), blocks or is held as the rest of the rule says. Its row is written as
//                the wait begins ("... waits for PATH, then ..."), and it counts as failed
//                (afterfault=1) from then on
// e.g. "stat:path=/data/:nth=3:errno=ESTALE;rename,fsync:path=/data/:nth=1:count=0".
// QOR_FAULTS_LOG=1 writes a line to standard errors for each failed call ("qor-faults: ..."); with
// QOR_FAULTS_LOG=2 each counted call that goes through gets one too ("... passes"): a run with
// nth=0 then lists the calls a rule reaches, in order.
//
// Operations and the functions they count:
//   open     open, open64, openat, openat64, creat, creat64, fopen, fopen64, mkstemp, mkostemp
//            (and their 64-bit forms)
//   stat     stat, lstat, fstat, fstatat, statx (and their 64-bit forms), and the C library's older
//            __xstat, __lxstat and __fxstat, which ThreadSanitizer's own stat calls go to
//   read     read, pread, pread64, fread
//   write    write, pwrite, pwrite64, fwrite (a failed fwrite sets the stream's error indicator, as
//            a write that fails under it does)
//   fsync    fsync, fdatasync
//   copy     copy_file_range (its path: the file it writes to)
//   rename   rename, renameat, renameat2
//   close    close, fclose (the descriptor is closed all the same, as the kernel does)
//   unlink   unlink, unlinkat, remove
//   flock    flock
//   opendir  opendir, fdopendir
//   readdir  readdir, readdir64 (a failed one ends the listing with the error)
//   mkdir    mkdir, mkdirat
//   new      operator new and new[] in every form (MemoryCalls.cpp): a failed one throws
//            std::bad_alloc (the nothrow forms answer null); every form allocates with malloc and
//            every operator delete frees with free
//   window   SDL_CreateWindow (DisplayCalls.c; a failed one answers null)
//   restyle  SDL_SetWindowBordered (a failed one does nothing)
//   icon     SDL_SetWindowIcon (a failed one does nothing)
//   cursor   SDL_CreateColorCursor, SDL_CreateSystemCursor (a failed one answers null)
//   events   SDL_PollEvent (a failed one answers 0: no event)
//   eventreply  Xlib's wait for a reply (_XReply), inside SDL_PollEvent only: where SDL's event
//            read asks the X server something; its "path" is the name of the Xlib call that
//            waits (XQueryKeymap, XGetModifierMapping...; a failed one answers 0)
//   randrselect  XRRSelectInput (DisplayCalls.c; path= does not apply): a failed one selects the
//            notices asked for but the screen's own change notice (RRScreenChangeNotifyMask), so
//            that the server tells of a monitor's change through the monitor's notices alone
//   thread   pthread_create (std::thread and the libraries' own threads alike); its "path" is the
//            file of the module that asked for the thread, the first caller past the C and C++
//            libraries and the sanitizers (the game executable for the engine's own threads,
//            libopenal.so.1, Mesa's driver...); a refused start answers the errno (default EIO;
//            EAGAIN is what a process limit gives) and starts nothing (ThreadCalls.c)
//   fork     fork (ThreadCalls.c; path= does not apply): a refused one answers -1 with the errno and
//            starts nothing
//   timedlock  pthread_mutex_timedlock, pthread_mutex_clocklock (std::timed_mutex's try_lock_for
//            and try_lock_until; ThreadCalls.c): only a call that finds the lock held counts (one
//            that is free is taken at once, as the call takes it); a failed one answers the rule's
//            error at once instead of waiting (ETIMEDOUT: the wait ran out)
//   timedwait  sem_timedwait, sem_clockwait (ThreadCalls.c; path= does not apply): a failed one
//            answers -1 with the rule's errno at once instead of waiting (ETIMEDOUT: the time ran
//            out); with pass=1 its row tells that a thread began a timed wait (thread= names it)
//   pause    pause (ThreadCalls.c; path= does not apply): a failed one answers -1 with the rule's
//            errno at once; with pass=1 its row tells that a thread began to wait for a signal, as
//            the game's threads wait for good while another one ends the process
//   alcOpenDevice, alcMakeContextCurrent, alcDestroyContext, alcCloseDevice, alGenSources: the
//            sound library's calls of the same names (SoundCalls.c; path= does not apply; a failed
//            alcOpenDevice answers null, as when no output can be had; a failed alGenSources makes
//            no source and leaves an error, as a device with no voice left)
//   localtime  localtime_r, localtime (EndCalls.c; the time stamp of a log row; a failed one
//            answers null; path= does not apply)
//   glupload glTexImage2D (GLCalls.c); its "path" is the texture's size, "256x128"; a failed one
//            makes no image and leaves GL_OUT_OF_MEMORY for the thread's next glGetError
//   gldraw   glDrawArrays, glDrawElements, glDrawRangeElements (GLCalls.c; a failed one draws
//            nothing, and with errno=ENOMEM leaves GL_OUT_OF_MEMORY for the thread's next
//            glGetError; path= does not apply)
//   glclear  glClear (GLCalls.c; path= does not apply): a failed one destroys the window it clears
//            (the thread's current GLX drawable) through an X connection of its own, as another
//            program would, and then goes on into the driver, the stack below it filled with the
//            number 16384 (what a variable the driver reads unset then holds)
//   zip_source_zip  libzip's call of that name (ZipCalls.c; path= does not apply), with which the
//            engine reads an encrypted entry's data once more to compare its authentication code:
//            nth=0 counts those passes; a failed one makes no source and leaves a read error with
//            the rule's errno on the archive
// e.g. "new:size=49152:thread=main" (the first large allocation of the main thread fails),
// "icon:kill=4242:pass=1" (the X server ends inside the first icon upload).
// Other families add their operations in files of their own.
#ifdef __cplusplus
extern "C" {
#endif

// Replaces the plan ("" or null: none) and starts every count again; 0 for a plan that does not
// parse (then there is none), else 1.
int qor_faults_plan(const char* plan);
// How many calls rule number `rule` (from 0, in plan order) counted, failed or not.
long qor_faults_seen(int rule);
// How many calls failed since the plan was set.
long qor_faults_injected(void);
// For _exit (EndCalls.c): lets the calls held until the end go on, and waits for their threads to
// call the same operations again (see hold=1).
void qor_faults_end(void);

// For the interposers: what a call does. Each check counts the call against the plan (op: one of
// the operation names above) and answers whether it fails; a rule with block=1 never returns.
struct qor_fault {
    int error;       // the errno of the failed call
    int has_result;  // ... unless it returns this result instead
    long result;
    long part;       // > 0: a write that writes this many bytes and returns their count instead
};
int qor_faults_check(const char* op, const char* path, struct qor_fault* fault);
// The same for an allocation of `size` bytes; allocates nothing itself, and answers 0 at once
// when no rule counts "new" calls of that size (or for what the plan's own bookkeeping allocates).
int qor_faults_check_size(const char* op, unsigned long size, struct qor_fault* fault);
// The same for a call on a descriptor, or on a FILE or DIR object: the path it was opened with.
int qor_faults_check_fd(const char* op, int fd, struct qor_fault* fault);
int qor_faults_check_object(const char* op, const void* object, struct qor_fault* fault);
// The paths behind descriptors and FILE and DIR objects.
void qor_faults_remember_fd(int fd, const char* path);
void qor_faults_forget_fd(int fd);
// The path of a descriptor, copied into the buffer ("" when unknown).
void qor_faults_path_of_fd(int fd, char* buffer, unsigned long size);
void qor_faults_remember_object(const void* object, const char* path);
void qor_faults_forget_object(const void* object);

#ifdef __cplusplus
}
#endif

// For the interposers: next_NAME, the next definition of the function NAME in the process (the C
// library's, a sanitizer's in front of it, SDL's), looked up once (needs <dlfcn.h>).
#define NEXT(type, name)                                                                     \
    static void* next_##name##_pointer;                                                     \
    void* next_##name##_found = __atomic_load_n(&next_##name##_pointer, __ATOMIC_ACQUIRE);   \
    if (!next_##name##_found) {                                                              \
        next_##name##_found = dlsym(RTLD_NEXT, #name);                                       \
        __atomic_store_n(&next_##name##_pointer, next_##name##_found, __ATOMIC_RELEASE);     \
    }                                                                                        \
    __typeof__(type) next_##name = (__typeof__(type))next_##name##_found
