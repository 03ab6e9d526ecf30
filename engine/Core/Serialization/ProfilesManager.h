#pragma once
// The player profiles as the window's start-up needs them: the current profile (none until the
// profiles layer loads the list) and its preferences' screen modes.
#include <memory>
#include <string>

#include "Core/Singleton.h"

namespace QOREngine {

struct Preferences {
    float m_musicVolume = 0.5f;
    float m_soundVolume = 0.5f;
    float m_voiceVolume = 0.5f;
    bool m_fullscreen = true;
    bool m_widescreen = false;
    bool m_customCursor = true;
};

struct Profile {
    std::string m_name;
    Preferences m_preferences;
};

class ProfilesManager : public Singleton<ProfilesManager> {
public:
    // The current profile, or null when none is chosen.
    Profile* getCurrentProfile() const { return m_currentProfile.get(); }
    void setCurrentProfile(std::unique_ptr<Profile> profile) { m_currentProfile = std::move(profile); }

protected:
    ProfilesManager() = default;

private:
    std::unique_ptr<Profile> m_currentProfile;
};

}  // namespace QOREngine
