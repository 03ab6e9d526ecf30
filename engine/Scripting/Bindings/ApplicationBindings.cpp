// Script classes "QORApplication", "Platform" and "Window", the free functions openURL,
// setMinAlphaTestedValue and getMinAlphaTestedValue, and the game's own functions.
#include "Scripting/Bindings/ApplicationBindings.h"

#include "AudioManager/AudioManager.h"
#include "GameObjects/Credits.h"
#include "GameObjects/CreditsContent.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/QORApplication.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/BindingsPCH.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptShutdown.h"

namespace QOREngine {

namespace {

// The wrapper exists to return the holder type that the Platform class is registered with, so a
// script gets the same kind of object here as from the global Platform.
LuaCheckedPtr<IPlatform> applicationPlatform(QORApplication& application) {
    return LuaCheckedPtr<IPlatform>(application.getPlatform());
}
// The reference is const. A change to the descriptor goes through getMutableDescriptor instead, as
// in setMinAlphaTestedValue.
const QORApplicationDescriptor& applicationDescriptor(QORApplication& application) {
    return application.getApplicationDescriptor();
}
LuaCheckedPtr<AudioManager> applicationAudioManager(QORApplication& application) {
    return LuaCheckedPtr<AudioManager>(application.getAudioManager());
}
LuaCheckedPtr<IWindow> platformWindow(IPlatform& platform) { return LuaCheckedPtr<IWindow>(platform.getWindow()); }
LuaCheckedPtr<RenderSystem> platformRenderSystem(IPlatform& platform) {
    return LuaCheckedPtr<RenderSystem>(platform.getRenderSystem());
}
std::string storagePath(IPlatform& platform) { return platform.getStoragePath(); }
void showMessageBox(IPlatform& platform, const std::string& text) { platform.showMessageBox(text); }
// A double holds whole numbers exactly up to 2^53, so a size above 2147483647, the limit of a
// 32-bit int, still fits the return value.
double totalMemory(IPlatform& platform) { return platform.getTotalPhysMemorySize(); }
double availableMemory(IPlatform& platform) { return platform.getAvailablePhysMemorySize(); }
bool openFileName(IPlatform& platform) {
    std::string path;
    return platform.getOpenFileName(path);
}

// The overlay (and the console it registers its command with) is made on first use.
void showDebugInfo(QORApplication& application) {
    // The check comes before the call because showing may create the overlay and the console; once
    // new objects are refused, the request is dropped and the script simply carries on.
    if (refusesNewObjects("showDebugInfo")) return;
    application.showDebugInfo();
}
// Guarded like showDebugInfo, so while new objects are refused neither call reaches the
// application.
void hideDebugInfo(QORApplication& application) {
    if (refusesNewObjects("hideDebugInfo")) return;
    application.hideDebugInfo();
}

bool setFullscreen(IWindow& window, bool on) { return window.setFullscreen(on); }
bool setWidescreen(IWindow& window, bool on) { return window.setWidescreen(on); }

// The address is the text of a data file, never the script's own text.
void openURL(const std::string& path) {
    // Without a platform instance the call does nothing, and the script is not told.
    if (IPlatform::m_instance) IPlatform::m_instance->openUrlFromFile(path);
}
// Keeps two copies in step, one in Texture and one in the application's descriptor. The texture
// side gets only the low eight bits, so 300 is passed on as 44 and -1 as 255, while the descriptor
// is handed the value unchanged.
void setMinAlphaTestedValue(int value) {
    // The loader thread reads the texture side's copy when it builds opacity masks.
    Texture::setMinAlphaTestedValue(value & 0xFF);
    // Before the application exists only the texture copy is set; getMinAlphaTestedValue falls
    // back to it in that case.
    if (QORApplication::m_instance) QORApplication::m_instance->getMutableDescriptor().setMinAlphaTestedValue(value);
}
// Once an application exists its descriptor gives the answer, even if a script set a value
// earlier, when only the texture side could take it.
int getMinAlphaTestedValue() {
    // Without an application the texture side's copy is the only one set.
    return QORApplication::m_instance ? QORApplication::m_instance->getApplicationDescriptor().getMinAlphaTestedValue()
                                      : Texture::getMinAlphaTestedValue();
}

// These four answers are compiled in, so script branches that depend on them change only with a
// rebuild.
bool isBuildForCustomerMode() { return true; }
bool isCheatMode() { return false; }
bool isRCMode() { return true; }
bool isSurveyMode() { return false; }

}  // namespace

// Run this before publishApplicationScriptGlobals: luabind can convert an object for Lua only when
// its class is registered. The audio manager, render system and descriptor returned by methods
// here are not registered in this list, so their classes need registering before a script calls
// those methods.
void registerApplicationBindings(lua_State* L) {
    using namespace luabind;
    // The list mixes direct member pointers with the free wrappers above, which are used where a
    // result needs a checked holder or a call needs a guard. The four events have getters only, so
    // scripts cannot replace them.
    module(L)[
        class_<QORApplication, LuaCheckedPtr<QORApplication>>("QORApplication")
            .property("onScreenModeChange", &checkedMember<&QORApplication::onScreenModeChange>)
            .property("onScreenRatioChange", &checkedMember<&QORApplication::onScreenRatioChange>)
            .property("onScreenOrientationChange", &checkedMember<&QORApplication::onScreenOrientationChange>)
            .property("onDidFinishLaunching", &checkedMember<&QORApplication::onDidFinishLaunching>)
            .def("getPlatform", &applicationPlatform)
            .def("getAudioManager", &applicationAudioManager)
            .def("showDebugInfo", &showDebugInfo)
            .def("hideDebugInfo", &hideDebugInfo)
            .def("getApplicationDescriptor", &applicationDescriptor),
        class_<IPlatform, LuaCheckedPtr<IPlatform>>("Platform")
            .def("exit", &IPlatform::exit)
            .def("getWindow", &platformWindow)
            .def("getRenderSystem", &platformRenderSystem)
            .def("setUseBuiltInVirtualKeyboard", &IPlatform::setUseBuiltInVirtualKeyboard)
            .def("isUsingBuiltInVirtualKeyboard", &IPlatform::isUsingBuiltInVirtualKeyboard)
            .def("callVirtualKeyboardWithFrame", &IPlatform::callVirtualKeyboardWithFrame)
            .def("getStoragePath", &storagePath)
            .def("showMessageBox", &showMessageBox)
            .def("getTotalPhysMemorySize", &totalMemory)
            .def("getAvailablePhysMemorySize", &availableMemory)
            .def("getOpenFileName", &openFileName),
        class_<IWindow, LuaCheckedPtr<IWindow>>("Window")
            .def("isFullscreen", &IWindow::isFullscreen)
            .def("isWidescreen", &IWindow::isWidescreen)
            .def("setFullscreen", &setFullscreen)
            .def("setWidescreen", &setWidescreen)
            .def("getBaseWorldRect", &IWindow::getBaseWorldRect)
            .def("getWorldRect", &IWindow::getWorldRect)
            .def("getWorldCenter", &IWindow::getWorldCenter),
        def("openURL", &openURL),
        def("setMinAlphaTestedValue", &setMinAlphaTestedValue),
        def("getMinAlphaTestedValue", &getMinAlphaTestedValue)
    ];
}

// Call this after the classes are registered and the instances are made. The pointers are read
// once, here, so an instance created later shows up only after another call. "Platform" and
// "Window" are also class names in the global table, and the objects take their places;
// registering the classes again afterwards would put the class tables back.
void publishApplicationScriptGlobals(lua_State* L) {
    luabind::object globals = luabind::globals(L);
    globals["Application"] = LuaCheckedPtr<QORApplication>(QORApplication::m_instance);
    globals["Platform"] = LuaCheckedPtr<IPlatform>(IPlatform::m_instance);
    globals["Window"] = LuaCheckedPtr<IWindow>(IWindow::m_instance);
    publishProfilesManager(L);
    // The audio manager's object takes the place of its class table once it exists.
    if (QORApplication::m_instance && QORApplication::m_instance->getAudioManager())
        globals["AudioManager"] = LuaCheckedPtr<AudioManager>(QORApplication::m_instance->getAudioManager());
}

namespace {
LuaCheckedPtr<Credits> createCredits() {
    return madeForScript<Credits>("CreateCredits", [&] { return CreateCredits(); });
}
}  // namespace

// Registered apart from the engine classes, so a Lua state has these functions only if this is
// called too. CreateCredits returns a checked Credits holder, and the Credits class must be
// registered before a script calls it.
void registerGameScriptFunctions(lua_State* L) {
    using namespace luabind;
    module(L)[
        def("isBuildForCustomerMode", &isBuildForCustomerMode),
        def("isCheatMode", &isCheatMode),
        def("isRCMode", &isRCMode),
        def("isSurveyMode", &isSurveyMode),
        def("CreateCredits", &createCredits)
    ];
}

}  // namespace QOREngine
