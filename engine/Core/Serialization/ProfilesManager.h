#pragma once
// The players: at start-up the player list and every player's state file are read and their
// checksums verified, one Profile per intact player is built and the current one selected; its
// preferences drive the audio volumes, the mouse cursor and the window. Players are added,
// deleted and saved on request. A damaged file is never deleted: it is moved into a dated
// "corrupted-..." subfolder of the data folder, so the player's progress can be recovered.
// Files are written atomically (a temporary file renamed over the old one).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"
#include "Core/Serialization/Profile.h"
#include "Core/Singleton.h"
#include "ResourceManager/XMLDocument.h"

namespace QOREngine {

// The audio categories the preferences drive. The application connects its audio manager;
// without one, volumes are neither applied nor read back.
class AudioVolumeControl {
public:
    virtual ~AudioVolumeControl() = default;
    virtual void setSoundVolume(float volume) = 0;
    virtual void setAmbientVolume(float volume) = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual void setVoiceVolume(float volume) = 0;
    virtual float getSoundVolume() const = 0;
    virtual float getMusicVolume() const = 0;
    virtual float getVoiceVolume() const = 0;
};

// Scripts reach it through the global ProfilesManager, a checked pointer: a script still running
// after the manager went (late in shutdown) gets a Lua error.
class ProfilesManager : public Validated, public Singleton<ProfilesManager> {
public:
    using ProfileList = std::vector<Profile*>;

    static const char* const kListCorrupted;     // "profiles list corrupted"
    static const char* const kProfileCorrupted;  // "profile corrupted:" (followed by the name)

    void initSingleton() override;

    // Start-up loading (also run by the constructor); always true.
    bool init();
    // Writes the current player's state file, the file of every other listed player whose file
    // is missing or whose state changed since it was written, then the list; false when a file
    // could not be written (the old file then stays as it was).
    bool save();

    const ProfileList& getProfiles() const { return m_profiles; }
    std::string getLastProfilesLoadResult() const { return m_lastLoadResult; }
    void resetLastProfilesLoadResult() { m_lastLoadResult.clear(); }
    Profile* getCurrentProfile() const { return m_current.get(); }
    // Makes the profile current and applies its preferences. A profile made elsewhere (a script's)
    // is held by the manager while it is current.
    void setCurrentProfile(Profile* profile);
    // The first profile whose name matches ignoring ASCII case.
    Profile* getProfile(const std::string& name) const;
    // A new player (not current, nothing written), starting empty; null when the name is taken
    // (ignoring ASCII case) or cannot be a file name. A state file left under the name is moved
    // aside like a damaged one.
    Profile* addProfile(const std::string& name);
    // Deletes the player of exactly that name and its state file; the last profile becomes
    // current when the current one went.
    bool deleteProfile(const std::string& name);
    void activatePreferences(const Preferences* preferences);

    // The file checks: a document that did not parse, whose stored checksum is missing, not a
    // number or different from the checksum of the last root child of that name is corrupted.
    static bool isCorrupted(const XMLDocument& document, const std::string& elementName);
    static uint64_t getChecksum(const XMLDocument::ElementPtr& element);

    const std::string& getDataFolder() const { return m_dataFolder; }
    const std::string& getPlayersFile() const { return m_playersFile; }
    // The state file of a player name ("" for a name that cannot be a file name).
    std::string getStateFilePath(const std::string& name) const;

    static void setAudioVolumeControl(AudioVolumeControl* control);
    static AudioVolumeControl* getAudioVolumeControl();

protected:
    ProfilesManager();
    ~ProfilesManager() override;

private:
    // The state file's document as a save writes it.
    void buildStateDocument(const Profile& profile, XMLDocument& document) const;
    // Writes it (atomically) unless always is false and the file holds that text already.
    bool writeStateFile(const Profile& profile, bool always);
    // Moves the files into a new dated subfolder of the data folder, each with a warning row that
    // calls it what; a file that cannot be moved stays where it is.
    void quarantine(const std::vector<std::string>& paths, const char* what = "damaged file") const;
    void removeStaleTemporaryFiles() const;
    void refreshFromLiveSettings(Preferences& preferences) const;

    std::string m_dataFolder;
    std::string m_playersFile;
    std::string m_saveKey;
    std::string m_lastLoadResult;
    std::vector<std::shared_ptr<Profile>> m_owned;  // the list, owning
    ProfileList m_profiles;                          // the same, as scripts see it
    std::shared_ptr<Profile> m_current;
    std::map<const Profile*, std::string> m_written;  // each player's file text as last read or written
};

}  // namespace QOREngine
