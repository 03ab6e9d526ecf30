#pragma once
// The players: at start-up the player list and every player's state file are read and their
// checksums verified, one Profile per intact player is built and the current one selected; its
// preferences drive the audio volumes, the mouse cursor and the window. Players are added,
// deleted and saved on request. A damaged file is never deleted: it is moved into a dated
// "corrupted-..." subfolder of the data folder, so the player's progress can be recovered.
// Files are written atomically (a temporary file renamed over the old one).
//
// One file, one writer: a listed player's state file is written only for that listed profile.
// Another profile object on the same file (one a script made, or one deleted from the list and
// still held) is refused with a warning row when it would be written, and so is a plain game
// state's save over a listed player's file or the player list.
//
// A players' file that is there but cannot be read (no permission, a directory, a named pipe, a
// link to nothing...) is never taken for a missing one and never written over:
// - the player list: one error row, no player is loaded from it, and the whole run writes, moves
//   and deletes none of the players' files (players added are kept in memory only; every save
//   answers false with an error row). Once the list can be read again every player is back.
// - a listed player's state file (or one not found this run): that player is not loaded (not in
//   getProfiles, getProfile answers null) but stays in the saved list at its place, still current
//   there when it was and no other player was made current; its name cannot be added again and
//   its file is never written, moved or deleted.
//
// An intact state file is never dropped or moved aside because this run's list does not name it
// (a list lost, damaged or not found once): each start looks through the data folder for state
// files the list does not name and lists each intact one again, with its progress. Without a
// usable list, the player whose file was written last becomes current. One that cannot be read is
// left as it is, and its name cannot be added that run.
//
// The save key: a list that fails its check while every state file beside it fails too (and the run
// has a key) was most likely written under another save key, not damaged. It is handled as an
// unreadable list: one error row that says so, no player loaded, nothing written, moved or deleted
// this run, so that a start with the key that wrote them finds every player. Without a list of the
// run's own kind, an update that added a save key finds the plain list: its intact players are
// taken over, read from the plain files and written into keyed ones at once (a row names them), but
// for a name a keyed player already has; the plain files stay as they were. An update that removed
// the key cannot read the keyed files: a row says so, and they stay for a run with the key. A run
// with no player that found no list writes none.
//
// A save answers true only when it wrote (or found unchanged) every listed player's file. A
// player whose file could not be written stays listed unless its file is certainly not there;
// a failed look at a file is not taken for a missing file.
#include <atomic>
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

