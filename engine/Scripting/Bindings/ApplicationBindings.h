#pragma once
// The application family's script entry points that the engine calls after registration.
struct lua_State;

namespace QOREngine {

// Sets the globals "Application", "Platform" and "Window" to the live objects (nil when absent),
// and "AudioManager" to the application's audio manager when it has one.
void publishApplicationScriptGlobals(lua_State* L);
// The game's own functions: isBuildForCustomerMode, isCheatMode, isRCMode, isSurveyMode.
void registerGameScriptFunctions(lua_State* L);

}  // namespace QOREngine
