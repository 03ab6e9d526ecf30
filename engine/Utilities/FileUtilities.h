#pragma once
// Path splitting, file-system tests and folder listings. Engine paths use "/" as separator;
// folder paths usually end with "/"; resource paths are relative to the data root.
#include <cstring>
#include <string>
#include <vector>

namespace QOREngine {

// The text after the last dot of the last path element, without the dot ("" when none).
std::string ExtractFileExtention(const std::string& path);
// The text with its ASCII letters in lower case (other bytes, UTF-8 included, unchanged).
std::string ToLowerASCII(std::string text);
// The last path element without its extension; a trailing "/" is ignored; a name that begins
// with its only dot (".hidden") is returned whole.
std::string ExtractFileName(const std::string& path);
// The path without its last element, ending in "/" unless empty.
std::string GetParentFolderPath(const std::string& path);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// Creates every missing folder of the path; true when a folder was created.
bool CreateDirectories(const std::string& path);
// The same for a file about to be written there: 0 when the folder is there (or made now), else
// the error number of the folder that could not be made (EROFS, EACCES...), which is why a file
// cannot be made in it (its own creation would only say ENOENT).
int MakeFolderFor(const std::string& folder);
// Deletes a file or an empty folder; true when something was deleted.
bool RemoveFile(const std::string& path);
// A read or write that signals interrupt this many times in a row is taken as failed (EINTR): a
// signal storm must not hold the start or a save for good.
constexpr int kMaxInterruptedCalls = 100;
// Writes all of the text to the descriptor (a write cut short goes on, a signal storm is bounded
// as above); 0 once all of it was written, else the error number. No allocation and no lock:
// fit for a process between fork and exec and for a signal handler.
int WriteAllText(int descriptor, const char* text, size_t size);
inline int WriteAllText(int descriptor, const char* text) { return WriteAllText(descriptor, text, std::strlen(text)); }

// Every backslash turned into "/".
std::string MakeGenericPath(const std::string& path);
// Drops one leading "/", then turns each "//" into "/" in one left-to-right pass.
std::string NormalizePath(const std::string& path);

// Whether a resource or storage-relative name stays inside its folder: not absolute (after
// one leading "/" is dropped), no drive prefix, no ".." element. Backslashes count as "/".
bool IsSafeRelativePath(const std::string& path);

// Lists root + path (plain concatenation), unsorted and not recursive. Each item is path,
// a "/" when path does not end with one, and the entry name; folders get a closing "/".
// A missing folder logs a warning and gives an empty list.
std::vector<std::string> ParseDirectory(const std::string& root, const std::string& path, bool listFolders,
                                        bool listFiles);

}  // namespace QOREngine
