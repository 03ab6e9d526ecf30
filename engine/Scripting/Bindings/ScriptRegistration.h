#pragma once
// The registration functions of the script interface, one per class family, called in this
// order by registerScriptBindings (MasterRegistration.cpp). A new family declares its function
// here and adds one line to the list there.
struct lua_State;

namespace QOREngine {

void registerNotificationBindings(lua_State* L);
void registerCoreBindings(lua_State* L);
void registerValueTypeBindings(lua_State* L);
void registerListBindings(lua_State* L);
void registerResourceBindings(lua_State* L);
void registerEntityBindings(lua_State* L);
void registerRenderBindings(lua_State* L);
void registerTextureBindings(lua_State* L);
void registerShaderBindings(lua_State* L);
void registerSpriteBindings(lua_State* L);
void registerAnimationBindings(lua_State* L);
void registerParticleBindings(lua_State* L);
void registerCompositionBindings(lua_State* L);
void registerThreeDBindings(lua_State* L);
void registerAudioBindings(lua_State* L);
void registerVideoBindings(lua_State* L);
void registerInputBindings(lua_State* L);
void registerCursorBindings(lua_State* L);
void registerProfileBindings(lua_State* L);
// The global object ProfilesManager, once the manager exists (the application's start-up).
void publishProfilesManager(lua_State* L);
void registerApplicationBindings(lua_State* L);
void registerXMLDocumentBindings(lua_State* L);
void registerStringManagerBindings(lua_State* L);
void registerFontBindings(lua_State* L);
void registerTextEntityBindings(lua_State* L);
void registerScriptFunctionBindings(lua_State* L);
void registerSpriteKindBindings(lua_State* L);
void registerServiceHelperBindings(lua_State* L);
void registerTouchCursorBindings(lua_State* L);
void registerScrollViewBindings(lua_State* L);
void registerTreeViewBindings(lua_State* L);
void registerCreditsBindings(lua_State* L);
void registerControlBindings(lua_State* L);
void registerGUIControlBindings(lua_State* L);
// "Console" and "ConsoleCommand"; the global Console once the console exists.
void registerConsoleBindings(lua_State* L);
void registerTextInputBindings(lua_State* L);

}  // namespace QOREngine
