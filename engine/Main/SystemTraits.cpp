/*
 * Collects the machine description from uname, the environment, and the text files under /proc,
 * /sys and /etc. SystemTraits::read calls one reader for each text, and current() keeps the first
 * result for the whole process. Readers that take a root put it in front of their paths, so a
 * directory with copied files can stand in for the real system. A source that cannot be read gives
 * an empty or substitute text and does not stop the others.
 */
#include "Main/SystemTraits.h"

#include <langinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace QOREngine {

namespace {

// Takes the text after the first colon without leading blanks: "cpu MHz : 2893.202" gives
// "2893.202". A line with no colon, or nothing behind it, gives an empty text.
std::string valueOf(const std::string& line) {
    auto colon = line.find(':');
    if (colon == std::string::npos) return {};
    auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

// Reads "Key: value kB" rows of meminfo, in bytes; false when the row is missing.
bool memInfoBytes(std::istream& in, const std::string& key, unsigned long long& bytes) {
    // An earlier search may have run to the end of the file and left the stream failed; without
    // clear() the seek would fail and no row would be found.
    in.clear();
    in.seekg(0);
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the comparison, so a key matches only the whole row name and not a
        // longer one that starts the same.
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            std::istringstream values(valueOf(line));
            unsigned long long kb = 0;
            if (!(values >> kb)) return false;
            // The row counts units of 1024 bytes: 16384 kB becomes 16777216.
            bytes = kb * 1024ULL;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::string ReadOSVersion() {
    struct utsname name {};
    if (uname(&name) != 0) return "Unknown";
    int major = 0, minor = 0;
    // One number is enough, and a missing minor stays 0: release "6.5.0-14" gives "6:5", and "6"
    // gives "6:0".
    if (std::sscanf(name.release, "%d.%d", &major, &minor) < 1) return "Unknown";
    return std::to_string(major) + ":" + std::to_string(minor);
}

std::string ReadOSName(const std::string& root) {
    std::string pretty;
    std::ifstream in(root + "/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". The loop runs on, so the last such row wins.
            pretty = line.substr(12);
            if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"')
                pretty = pretty.substr(1, pretty.size() - 2);
        }
    }
    struct utsname name {};
    if (uname(&name) != 0) return pretty.empty() ? "Unknown" : pretty;
    // Without a pretty name the system name stands in, giving for example "Linux (Linux 6.5.0,
    // x86_64)".
    std::string text = pretty.empty() ? std::string(name.sysname) : pretty;
    text += " (";
    text += name.sysname;
    text += " ";
    text += name.release;
    text += ", ";
    text += name.machine;
    text += ")";
    return text;
}

std::string ReadComputerName() {
    // The buffer starts zeroed and its last byte is held back from gethostname, so the text is
    // terminated even when a long name is cut.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0) return {};
    return buffer;
}

std::string ReadLanguage() {
    // Ordered as the C library ranks them, LC_ALL first; a variable that is set but empty is
    // passed over. The value is returned raw, such as "en_US.UTF-8".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    // No variable set: the C library's own idea of the message locale.
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    return locale ? locale : "";
}

std::string ReadProcessor(const std::string& root) {
    std::ifstream in(root + "/proc/cpuinfo");
    if (!in) return {};
    std::string line, vendor, model, mhz;
    while (std::getline(in, line)) {
        // The rows repeat for each logical processor; the empty() tests keep the first value
        // found, and the loop ends once all three are known.
        if (vendor.empty() && line.rfind("vendor_id", 0) == 0) vendor = valueOf(line);
        else if (model.empty() && line.rfind("model name", 0) == 0) model = valueOf(line);
        else if (mhz.empty() && line.rfind("cpu MHz", 0) == 0) mhz = valueOf(line);
        if (!vendor.empty() && !model.empty() && !mhz.empty()) break;
    }
    if (vendor.empty() && model.empty()) return {};
    // strtol stops at the decimal point, so "2893.202" is shown as 2893; a missing clock row shows
    // 0.
    long clock = mhz.empty() ? 0 : std::strtol(mhz.c_str(), nullptr, 10);
    return vendor + ", " + model + ", ~" + std::to_string(clock) + " Mhz";
}

unsigned long long ReadPhysicalMemoryBytes(bool available, const std::string& root) {
    std::ifstream in(root + "/proc/meminfo");
    unsigned long long bytes = 0;
    if (!in || !memInfoBytes(in, available ? "MemAvailable" : "MemTotal", bytes)) return 0;
    return bytes;
}

std::string ReadMemory(const std::string& root) {
    std::ifstream in(root + "/proc/meminfo");
    if (!in) return {};
    unsigned long long total = 0, available = 0, swapTotal = 0, swapFree = 0;
    // Only the total is required. The other rows keep their 0 when missing, so a machine without
    // swap still gets a text.
    if (!memInfoBytes(in, "MemTotal", total)) return {};
    memInfoBytes(in, "MemAvailable", available);
    memInfoBytes(in, "SwapTotal", swapTotal);
    memInfoBytes(in, "SwapFree", swapFree);
    // Bytes in one mb: a total of 8589934592 bytes prints as 8192.0.
    const double mb = 1048576.0;
    char text[256];
    std::snprintf(text, sizeof(text), "physical %.1f mb (available %.1f mb), virtual %.1f mb (available %.1f mb)",
                  total / mb, available / mb, swapTotal / mb, swapFree / mb);
    return text;
}

std::string ReadVideoAdapter(const std::string& root) {
    // The first DRM card with a PCI identity; the GL renderer string is logged by the render system.
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int index = 0; index < 8; ++index) {
        fs::path device = fs::path(root + "/sys/class/drm") / ("card" + std::to_string(index)) / "device";
        if (!fs::exists(device, ec)) continue;
        std::string vendor = ReadFirstLine((device / "vendor").string());
        std::string id = ReadFirstLine((device / "device").string());
        std::string driver;
        // The link's last path component is the driver name: a target ending in "drivers/i915"
        // gives "i915". If the link cannot be read, the card name, such as "card0", is used
        // instead.
        fs::path link = fs::read_symlink(device / "driver", ec);
        if (!ec) driver = link.filename().string();
        std::string text = driver.empty() ? std::string("card") + std::to_string(index) : driver;
        if (!vendor.empty()) text += " [" + vendor + ":" + id + "]";
        return text;
    }
    return {};
}

SystemTraits SystemTraits::read(const std::string& root) {
    SystemTraits traits;
    traits.m_osVersion = ReadOSVersion();
    traits.m_osName = ReadOSName(root);
    traits.m_computerName = ReadComputerName();
    traits.m_language = ReadLanguage();
    traits.m_processor = ReadProcessor(root);
    traits.m_memory = ReadMemory(root);
    traits.m_video = ReadVideoAdapter(root);
    return traits;
}

const SystemTraits& SystemTraits::current() {
    // Initialisation of a local static runs once even with several threads calling. The memory
    // figures therefore stay those of the first call.
    static const SystemTraits* traits = new SystemTraits(read());  // never destroyed
    return *traits;
}

}  // namespace QOREngine
