// The master registration of the script interface: one explicit list of family registrations.
// A new family adds its function to ScriptRegistration.h and one line to the list below.
#include <cstdio>

#include "Scripting/Bindings/BindingsPCH.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {

void openBindingLibrary(lua_State* L) {
    luabind::open(L);
    luabind::set_pcall_callback(&luaPCallErrorHandler);
    guardInstanceOperators(L);
}

namespace {

using RegistrationFunction = void (*)(lua_State*);

// In registration order: notifications first, then the class families, then the value types
// and lists.
const RegistrationFunction kFamilies[] = {
    &registerNotificationBindings,
    &registerCoreBindings,
    &registerResourceBindings,
    &registerTextureBindings,
    &registerShaderBindings,
    &registerXMLDocumentBindings,
    &registerStringManagerBindings,
    &registerEntityBindings,
    &registerRenderBindings,
    &registerSpriteBindings,
    &registerFontBindings,
    &registerTextEntityBindings,
    &registerAnimationBindings,
    &registerParticleBindings,
    &registerCompositionBindings,
    &registerThreeDBindings,
    &registerSpriteKindBindings,
    &registerAudioBindings,
    &registerVideoBindings,
    &registerInputBindings,
    &registerCursorBindings,
    &registerProfileBindings,
    &registerListBindings,
    &registerValueTypeBindings,
    &registerApplicationBindings,
    &registerScriptFunctionBindings,
    &registerServiceHelperBindings,
    &registerTouchCursorBindings,
    &registerCreditsBindings,
    &registerControlBindings,
    &registerScrollViewBindings,
    &registerTreeViewBindings,
    &registerGUIControlBindings,
    &registerConsoleBindings,
    &registerTextInputBindings,
};

void setNumber(lua_State* L, const char* name, int value) {
    lua_pushinteger(L, value);
    lua_setglobal(L, name);
}

void setBoolean(lua_State* L, const char* name, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    lua_setglobal(L, name);
}

// Key codes are the Windows virtual-key codes that QORKey uses on every platform.
void registerKeyCodes(lua_State* L) {
    static const struct {
        const char* name;
        int value;
    } kKeys[] = {
        {"QORK_ESCAPE", 27}, {"QORK_BACKSPACE", 8}, {"QORK_TAB", 9},     {"QORK_ENTER", 13},
        {"QORK_SPACE", 32},  {"QORK_PGUP", 33},     {"QORK_PGDN", 34},   {"QORK_HOME", 36},
        {"QORK_END", 35},    {"QORK_INSERT", 45},   {"QORK_DELETE", 46}, {"QORK_LEFT", 37},
        {"QORK_UP", 38},     {"QORK_RIGHT", 39},    {"QORK_DOWN", 40},
    };
    for (const auto& key : kKeys) setNumber(L, key.name, key.value);
    char name[16];
    for (int digit = 0; digit <= 9; ++digit) {
        std::snprintf(name, sizeof(name), "QORK_%d", digit);
        setNumber(L, name, '0' + digit);
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::snprintf(name, sizeof(name), "QORK_%c", letter);
        setNumber(L, name, letter);
    }
    setNumber(L, "QORK_MULTIPLY", 106);
    setNumber(L, "QORK_DIVIDE", 111);
    setNumber(L, "QORK_ADD", 107);
    setNumber(L, "QORK_SUBTRACT", 109);
    setNumber(L, "QORK_DECIMAL", 110);
    for (int f = 1; f <= 12; ++f) {
        std::snprintf(name, sizeof(name), "QORK_F%d", f);
        setNumber(L, name, 111 + f);
    }
}

}  // namespace

void registerScriptBindings(lua_State* L) {
    for (RegistrationFunction registerFamily : kFamilies) registerFamily(L);
    // Scripts take the desktop path: the Windows flag stays true on every desktop platform.
    setBoolean(L, "OS_WIN32", true);
    setBoolean(L, "OS_DESKTOP", true);
    setBoolean(L, "OS_LINUX", true);
    registerKeyCodes(L);
}

}  // namespace QOREngine
