#pragma once
// The players as the window's start-up needs them: the current profile (none until the player
// list is read) and its preferences' screen modes.
#include <memory>
#include <string>

#include "Core/Serialization/Profile.h"
#include "Core/Singleton.h"

namespace QOREngine {

class ProfilesManager : public Singleton<ProfilesManager> {
public:
    // The current profile, or null when none is chosen.
    Profile* getCurrentProfile() const { return m_currentProfile.get(); }
    void setCurrentProfile(std::shared_ptr<Profile> profile) { m_currentProfile = std::move(profile); }

protected:
    ProfilesManager() = default;

private:
    std::shared_ptr<Profile> m_currentProfile;
};

}  // namespace QOREngine
