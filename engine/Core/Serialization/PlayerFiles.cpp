/*
 * Builds the paths of the players' files, checks names and paths before they are used, opens files
 * for reading, and converts numbers to and from text. The functions share no state; what they find
 * is returned, in a small struct where a plain yes or no would hide why something failed. Paths
 * are built from dataFolder through stateFilePath, which checks the name first and the finished
 * path afterwards. System calls that fail have errno copied before another call can change it. The
 * parsers write their output argument only on success, so callers can pass a live setting
 * directly.
 */
#include "Core/Serialization/PlayerFiles.h"

#include "ResourceManager/XMLDocument.h"
#include "Utilities/FileUtilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace QOREngine {
namespace PlayerFiles {

uint32_t checksum(const std::string& text) {
    uint32_t h = 0;
    for (char c : text) {
        // Sign-extended whatever the platform's char: bytes 0x80-0xFF add 0xFFFFFF80-0xFFFFFFFF.
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
        // The running value is mixed into itself, so the order of bytes counts. From h = 0, byte
        // 0x61 gives 0x61 + 0x9E3779B9 = 0x9E377A1A, and byte 0x80, widened to 0xFFFFFF80, wraps
        // round to 0x9E377939. Any change to this line stops checksums stored earlier from
        // matching.
        h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return h;
}

std::string checksumText(uint64_t value) { return std::to_string(value); }

bool parseChecksum(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    uint64_t parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // A number above 2^64-1, such as 18446744073709551616, sets ec and is refused; value then
    // keeps what the caller had in it.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

// Only whether the key is empty matters here, so adding or dropping a key also changes which file
// names are looked for.
std::string extension(const std::string& saveKey) { return saveKey.empty() ? "xml" : "prf"; }

std::string dataFolder(const std::string& storagePath) { return storagePath + "data/"; }

// Gives "users.xml" or "users.prf". A player called "users" does not collide with it, because
// state files carry "_state" in their name.
std::string playersFilePath(const std::string& dataFolder, const std::string& saveKey) {
    return dataFolder + "users." + extension(saveKey);
}

bool isValidPlayerName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
    for (char c : name) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters, would be
        // negative and fall below 0x20. The length limit counts bytes too, so 64 two-byte letters
        // already reach 128.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

namespace {

// The path's components after dropping "." and resolving ".." lexically; false when ".." would
// climb above the start of a relative path.
bool normalise(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    // Using <= lets the pass handle the empty piece after a trailing slash and then end: for "a/"
    // the pieces are "a" and "", and the empty one is dropped. "a/./b//c" and "a/x/../b/c" both
    // come out as a, b, c.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

bool isDirectlyInside(const std::string& folder, const std::string& path) {
    // The components no longer tell "/data" from "data", so an absolute path and a relative one
    // have to be told apart before splitting.
    if (folder.empty() || path.empty() || (folder[0] == '/') != (path[0] == '/')) return false;
    std::vector<std::string> folderParts, pathParts;
    if (!normalise(folder, folderParts) || !normalise(path, pathParts)) return false;
    // Exactly one component more than the folder: for "save/data/", "save/data/bob_state.xml"
    // passes with 3 against 2, while "save/data/sub/bob_state.xml" has 4 and fails.
    if (pathParts.size() != folderParts.size() + 1) return false;
    for (size_t i = 0; i < folderParts.size(); ++i)
        if (folderParts[i] != pathParts[i]) return false;
    return true;
}

// Goes from cheap to costly: equal text, then equal normalised absolute paths, which also works
// for files that do not exist yet, then the file system's own answer. An error in that last step,
// such as a missing file, counts as not the same.
bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code errorA, errorB;
    const std::filesystem::path normalA = std::filesystem::absolute(a, errorA).lexically_normal();
    const std::filesystem::path normalB = std::filesystem::absolute(b, errorB).lexically_normal();
    if (!errorA && !errorB && normalA == normalB) return true;
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    return same && !error;
}

// With folder "save/data/", name "bob" and no key the result is "save/data/bob_state.xml". Callers
// have to test for the empty string before using the path.
std::string stateFilePath(const std::string& dataFolder, const std::string& name, const std::string& saveKey) {
    if (!isValidPlayerName(name)) return std::string();
    std::string path = dataFolder + name + "_state." + extension(saveKey);
    return isDirectlyInside(dataFolder, path) ? path : std::string();
}

// PathLook starts out as Absent, so ENOENT and ENOTDIR need no assignment; any other error must be
// turned into Unknown. The remaining fields are filled only when something is there.
PathLook lookAt(const std::string& path) {
    PathLook look;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            look.presence = Presence::Unknown;
            look.error = error;
        }
        return look;
    }
    look.presence = Presence::There;
    look.regular = S_ISREG(info.st_mode);
    look.device = static_cast<uint64_t>(info.st_dev);
    look.inode = static_cast<uint64_t>(info.st_ino);
    look.size = static_cast<uint64_t>(info.st_size);
    return look;
}

bool listFolder(const std::string& folder, std::vector<std::string>& names, std::string& error) {
    names.clear();
    error.clear();
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) {
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Clearing it before each call is what lets the two be told apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0) error = std::strerror(errno);
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
    }
    ::closedir(listing);
    return error.empty();
}

