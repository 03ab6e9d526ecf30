// Resource machinery costs: stream read rates (loose files, stored and compressed package
// entries) each beside a plain read() loop over the same bytes, cache look-ups, and the loader
// round trip of tiny resources.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/Package.h"
#include "ResourceManager/ResourceManager.h"

using namespace QOREngine;
namespace fs = std::filesystem;

namespace {

// One data set, built in the temporary folder on first use and removed at exit, feeds both halves
// of these benchmarks. The stream half reads eight large texts as loose files or as package
// entries and divides its rate by that of a bare read() loop. The resource half requests a
// thousand tiny files through the manager, from a warm cache or from a newly made manager. Each
// resource benchmark destroys the manager singleton when done with it, so cached entries do not
// carry over into the next measurement.
constexpr int kFiles = 8;
// 2 << 20 is 2,097,152 bytes, so one pass over the eight files moves 16 MiB, in 32 full chunks per
// file.
constexpr size_t kFileSize = 2 << 20;
constexpr size_t kChunk = 64 * 1024;

// Owns the folder on disk and the texts in memory. The process id in the folder name keeps two
// runs at the same time from sharing files.
struct BenchData {
    fs::path folder;
    std::vector<std::string> contents;
    BenchData() {
        folder = fs::temp_directory_path() / ("qor-resources-bench-" + std::to_string(getpid()));
        fs::create_directories(folder / "Data");
        for (int i = 0; i < kFiles; ++i) {
            std::string text;
            for (int line = 0; text.size() < kFileSize; ++line)
                text += "file " + std::to_string(i) + " line " + std::to_string(line * 7919 % 100003) + " of bench data\n";
            text.resize(kFileSize);
            contents.push_back(text);
            std::ofstream(folder / "Data" / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << text;
        }
        zip_t* archive = zip_open((folder / "data.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        for (int i = 0; i < kFiles; ++i) {
            for (int compressed = 0; compressed < 2; ++compressed) {
                std::string name = std::string(compressed ? "Deflated/" : "Stored/") + "f" + std::to_string(i) + ".txt";
                // The last argument 0 leaves the buffer with the caller: libzip reads it only when
                // the archive is closed. The texts must therefore stay unchanged until zip_close,
                // which is why contents is filled completely before this loop.
                zip_source_t* source = zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
                zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
                zip_set_file_compression(archive, index, compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
            }
        }
        // Compression and writing happen here, so the package can be opened only after this call.
        zip_close(archive);
        for (int i = 0; i < 1000; ++i)
            std::ofstream(folder / "Data" / ("tiny" + std::to_string(i) + ".txt"), std::ios::binary) << "tiny " << i;
    }
    ~BenchData() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string file(int i) const { return (folder / "Data" / ("f" + std::to_string(i) + ".txt")).string(); }
};

BenchData& data() {
    static BenchData instance;
    return instance;
}

// Bytes per second of a plain read() loop over the loose copies of the same bytes.
double plainReadRate() {
    std::vector<char> buffer(kChunk);
    auto start = std::chrono::steady_clock::now();
    size_t total = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kFiles; ++i) {
            int fd = open(data().file(i).c_str(), O_RDONLY);
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(n);
            close(fd);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(total);
    return static_cast<double>(total) / seconds;
}

enum Kind { LooseFile, StoredEntry, CompressedEntry };

void BM_StreamRead(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    // Fetched before either clock starts, so that building the files and the archive is not
    // measured.
    BenchData& bench = data();
    std::shared_ptr<Package> package = Package::open((bench.folder / "data.zip").string(), "");
    const double plain = plainReadRate();
    std::vector<uint8_t> buffer(kChunk);
    size_t total = 0;
    // A separate wall clock, because the library's own byte rate is based on CPU time by default,
    // while plainReadRate measures elapsed time. The ratio needs both sides measured alike.
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "f" + std::to_string(i) + ".txt";
            // Each pass opens a new stream, so every file is read from its start again.
            Ptr<DataStream> stream = kind == LooseFile     ? FileDataStream::open(bench.file(i))
                                     : kind == StoredEntry ? package->openEntry("Stored/" + name, name)
                                                           : package->openEntry("Deflated/" + name, name);
            int32_t n;
            while ((n = stream->read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0) total += static_cast<size_t>(n);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(total));
    const double rate = static_cast<double>(total) / seconds;
    state.counters["MBps"] = rate / 1e6;
    state.counters["plain_read_MBps"] = plain / 1e6;
    // A ratio of 0.5 means the stream delivers half the bytes per second of the bare loop.
    state.counters["ratio_to_plain_read"] = rate / plain;
}
BENCHMARK(BM_StreamRead)->Arg(LooseFile)->Arg(StoredEntry)->Arg(CompressedEntry)->Unit(benchmark::kMillisecond);

// The smallest useful resource: its load only reads a short text, so the measured time is mostly
// the manager's own work. A stream that cannot be opened leaves the text empty.
class TinyResource : public Resource {
public:
    using Resource::Resource;
    void load() override {
        Ptr<DataStream> stream = openDataStream();
        if (stream) m_text = stream->readAsText();
    }
    std::string m_text;
};

ResourceManager* freshManager() {
    INSTANCE(Log)->allowDebug("resources", false);
    ResourceManager* manager = INSTANCE(ResourceManager);
    // The closing slash matters, since full paths are formed by joining the root and the relative
    // name directly.
    manager->setRootDirectoryPath(data().folder.string() + "/");
    return manager;
}

// A look-up of a resource that is cached: the cache alone, and the whole request.
void BM_CacheFind(benchmark::State& state) {
    ResourceManager* manager = freshManager();
    std::vector<Ptr<TinyResource>> held;
    for (int i = 0; i < 1000; ++i)
        held.push_back(manager->getResource<TinyResource>(manager->m_textures, "Data/tiny" + std::to_string(i) + ".txt", false));
    while (manager->hasPendingWork()) manager->processPostLoadingList();
    // The cache is searched by full path, and the key is built outside the loop so that only the
    // search is timed.
    const std::string key = manager->getRootDirectoryPath() + "Data/tiny500.txt";
    for (auto _ : state) benchmark::DoNotOptimize(manager->m_textures->find(key));
    // The references are dropped before the manager that produced them is destroyed.
    held.clear();
    Singleton<ResourceManager>::destroyInstance();
}
BENCHMARK(BM_CacheFind);

void BM_CachedRequest(benchmark::State& state) {
    ResourceManager* manager = freshManager();
    // Loaded with an instant wait and held, so the deferred requests in the loop find it already
    // there.
    Ptr<TinyResource> held = manager->getResource<TinyResource>(manager->m_textures, "Data/tiny1.txt", true);
    for (auto _ : state)
        benchmark::DoNotOptimize(manager->getResource<TinyResource>(manager->m_textures, "Data/tiny1.txt", false));
    held.reset();
    Singleton<ResourceManager>::destroyInstance();
}
BENCHMARK(BM_CachedRequest);

// 1,000 tiny resources requested deferred, then the frame pump until all are ready: the time
// per resource (the loader decodes, the main thread post-loads once per pumped frame).
void BM_DeferredLoadRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        ResourceManager* manager = freshManager();
        std::vector<Ptr<TinyResource>> held;
        held.reserve(1000);
        for (int i = 0; i < 1000; ++i)
            held.push_back(manager->getResource<TinyResource>(manager->m_textures, "Data/tiny" + std::to_string(i) + ".txt", false));
        int frames = 0;
        // The last request being ready does not prove that the rest are, so pending work is
        // checked too. The loop never sleeps: the counter gives pump calls, not displayed frames,
        // and keeps the value of the last iteration.
        while (!held.back()->isReady() || manager->hasPendingWork()) {
            manager->processPostLoadingList();
            ++frames;
        }
        state.counters["frames"] = frames;
        held.clear();
        // Destroying the manager is left out of the time, while creating it and releasing the
        // references are included.
        state.PauseTiming();
        Singleton<ResourceManager>::destroyInstance();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DeferredLoadRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same resources requested one at a time with an instant wait: the latency of one round trip.
void BM_InstantLoadRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        ResourceManager* manager = freshManager();
        // Each request completes before the next begins, so nothing overlaps as it can in the
        // deferred case. The new manager per iteration makes every name a real load.
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(
                manager->getResource<TinyResource>(manager->m_textures, "Data/tiny" + std::to_string(i) + ".txt", true));
        state.PauseTiming();
        Singleton<ResourceManager>::destroyInstance();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_InstantLoadRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
