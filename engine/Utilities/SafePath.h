#pragma once
// Paths that scripts give for writing or deleting files are resolved inside the folder they
// are meant for (the storage folder, a user folder): absolute paths, drive prefixes and ".."
// elements that leave the folder are refused with an error row.
#include <string>

namespace QOREngine {

// folder + relative, lexically normalised, when it stays inside folder (also after symbolic
// links are followed as far as they exist). `what` names the caller in the error row. With
// createParents the missing folders between folder and the file are made. False when refused.
bool ResolvePathInside(const std::string& folder, const std::string& relative, std::string& resolved,
                       const char* what, bool createParents);

// A plain file name: no folder separator, not "." or "..", not empty.
bool IsPlainFileName(const std::string& name);

// Copies a file by writing a temporary file next to the target and renaming it into place
// (an existing target is replaced). Logs and answers false on failure.
bool CopyFileReplacing(const std::string& source, const std::string& target);

}  // namespace QOREngine
