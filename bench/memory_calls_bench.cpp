// The sprite scene's frame (SpriteScene.h: N sprites each moved by its own Lua handler, batched,
// pipelined as the main loop draws) beside the memory system calls the process makes in it: brk,
// mmap, munmap and madvise per frame, and the page faults per frame. The calls are a figure that
// the machine's load does not move: they follow from the frame's allocations and the heap's state
// (the C library's thresholds, which move with the large blocks freed while the process starts,
// so that a case may settle in one of two figures from one run to the next).
//
// Each case runs in a process of its own, forked from this one before it opens any display, as a
// game's start would: it opens its window, builds the scene, runs 30 frames to settle, times 200
// frames (the reported time), then counts the calls of 200 more. The calls are counted in the
// process, without a tracer: a seccomp filter on all its threads hands each of the four calls to
// a thread of the benchmark's, which counts it and lets it go on unchanged. The filter slows
// those calls down, so no frame is timed once it is in place (and the process ends with the case).
// A system without seccomp's user notification (Linux before 5.7) reports the case as skipped.
#include <benchmark/benchmark.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchWindow.h"
#include "SpriteScene.h"

using namespace QOREngine;

namespace {

constexpr int kSettleFrames = 30;
constexpr int kFrames = 200;

#if defined(__x86_64__)
constexpr unsigned kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kNativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kNativeArch = 0;
#endif

// The counted calls, in the order of the figures.
constexpr long kCounted[] = {SYS_brk, SYS_mmap, SYS_munmap, SYS_madvise};
constexpr const char* kCountedNames[] = {"brk", "mmap", "munmap", "madvise"};
constexpr size_t kCountedCount = sizeof(kCounted) / sizeof(kCounted[0]);

// Counts the four calls of every thread of the process from the moment start() answers true
// (the filter cannot be taken off again: the process ends with it).
class MemoryCallCounter {
public:
    bool start(std::string& why) {
        seccomp_notif_sizes sizes{};
        if (kNativeArch == 0) {
            why = "no seccomp architecture known for this processor";
            return false;
        }
        if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
            why = std::string("seccomp's notifications: ") + std::strerror(errno);
            return false;
        }
        m_request.assign(sizes.seccomp_notif, 0);
        m_response.assign(sizes.seccomp_notif_resp, 0);
        int handOver[2];
        if (::pipe(handOver) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        // The counting thread is made before the filter: once the filter is in place, a thread
        // made by a filtered thread would wait on its own stack's mmap for a listener.
        std::thread([this, in = handOver[0]] {
            int listener = -1;
            if (::read(in, &listener, sizeof(listener)) == sizeof(listener) && listener >= 0) serve(listener);
        }).detach();
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        std::vector<sock_filter> program = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (size_t i = 0; i < kCountedCount; ++i)
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(kCounted[i]), uint8_t(kCountedCount - i), 0));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
        const int listener = int(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                         SECCOMP_FILTER_FLAG_NEW_LISTENER | SECCOMP_FILTER_FLAG_TSYNC |
                                             SECCOMP_FILTER_FLAG_TSYNC_ESRCH,
                                         &filter));
        if (listener < 0) why = std::string("seccomp filter: ") + std::strerror(errno);
        // The counting thread goes on (and waits for nothing) even when the filter failed.
        if (::write(handOver[1], &listener, sizeof(listener)) != sizeof(listener) && listener >= 0) {
            why = std::string("the counting thread: ") + std::strerror(errno);
            return false;
        }
        return listener >= 0;
    }

    // The calls counted so far, in the order of kCounted.
    std::vector<long> counts() const {
        std::vector<long> out;
        for (const auto& count : m_counts) out.push_back(count.load());
        return out;
    }

