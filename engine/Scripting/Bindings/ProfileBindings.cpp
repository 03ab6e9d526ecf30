// The players' family: script classes "Preferences", "GameStateRecord", "GameState", "Profile"
// and "ProfilesManager", the global DEFAULT_TAG_NAME, and the global object ProfilesManager.
// Profiles travel as shared owners (std::shared_ptr), so a script's profile stays valid after the
// manager deleted it, and a profile a script made and set current lives while the manager uses it.
// A game state's record reaches scripts as a checked pointer to the stored record: it reads and
// changes the state while the state exists, and its methods raise a Lua error once it is gone.
// Records a script makes itself (GameStateRecord()) belong to the script.
// A profile's "gameState" property reads the profile's own game state; assigning one to it copies
// the content only, the profile keeping its own file and key.
#include "Core/Serialization/GameState.h"
#include "Core/Serialization/Preferences.h"
#include "Core/Serialization/Profile.h"
#include "Core/Serialization/ProfilesManager.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include <luabind/std_shared_ptr_converter.hpp>
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

using Record = GameState::GameStateRecord;

std::shared_ptr<Profile> shared(Profile* profile) { return profile ? profile->shared_from_this() : nullptr; }

// A profile as a script value: its shared owner, or nil.
luabind::object scriptProfile(lua_State* L, Profile* profile) {
    if (!profile) return luabind::object();
    return luabind::object(L, shared(profile));
}

// Game state: the overloads without a tag use DEFAULT_TAG_NAME.
void addStateDefault(GameState& s, const std::string& state, const std::string& value) { s.addState(state, value); }
void addStateTag(GameState& s, const std::string& state, const std::string& value, const std::string& tag) {
    s.addState(state, value, tag);
}
void setStateDefault(GameState& s, const std::string& state, const std::string& value) { s.setState(state, value); }
void setStateTag(GameState& s, const std::string& state, const std::string& value, const std::string& tag) {
    s.setState(state, value, tag);
}
bool hasStateDefault(const GameState& s, const std::string& state) { return s.hasState(state); }
bool hasStateTag(const GameState& s, const std::string& state, const std::string& tag) { return s.hasState(state, tag); }
// The stored record as a checked script value: refused once its state is gone.
LuaCheckedPtr<Record> getStateDefault(GameState& s, const std::string& state) {
    return LuaCheckedPtr<Record>(&s.getState(state));
}
LuaCheckedPtr<Record> getStateTag(GameState& s, const std::string& state, const std::string& tag) {
    return LuaCheckedPtr<Record>(&s.getState(state, tag));
}
void removeStateDefault(GameState& s, const std::string& state) { s.removeState(state); }
void removeStateTag(GameState& s, const std::string& state, const std::string& tag) { s.removeState(state, tag); }
void removeStateValueDefault(GameState& s, const std::string& state, const std::string& value) {
    s.removeStateValue(state, value);
}
void removeStateValueTag(GameState& s, const std::string& state, const std::string& value, const std::string& tag) {
    s.removeStateValue(state, value, tag);
}
void clearAll(GameState& s) { s.clear(); }
void clearTag(GameState& s, const std::string& tag) { s.clear(tag); }
std::string getPath(const GameState& s) { return s.getPath(); }
bool saveStored(const GameState& s) { return s.save(); }
bool saveTo(const GameState& s, const std::string& path) { return s.save(path); }
bool loadFrom(GameState& s, const std::string& path) { return s.load(path); }
std::string recordGet(const Record& r, int index) { return index < 0 ? r[r.getSize()] : r[static_cast<uint32_t>(index)]; }
int recordSize(const Record& r) { return static_cast<int>(r.getSize()); }

// Profile.
std::string profileName(const Profile& p) { return p.getName(); }
GameState& profileGameState(Profile& p) { return p.getGameState(); }
void assignProfileGameState(Profile& p, const GameState& state) { p.getGameState() = state; }
Preferences& profilePreferences(Profile& p) { return p.getPreferences(); }

