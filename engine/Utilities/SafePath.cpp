/*
 * Keeps paths given by callers inside a chosen folder and puts finished files in place whole.
 * ResolvePathInside tests a path by its text first, then again with symbolic links followed, and
 * makes parent folders only after both tests pass. LiesBelowFolder judges by text alone, so
 * neither path has to exist. CopyFileReplacing reads its source and leaves the writing to
 * WriteFileReplacing. No state is kept between calls.
 */
#include "Utilities/SafePath.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Core/Log/Log.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/StorageFolder.h"

namespace fs = std::filesystem;

namespace QOREngine {

namespace {

// Compares whole path elements rather than characters, so "/a/bc" does not start with "/a/b".
bool startsWith(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) continue;  // the trailing "" of a folder ending in "/"
        if (p == path.end() || *p != *q) return false;
    }
    return true;
}

}  // namespace

bool LiesBelowFolder(const std::string& folder, const std::string& path) {
    std::error_code error;
    fs::path base = fs::absolute(fs::path(folder), error);
    if (error) base = fs::path(folder);
    fs::path target = fs::absolute(fs::path(path), error);
    if (error) target = fs::path(path);
    base = base.lexically_normal();
    target = target.lexically_normal();
    // Two equal paths give "." as the relative path, which is how the folder itself is left out.
    return startsWith(target, base) && target.lexically_relative(base) != fs::path(".");
}

bool ResolvePathInside(const std::string& folder, const std::string& relative, std::string& resolved,
                       const char* what, bool createParents) {
    std::string generic = MakeGenericPath(relative);
    fs::path normal = fs::path(generic).lexically_normal();
    // An absolute path stands for its place below the folder when it lies there once normalised;
    // any other ends up with a leading ".." and is refused below like a relative one.
    if (normal.has_root_directory() && !folder.empty()) {
        std::error_code error;
        fs::path base = fs::absolute(fs::path(folder), error).lexically_normal();
        if (!error) {
            if (!base.has_filename()) base = base.parent_path();
            // With the folder "/data/save/", "/data/save/x/a.txt" becomes "x/a.txt", while
            // "/data/other" becomes "../other" and fails the first-element test below.
            normal = normal.lexically_relative(base);
            generic = normal.generic_string();
        }
    }
    // The search for ':' catches drive prefixes where the platform takes "C:" for an ordinary
    // name, not a root.
    bool refused = generic.empty() || normal.empty() || normal.has_root_name() || normal.has_root_directory() ||
                   generic.find(':') != std::string::npos;
    if (!refused) {
        const std::string first = normal.begin()->string();
        // Normalising leaves any remaining ".." at the front ("a/../../b" becomes "../b"), so the
        // first element is enough to look at. An empty last element means the path ends in "/" and
        // names no file.
        refused = first == ".." || first == "." || normal.filename().empty();
    }
    if (!refused && folder.empty()) refused = true;
    fs::path full;
    if (!refused) {
        const fs::path base = fs::path(folder).lexically_normal();
        full = (base / normal).lexically_normal();
        std::error_code error;
        // The file may not exist yet, so only the existing part has its links followed; a link
        // inside the folder that points elsewhere is caught here.
        const fs::path realBase = fs::weakly_canonical(base, error);
        const fs::path realFull = error ? fs::path() : fs::weakly_canonical(full, error);
        refused = error || !startsWith(realFull, realBase) || realFull == realBase;
    }
    if (refused) {
        QOR_LOG_ERROR("%s: the path '%s' leaves its folder; refused.", what, relative.c_str());
        return false;
    }
    if (createParents) {
        const int error = StorageFolder::makeFolderInside(folder, full.parent_path().string());
        if (error != 0) {
            QOR_LOG_ERROR("%s: cannot create the folder of '%s': %s", what, relative.c_str(), std::strerror(error));
            return false;
        }
    }
    // Set only on success, and to the path as normalised by text, with its links not replaced.
    resolved = full.string();
    return true;
}

bool IsPlainFileName(const std::string& name) {
    // Backslashes are refused too, since ResolvePathInside would read them as "/".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

bool WriteFileReplacing(const std::string& target, const std::vector<uint8_t>& bytes) {
    const std::string temporary = target + ".tmp-copy";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the test so that errors of buffered bytes show; the block then closes the
        // file before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            QOR_LOG_ERROR("Cannot write '%s'.", target.c_str());
            return false;
        }
    }
    std::error_code error;
    // Until this step an existing target keeps its old content.
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        QOR_LOG_ERROR("Cannot write '%s': %s", target.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        QOR_LOG_ERROR("Copying '%s': cannot open the source.", source.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        QOR_LOG_ERROR("Copying '%s': cannot read the source.", source.c_str());
        return false;
    }
    // The source is in memory by now, so source and target may be the same file.
    return WriteFileReplacing(target, bytes);
}

}  // namespace QOREngine