private:
    void serve(int listener) {
        auto* request = reinterpret_cast<seccomp_notif*>(m_request.data());
        auto* response = reinterpret_cast<seccomp_notif_resp*>(m_response.data());
        // Nothing here may make a counted call: this thread is under the filter too.
        for (;;) {
            std::memset(request, 0, m_request.size());
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) continue;
            for (size_t i = 0; i < kCountedCount; ++i)
                if (request->data.nr == kCounted[i]) m_counts[i].fetch_add(1);
            std::memset(response, 0, m_response.size());
            response->id = request->id;
            response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
        }
    }

    std::vector<char> m_request;
    std::vector<char> m_response;
    std::atomic<long> m_counts[kCountedCount] = {};
};

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// What a case's process sends back.
struct CaseFigures {
    char error[200] = {};
    double frameMs = 0;
    double callsPerFrame[kCountedCount] = {};
    double faultsPerFrame = 0;
};

// The case itself, in its own process.
CaseFigures runCase(int sprites) {
    CaseFigures figures;
    auto fail = [&figures](const std::string& why) {
        std::snprintf(figures.error, sizeof(figures.error), "%s", why.c_str());
        return figures;
    };
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) return fail("no GL window (run under xvfb-run)");
    system->setDeferredSwap(true);
    SpriteScene scene(sprites);
    if (!scene.ok || sceneSprites().size() != static_cast<size_t>(sprites)) return fail("the scene script did not make its sprites");
    FrameTimes times;
    for (int i = 0; i < kSettleFrames; ++i) runTimedFrame(system, times);
    times = FrameTimes();
    for (int i = 0; i < kFrames; ++i) runTimedFrame(system, times);
    finishTimedFrames(system, times);
    figures.frameMs = (times.update + times.prerender + times.render) / kFrames;

    // Never destroyed: its thread serves the filter until the process ends.
    static MemoryCallCounter counter;
    std::string why;
    if (!counter.start(why)) return fail("system calls cannot be counted here: " + why);
    const std::vector<long> before = counter.counts();
    const long faultsBefore = minorFaults();
    for (int i = 0; i < kFrames; ++i) runTimedFrame(system, times);
    finishTimedFrames(system, times);
    const long faultsAfter = minorFaults();
    const std::vector<long> after = counter.counts();
    for (size_t i = 0; i < kCountedCount; ++i) figures.callsPerFrame[i] = double(after[i] - before[i]) / kFrames;
    figures.faultsPerFrame = double(faultsAfter - faultsBefore) / kFrames;
    return figures;
}

// Runs the case in a child process; false with the reason when it gave no figures.
bool runCaseInChild(int sprites, CaseFigures& figures) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::snprintf(figures.error, sizeof(figures.error), "pipe: %s", std::strerror(errno));
        return false;
    }
    // This process has opened no display, and its only other thread (the end's watcher, which
    // the game's start-up calls made) holds no lock while it waits: the child starts clean.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const CaseFigures result = runCase(sprites);
        const bool sent = ::write(pipeEnds[1], &result, sizeof(result)) == ssize_t(sizeof(result));
        removeSpriteFolder();  // the folder is the child's own (named by its process)
        // Straight out: the filter is in place, and the parent's exit handlers are the parent's.
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        std::snprintf(figures.error, sizeof(figures.error), "fork: %s", std::strerror(errno));
        return false;
    }
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&figures);
    ssize_t n = 0;
    while (got < sizeof(figures) && (n = ::read(pipeEnds[0], bytes + got, sizeof(figures) - got)) > 0) got += size_t(n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof(figures)) {
        std::snprintf(figures.error, sizeof(figures.error), "the case's process ended without its figures (status %d)",
                      status);
        return false;
    }
    return figures.error[0] == '\0';
}

// The time column is the frame's (manual time); the counters are per frame.
void BM_MemoryCallsPerFrameOfLuaDrivenSprites(benchmark::State& state) {
    CaseFigures figures;
    for (auto _ : state) {
        if (!runCaseInChild(static_cast<int>(state.range(0)), figures)) {
            state.SkipWithError(figures.error);
            return;
        }
        state.SetIterationTime(figures.frameMs / 1e3);
    }
    state.counters["frame_ms"] = figures.frameMs;
    for (size_t i = 0; i < kCountedCount; ++i)
        state.counters[std::string(kCountedNames[i]) + "_per_frame"] = figures.callsPerFrame[i];
    state.counters["page_faults_per_frame"] = figures.faultsPerFrame;
}
BENCHMARK(BM_MemoryCallsPerFrameOfLuaDrivenSprites)
    ->ArgName("sprites")
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
