/*
 * Splits and normalises path texts and wraps common file system calls. The text functions know
 * only '/' as a separator, so a path with backslashes goes through MakeGenericPath first;
 * IsSafeRelativePath does this itself. The file system functions use the error_code overloads and
 * report failure through their results. PathExists, IsDirectory and IsRegularFile share statusOf,
 * so they agree on what counts as missing.
 */
#include "Utilities/FileUtilities.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "Core/Log/Log.h"

namespace fs = std::filesystem;

namespace QOREngine {

namespace {
std::string lastElement(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links, so a link to nothing is not found. An error such as a forbidden parent
// folder is reported as not found too.
fs::file_status statusOf(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec) return fs::file_status(fs::file_type::not_found);
    return status;
}
}  // namespace

// Looks at the last element only, so a dot in a folder name does not count: "data.v1/readme" gives
// an empty text and "a.tar.gz" gives "gz".
std::string ExtractFileExtention(const std::string& path) {
    std::string name = lastElement(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters stay
// intact.
std::string ToLowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string ExtractFileName(const std::string& path) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    std::string name = lastElement(trimmed);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return name;
    std::string stem = name.substr(0, dot);
    // A name whose only dot comes first keeps it: ".cfg" stays ".cfg", while "level.one.xml" gives
    // "level.one".
    return stem.empty() ? name : stem;
}

std::string GetParentFolderPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    // The slash is kept, so "a/b.txt" gives "a/", and so does "a/" itself: calling this repeatedly
    // does not climb further.
    return path.substr(0, slash + 1);
}

bool PathExists(const std::string& path) {
    if (path.empty()) return false;
    fs::file_status status = statusOf(path);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

bool IsDirectory(const std::string& path) { return !path.empty() && fs::is_directory(statusOf(path)); }

bool IsRegularFile(const std::string& path) { return !path.empty() && fs::is_regular_file(statusOf(path)); }

bool CreateDirectories(const std::string& path) {
    std::error_code ec;
    // True only when a folder was created; one that already exists gives false. MakeFolderFor
    // reports that case as success.
    return fs::create_directories(path, ec) && !ec;
}

// Returns 0 or an errno value. A write may take only part of the text, so the loop goes on from
// the first byte not yet written.
int WriteAllText(int descriptor, const char* text, size_t size) {
    int interruptions = 0;
    while (size > 0) {
        const ssize_t written = ::write(descriptor, text, size);
        // Counts interruptions in a row, since progress resets the counter; at the limit the next
        // line returns EINTR.
        if (written < 0 && errno == EINTR && ++interruptions < kMaxInterruptedCalls) continue;
        if (written < 0) return errno;
        // Without this, a write that takes nothing and reports no error would repeat forever.
        if (written == 0) return EIO;
        interruptions = 0;
        text += written;
        size -= size_t(written);
    }
    return 0;
}

// An empty folder text means there is nothing to create, so it succeeds like an existing folder.
int MakeFolderFor(const std::string& folder) {
    if (folder.empty() || IsDirectory(folder)) return 0;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) return 0;
    // Only these two categories carry errno values; a code from another one would mislead the
    // caller, so it becomes EIO.
    return ec.category() == std::generic_category() || ec.category() == std::system_category() ? ec.value() : EIO;
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec) && !ec;
}

std::string MakeGenericPath(const std::string& path) {
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string NormalizePath(const std::string& path) {
    size_t start = (!path.empty() && path[0] == '/') ? 1 : 0;
    std::string result;
    result.reserve(path.size());
    for (size_t i = start; i < path.size(); ++i) {
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') {
            result += '/';
            ++i;  // one pass: "///" becomes "//"
        } else {
            result += path[i];
        }
    }
    return result;
}

bool IsSafeRelativePath(const std::string& path) {
    std::string generic = NormalizePath(MakeGenericPath(path));
    if (!generic.empty() && generic[0] == '/') return false;
    if (generic.size() >= 2 && generic[1] == ':') return false;  // a drive prefix
    size_t start = 0;
    while (start <= generic.size()) {
        size_t end = generic.find('/', start);
        if (end == std::string::npos) end = generic.size();
        // Compares whole elements: "a/../b" is refused at its second element, while "a..b" passes.
        if (generic.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

std::vector<std::string> ParseDirectory(const std::string& root, const std::string& path, bool listFolders,
                                        bool listFiles) {
    std::vector<std::string> result;
    // Joined without a separator, so root must bring its own final slash.
    const std::string folder = root + path;
    // Without drive letters there is no list of drives to give for an empty folder text.
    if (folder.empty()) return result;
    if (!PathExists(folder)) {
        QOR_LOG_WARNING("Resource path '%s' does not exist", folder.c_str());
        return result;
    }
    // Items carry path but not root, so a returned folder can be passed back as path: "maps"
    // yields "maps/a.xml" or "maps/old/".
    const std::string prefix = (path.empty() || path.back() == '/') ? path : path + "/";
    std::error_code ec;
    // An error while stepping ends the loop, and the items found so far are returned. The order is
    // whatever the file system gives, so a caller that needs a fixed one must sort.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const bool regular = it->is_regular_file(statusError);
        std::string item = prefix + it->path().filename().string();
        if (regular) {
            if (listFiles) result.push_back(std::move(item));
        } else if (listFolders) {
            result.push_back(std::move(item) + "/");
        }
    }
    return result;
}

}  // namespace QOREngine
