#pragma once
// The seven machine description texts written at the top of every log file. The platform keeps
// them as a base part; the log reads the process-wide copy.
#include <string>

namespace QOREngine {

struct SystemTraits {
    std::string m_osVersion;
    std::string m_osName;
    std::string m_computerName;
    std::string m_language;
    std::string m_processor;
    std::string m_memory;
    std::string m_video;

    // Reads all seven texts; `root` replaces "/" in front of /proc, /sys and /etc (tests).
    static SystemTraits read(const std::string& root = "");
    // The texts read once per process (thread-safe).
    static const SystemTraits& current();
};

// Each text is empty when its source cannot be read; `root` is prefixed to the system files.
std::string ReadOSVersion();
std::string ReadOSName(const std::string& root = "");
std::string ReadComputerName();
std::string ReadLanguage();
std::string ReadProcessor(const std::string& root = "");
std::string ReadMemory(const std::string& root = "");
std::string ReadVideoAdapter(const std::string& root = "");

// The first line of a small system file (/proc, /sys) without trailing blanks; empty when unreadable.
std::string ReadFirstLine(const std::string& path);

// Total and available physical memory in bytes (0 when unknown).
unsigned long long ReadPhysicalMemoryBytes(bool available, const std::string& root = "");

}  // namespace QOREngine
