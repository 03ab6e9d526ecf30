// Helpers of Profiles.lua: the profiles manager started on the test's storage folder and
// published as the script global ProfilesManager, as the application does.
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Serialization/ProfilesManager.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/Bindings/BindingsPCH.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace {

void startManager(lua_State* L, const std::string& storage) {
    INSTANCE(ResourceManager)->setStoragePath(storage);
    INSTANCE(ProfilesManager);
    publishProfilesManager(L);
}

void stopManager() {
    Singleton<ProfilesManager>::destroyInstance();
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

void registerProfilesTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestProfiles")[
        def("start", &startManager),
        def("stop", &stopManager)
    ];
}
QORTest::LuaTestBindings addProfilesTestBindings(&registerProfilesTestBindings);

}  // namespace
