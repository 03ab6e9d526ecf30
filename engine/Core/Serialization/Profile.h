#pragma once
// One player: a name (kept exactly), the player's progress and settings. Profiles are shared
// (std::shared_ptr): the profiles manager's list, its current profile and scripts may each hold
// one, so a profile deleted from the list stays valid for whoever still holds it.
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

    const std::string& getName() const { return m_name; }
    GameState& getGameState() { return m_gameState; }
    const GameState& getGameState() const { return m_gameState; }
    Preferences& getPreferences() { return m_preferences; }
    const Preferences& getPreferences() const { return m_preferences; }

    // Public for the script property "gameState" (read and assigned as a whole).
    GameState m_gameState;

private:
    std::string m_name;
    Preferences m_preferences;
};

}  // namespace QOREngine
