#pragma once
// One player: a name (kept exactly), the player's progress and settings. Profiles are shared:
// the profiles manager's list, its current profile and scripts may each hold one, so a profile
// deleted from the list stays valid for whoever still holds it; scripts reach it through checked
// pointers.
#include <memory>
#include <string>

#include "Core/Pointers/RefCounted.h"
#include "Core/Serialization/GameState.h"
#include "Core/Serialization/Preferences.h"

namespace QOREngine {

class Profile : public Validated, public std::enable_shared_from_this<Profile> {
public:
    // The game state starts empty with the path and key; reading the file is the caller's.
    Profile(const std::string& name, const std::string& path, const std::string& key = std::string());

    const std::string& getName() const { return m_name; }
    GameState& getGameState() { return m_gameState; }
    const GameState& getGameState() const { return m_gameState; }
    Preferences& getPreferences() { return m_preferences; }
    const Preferences& getPreferences() const { return m_preferences; }

private:
    std::string m_name;
    GameState m_gameState;
    Preferences m_preferences;
};

}  // namespace QOREngine
