#include "Core/Serialization/ProfilesManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/PlayerFiles.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"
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

std::string storageFolder() {
    if (IPlatform::m_instance) return IPlatform::m_instance->getStoragePath();
    if (ResourceManager* resources = ResourceManager::existingInstance()) return resources->getStoragePath();
    return std::string();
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
    return base == "users." + extension ||
           (base.size() > stateSuffix.size() &&
            base.compare(base.size() - stateSuffix.size(), stateSuffix.size(), stateSuffix) == 0);
}

std::string lastElementName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ProfilesManager::setAudioVolumeControl(AudioVolumeControl* control) { g_audio = control; }
AudioVolumeControl* ProfilesManager::getAudioVolumeControl() { return g_audio; }

ProfilesManager::ProfilesManager() {
    const std::string storage = storageFolder();
    m_saveKey = QORApplicationDescriptor::current().m_saveKey;
    if (!storage.empty()) {
        m_dataFolder = PlayerFiles::dataFolder(storage);
        m_playersFile = PlayerFiles::playersFilePath(m_dataFolder, m_saveKey);
    }
}

void ProfilesManager::initSingleton() { init(); }

ProfilesManager::~ProfilesManager() {
    save();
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
    } else if (!m_dataFolder.empty() && IsDirectory(m_dataFolder)) {
        removeStaleTemporaryFiles();
    }
    if (isLocked()) {
        // Nothing is read from the list.
    } else if (m_playersFile.empty() || listFile.access == PlayerFiles::FileAccess::Missing) {
        // First start: no list yet.
    } else if (isCorrupted(list, kProfilesElement)) {
        m_lastLoadResult = kListCorrupted;
        // Every file of the data folder is set aside (not deleted): the list and all state files.
        std::vector<std::string> files;
        for (const std::string& item : ParseDirectory(m_dataFolder, "", false, true))
            files.push_back(m_dataFolder + lastElementName(item));
        QOR_LOG_ERROR("The players list %s is corrupted; the players' files are moved aside.", m_playersFile.c_str());
        quarantine(files);
    } else {
        XMLDocument::ElementPtr profiles;
        for (const XMLDocument::ElementPtr& child : list.GetRootElement()->children())
            if (child->GetName() == kProfilesElement) profiles = child;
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
            // same file, would give two profiles writing one file: only the first is loaded.
            const Profile* first = listedProfileWithFile(path);
            const HeldPlayer* firstHeld = first ? nullptr : heldPlayerWithFile(path);
            if (first || firstHeld) {
                QOR_LOG_WARNING("Player %s is skipped: its state file %s is the one of player %s, listed before it.",
                                name.c_str(), path.c_str(), first ? first->getName().c_str() : firstHeld->name.c_str());
                continue;
            }
            const PlayerFiles::OpenedFile stateFile = PlayerFiles::openForReading(path);
            if (stateFile.access == PlayerFiles::FileAccess::Unreadable) {
                // The progress may well be intact (a permission, a drive not mounted): the player
                // keeps its place and its name, and its file is left for a later run to read.
                QOR_LOG_ERROR("Player %s's state file %s cannot be read (%s): the player is kept in the players list "
                              "but not loaded this run.",
                              name.c_str(), path.c_str(), stateFile.reason.c_str());
                m_held.push_back(HeldPlayer{name, path, stateFile.reason, m_profiles.size()});
                if (wanted == name) {
                    m_heldCurrent = name;
                    wanted.clear();
                }
                continue;
            }
            XMLDocument state(kStateRoot);
            if (stateFile.access == PlayerFiles::FileAccess::Readable) state.Load(stateFile.stream, m_saveKey);
            const bool missing = stateFile.access == PlayerFiles::FileAccess::Missing;
            if (missing || isCorrupted(state, kDataElement)) {
                QOR_LOG_ERROR("%s", ("Player " + name + " is corrupted.").c_str());
                if (wanted == name) wanted.clear();
                m_lastLoadResult = kProfileCorrupted + name;
                if (!missing) quarantine({path});
                continue;
            }
            auto profile = std::make_shared<Profile>(name, path, state, m_saveKey);
            profile->getPreferences().load(state);
            // What the file holds in the engine's form: a later save rewrites it only on a change.
            XMLDocument printed(kStateRoot);
            buildStateDocument(*profile, printed);
            m_written[profile.get()] = Written{printed.GetText(true), stampOf(path)};
            m_owned.push_back(profile);
            m_profiles.push_back(profile.get());
        }
        if (!wanted.empty())
            if (Profile* current = getProfile(wanted)) setCurrentProfile(current);
    }
    if (!m_current) {
        Preferences defaults;  // the descriptor's volumes, fullscreen, no widescreen, custom cursor
        activatePreferences(&defaults);
        const std::string& defaultName = QORApplicationDescriptor::current().m_defaultProfileName;
        // Only when the list named nobody: a list whose players cannot be read this run is not a
        // first start, and a default player made current would take the current place from them.
        if (m_profiles.empty() && m_held.empty() && !defaultName.empty())
            if (Profile* created = addProfile(defaultName)) setCurrentProfile(created);
    }
    return true;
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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<uint64_t>(info.st_size);
    return stamp;
}

