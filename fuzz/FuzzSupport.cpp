/*
 * Gives the fuzz targets log silencing, a per-process folder on disk and a splitter for multi-part
 * inputs, none of which relies on the others. File system errors are dropped, so a run goes on
 * with whatever reached the disk.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace QORFuzz {

QuietLog::~QuietLog() {
    // Read once per process, so changing the variable later has no effect.
    static const bool show = std::getenv("QOR_FUZZ_LOG") != nullptr;
    if (!show) m_buffer.getContent();
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code ec;
    const std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm/" : "/tmp/";
    // The process id keeps parallel runs apart; two live folders with one prefix in the same
    // process would share a path.
    m_path = base + prefix + "-" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(m_path, ec);
    std::filesystem::create_directories(m_path, ec);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void ScratchFolder::clear() const {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    std::filesystem::create_directories(m_path, ec);
}

void ScratchFolder::write(const std::string& name, const uint8_t* data, size_t size) const {
    // Subfolders in the name must already exist, since opening a stream creates none.
    std::ofstream file(m_path + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<Part> SplitParts(const uint8_t* data, size_t size) {
    static const std::string kMarker = "--8<--";
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Part> parts(1);
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        const bool last = lineEnd == std::string::npos;
        if (last) lineEnd = text.size();
        if (text.compare(lineStart, kMarker.size(), kMarker) == 0) {
            Part part;
            // Cannot underflow: the marker holds no newline, so a match ends at or before lineEnd.
            part.name = text.substr(lineStart + kMarker.size(), lineEnd - lineStart - kMarker.size());
            parts.push_back(std::move(part));
        } else {
            parts.back().bytes.append(text, lineStart, lineEnd - lineStart);
            // Newlines stay with their part: "a\n--8<--b\nc" gives an unnamed "a\n" and "c" named
            // "b".
            if (!last) parts.back().bytes.push_back('\n');
        }
        if (last) break;
        lineStart = lineEnd + 1;
    }
    return parts;
}

}  // namespace QORFuzz
