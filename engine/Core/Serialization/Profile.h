#pragma once
// One player: a name (kept exactly), the player's progress and settings. Profiles are shared
// (std::shared_ptr): the profiles manager's list, its current profile and scripts may each hold
// one, so a profile deleted from the list stays valid for whoever still holds it.
//
// The game state is bound to this profile for the profile's whole life: it keeps the path and
// key the profile was made with (assigning another game state copies only the content), and its
// save() writes the player's state file (see GameState).
#include <memory>
#include <string>

#include "Core/Serialization/GameState.h"
#include "Core/Serialization/Preferences.h"

namespace QOREngine {

class Profile : public std::enable_shared_from_this<Profile> {
public:
    // The game state reads its file at once (without a key: plain text). The preferences start at
    // the defaults whatever the file holds; the profiles manager loads them afterwards.
    Profile(const std::string& name, const std::string& path, const std::string& key = std::string());
    // The game state filled from a state document already read.
    Profile(const std::string& name, const std::string& path, const XMLDocument& document, const std::string& key);
    // A profile is one player with one file: never copied.
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::string& getName() const { return m_name; }
    GameState& getGameState() { return m_gameState; }
    const GameState& getGameState() const { return m_gameState; }
    Preferences& getPreferences() { return m_preferences; }
    const Preferences& getPreferences() const { return m_preferences; }
    // The profiles manager's: the player's file is at another path now (the storage folder moved
    // with the game's folder while the game runs).
    void moveStateFile(const std::string& path) { m_gameState.m_path = path; }

private:
    GameState m_gameState;
    std::string m_name;
    Preferences m_preferences;
};

}  // namespace QOREngine