namespace {

OpenedFile unreadable(std::string reason) {
    OpenedFile opened;
    opened.access = FileAccess::Unreadable;
    opened.reason = std::move(reason);
    return opened;
}

}  // namespace

// Missing is returned only when the system says that nothing is there; every other failure becomes
// Unreadable with a reason. A regular file comes back either as a stream over the open file, when
// it is larger than the reader's limit, or as a memory copy of its bytes.
OpenedFile openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOTDIR) return OpenedFile();
        if (error != ENOENT) return unreadable(std::strerror(error));
        // Nothing there, unless it is a link whose target is missing (a drive not mounted), or
        // the look at the link itself fails.
        struct stat link {};
        // lstat looks at the link itself where open followed it, so a link that exists although
        // open gave ENOENT has a missing target. If the entry is by now something else, it
        // appeared between the two calls, and Missing stands.
        if (::lstat(path.c_str(), &link) == 0)
            return S_ISLNK(link.st_mode) ? unreadable("a symbolic link to a missing file") : OpenedFile();
        const int linkError = errno;
        if (linkError == ENOENT || linkError == ENOTDIR) return OpenedFile();
        return unreadable(std::strerror(linkError));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return unreadable(std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return unreadable(S_ISDIR(info.st_mode)    ? "a directory"
                          : S_ISFIFO(info.st_mode) ? "a named pipe"
                                                   : "not a regular file");
    }
    OpenedFile opened;
    opened.device = static_cast<uint64_t>(info.st_dev);
    opened.inode = static_cast<uint64_t>(info.st_ino);
    opened.size = static_cast<uint64_t>(info.st_size);
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005. The
    // widening to 64 bits comes before the multiplication, so that the product does not overflow a
    // narrower time type.
    opened.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // Non-blocking mattered only for the open; reads of a regular file then behave as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (static_cast<uint64_t>(info.st_size) > XMLDocument::kMaxBytes) {
        // The document reader refuses it by its size, without reading it.
        FILE* file = ::fdopen(fd, "rb");
        // If fdopen fails, the descriptor is still this function's to close. Once it succeeds, the
        // descriptor belongs to the FILE and must not be closed here as well.
        if (!file) {
            const int error = errno;
            ::close(fd);
            return unreadable(std::strerror(error));
        }
        opened.access = FileAccess::Readable;
        opened.stream = Ptr<DataStream>(new FileDataStream(file, path));
        return opened;
    }
    // Read whole here, straight into the heap (the start may run on a small stack): a file whose
    // reading fails (a failing disk, a network drive gone) cannot be read, which is not the same
    // as damaged. The size asked is one more than the file's, so that its end is seen at once.
    std::vector<uint8_t> bytes(std::max<size_t>(static_cast<size_t>(info.st_size) + 1, 4096));
    size_t filled = 0;
    int interruptions = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);  // it grew while read
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A read interrupted by a signal is tried again, up to a limit. The counter goes back to 0
        // after each successful read, so the limit applies to interruptions in a row and not to
        // the whole file.
        if (count < 0 && errno == EINTR && ++interruptions < kMaxInterruptedCalls) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return unreadable(std::strerror(error));
        }
        interruptions = 0;
        if (count == 0) break;
        filled += static_cast<size_t>(count);
        if (filled > XMLDocument::kMaxBytes) break;  // it grew while read: the reader refuses it
    }
    ::close(fd);
    // Cuts off the unused tail, which would otherwise reach the reader as zero bytes after the
    // text.
    bytes.resize(filled);
    opened.access = FileAccess::Readable;
    opened.stream = Ptr<DataStream>(new MemoryDataStream(std::move(bytes), path));
    return opened;
}

// Nine significant digits are enough for a float to read back as the same value: 0.1f is written
// as "0.100000001" and 0.5f as "0.5". to_chars adds no terminating zero, so the string is built
// from the end pointer.
std::string formatFloat(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 9);
    return std::string(buffer, result.ptr);
}

bool parseFloat(const std::string& text, float& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no leading "+", which the C reader accepts.
    if (first != last && *first == '+') {
        ++first;
        // Once the "+" is skipped, from_chars would accept the "-1" left over from "+-1", so a
        // second sign is refused here. A lone "+" fails at the next check.
        if (first != last && (*first == '-' || *first == '+')) return false;
    }
    if (first == last) return false;
    float parsed = 0.0f;
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    // The whole text has to be used up: "1.5x" stops before the x and is refused, as is a number
    // outside the range of a float.
    if (result.ec != std::errc() || result.ptr != last) return false;
    value = parsed;
    return true;
}

std::string formatBool(bool value) { return value ? "1" : "0"; }

// "1", "+1" and "001" read as true, "0" and "-0" as false. "10" fails because a digit before the
// last is not 0, "-1" because minus is allowed only with zero, and a lone sign because no digit
// follows it.
bool parseBool(const std::string& text, bool& value) {
    if (text.empty()) return false;
    size_t start = 0;
    const char sign = text[0];
    if (sign == '+' || sign == '-') start = 1;
    if (start >= text.size()) return false;
    const char last = text.back();
    if (last != '0' && last != '1') return false;
    for (size_t i = start; i + 1 < text.size(); ++i)
        if (text[i] != '0') return false;
    if (sign == '-' && last == '1') return false;
    value = last == '1';
    return true;
}

}  // namespace PlayerFiles
}  // namespace QOREngine
