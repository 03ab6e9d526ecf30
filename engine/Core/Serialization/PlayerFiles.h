#pragma once
// The players' files: where they live, which player names may become file names, the checksum
// that detects damaged or hand-edited files, how one is opened for reading, and the C-locale
// text forms of numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "ResourceManager/DataStream.h"

namespace QOREngine {
namespace PlayerFiles {

// The 32-bit checksum of a text: h = 0, then for each byte v (read as a signed 8-bit number and
// widened): h ^= v + 0x9E3779B9 + (h << 6) + (h >> 2), all modulo 2^32.
uint32_t checksum(const std::string& text);
// The stored form (decimal, no sign, no leading zeros) and its strict reading: false for any text
// that is not an unsigned decimal number up to 2^64-1 (a value above 2^32-1 never matches).
std::string checksumText(uint64_t value);
bool parseChecksum(const std::string& text, uint64_t& value);

// "prf" with a save key, "xml" without.
std::string extension(const std::string& saveKey);
// The data folder: the storage folder (ending with a separator) + "data/".
std::string dataFolder(const std::string& storagePath);
std::string playersFilePath(const std::string& dataFolder, const std::string& saveKey);

// Player names become file names: empty names, "." and "..", names holding "/", "\" or a control
// byte, and names over kMaxNameBytes bytes are refused.
const size_t kMaxNameBytes = 128;
bool isValidPlayerName(const std::string& name);
// data folder + name + "_state." + extension, or "" for a refused name or a path that would
// leave the data folder.
std::string stateFilePath(const std::string& dataFolder, const std::string& name, const std::string& saveKey);
// Whether the path names a file directly inside the folder (compared after normalising "." and
// ".." lexically).
bool isDirectlyInside(const std::string& folder, const std::string& path);
// Whether two paths name one file: equal after normalising "." and ".." lexically, or, when both
// exist, the same file (links, a folder reached two ways, a file system that ignores case).
bool sameFile(const std::string& a, const std::string& b);

// Whether something is at a path, as far as the system can tell: a failed look (a network home
// folder answering ESTALE or EIO, memory short) is not an answer that nothing is there.
enum class Presence {
    There,    // something is at the path
    Absent,   // nothing is (ENOENT), or a folder on the way is not a folder (ENOTDIR)
    Unknown,  // the look failed with another error
};
struct PathLook {
    Presence presence = Presence::Absent;
    int error = 0;         // Unknown: the system's error
    bool regular = false;  // There: a regular file (links followed)
    uint64_t device = 0, inode = 0, size = 0;
};
PathLook lookAt(const std::string& path);
// The names in a folder, "." and ".." left out. A missing folder has none, without an error;
// false, with the system's error text, when it cannot be listed (or not to its end: the names
// read so far are kept).
bool listFolder(const std::string& folder, std::vector<std::string>& names, std::string& error);

// What opening a players' file for reading found. A file that is there but cannot be read must
// never be taken for a missing one: the exit save would write a fresh file over the player's.
enum class FileAccess {
    Missing,     // nothing at the path (or a folder on the way is not a folder)
    Readable,    // a regular file, opened
    Unreadable,  // something is there that cannot be read as a file
};
struct OpenedFile {
    FileAccess access = FileAccess::Missing;
    // Why an unreadable file cannot be read: the system's error text, "a directory", "a named
    // pipe", "a symbolic link to a missing file" or "not a regular file".
    std::string reason;
    // The readable file, at its start, and which file it was (device, inode, size and the time
    // it was last written, in nanoseconds since the epoch).
    Ptr<DataStream> stream;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0;
};
// Opens the path once, without blocking (a named pipe with no writer) and without making it the
// process's terminal, then asks the opened descriptor what it is: the answer and the stream read
// are the same file, whatever changes at the path meanwhile.
OpenedFile openForReading(const std::string& path);

// Numbers in the C locale, whatever the process locale: floats as "%.9g" writes them ("nan",
// "-nan", "inf", "-inf" included), bools as "1"/"0".
std::string formatFloat(float value);
bool parseFloat(const std::string& text, float& value);
std::string formatBool(bool value);
// The last character is 1 (true) or 0 (false), every one before it 0, with an optional leading
// "+", or "-" for false. Words are refused.
bool parseBool(const std::string& text, bool& value);

}  // namespace PlayerFiles
}  // namespace QOREngine