bool ProfilesManager::isListed(const Profile* profile) const {
    for (const Profile* listed : m_profiles)
        if (listed == profile) return true;
    return false;
}

const Profile* ProfilesManager::listedProfileWithFile(const std::string& path) const {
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
    auto written = m_written.find(&profile);
    if (!always && written != m_written.end() && written->second.text == text && written->second.stamp.exists &&
        written->second.stamp == stampOf(path))
        return true;
    // The game state's own key: the manager's save key for the listed players, none for a profile
    // a script made (which reads its file without a key).
    if (!XMLDocument::SaveText(text, path, profile.getGameState().getKey())) {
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
    if (Singleton<ProfilesManager>::exists()) {
        ProfilesManager* manager = Singleton<ProfilesManager>::m_instance;
        if (manager->m_current.get() == &profile) manager->refreshFromLiveSettings(profile.getPreferences());
        return manager->writeStateFile(profile, true);
    }
    std::string text;
    return buildStateText(profile, text) &&
           XMLDocument::SaveText(std::move(text), profile.getGameState().getPath(), profile.getGameState().getKey());
}

bool ProfilesManager::mayWritePlainFile(const std::string& path) {
    if (!Singleton<ProfilesManager>::exists()) return true;
    const ProfilesManager* manager = Singleton<ProfilesManager>::m_instance;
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
    if (isLocked()) {
        QOR_LOG_ERROR("The players are not saved: the players list %s cannot be read (%s); it is left as it is.",
                      m_playersFile.c_str(), m_listUnreadable.c_str());
        return false;
    }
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
    bool saved = true;
    if (m_current) saved = writeStateFile(*m_current, true);
    for (const Profile* profile : m_profiles)
        if (profile != m_current.get() && !writeStateFile(*profile, false)) saved = false;
    // A player whose state file could not be written even once (a nearly full disk has room for
    // the short list but not for the state) is left out of the list until a save succeeds, instead
    // of being named there and found corrupted at the next start. The held players go back to
    // their places among the others.
    size_t nextHeld = 0;
    const auto addPlayer = [&profiles](const std::string& name) {
        auto player = std::make_shared<XMLDocument::XMLElement>(kPlayerElement);
        player->AddAttribute(kNameAttribute, name);
        profiles->addChild(player);
    };
    for (size_t index = 0; index < m_profiles.size(); ++index) {
        for (; nextHeld < m_held.size() && m_held[nextHeld].position <= index; ++nextHeld)
            addPlayer(m_held[nextHeld].name);
        const Profile* profile = m_profiles[index];
        if (!stampOf(profile->getGameState().getPath()).exists) {
            QOR_LOG_WARNING("Player %s is left out of the saved players list: it has no state file yet.",
                            profile->getName().c_str());
            continue;
        }
        addPlayer(profile->getName());
    }
    for (; nextHeld < m_held.size(); ++nextHeld) addPlayer(m_held[nextHeld].name);
    checksum->AddAttribute(kValueAttribute, PlayerFiles::checksumText(getChecksum(profiles)));
    QOR_ASSERT(! m_playersFile.empty());
    if (m_playersFile.empty()) return false;
    return list.Save(m_playersFile, m_saveKey) && saved;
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
    // A file left under that name (by an earlier player whose list was lost, say) is moved aside,
    // not deleted, so that progress can still be recovered; the new player starts empty.
    // While the list cannot be read the file may be a real player's: the new player lives in
    // memory only, and the file stays.
    if (!isLocked() && IsRegularFile(path)) quarantine({path}, "state file left by an earlier player");
    auto profile = std::make_shared<Profile>(name, path, XMLDocument(kStateRoot), m_saveKey);
    refreshFromLiveSettings(profile->getPreferences());
    m_owned.push_back(profile);
    m_profiles.push_back(profile.get());
    return profile.get();
}

bool ProfilesManager::deleteProfile(const std::string& name) {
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
    if (!path.empty() && !isLocked() && !heldPlayerWithFile(path)) RemoveFile(path);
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

void ProfilesManager::quarantine(const std::vector<std::string>& paths, const char* what) const {
    if (paths.empty()) return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &utc);
    std::string folder = m_dataFolder + "corrupted-" + stamp + "/";
    for (int n = 2; PathExists(folder); ++n) folder = m_dataFolder + "corrupted-" + stamp + "-" + std::to_string(n) + "/";
    CreateDirectories(folder);
    for (const std::string& path : paths) {
        if (!PlayerFiles::isDirectlyInside(m_dataFolder, path) || !IsRegularFile(path)) continue;
        const std::string target = folder + lastElementName(path);
        if (std::rename(path.c_str(), target.c_str()) == 0)
            QOR_LOG_WARNING("The %s %s is kept as %s.", what, path.c_str(), target.c_str());
        else
            QOR_LOG_ERROR("The %s %s could not be moved aside: %s", what, path.c_str(), std::strerror(errno));
    }
}

void ProfilesManager::removeStaleTemporaryFiles() const {
    for (const std::string& item : ParseDirectory(m_dataFolder, "", false, true)) {
        const std::string name = lastElementName(item);
        if (isStaleTemporaryName(name, PlayerFiles::extension(m_saveKey)))
            XMLDocument::RemoveAbandonedTemporary(m_dataFolder + name);
    }
}

}  // namespace QOREngine
