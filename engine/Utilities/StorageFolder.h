#pragma once
// Where the game keeps its own files: the players' files, screenshots, the files scripts save,
// the console's history and the logs. One place knows the storage folder, and every writer asks
// it when it writes: no writer keeps a copy of the path from the start.
//
// A per-user folder is its path. A folder inside the game's own folder (the executable's folder,
// where no per-user folder could be written) is wherever the game's folder is now: the game's
// folder moved or renamed while the game runs takes it along, and the next start from there finds
// what was saved, as long as the game's folder holds the game: once its executable went (the
// folder is being moved to another disk, copied and then deleted, or deleted) nothing is made or
// written there any more.
#include <cstdint>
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
    // The same, but for a folder in a game's folder that cannot be reached by a path now (removed
    // while the game runs): where that folder was last. Writes no row.
    std::string lastPath() const;
    // What is at the place now: 0 with the folder's device and inode, or the error of the look
    // (ENOTDIR: not a folder). A folder in the game's folder is looked up through the descriptor
    // held on that folder, wherever it is now; `path` (path()) is looked at where there is none.
    int look(const std::string& path, uint64_t& device, uint64_t& inode) const;
    // Makes the folder and those on its way: 0, or the error of the one that could not be made
    // (`why`, when given, then says what stands in the way where the error alone does not). A
    // folder in the game's folder is made through the descriptor held on that folder, never at a
    // path the folder had before, and only while the folder holds the game
    // (GameFolder::holdsTheGame): never inside a game's folder being moved away or deleted. Writes
    // no row.
    int make(std::string* why = nullptr) const;

private:
    bool m_inGameFolder = false;
    std::string m_path;  // the fixed path, or the part inside the game's folder
};

// The game's own folder, followed while the game runs (through a descriptor held on it: a rename
// moves its path along).
namespace GameFolder {
// The folder at the start ("" forgets it), and the file name of the game's executable in it (""
// for none: the folder then always counts as holding the game).
void set(const std::string& folder, const std::string& executable = "");
// Its path now, ending in "/"; the path it had at the start when it cannot be followed (no /proc).
// Empty when it was removed or cannot be reached by a path (its file system unmounted), `why`
// then saying so. Writes no row.
std::string path(std::string* why = nullptr);
// Its path now, or where it was last when it cannot be reached by one (a removed folder's last
// path; the path at the start when even that is not known). Writes no row.
std::string lastPath();
// Whether the folder still holds the game: the executable is still in it. A folder moved to
// another disk (copied, then deleted) or deleted loses it. True where nothing says otherwise (no
// executable named, no descriptor, a look that fails for another reason than its absence);
// `why`, when false, says why. One look, made at a write: nothing per frame. Writes no row.
bool holdsTheGame(std::string* why = nullptr);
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
// too). Empty, with an error row, when the folder cannot be reached or made, or is in a game's
// folder that no longer holds the game; empty without a row when there is no storage folder.
// A writer makes the folders it needs there with makeFolderInside.
std::string pathForWriting();
// For a writer given `storage` by pathForWriting: makes `folder` inside it, the folders below it
// one at a time. The storage folder itself is made only while `storage` is still its path (one
// never made at its place yet, or removed a moment ago; in the game's folder through the folder's
// descriptor), nothing is made in a game's folder that no longer holds the game, and what lies
// above the storage folder never: a path gone stale as the game's folder was renamed
// makes nothing at the old place (ENOENT). A folder not inside `storage` is made as MakeFolderFor
// makes one. 0, or the error of the folder that could not be made.
int makeFolderInside(const std::string& storage, const std::string& folder);
// For a writer whose caller gave it the file's path (a script's game state, profile or XML
// document, rather than a path built on pathForWriting): whether `file` lies inside the storage
// folder (where it is now, or where it was last when the game's folder holding it was removed).
// When it does, `storage` is pathForWriting's answer: "" (a row said why) when nothing may be
// written there now; else the writer makes the file's folders with makeFolderInside(storage, ...)
// and asks writtenWhereTheGameIs after the write, as every writer into the storage folder does.
// False (and `storage` "") for a file elsewhere.
bool holdsFile(const std::string& file, std::string& storage);
// After a write into the storage folder: false, with a row saying where `what` went, when
// the folder is in the game's own folder and that folder no longer holds the game (its executable
// went while the write ran: the next start does not look there). True otherwise: a per-user
// storage folder is where the next start looks whatever became of the game's folder.
bool writtenWhereTheGameIs(const std::string& what);
// What runs, on the writer's thread, once the storage folder was found gone and made again (null:
// nothing).
using MadeAgainHandler = void (*)();
void setMadeAgainHandler(MadeAgainHandler handler);
}  // namespace StorageFolder

}  // namespace QOREngine
