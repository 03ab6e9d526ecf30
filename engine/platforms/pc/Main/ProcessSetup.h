#pragma once
// What the game's process needs before it opens anything: its three standard descriptors, the
// two signals whose default action would end it in the middle of a write, and the C library's
// heap settings.
#include <cstddef>

namespace QOREngine {

// Each of descriptors 0, 1 and 2 that is closed is opened on /dev/null, so that nothing opened
// later takes its number (the X connection on descriptor 1 would receive the log's standard-output
// rows). SIGPIPE and SIGXFSZ are ignored: a write to a standard output whose reader went, or past
// the file-size limit, then fails with EPIPE or EFBIG, which the writer handles (the log stops
// writing standard output, or leaves its file whole; a save answers false), instead of killing the
// game before its closing save. Then the heap's settings (limitHeapRetention). Call it first
// thing in the entry function.
void prepareProcess();

// Large blocks are given back to the system when freed. By default the C library raises its
// threshold for mapping a block of its own to the size of each mapped block freed (up to 32 MiB):
// from then on, blocks of that size that are made and freed again and again (text images, the
// GL driver's copies of textures) come from the heap, where smaller long-lived blocks placed
// between them keep the heap from shrinking or from taking them again, so that a scene rebuilt
// for minutes keeps hundreds of MB. Blocks of kHeapMapThreshold and more are mapped on their own
// (the threshold fixed), and the heap's free top goes back past kHeapTrimThreshold. A threshold
// given in the environment (MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_ or GLIBC_TUNABLES) is
// kept. True when both settings are in force (false without the GNU C library, and under a
// sanitizer that replaces malloc).
constexpr size_t kHeapMapThreshold = 128 * 1024;
constexpr size_t kHeapTrimThreshold = 256 * 1024;
bool limitHeapRetention();

// The last call of the entry function, after the application is deleted: answers the status for
// main to return. When the sound library was abandoned at shutdown (it did not answer), its own
// exit handler would wait on it again: then the log is finished here and the process ends at
// once with the status, without the exit handlers.
int finishProcess(int status);

}  // namespace QOREngine
