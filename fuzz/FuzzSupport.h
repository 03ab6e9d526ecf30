#pragma once
// Shared pieces of the fuzz targets. A target feeds one input to the engine's own entry point the
// way the game does; nothing here filters inputs (the readers hold the limits).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Log/Log.h"

namespace QORFuzz {

// Collects the rows one input logs and drops them, so the run is not slowed by a log file or
// stdout (set QOR_FUZZ_LOG=1 to see them, when reproducing a finding).
class QuietLog {
public:
    QuietLog() = default;
    ~QuietLog();

private:
    QOREngine::LogBuffer m_buffer;
};

// A private folder for one target process (on /dev/shm when there is one, so the atomic saves'
// flushes cost little), emptied by clear() and removed at exit.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    const std::string& path() const { return m_path; }  // ends with '/'
    void clear() const;
    void write(const std::string& name, const uint8_t* data, size_t size) const;

private:
    std::string m_path;
};

// Parts of one input separated by a line that starts with the marker "--8<--" followed by a
// name up to the line end (the first part has no name). The text formats stay readable and a
// fuzzer mutation that breaks a marker only merges two parts.
struct Part {
    std::string name;
    std::string bytes;
};
std::vector<Part> SplitParts(const uint8_t* data, size_t size);

}  // namespace QORFuzz