namespace PlayerFiles {
struct OpenedFile;
}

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
    static const char* const kListUnreadable;    // "profiles list unreadable"

    void initSingleton() override;

    // Start-up loading (also run by the constructor); always true.
    bool init();
    // Writes the current player's state file, the file of every other listed player whose file
    // is missing, changed since it was written, replaced by another writer or cannot be looked
    // at, then the list; false when a file could not be written (the old file then stays as it
    // was) or was refused (a current profile from elsewhere on a listed player's file). Nothing
    // is written, and the answer is false with an error row, while the player list cannot be
    // read, and after an exception came out of reading them (the game's end when memory fails
    // inside the read: the list saved would be without them).
    bool save();

    // The players' save of the game's immediate end (see ImmediateEnd.h), on whichever thread
    // carries it out. The players' files are written by one thread at a time (a save on the
    // thread that is inside one, the end from inside a save, goes on as a part of it): an end on
    // another thread while a save is under way does not wait for it (it may be the save that does
    // not return) and writes nothing. From the end's save on, no other thread saves the players
    // until the process ends.
    enum class EndSave { Saved, Failed, UnderWay, NoPlayers };
    static EndSave saveAtTheEnd();

    const ProfileList& getProfiles() const { return m_profiles; }
    // What the last start-up found wrong: "" (nothing), kListCorrupted (the list and any damaged
    // state file were moved aside, the intact players listed again), kProfileCorrupted followed
    // by a player's name (the last player dropped for a damaged state file) or kListUnreadable
    // (the list is there but cannot be read, or it and every state file fail under this run's save
    // key: nothing is loaded from it or written this run). A
    // player whose state file cannot be read or is not found is reported by its error row only.
    std::string getLastProfilesLoadResult() const { return m_lastLoadResult; }
    void resetLastProfilesLoadResult() { m_lastLoadResult.clear(); }
    Profile* getCurrentProfile() const { return m_current.get(); }
    // Makes the profile current and applies its preferences. A profile made elsewhere (a script's)
    // is held by the manager while it is current.
    void setCurrentProfile(Profile* profile);
    // The first profile whose name matches ignoring ASCII case.
    Profile* getProfile(const std::string& name) const;
    // A new player (not current, nothing written); null when the name is taken (ignoring ASCII
    // case; a player whose file cannot be read holds its name too) or cannot be a file name. An
    // intact state file left under the name gives the player its progress; a damaged one is moved
    // aside (when it cannot be, or the file cannot be read, the name is refused this run) and the
    // player starts empty. While the player list cannot be read the player starts empty and any
    // file there is left as it is (it may still be a player's).
    Profile* addProfile(const std::string& name);
    // Deletes the player of exactly that name and its state file (kept while the player list
    // cannot be read); the last profile becomes current when the current one went.
    bool deleteProfile(const std::string& name);
    void activatePreferences(const Preferences* preferences);

    // A profile's own game-state save: writes the profile's state file in the layout save()
    // writes (the current player's preferences refreshed from the live settings first), with its
    // game state's key, and remembers what it wrote. Refused (a warning row, false) when the file
    // is a listed player's and the profile is not that listed one, is the unreadable file of a
    // listed player, or is the player list; refused with an error row, whatever the file, while
    // the player list cannot be read. Without a profiles manager the file is written in the same
    // layout.
    static bool saveProfileFile(Profile& profile);
    // Whether a plain game-state document may be written to the path: false, with a warning row,
    // for the player list and the state file of a listed player (readable or not), and for any
    // file directly inside the data folder while the player list cannot be read (true without a
    // manager).
    static bool mayWritePlainFile(const std::string& path);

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
    // What the manager last read from or wrote to a listed player's file (a profile's file never
    // changes), and which file that was (device, inode and size): a file another writer replaced
    // or rewrote since then is written again. Times are not compared, so a file merely touched is
    // left alone.
    struct FileStamp {
        bool exists = false;  // a regular file was there (false too when the look failed)
        uint64_t device = 0, inode = 0, size = 0;
        bool operator==(const FileStamp& other) const;
    };
    struct Written {
        std::string text;
        FileStamp stamp;
    };
    static FileStamp stampOf(const std::string& path);

    // A player whose state file cannot be opened this run (there but unreadable, or not found):
    // not loaded, its file left alone, its name kept from others. A listed one's entry is written
    // back into the list before the loaded player at index position (the number of loaded
    // players listed before it); an unlisted one (a state file beside the list that the list
    // does not name) stays out of the list, to be looked for again at the next start.
    struct HeldPlayer {
        std::string name;
        std::string path;
        std::string reason;
        size_t position = 0;
        bool listed = true;
    };

    // The state file's document as a save writes it.
    static void buildStateDocument(const Profile& profile, XMLDocument& document);
    // Its text, from the profile's game state and preferences; false, with an error row, when
    // the profile has no state file.
    static bool buildStateText(const Profile& profile, std::string& text);
    // Writes it (atomically) unless always is false and the file still holds that text as last
    // written. Refused for a file that belongs to another (listed) player.
    bool writeStateFile(const Profile& profile, bool always);
    // A player read from its state file (opened and found intact), appended to the list.
    Profile* addLoadedPlayer(const std::string& name, const std::string& path, const XMLDocument& state,
                             const PlayerFiles::OpenedFile& file);
    // The state files of the data folder's listing that the list does not name: each intact one
    // is listed again with its progress, each that cannot be read is held (unlisted), and each
    // damaged one is added to damaged when that is given (else left as it is). When the list
    // was lost, the one written last becomes current.
    void findUnlistedPlayers(const std::vector<std::string>& folderNames, bool listLost,
                             std::vector<std::string>* damaged);
    // The number of readable state files beside the list when each of them fails its check with
    // this run's save key (0 without a key, or when one passes): the likely cause is then the key.
    size_t stateFilesFailingTheKey(const std::vector<std::string>& folderNames) const;
    // Without a list of this run's kind: a plain list (this run has a save key) is taken over,
    // its intact players read from their plain files and written into keyed ones at once; a
    // keyed list (this run has none) cannot be read, and a row says so. The files of the other
    // kind are left as they are.
    void lookForPlayersOfTheOtherKind();
    bool isListed(const Profile* profile) const;
    // The listed profile whose state file the path names (null when none).
    const Profile* listedProfileWithFile(const std::string& path) const;
    // The listed profile whose state file has exactly this path (no look at the disk).
    const Profile* listedProfileWithPathText(const std::string& path) const;
    // The listed profile whose file, as last read or written, is the opened one (same device and
    // inode; null when none).
    const Profile* loadedProfileWithFile(const PlayerFiles::OpenedFile& file) const;
    // The held player whose state file the path names (null when none).
    const HeldPlayer* heldPlayerWithFile(const std::string& path) const;
    // Whether the path is a file that only the manager writes for itself: a listed player's state
    // file (owner: that player), a held player's (held: that one) or the player list (both null).
    bool isReservedFile(const std::string& path, const Profile*& owner, const HeldPlayer*& held) const;
    // Whether the player list could not be read this run; nothing is then written.
    bool isLocked() const { return !m_listUnreadable.empty(); }
    // Moves the files into a new dated subfolder of the data folder, each with a warning row that
    // calls it what; a file that cannot be moved stays where it is (an error row): false then.
    bool quarantine(const std::vector<std::string>& paths, const char* what = "damaged file") const;
    void removeStaleTemporaryFiles(const std::vector<std::string>& folderNames) const;
    void refreshFromLiveSettings(Preferences& preferences) const;
    // Before a write: the players' files follow the storage folder to where it is now (the
    // game's folder moved); false when it cannot be written (a row says why). Not for writing: the
    // folder is only looked up (a folder gone is not made again here).
    bool followStorageFolder(bool forWriting = true);
    // The storage folder was found gone and made again (StorageFolder's handler): every player's
    // file is written again, now or by the save under way.
    static void writeEveryPlayerAgain();

    std::string m_storageFolder;  // where the data folder is: the storage folder as last followed
    std::string m_dataFolder;
    std::string m_playersFile;
    std::string m_saveKey;
    std::string m_lastLoadResult;
    std::vector<std::shared_ptr<Profile>> m_owned;  // the list, owning
    ProfileList m_profiles;                          // the same, as scripts see it
    std::shared_ptr<Profile> m_current;
    std::map<const Profile*, Written> m_written;  // each player's file as last read or written
    std::string m_listUnreadable;                 // why the player list cannot be read ("" when it can)
    std::vector<HeldPlayer> m_held;               // in list order
    std::string m_heldCurrent;  // the list's current player when it is held and none was made current since
    bool m_unread = false;      // an exception came out of init: the players are not all read
    std::atomic<bool> m_writeEveryPlayer{false};  // the next save writes every player's file
};

}  // namespace QOREngine
