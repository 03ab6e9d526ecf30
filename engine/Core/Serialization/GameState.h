#pragma once
// The player's progress: named lists of string values grouped by tags. Both maps are ordered by
// byte-wise comparison (upper case before lower case). A state present always holds at least one
// value; a tag may be empty. Files: GameState/Data/Tags/Tag[Name]/State[Name,Value], one State
// element per value.
//
// A game state is either free (made by a script or by C++ code, bound to any file) or a
// profile's own (held by its Profile). A profile's game state belongs to that player's state
// file: it keeps its path and key when another game state is assigned to it, and its save()
// writes the player's file (preferences and checksum included) through the profiles manager. A
// free game state writes the plain layout, but never over the players' own files.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"
#include "ResourceManager/XMLDocument.h"

namespace QOREngine {

class Profile;

extern const char* const DEFAULT_TAG_NAME;  // "Default"

class GameState {
public:
    // A record is Validated: a script that holds one (GameState:getState hands out the stored
    // record) reads and changes the state while it exists, and is refused with a Lua error once
    // the state is removed, its tag or the game state cleared or loaded again, the game state
    // assigned over or destroyed.
    class GameStateRecord : public Validated {
    public:
        void addValue(const std::string& value) { m_values.push_back(value); }
        bool hasValue(const std::string& value) const;
        // Removes the first equal value; an absent value is reported and nothing changes.
        void removeValue(const std::string& value);
        uint32_t getSize() const { return static_cast<uint32_t>(m_values.size()); }
        // Index past the end: reported, and an empty text.
        const std::string& operator[](uint32_t i) const;
        std::string get(uint32_t i) const { return (*this)[i]; }
        const std::vector<std::string>& values() const { return m_values; }
        std::vector<std::string>& values() { return m_values; }

    private:
        std::vector<std::string> m_values;
    };

    using States = std::map<std::string, GameStateRecord>;
    using Tags = std::map<std::string, States>;

    GameState() = default;
    // The path (and key) stored, then the file read; a missing or unreadable file leaves it empty.
    explicit GameState(const std::string& path, const std::string& key = std::string());
    // Filled from a document the caller has already read.
    GameState(const std::string& path, const XMLDocument& document, const std::string& key);
    virtual ~GameState();
    // A copy is always free: content, path and key, never the profile.
    GameState(const GameState& other);
    // The old records go first (their holders are refused), then the other's content is copied.
    // A free game state also takes the other's path and key; a profile's keeps its own, so that
    // the player's progress still goes to the player's file.
    GameState& operator=(const GameState& other);

    void addState(const std::string& state, const std::string& value, const std::string& tag = DEFAULT_TAG_NAME);
    void setState(const std::string& state, const std::string& value, const std::string& tag = DEFAULT_TAG_NAME);
    bool hasState(const std::string& state, const std::string& tag = DEFAULT_TAG_NAME) const;
    // The stored record itself. A missing state is reported and a detached empty record is
    // returned instead (never a shared one): what a caller adds to it goes nowhere.
    GameStateRecord& getState(const std::string& state, const std::string& tag = DEFAULT_TAG_NAME);
    void removeState(const std::string& state, const std::string& tag = DEFAULT_TAG_NAME);
    void removeStateValue(const std::string& state, const std::string& value, const std::string& tag = DEFAULT_TAG_NAME);
    // An empty tag removes every tag; a named tag is emptied and stays.
    void clear(const std::string& tag = std::string());

    // Replaces the content with the file's; false (content kept) when it cannot be read or parsed.
    bool load(const std::string& path);
    // Replaces the content with the document's "Data"/"Tags"; always true.
    bool load(const XMLDocument& document);
    // Appends the "Data"/"Tags" subtree of the content to parent.
    void saveToElement(const XMLDocument::ElementPtr& parent) const;
    // Writes the stored path (atomically); false, with an error row and the old file untouched,
    // when it cannot be written. A profile's game state writes the player's state file as the
    // profiles manager's save does (ProfilesManager::saveProfileFile); a free one the plain
    // document. A plain write over the player list or a listed player's state file is refused
    // with a warning row (false).
    bool save() const;
    // To another path: the plain document (a copy the script asked for), refused like the above
    // on the players' own files; the stored path stays. A profile's game state given its own
    // file saves as save() does.
    bool save(const std::string& path) const;

    const Tags& getTags() const { return m_tags; }
    const std::string& getPath() const { return m_path; }
    const std::string& getKey() const { return m_key; }
    // For a free game state only: a profile's keeps its file and key (reported, nothing changes).
    void setPath(const std::string& path);
    void setKey(const std::string& key);

protected:
    // Records why the records of these states go, for scripts that still hold one.
    static void noteRemoval(States& states, const std::string& cause);
    void removeAllTags(const std::string& cause);
    bool savePlain(const std::string& path) const;

    Tags m_tags;
    std::string m_path;
    std::string m_key;
    GameStateRecord m_detached;

private:
    friend class Profile;  // binds its own game state to itself
    Profile* m_profile = nullptr;
};

}  // namespace QOREngine
