// The data package: the archive opened as the resource manager opens it, then every entry read
// through its data stream the ways the loaders read (whole, as text, after seeks back and forth).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/Package.h"

using namespace QOREngine;

namespace {

void readAll(DataStream& stream, std::vector<uint8_t>& scratch) {
    while (stream.read64(scratch.data(), int64_t(scratch.size())) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    // libzip opens a path: an in-memory file keeps the run off the disk.
    static const int fd = memfd_create("fuzz-package", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::string reason;
    std::shared_ptr<Package> package = Package::open(path, "", &reason);
    if (!package) return 0;
    std::vector<uint8_t> scratch(1 << 16);
    for (const Package::Entry& entry : package->getEntries()) {
        const Package::Entry* found = package->findEntry(entry.name);
        if (!found) continue;
        Ptr<DataStream> stream = package->openEntry(entry.name, "Data/" + entry.name);
        if (!stream) continue;
        std::vector<uint8_t> whole = stream->readRemaining();
        const int64_t length = stream->getSize64();
        stream->seek64(length / 2);
        readAll(*stream, scratch);
        stream->seek64(0);
        std::string text;
        stream->readAsText(text);
        stream->seek64(std::min<int64_t>(3, length));
        readAll(*stream, scratch);
    }
    return 0;
}
