#pragma once
// Paths that scripts give for writing or deleting files are resolved inside the folder they
// are meant for (the storage folder, a user folder): paths that leave the folder (absolute paths
// elsewhere, drive prefixes, ".." elements) are refused with an error row.
#include <cstdint>
#include <string>
#include <vector>

namespace QOREngine {

// folder + relative, lexically normalised, when it stays inside folder (also after symbolic
// links are followed as far as they exist). An absolute path is accepted when, lexically
// normalised, it lies below folder: it is then taken relative to folder and checked the same
// way. `what` names the caller in the error row. With createParents the missing folders between
// folder and the file are made (StorageFolder::makeFolderInside: `folder` itself only while it is
// the storage folder's path now). False when refused.
bool ResolvePathInside(const std::string& folder, const std::string& relative, std::string& resolved,
                       const char* what, bool createParents);

// Whether `path` lies below `folder` (not the folder itself), element by element once both are
// made absolute and lexically normalised; symbolic links are not followed.
bool LiesBelowFolder(const std::string& folder, const std::string& path);

// A plain file name: no folder separator, not "." or "..", not empty.
bool IsPlainFileName(const std::string& name);

// Writes the bytes to a temporary file next to the target and renames it into place (an
// existing target is replaced; a failed write leaves no partial file). Logs and answers false on
// failure.
bool WriteFileReplacing(const std::string& target, const std::vector<uint8_t>& bytes);
// The same with the bytes of a file.
bool CopyFileReplacing(const std::string& source, const std::string& target);

}  // namespace QOREngine
