#pragma once
// The seven machine description texts written at the top of every log file.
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

    // Reads all seven texts from this machine.
    static SystemTraits read();
    // The texts read once per process (thread-safe).
    static const SystemTraits& current();
};

std::string ReadOSVersion();
std::string ReadOSName();
std::string ReadComputerName();
std::string ReadLanguage();
std::string ReadProcessor();
std::string ReadMemory();
std::string ReadVideoAdapter();

}  // namespace QOREngine