// Profiles manager.
const ProfilesManager::ProfileList& getProfiles(const ProfilesManager& m) { return m.getProfiles(); }
luabind::object getCurrentProfile(lua_State* L, const ProfilesManager& m) { return scriptProfile(L, m.getCurrentProfile()); }
void setCurrentProfile(ProfilesManager& m, Profile* profile) { m.setCurrentProfile(profile); }
luabind::object getProfile(lua_State* L, const ProfilesManager& m, const std::string& name) {
    return scriptProfile(L, m.getProfile(name));
}
luabind::object addProfile(lua_State* L, ProfilesManager& m, const std::string& name) {
    return scriptProfile(L, m.addProfile(name));
}

}  // namespace

void registerProfileBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<Preferences>("Preferences")
            .def("getMusicVolume", &Preferences::getMusicVolume)
            .def("setMusicVolume", &Preferences::setMusicVolume)
            .def("getSoundVolume", &Preferences::getSoundVolume)
            .def("setSoundVolume", &Preferences::setSoundVolume)
            .def("getVoiceVolume", &Preferences::getVoiceVolume)
            .def("setVoiceVolume", &Preferences::setVoiceVolume)
            .def("isFullScreen", &Preferences::isFullScreen)
            .def("setFullScreen", &Preferences::setFullScreen)
            .def("isWidescreen", &Preferences::isWidescreen)
            .def("setWidescreen", &Preferences::setWidescreen)
            .def("isShowCustomCursor", &Preferences::isShowCustomCursor)
            .def("setShowCustomCursor", &Preferences::setShowCustomCursor),
        class_<Record>("GameStateRecord")
            .def(constructor<>())
            .def("addValue", &Record::addValue)
            .def("hasValue", &Record::hasValue)
            .def("getSize", &recordSize)
            .def("get", &recordGet),
        class_<GameState>("GameState")
            .def(constructor<const std::string&>())
            .def("addState", &addStateTag)
            .def("addState", &addStateDefault)
            .def("setState", &setStateTag)
            .def("setState", &setStateDefault)
            .def("hasState", &hasStateTag)
            .def("hasState", &hasStateDefault)
            .def("getState", &getStateTag, dependency(result, _1))
            .def("getState", &getStateDefault, dependency(result, _1))
            .def("removeState", &removeStateTag)
            .def("removeState", &removeStateDefault)
            .def("removeStateValue", &removeStateValueTag)
            .def("removeStateValue", &removeStateValueDefault)
            .def("clear", &clearTag)
            .def("clear", &clearAll)
            .def("getPath", &getPath)
            .def("save", &saveStored)
            .def("save", &saveTo)
            .def("load", &loadFrom),
        class_<Profile, std::shared_ptr<Profile>>("Profile")
            .def(constructor<const std::string&, const std::string&>())
            .property("name", &profileName)
            .property("gameState", &profileGameState, &assignProfileGameState, dependency(result, _1))
            .def("getGameState", &profileGameState, dependency(result, _1))
            .def("getPreferences", &profilePreferences, dependency(result, _1)),
        class_<ProfilesManager, LuaCheckedPtr<ProfilesManager>>("ProfilesManager")
            .def("getProfiles", &getProfiles)
            .def("getLastProfilesLoadResult", &ProfilesManager::getLastProfilesLoadResult)
            .def("resetLastProfilesLoadResult", &ProfilesManager::resetLastProfilesLoadResult)
            .def("getCurrentProfile", &getCurrentProfile)
            .def("setCurrentProfile", &setCurrentProfile)
            .def("getProfile", &getProfile)
            .def("addProfile", &addProfile)
            .def("deleteProfile", &ProfilesManager::deleteProfile)
            .def("save", &ProfilesManager::save)
    ];
    luabind::globals(L)["DEFAULT_TAG_NAME"] = std::string(DEFAULT_TAG_NAME);
    // Lists of profiles (vector_profiles) hand out shared owners too.
    ScriptObjectType<Profile>::push = [](lua_State* state, Profile* profile) { scriptProfile(state, profile).push(state); };
}

void publishProfilesManager(lua_State* L) {
    if (Singleton<ProfilesManager>::exists())
        luabind::globals(L)["ProfilesManager"] = LuaCheckedPtr<ProfilesManager>(Singleton<ProfilesManager>::m_instance);
}

}  // namespace QOREngine
