// Helpers of Periphery.lua: a credits list made as the game's CreateCredits makes one (the test
// host has no game functions).
#include "GameObjects/Credits.h"
#include "Scripting/Bindings/BindingsPCH.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace {

LuaCheckedPtr<Credits> newCredits() { return LuaCheckedPtr<Credits>(new Credits()); }

void registerPeripheryTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestPeriphery")[def("newCredits", &newCredits)];
}
QORTest::LuaTestBindings addPeripheryTestBindings(&registerPeripheryTestBindings);

}  // namespace
