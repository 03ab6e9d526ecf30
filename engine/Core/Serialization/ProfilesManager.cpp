#include "Core/Serialization/ProfilesManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/PlayerFiles.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/StorageFolder.h"
#include "platforms/pc/Main/CursorEntityPC.h"

namespace QOREngine {

const char* const ProfilesManager::kListCorrupted = "profiles list corrupted";
const char* const ProfilesManager::kProfileCorrupted = "profile corrupted:";
const char* const ProfilesManager::kListUnreadable = "profiles list unreadable";

namespace {

const char* const kPlayersElement = "Players";
const char* const kProfilesElement = "Profiles";
const char* const kPlayerElement = "Player";
const char* const kChecksumElement = "Checksum";
const char* const kStateRoot = "GameState";
const char* const kDataElement = "Data";
const char* const kNameAttribute = "Name";
const char* const kValueAttribute = "Value";
const char* const kCurrentPlayerAttribute = "CurrentPlayer";
// XMLDocument's error id when there is no file to read (TIXML_ERROR_OPENING_FILE).
const int kFileMissing = 2;

AudioVolumeControl* g_audio = nullptr;

// The players list's element that lists them (the last of its name; a list that passed isCorrupted
// has one).
XMLDocument::ElementPtr profilesOf(const XMLDocument& list) {
    XMLDocument::ElementPtr profiles;
    for (const XMLDocument::ElementPtr& child : list.GetRootElement()->children())
        if (child->GetName() == kProfilesElement) profiles = child;
    return profiles;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The temporary files that atomic saves of the players' files leave behind when the process dies
// between creating and renaming them: "users.<ext>.XXXXXX" and "<name>_state.<ext>.XXXXXX".
bool isStaleTemporaryName(const std::string& fileName, const std::string& extension) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.size() - dot != 7) return false;
    for (size_t i = dot + 1; i < fileName.size(); ++i) {
        const char c = fileName[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    const std::string base = fileName.substr(0, dot);
    const std::string stateSuffix = "_state." + extension;
    return base == "users." + extension || endsWith(base, stateSuffix);
}

std::string lastElementName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The turn to write the players' files: one thread at a time, nested saves of that thread going on
// as part of its turn. The game's immediate end may come on another thread (a second quit request,
// a script call stuck where the script watch cannot reach) while the main thread saves or changes
// the players; the manager it may save is the one g_livePlayers names (set and cleared in a turn).
std::mutex g_saveTurn;
std::atomic<std::thread::id> g_saver{};
int g_saveDepth = 0;  // the saver's alone
std::atomic<ProfilesManager*> g_livePlayers{nullptr};

class SaveTurn {
public:
    // Waits for the turn; without `wait`, takes it only when no other thread has it: had() tells.
    explicit SaveTurn(bool wait = true) {
        if (g_saver.load() != std::this_thread::get_id()) {
            if (wait)
                g_saveTurn.lock();
            else if (!g_saveTurn.try_lock())
                return;
            g_saver.store(std::this_thread::get_id());
        }
        ++g_saveDepth;
        m_had = true;
    }
    ~SaveTurn() {
        if (!m_had || --g_saveDepth > 0) return;
        g_saver.store(std::thread::id());
        g_saveTurn.unlock();
    }
    bool had() const { return m_had; }
    // The turn is kept until the process ends.
    void keep() { m_had = false; }
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;

private:
    bool m_had = false;
};

}  // namespace

void ProfilesManager::setAudioVolumeControl(AudioVolumeControl* control) { g_audio = control; }
AudioVolumeControl* ProfilesManager::getAudioVolumeControl() { return g_audio; }

ProfilesManager::ProfilesManager() {
    {
        SaveTurn turn;
        g_livePlayers.store(this);
    }
    const std::string storage = StorageFolder::path();
    m_saveKey = QORApplicationDescriptor::current().m_saveKey;
    if (!storage.empty()) {
        m_storageFolder = storage;
        m_dataFolder = PlayerFiles::dataFolder(storage);
        m_playersFile = PlayerFiles::playersFilePath(m_dataFolder, m_saveKey);
    }
    StorageFolder::setMadeAgainHandler(&ProfilesManager::writeEveryPlayerAgain);
}

void ProfilesManager::initSingleton() {
    // Reading the players is a turn of its own: an end on another thread meanwhile does not save
    // players that are half read.
    SaveTurn turn;
    init();
}

ProfilesManager::~ProfilesManager() {
    SaveTurn turn;
    save();
    if (g_livePlayers.load() == this) {
        g_livePlayers.store(nullptr);
        StorageFolder::setMadeAgainHandler(nullptr);
    }
    m_current.reset();
    m_profiles.clear();
    m_owned.clear();
    QOR_LOG_INFO("ProfilesManager destroyed.");
}

std::string ProfilesManager::getStateFilePath(const std::string& name) const {
    if (m_dataFolder.empty()) return std::string();
    return PlayerFiles::stateFilePath(m_dataFolder, name, m_saveKey);
}

uint64_t ProfilesManager::getChecksum(const XMLDocument::ElementPtr& element) {
    if (!QOR_CHECK(element.get())) return 0;
    return PlayerFiles::checksum(element->GetString(""));
}

bool ProfilesManager::isCorrupted(const XMLDocument& document, const std::string& elementName) {
    const int error = document.GetErrorId();
    if (error != 0 && error != kFileMissing) return true;
    const XMLDocument::ElementPtr root = document.GetRootElement();
    uint64_t stored = 0;
    XMLDocument::ElementPtr checked;
    bool storedFound = false;
    for (const XMLDocument::ElementPtr& child : root->children()) {
        if (!storedFound && child->GetName() == kChecksumElement && child->HasAttribute(kValueAttribute)) {
            storedFound = true;
            // A value that is not an unsigned decimal number cannot match.
            if (!PlayerFiles::parseChecksum(child->GetAttributeValue(kValueAttribute), stored)) return true;
        }
        if (child->GetName() == elementName) checked = child;
    }
    // A document without the element to verify is corrupted.
    if (!checked) return true;
    return stored != getChecksum(checked);
}

bool ProfilesManager::init() {
    QOR_ASSERT(!m_playersFile.empty());
    // An exception out of the read (memory) leaves a manager that does not hold the players.
    struct Unfinished {
        bool& unread;
        const int exceptions = std::uncaught_exceptions();
        ~Unfinished() {
            if (std::uncaught_exceptions() > exceptions) unread = true;
        }
    } unfinished{m_unread};
    m_unread = false;
    m_current.reset();
    m_profiles.clear();
    m_owned.clear();
    m_written.clear();
    m_held.clear();
    m_heldCurrent.clear();
    m_listUnreadable.clear();
    m_lastLoadResult.clear();
    XMLDocument list(kPlayersElement);
    const PlayerFiles::OpenedFile listFile = PlayerFiles::openForReading(m_playersFile);
    if (listFile.access == PlayerFiles::FileAccess::Readable) list.Load(listFile.stream, m_saveKey);
    if (listFile.access == PlayerFiles::FileAccess::Unreadable) {
        // Not a first start: the players are in there. Writing a fresh list would lose them all,
        // and moving files aside could take a real player's progress, so the run touches nothing.
        m_listUnreadable = listFile.reason;
        m_lastLoadResult = kListUnreadable;
        QOR_LOG_ERROR("The players list %s cannot be read (%s): no player is loaded and nothing is saved this run; "
                      "the file is left as it is.",
                      m_playersFile.c_str(), m_listUnreadable.c_str());
    }
    // The data folder is listed once: for the temporary files of interrupted saves, and for the
    // state files that the list does not name.
    std::vector<std::string> folderNames;
    if (!isLocked() && !m_dataFolder.empty()) {
        std::string error;
        if (!PlayerFiles::listFolder(m_dataFolder, folderNames, error))
            QOR_LOG_ERROR("The players' folder %s cannot be listed (%s): state files that the players list does not "
                          "name may be missed this run; they are looked for again at the next start.",
                          m_dataFolder.c_str(), error.c_str());
    }
    size_t otherKeyFiles = 0;
    if (isLocked()) {
        // Nothing is read from the list.
    } else if (m_playersFile.empty() || listFile.access == PlayerFiles::FileAccess::Missing) {
        // No list: a first start, unless state files are there (the list was lost, or not found
        // this once), or the players are in the files of the other kind (a save key added or
        // removed by an update).
        findUnlistedPlayers(folderNames, true, nullptr);
        lookForPlayersOfTheOtherKind();
    } else if (isCorrupted(list, kProfilesElement) && (otherKeyFiles = stateFilesFailingTheKey(folderNames)) > 0) {
        // The list and every state file fail: damage does not strike every file at once, a save
        // key other than the one that wrote them does. Moving them aside would take every player
        // out of reach of the right key too, so the run touches none of them.
        m_listUnreadable = "it and every state file beside it fail their check with this run's save key, so they were "
                           "most likely written under another one";
        m_lastLoadResult = kListUnreadable;
        QOR_LOG_ERROR("The players list %s and all %zu state files beside it fail their check with this run's save key: "
                      "they were most likely written under another save key (QOR_SAVE_KEY), not damaged. They are "
                      "left where they are, no player is loaded and nothing is saved over them this run; a start with "
                      "the key that wrote them loads every player.",
                      m_playersFile.c_str(), otherKeyFiles);
    } else if (isCorrupted(list, kProfilesElement)) {
        m_lastLoadResult = kListCorrupted;
        // The list is set aside (not deleted) with any damaged state file; the intact players are
        // listed again from their state files.
        QOR_LOG_ERROR("The players list %s is corrupted; it is moved aside, and the players are listed again from "
                      "their state files.",
                      m_playersFile.c_str());
        std::vector<std::string> aside{m_playersFile};
        findUnlistedPlayers(folderNames, true, &aside);
        quarantine(aside);
    } else {
        const XMLDocument::ElementPtr profiles = profilesOf(list);
        std::string wanted = profiles->GetAttributeValue(kCurrentPlayerAttribute);
        for (const XMLDocument::ElementPtr& player : profiles->children()) {
            if (player->GetName() != kPlayerElement || !player->HasAttribute(kNameAttribute)) continue;
            const std::string name = player->GetAttributeValue(kNameAttribute);
            const std::string path = getStateFilePath(name);
            if (path.empty()) {
                // A name that cannot be a file name (an edited list): skipped, no file touched.
                QOR_LOG_ERROR("Player %s is skipped: the name cannot be a file name.", name.c_str());
                if (wanted == name) wanted.clear();
                continue;
            }
            // A player listed twice (an edited list), or under a second name that reaches the
            // same file, would give two profiles writing one file: only the first is loaded. The
            // loaded players' files are told by their paths, then (once this one is open) by
            // device and inode, without a look at each of them per player.
            const Profile* first = listedProfileWithPathText(path);
            const HeldPlayer* firstHeld = first ? nullptr : heldPlayerWithFile(path);
            const PlayerFiles::OpenedFile stateFile =
                first || firstHeld ? PlayerFiles::OpenedFile() : PlayerFiles::openForReading(path);
            if (!first && !firstHeld && stateFile.access == PlayerFiles::FileAccess::Readable)
                first = loadedProfileWithFile(stateFile);
            if (first || firstHeld) {
                QOR_LOG_WARNING("Player %s is skipped: its state file %s is the one of player %s, listed before it.",
                                name.c_str(), path.c_str(), first ? first->getName().c_str() : firstHeld->name.c_str());
                continue;
            }
            if (stateFile.access != PlayerFiles::FileAccess::Readable) {
                // The progress may well be intact (a permission, a drive not mounted, a network
                // folder that did not find it this once): the player keeps its place and its name,
                // and its file is left for a later run to read.
                const std::string reason = stateFile.access == PlayerFiles::FileAccess::Missing
                                               ? std::string(std::strerror(ENOENT))
                                               : stateFile.reason;
                QOR_LOG_ERROR("Player %s's state file %s cannot be read (%s): the player is kept in the players list "
                              "but not loaded this run.",
                              name.c_str(), path.c_str(), reason.c_str());
                m_held.push_back(HeldPlayer{name, path, reason, m_profiles.size(), true});
                if (wanted == name) {
                    m_heldCurrent = name;
                    wanted.clear();
                }
                continue;
            }
            XMLDocument state(kStateRoot);
            state.Load(stateFile.stream, m_saveKey);
            if (isCorrupted(state, kDataElement)) {
                QOR_LOG_ERROR("%s", ("Player " + name + " is corrupted.").c_str());
                if (wanted == name) wanted.clear();
                m_lastLoadResult = kProfileCorrupted + name;
                quarantine({path});
                continue;
            }
            addLoadedPlayer(name, path, state, stateFile);
        }
        if (!wanted.empty())
            if (Profile* current = getProfile(wanted)) setCurrentProfile(current);
        findUnlistedPlayers(folderNames, false, nullptr);
    }
    if (!isLocked()) removeStaleTemporaryFiles(folderNames);
    if (!m_current) {
        Preferences defaults;  // the descriptor's volumes, fullscreen, no widescreen, custom cursor
        activatePreferences(&defaults);
        const std::string& defaultName = QORApplicationDescriptor::current().m_defaultProfileName;
        // Only at a first start: players whose files cannot be read this run are still players,
        // and a default player made current would take the current place from them.
        if (m_profiles.empty() && m_held.empty() && !defaultName.empty())
            if (Profile* created = addProfile(defaultName)) setCurrentProfile(created);
    }
    return true;
}

Profile* ProfilesManager::addLoadedPlayer(const std::string& name, const std::string& path, const XMLDocument& state,
                                          const PlayerFiles::OpenedFile& file) {
    auto profile = std::make_shared<Profile>(name, path, state, m_saveKey);
    profile->getPreferences().load(state);
    // A player read from a file other than its own (taken over from the files of the other kind)
    // has nothing of its own written yet: the next save writes its file.
    if (!file.stream) {
        m_owned.push_back(profile);
        m_profiles.push_back(profile.get());
        return profile.get();
    }
    // What the file holds in the engine's form, and which file it was: a later save rewrites it
    // only on a change.
    XMLDocument printed(kStateRoot);
    buildStateDocument(*profile, printed);
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = file.device;
    stamp.inode = file.inode;
    stamp.size = file.size;
    m_written[profile.get()] = Written{printed.GetText(true), stamp};
    m_owned.push_back(profile);
    m_profiles.push_back(profile.get());
    return profile.get();
}

void ProfilesManager::findUnlistedPlayers(const std::vector<std::string>& folderNames, bool listLost,
                                          std::vector<std::string>* damaged) {
    const std::string suffix = "_state." + PlayerFiles::extension(m_saveKey);
    // The names and files already taken, by the list's players (loaded or held).
    std::unordered_set<std::string> takenFiles, takenNames;
    for (const Profile* profile : m_profiles) {
        takenFiles.insert(lastElementName(profile->getGameState().getPath()));
        takenNames.insert(asciiLower(profile->getName()));
    }
    for (const HeldPlayer& held : m_held) {
        takenFiles.insert(lastElementName(held.path));
        takenNames.insert(asciiLower(held.name));
    }
    std::vector<std::string> names;
    for (const std::string& fileName : folderNames) {
        if (!endsWith(fileName, suffix) || takenFiles.count(fileName)) continue;
        const std::string name = fileName.substr(0, fileName.size() - suffix.size());
        // Only a file that a player of that name would have.
        if (getStateFilePath(name) == m_dataFolder + fileName) names.push_back(name);
    }
    // In a fixed order, whatever the folder's.
    std::sort(names.begin(), names.end());
    Profile* latest = nullptr;
    int64_t latestTime = 0;
    size_t found = 0;
    for (const std::string& name : names) {
        const std::string path = m_dataFolder + name + suffix;
        if (!takenNames.insert(asciiLower(name)).second) {
            QOR_LOG_WARNING("The state file %s is not listed again: its name is another player's (letter case aside); "
                            "it is left as it is.",
                            path.c_str());
            continue;
        }
        const PlayerFiles::OpenedFile file = PlayerFiles::openForReading(path);
        if (file.access == PlayerFiles::FileAccess::Missing) continue;  // gone since the listing
        if (file.access == PlayerFiles::FileAccess::Unreadable) {
            QOR_LOG_ERROR("The state file %s, which the players list does not name, cannot be read (%s): it is left as "
                          "it is, and no player can be named %s this run.",
                          path.c_str(), file.reason.c_str(), name.c_str());
            m_held.push_back(HeldPlayer{name, path, file.reason, m_profiles.size(), false});
            continue;
        }
        // One file under two names (a hard link): one player.
        if (const Profile* owner = loadedProfileWithFile(file)) {
            QOR_LOG_WARNING("The state file %s is not listed again: it is the file of player %s.", path.c_str(),
                            owner->getName().c_str());
            continue;
        }
        XMLDocument state(kStateRoot);
        state.Load(file.stream, m_saveKey);
        if (isCorrupted(state, kDataElement)) {
            if (damaged) {
                damaged->push_back(path);
            } else {
                QOR_LOG_WARNING("The state file %s, which the players list does not name, is damaged; it is left as it "
                                "is (a player added under that name sets it aside).",
                                path.c_str());
            }
            continue;
        }
        Profile* profile = addLoadedPlayer(name, path, state, file);
        ++found;
        QOR_LOG_WARNING("Player %s is listed again with its progress: the players list did not name its state file %s.",
                        name.c_str(), path.c_str());
        if (!latest || file.modified >= latestTime) {
            latest = profile;
            latestTime = file.modified;
        }
    }
    if (!listLost || found == 0) return;
    QOR_LOG_WARNING("The players list %s was rebuilt from the %zu intact state files beside it; player %s, saved last, "
                    "is current.",
                    m_playersFile.c_str(), found, latest->getName().c_str());
    setCurrentProfile(latest);
}

size_t ProfilesManager::stateFilesFailingTheKey(const std::vector<std::string>& folderNames) const {
    // Without a key the files are plain text, which no key can make fail.
    if (m_saveKey.empty()) return 0;
    const std::string suffix = "_state." + PlayerFiles::extension(m_saveKey);
    size_t failing = 0;
    for (const std::string& fileName : folderNames) {
        if (!endsWith(fileName, suffix)) continue;
        // A file that cannot be read this run tells nothing either way.
        const PlayerFiles::OpenedFile file = PlayerFiles::openForReading(m_dataFolder + fileName);
        if (file.access != PlayerFiles::FileAccess::Readable) continue;
        XMLDocument state(kStateRoot);
        state.Load(file.stream, m_saveKey);
        if (!isCorrupted(state, kDataElement)) return 0;
        ++failing;
    }
    return failing;
}

void ProfilesManager::lookForPlayersOfTheOtherKind() {
    if (m_dataFolder.empty()) return;
    // The files of the other kind: the plain ones when this run has a save key, the keyed ones
    // when it has none.
    const std::string otherKey = m_saveKey.empty() ? std::string("a save key") : std::string();
    const std::string otherList = PlayerFiles::playersFilePath(m_dataFolder, otherKey);
    const PlayerFiles::OpenedFile listFile = PlayerFiles::openForReading(otherList);
    if (listFile.access == PlayerFiles::FileAccess::Missing) return;
    if (m_saveKey.empty()) {
        // Their key is not known to this run: they can only be read again by a run that has it.
        QOR_LOG_WARNING("The players list %s was written under a save key, and this run has none (QOR_SAVE_KEY is "
                        "unset or empty): its players cannot be read, and are not taken over into %s. Their files are "
                        "left as they are; a start with the key that wrote them loads them again.",
                        otherList.c_str(), m_playersFile.c_str());
        return;
    }
    const char* const notTakenOver =
        "The players of the plain players list %s (written without a save key) are not taken over into the keyed "
        "files of this run: the list %s; its files are left as they are.";
    if (listFile.access == PlayerFiles::FileAccess::Unreadable) {
        QOR_LOG_ERROR(notTakenOver, otherList.c_str(), ("cannot be read (" + listFile.reason + ")").c_str());
        return;
    }
    XMLDocument list(kPlayersElement);
    list.Load(listFile.stream, otherKey);
    if (isCorrupted(list, kProfilesElement)) {
        QOR_LOG_ERROR(notTakenOver, otherList.c_str(), "is damaged");
        return;
    }
    const XMLDocument::ElementPtr profiles = profilesOf(list);
    std::string takenOver;
    size_t count = 0;
    for (const XMLDocument::ElementPtr& player : profiles->children()) {
        if (player->GetName() != kPlayerElement || !player->HasAttribute(kNameAttribute)) continue;
        const std::string name = player->GetAttributeValue(kNameAttribute);
        const std::string path = getStateFilePath(name);
        if (path.empty()) continue;  // cannot be a file name: never a player
        const std::string folded = asciiLower(name);
        bool taken = getProfile(name) != nullptr;
        for (const HeldPlayer& held : m_held) taken = taken || asciiLower(held.name) == folded;
        if (taken) {
            // A keyed file of that name is already a player of this run.
            QOR_LOG_WARNING("Player %s of the plain players list %s is not taken over: a player of that name is "
                            "already there with a save key.",
                            name.c_str(), otherList.c_str());
            continue;
        }
        const std::string plainPath = PlayerFiles::stateFilePath(m_dataFolder, name, otherKey);
        const PlayerFiles::OpenedFile stateFile = PlayerFiles::openForReading(plainPath);
        std::string why;
        XMLDocument state(kStateRoot);
        if (stateFile.access == PlayerFiles::FileAccess::Readable) {
            state.Load(stateFile.stream, otherKey);
            if (isCorrupted(state, kDataElement)) why = "is damaged";
        } else {
            why = "cannot be read (" +
                  (stateFile.access == PlayerFiles::FileAccess::Missing ? std::string(std::strerror(ENOENT))
                                                                        : stateFile.reason) +
                  ")";
        }
        if (!why.empty()) {
            QOR_LOG_ERROR("Player %s of the plain players list %s is not taken over: its state file %s %s; the file is "
                          "left as it is.",
                          name.c_str(), otherList.c_str(), plainPath.c_str(), why.c_str());
            continue;
        }
        // The player's own file is the keyed one; the plain one is only read.
        addLoadedPlayer(name, path, state, PlayerFiles::OpenedFile());
        takenOver += (count++ ? ", " : "") + name;
    }
    if (count == 0) return;
    if (!m_current) {
        const std::string wanted = profiles->GetAttributeValue(kCurrentPlayerAttribute);
        if (!wanted.empty())
            if (Profile* current = getProfile(wanted)) setCurrentProfile(current);
    }
    QOR_LOG_WARNING("This run has a save key and no keyed players list %s: the %zu players of the plain players list %s "
                    "(%s) are taken over with their progress and written into keyed files now. The plain files are "
                    "left as they are, for a run without a save key.",
                    m_playersFile.c_str(), count, otherList.c_str(), takenOver.c_str());
    if (!save())
        QOR_LOG_ERROR("The players taken over could not all be written into keyed files now; they are kept for this "
                      "run, and the plain files are taken over again at the next start if the keyed list is not there.");
}

void ProfilesManager::refreshFromLiveSettings(Preferences& preferences) const {
    if (g_audio) {
        preferences.setSoundVolume(g_audio->getSoundVolume());
        preferences.setMusicVolume(g_audio->getMusicVolume());
        preferences.setVoiceVolume(g_audio->getVoiceVolume());
    }
    if (IWindow* window = IWindow::m_instance) {
        preferences.setFullScreen(window->isFullscreenRequested());
        preferences.setWidescreen(window->isWidescreenRequested());
    }
}

bool ProfilesManager::buildStateText(const Profile& profile, std::string& text) {
    if (profile.getGameState().getPath().empty()) {
        QOR_LOG_ERROR("Player %s has no state file.", profile.getName().c_str());
        return false;
    }
    XMLDocument document(kStateRoot);
    buildStateDocument(profile, document);
    text = document.GetText(true);
    return true;
}

void ProfilesManager::buildStateDocument(const Profile& profile, XMLDocument& document) {
    const XMLDocument::ElementPtr root = document.GetRootElement();
    profile.getGameState().saveToElement(root);
    profile.getPreferences().save(document);
    auto checksum = std::make_shared<XMLDocument::XMLElement>(kChecksumElement);
    for (const XMLDocument::ElementPtr& child : root->children())
        if (child->GetName() == kDataElement)
            checksum->AddAttribute(kValueAttribute, PlayerFiles::checksumText(getChecksum(child)));
    root->addChild(checksum);
}

bool ProfilesManager::FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size;
}

ProfilesManager::FileStamp ProfilesManager::stampOf(const std::string& path) {
    FileStamp stamp;
    const PlayerFiles::PathLook look = PlayerFiles::lookAt(path);
    if (look.presence != PlayerFiles::Presence::There || !look.regular) return stamp;
    stamp.exists = true;
    stamp.device = look.device;
    stamp.inode = look.inode;
    stamp.size = look.size;
    return stamp;
}

bool ProfilesManager::isListed(const Profile* profile) const {
    for (const Profile* listed : m_profiles)
        if (listed == profile) return true;
    return false;
}

const Profile* ProfilesManager::loadedProfileWithFile(const PlayerFiles::OpenedFile& file) const {
    for (const auto& written : m_written)
        if (written.second.stamp.exists && written.second.stamp.device == file.device &&
            written.second.stamp.inode == file.inode && isListed(written.first))
            return written.first;
    return nullptr;
}

const Profile* ProfilesManager::listedProfileWithPathText(const std::string& path) const {
    for (const Profile* listed : m_profiles)
        if (listed->getGameState().getPath() == path) return listed;
    return nullptr;
}

const Profile* ProfilesManager::listedProfileWithFile(const std::string& path) const {
    // The same text first: a listed player's own file is found without a look at the disk.
    if (const Profile* listed = listedProfileWithPathText(path)) return listed;
    for (const Profile* listed : m_profiles)
        if (PlayerFiles::sameFile(listed->getGameState().getPath(), path)) return listed;
    return nullptr;
}

const ProfilesManager::HeldPlayer* ProfilesManager::heldPlayerWithFile(const std::string& path) const {
    for (const HeldPlayer& held : m_held)
        if (PlayerFiles::sameFile(held.path, path)) return &held;
    return nullptr;
}

bool ProfilesManager::isReservedFile(const std::string& path, const Profile*& owner, const HeldPlayer*& held) const {
    owner = listedProfileWithFile(path);
    held = owner ? nullptr : heldPlayerWithFile(path);
    return owner || held || PlayerFiles::sameFile(path, m_playersFile);
}

bool ProfilesManager::writeStateFile(const Profile& profile, bool always) {
    if (isLocked()) {
        QOR_LOG_ERROR("Player %s is not saved: the players list %s cannot be read (%s), so nothing is saved this run.",
                      profile.getName().c_str(), m_playersFile.c_str(), m_listUnreadable.c_str());
        return false;
    }
    std::string text;
    if (!buildStateText(profile, text)) return false;
    const std::string& path = profile.getGameState().getPath();
    // The listed players' files are distinct (start-up and addProfile see to it), so a listed
    // profile always owns its file; any other profile object must not write one of theirs, and
    // no profile writes over a file that could not be read.
    const bool listed = isListed(&profile);
    const Profile* owner = nullptr;
    const HeldPlayer* held = nullptr;
    if (isReservedFile(path, owner, held) && (held || !listed)) {
        if (held)
            QOR_LOG_WARNING("Player %s is not saved: %s is the state file of player %s, which cannot be read (%s) and "
                            "is left as it is.",
                            profile.getName().c_str(), path.c_str(), held->name.c_str(), held->reason.c_str());
        else if (owner)
            QOR_LOG_WARNING("Player %s is not saved: %s is the state file of the listed player %s, which only that "
                            "player writes.",
                            profile.getName().c_str(), path.c_str(), owner->getName().c_str());
        else
            QOR_LOG_WARNING("Player %s is not saved: %s is the players list.", profile.getName().c_str(), path.c_str());
        return false;
    }
    // Left alone only when the file is known to be the one last read or written (a look that
    // fails confirms nothing: the file is written again).
    auto written = m_written.find(&profile);
    if (!always && written != m_written.end() && written->second.text == text && written->second.stamp.exists &&
        written->second.stamp == stampOf(path))
        return true;
    // The game state's own key: the manager's save key for the listed players, none for a profile
    // a script made (which reads its file without a key). A player's file goes into the storage
    // folder the save asked for; a script's profile is written wherever its path is, as a plain
    // game state is (into the storage folder only while it may be written).
    const bool player = listed || m_current.get() == &profile;
    if (!XMLDocument::SaveText(text, path, profile.getGameState().getKey(), player ? m_storageFolder : std::string())) {
        QOR_LOG_ERROR("Player %s is not saved (a state file of %zu bytes); the file keeps what it held.",
                      profile.getName().c_str(), text.size());
        return false;
    }
    // Only the listed players' files are skipped when unchanged; a profile from elsewhere is
    // always written, so nothing is kept for it.
    if (listed) m_written[&profile] = Written{std::move(text), stampOf(path)};
    return true;
}

bool ProfilesManager::saveProfileFile(Profile& profile) {
    SaveTurn turn;
    if (Singleton<ProfilesManager>::exists()) {
        ProfilesManager* manager = Singleton<ProfilesManager>::m_instance;
        // A player's file is where the storage folder is now; one found gone was made again, and
        // then every player is written, not this one alone.
        const bool player = manager->isListed(&profile) || manager->m_current.get() == &profile;
        if (!player) {
            // Another profile (a script's) is checked against the players' files where they are
            // now; its write into the storage folder asks that folder itself (the players' save
            // does not), and one that found the folder gone and made it again gets every player
            // there at once.
            manager->followStorageFolder(false);
            const bool written = manager->writeStateFile(profile, true);
            return (!manager->m_writeEveryPlayer.load() || manager->save()) && written;
        }
        if (!manager->followStorageFolder()) return false;
        if (manager->m_writeEveryPlayer.load()) return manager->save();
        if (manager->m_current.get() == &profile) manager->refreshFromLiveSettings(profile.getPreferences());
        return manager->writeStateFile(profile, true) &&
               StorageFolder::writtenWhereTheGameIs("Player " + profile.getName() + "'s state file");
    }
    std::string text;
    return buildStateText(profile, text) &&
           XMLDocument::SaveText(std::move(text), profile.getGameState().getPath(), profile.getGameState().getKey());
}

ProfilesManager::EndSave ProfilesManager::saveAtTheEnd() {
    SaveTurn turn(false);
    if (!turn.had()) return EndSave::UnderWay;
    // Kept: the main thread, which may go on meanwhile, starts no save of its own.
    turn.keep();
    ProfilesManager* live = g_livePlayers.load();
    if (!live) return EndSave::NoPlayers;
    return live->save() ? EndSave::Saved : EndSave::Failed;
}

bool ProfilesManager::mayWritePlainFile(const std::string& path) {
    if (!Singleton<ProfilesManager>::exists()) return true;
    SaveTurn turn;
    ProfilesManager* manager = Singleton<ProfilesManager>::m_instance;
    // The players' files where the storage folder is now (the game's folder moved): a path the
    // script asked for now names them there.
    manager->followStorageFolder(false);
    if (manager->isLocked() && !manager->m_dataFolder.empty() &&
        (PlayerFiles::isDirectlyInside(manager->m_dataFolder, path) ||
         PlayerFiles::sameFile(GetParentFolderPath(path), manager->m_dataFolder))) {
        QOR_LOG_WARNING("The game state is not saved: %s is in the players' folder, and the players list %s cannot be "
                        "read (%s), so any file there may be a player's.",
                        path.c_str(), manager->m_playersFile.c_str(), manager->m_listUnreadable.c_str());
        return false;
    }
    const Profile* owner = nullptr;
    const HeldPlayer* held = nullptr;
    if (!manager->isReservedFile(path, owner, held)) return true;
    if (held)
        QOR_LOG_WARNING("The game state is not saved: %s is the state file of player %s, which cannot be read (%s) and "
                        "is left as it is.",
                        path.c_str(), held->name.c_str(), held->reason.c_str());
    else if (owner)
        QOR_LOG_WARNING("The game state is not saved: %s is the state file of player %s, which only that player's "
                        "own game state writes.",
                        path.c_str(), owner->getName().c_str());
    else
        QOR_LOG_WARNING("The game state is not saved: %s is the players list.", path.c_str());
    return false;
}

bool ProfilesManager::save() {
    SaveTurn turn;
    if (m_unread) {
        // The read did not finish (the game ends for lack of memory inside it): the manager does
        // not hold the players, their files do.
        QOR_LOG_ERROR("The players are not saved: their files were not read to the end.");
        return false;
    }
    if (isLocked()) {
        QOR_LOG_ERROR("The players are not saved: the players list %s cannot be read (%s); it is left as it is.",
                      m_playersFile.c_str(), m_listUnreadable.c_str());
        return false;
    }
    // Where the next start looks for them: the storage folder as it is now (a row says why not).
    if (!followStorageFolder()) return false;
    // The folder was found gone and made again: its other files went with it.
    const bool everyPlayer = m_writeEveryPlayer.exchange(false);
    XMLDocument list(kPlayersElement);
    const XMLDocument::ElementPtr root = list.GetRootElement();
    auto profiles = std::make_shared<XMLDocument::XMLElement>(kProfilesElement);
    auto checksum = std::make_shared<XMLDocument::XMLElement>(kChecksumElement);
    root->addChild(profiles);
    root->addChild(checksum);
    if (m_current) {
        profiles->AddAttribute(kCurrentPlayerAttribute, m_current->getName());
        refreshFromLiveSettings(m_current->getPreferences());
    } else if (!m_heldCurrent.empty()) {
        profiles->AddAttribute(kCurrentPlayerAttribute, m_heldCurrent);
    }
    // The state files first: a list naming a player always finds a complete state file. The
    // current player's file is always written; every other listed player's when it is missing
    // or the player's state changed since it was written.
    std::unordered_set<const Profile*> failed;
    if (m_current && !writeStateFile(*m_current, true)) failed.insert(m_current.get());
    for (const Profile* profile : m_profiles)
        if (profile != m_current.get() && !writeStateFile(*profile, everyPlayer)) failed.insert(profile);
    bool saved = failed.empty();
    // A player whose state file could not be written, and is certainly not there (a nearly full
    // disk had room for the short list but never for the state), is left out of the list until a
    // save succeeds, instead of being named there without a file. One whose file may be there
    // (the look at it failed: a network folder answering ESTALE) keeps its place, unless the
    // manager never read or wrote a file of it. The held players go back to their places among
    // the others.
    const auto keepsItsPlace = [this, &failed](const Profile* profile) {
        if (!failed.count(profile)) return true;
        const std::string& path = profile->getGameState().getPath();
        const PlayerFiles::PathLook look = PlayerFiles::lookAt(path);
        if (look.presence == PlayerFiles::Presence::There) return true;
        if (look.presence == PlayerFiles::Presence::Absent) {
            QOR_LOG_WARNING("Player %s is left out of the saved players list: its state file %s could not be written "
                            "and is not there.",
                            profile->getName().c_str(), path.c_str());
            return false;
        }
        const bool known = m_written.count(profile) != 0;
        QOR_LOG_ERROR("Player %s %s the saved players list: its state file %s could not be written, and whether it is "
                      "there cannot be told (%s).",
                      profile->getName().c_str(), known ? "keeps its place in" : "is left out of", path.c_str(),
                      std::strerror(look.error));
        return known;
    };
    size_t nextHeld = 0;
    const auto addPlayer = [&profiles](const std::string& name) {
        auto player = std::make_shared<XMLDocument::XMLElement>(kPlayerElement);
        player->AddAttribute(kNameAttribute, name);
        profiles->addChild(player);
    };
    const auto addHeldUpTo = [&](size_t index) {
        for (; nextHeld < m_held.size() && m_held[nextHeld].position <= index; ++nextHeld)
            if (m_held[nextHeld].listed) addPlayer(m_held[nextHeld].name);
    };
    for (size_t index = 0; index < m_profiles.size(); ++index) {
        addHeldUpTo(index);
        const Profile* profile = m_profiles[index];
        if (keepsItsPlace(profile)) addPlayer(profile->getName());
    }
    addHeldUpTo(static_cast<size_t>(-1));
    // A run that has no player and found no list (a first start, or one whose players are in
    // files it cannot read) begins none: an empty list would stand for nothing and, under another
    // save key, would take the place of the real one.
    if (profiles->children().empty() && !profiles->HasAttribute(kCurrentPlayerAttribute) &&
        PlayerFiles::lookAt(m_playersFile).presence == PlayerFiles::Presence::Absent)
        return saved;
    checksum->AddAttribute(kValueAttribute, PlayerFiles::checksumText(getChecksum(profiles)));
    QOR_ASSERT(! m_playersFile.empty());
    if (m_playersFile.empty()) return false;
    // True only where the next start looks: a game's folder that lost the game meanwhile is not.
    return XMLDocument::SaveText(list.GetText(true), m_playersFile, m_saveKey, m_storageFolder) && saved &&
           StorageFolder::writtenWhereTheGameIs("The players' files");
}

bool ProfilesManager::followStorageFolder(bool forWriting) {
    const std::string storage = forWriting ? StorageFolder::pathForWriting() : StorageFolder::path();
    if (storage.empty()) return forWriting && StorageFolder::place().empty();
    const std::string dataFolder = PlayerFiles::dataFolder(storage);
    if (dataFolder == m_dataFolder) return true;
    // The game's folder was moved or renamed, the storage folder with it: the players' files are
    // where it is now, and no file is written at the old path.
    QOR_LOG_INFO("The players' files are now in '%s' (the storage folder moved with the game's folder from '%s').",
                 dataFolder.c_str(), m_dataFolder.c_str());
    const std::string oldFolder = m_dataFolder;
    m_storageFolder = storage;
    m_dataFolder = dataFolder;
    m_playersFile = PlayerFiles::playersFilePath(m_dataFolder, m_saveKey);
    for (const std::shared_ptr<Profile>& profile : m_owned)
        if (PlayerFiles::isDirectlyInside(oldFolder, profile->getGameState().getPath()))
            profile->moveStateFile(getStateFilePath(profile->getName()));
    for (HeldPlayer& held : m_held)
        if (PlayerFiles::isDirectlyInside(oldFolder, held.path)) held.path = getStateFilePath(held.name);
    return true;
}

void ProfilesManager::writeEveryPlayerAgain() {
    ProfilesManager* manager = g_livePlayers.load();
    if (!manager) return;
    manager->m_writeEveryPlayer.store(true);
    // Inside a save of this thread that save writes them; while another thread saves, the next
    // save does.
    if (g_saver.load() == std::this_thread::get_id()) return;
    SaveTurn turn(false);
    if (turn.had() && g_livePlayers.load() == manager) manager->save();
}

void ProfilesManager::setCurrentProfile(Profile* profile) {
    Profile* currentProfile = profile;
    if (!QOR_CHECK(currentProfile)) return;
    std::shared_ptr<Profile> held = profile->weak_from_this().lock();
    if (!held) {
        // Only shared profiles (the list's, scripts') can be kept while current.
        QOR_LOG_ERROR("Profile %s cannot become current: nothing owns it.", profile->getName().c_str());
        return;
    }
    m_current = held;
    m_heldCurrent.clear();
    activatePreferences(&m_current->getPreferences());
}

Profile* ProfilesManager::getProfile(const std::string& name) const {
    const std::string folded = asciiLower(name);
    for (Profile* profile : m_profiles)
        if (asciiLower(profile->getName()) == folded) return profile;
    return nullptr;
}

Profile* ProfilesManager::addProfile(const std::string& name) {
    if (getProfile(name)) return nullptr;
    // The name's file where the storage folder is now.
    followStorageFolder(false);
    const std::string path = getStateFilePath(name);
    if (path.empty()) {
        QOR_LOG_WARNING("A player cannot be named \"%s\": the name cannot be a file name.", name.c_str());
        return nullptr;
    }
    // The name (or the file) of a listed player whose state file cannot be read this run: that
    // player keeps it, and its file is left as it is.
    const std::string folded = asciiLower(name);
    for (const HeldPlayer& held : m_held) {
        if (asciiLower(held.name) == folded || PlayerFiles::sameFile(held.path, path)) {
            QOR_LOG_WARNING("A player cannot be named \"%s\": the name belongs to player %s, whose state file %s "
                            "cannot be read (%s).",
                            name.c_str(), held.name.c_str(), held.path.c_str(), held.reason.c_str());
            return nullptr;
        }
    }
    // A name whose file is already a listed player's (a file system that ignores case, a link)
    // would give two players one file.
    if (const Profile* owner = listedProfileWithFile(path)) {
        QOR_LOG_WARNING("A player cannot be named \"%s\": its state file %s is the one of player %s.", name.c_str(),
                        path.c_str(), owner->getName().c_str());
        return nullptr;
    }
    // While the list cannot be read any file there may be a real player's: the new player lives
    // in memory only, and the file stays.
    if (!isLocked()) {
        // A file left under that name (its player's list entry lost, say): an intact one is that
        // player's progress, taken up again; a damaged one is moved aside, not deleted, so that
        // it can still be recovered, and the new player starts empty. One that cannot be read (or
        // moved aside) is never written over: the name is refused this run.
        const PlayerFiles::OpenedFile left = PlayerFiles::openForReading(path);
        std::string refusal;
        if (left.access == PlayerFiles::FileAccess::Unreadable) {
            refusal = left.reason;
        } else if (left.access == PlayerFiles::FileAccess::Readable) {
            XMLDocument state(kStateRoot);
            state.Load(left.stream, m_saveKey);
            if (!isCorrupted(state, kDataElement)) {
                QOR_LOG_WARNING("Player %s takes up the progress of the state file %s, left under its name.",
                                name.c_str(), path.c_str());
                return addLoadedPlayer(name, path, state, left);
            }
            if (!quarantine({path}, "state file left by an earlier player"))
                refusal = "damaged, and it cannot be moved aside";
        }
        if (!refusal.empty()) {
            QOR_LOG_WARNING("A player cannot be named \"%s\" this run: the state file %s left under that name is "
                            "there but cannot be used (%s); it is left as it is.",
                            name.c_str(), path.c_str(), refusal.c_str());
            m_held.push_back(HeldPlayer{name, path, refusal, m_profiles.size(), false});
            return nullptr;
        }
    }
    auto profile = std::make_shared<Profile>(name, path, XMLDocument(kStateRoot), m_saveKey);
    refreshFromLiveSettings(profile->getPreferences());
    m_owned.push_back(profile);
    m_profiles.push_back(profile.get());
    return profile.get();
}

bool ProfilesManager::deleteProfile(const std::string& name) {
    // The file removed is the one where the storage folder is now.
    followStorageFolder(false);
    size_t index = 0;
    while (index < m_profiles.size() && m_profiles[index]->getName() != name) ++index;
    if (index == m_profiles.size()) return false;
    if (m_current.get() == m_profiles[index]) m_current.reset();
    m_written.erase(m_profiles[index]);
    m_profiles.erase(m_profiles.begin() + static_cast<std::ptrdiff_t>(index));
    m_owned.erase(m_owned.begin() + static_cast<std::ptrdiff_t>(index));
    for (HeldPlayer& held : m_held)
        if (held.position > index) --held.position;
    // While the list cannot be read, the file under that name may be a real player's.
    const std::string path = getStateFilePath(name);
    // A state file that stays would list the player again at the next start.
    if (!path.empty() && !isLocked() && !heldPlayerWithFile(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT)
        QOR_LOG_WARNING("The state file %s of the deleted player %s could not be removed (%s); the player comes back "
                        "at the next start.",
                        path.c_str(), name.c_str(), std::strerror(errno));
    // A held player still current in the list keeps that place.
    if (!m_current && m_heldCurrent.empty() && !m_profiles.empty()) setCurrentProfile(m_profiles.back());
    return true;
}

void ProfilesManager::activatePreferences(const Preferences* preferences) {
    if (!QOR_CHECK(preferences != NULL)) return;
    if (g_audio) {
        g_audio->setSoundVolume(preferences->getSoundVolume());
        g_audio->setAmbientVolume(preferences->getSoundVolume());
        g_audio->setMusicVolume(preferences->getMusicVolume());
        g_audio->setVoiceVolume(preferences->getVoiceVolume());
    }
    CursorEntityPC::instance()->setVisibleSystemCursor(!preferences->isShowCustomCursor());
    if (IWindow* window = IWindow::m_instance) {
        window->setFullscreen(preferences->isFullScreen());
        window->setWidescreen(preferences->isWidescreen());
    }
}

bool ProfilesManager::quarantine(const std::vector<std::string>& paths, const char* what) const {
    if (paths.empty()) return true;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &utc);
    // A folder of its own, made here: nothing moved aside earlier is written over.
    std::string folder;
    int error = EEXIST;
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        folder = m_dataFolder + "corrupted-" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + "/";
        error = ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
    }
    if (error != 0) {
        for (const std::string& path : paths)
            QOR_LOG_ERROR("The %s %s could not be moved aside (the folder %s cannot be made: %s); it stays where it "
                          "is.",
                          what, path.c_str(), folder.c_str(), std::strerror(error));
        return false;
    }
    bool allMoved = true;
    size_t moved = 0;
    for (const std::string& path : paths) {
        if (!PlayerFiles::isDirectlyInside(m_dataFolder, path)) continue;
        const PlayerFiles::PathLook look = PlayerFiles::lookAt(path);
        if (look.presence == PlayerFiles::Presence::Absent) continue;  // gone meanwhile
        if (look.presence == PlayerFiles::Presence::Unknown || !look.regular) {
            QOR_LOG_ERROR("The %s %s could not be moved aside: %s; it stays where it is.", what, path.c_str(),
                          look.presence == PlayerFiles::Presence::Unknown ? std::strerror(look.error)
                                                                          : "it is not a regular file");
            allMoved = false;
            continue;
        }
        const std::string target = folder + lastElementName(path);
        if (std::rename(path.c_str(), target.c_str()) == 0) {
            ++moved;
            QOR_LOG_WARNING("The %s %s is kept as %s.", what, path.c_str(), target.c_str());
        } else {
            QOR_LOG_ERROR("The %s %s could not be moved aside: %s", what, path.c_str(), std::strerror(errno));
            allMoved = false;
        }
    }
    if (moved == 0) ::rmdir(folder.c_str());
    return allMoved;
}

void ProfilesManager::removeStaleTemporaryFiles(const std::vector<std::string>& folderNames) const {
    for (const std::string& name : folderNames)
        if (isStaleTemporaryName(name, PlayerFiles::extension(m_saveKey)))
            XMLDocument::RemoveAbandonedTemporary(m_dataFolder + name);
}

}  // namespace QOREngine
