#pragma once
// Where the game keeps its own files: the players' files, screenshots, the files scripts save,
// the console's history and the logs. One place knows the storage folder, and every writer asks
// it when it writes: no writer keeps a copy of the path from the start.
//
// A per-user folder is its path. A folder inside the game's own folder (the executable's folder,
// where no per-user folder could be written) is wherever the game's folder is now: the game's
// folder moved or renamed while the game runs takes it along, and the next start from there finds
// what was saved.
#include <string>

namespace QOREngine {

// A folder of the game's own: a fixed path, or one inside the game's own folder.
class FolderPlace {
public:
    FolderPlace() = default;
    // The folder at a fixed path, kept as given ("" for none).
    static FolderPlace at(const std::string& path);
    // The folder `relative` inside the game's own folder ("" for the game's folder itself).
    static FolderPlace inGameFolder(const std::string& relative);
    // The folder `name` (ending in "/") inside this one.
    FolderPlace inside(const std::string& name) const;

    bool empty() const { return !m_inGameFolder && m_path.empty(); }
    bool isInGameFolder() const { return m_inGameFolder; }
    // The folder's path now: the fixed path as given, or the game's folder as it is now followed by
    // the relative part. Empty for none, or when the game's folder cannot be reached by a path now
    // (`why`, when given, then says why). Writes no row.
    std::string path(std::string* why = nullptr) const;

private:
    bool m_inGameFolder = false;
    std::string m_path;  // the fixed path, or the part inside the game's folder
};

// The game's own folder, followed while the game runs (through a descriptor held on it: a rename
// moves its path along).
namespace GameFolder {
// The folder at the start ("" forgets it).
void set(const std::string& folder);
// Its path now, ending in "/"; the path it had at the start when it cannot be followed (no /proc).
// Empty when it was removed or cannot be reached by a path (its file system unmounted), `why`
// then saying so. Writes no row.
std::string path(std::string* why = nullptr);
}  // namespace GameFolder

namespace StorageFolder {
// The storage folder ("" or an empty place forgets it). The folder found there now is taken as
// the one the game writes to.
void set(const FolderPlace& place);
void set(const std::string& path);
FolderPlace place();
// Its path now ("" when there is none, or it cannot be reached): for reading and for names.
std::string path();
// Its path now for a writer: when the folder is gone (moved or removed while the game runs, or
// another one made in its place), one row says so, the folder is made again at its place and the
// handler below runs (every player's file is written again, the folder's other files being gone
// too). Empty, with an error row, when the folder cannot be reached or made; empty without a row
// when there is no storage folder.
std::string pathForWriting();
// What runs, on the writer's thread, once the storage folder was found gone and made again (null:
// nothing).
using MadeAgainHandler = void (*)();
void setMadeAgainHandler(MadeAgainHandler handler);
}  // namespace StorageFolder

}  // namespace QOREngine
