/*
 * Passes script requests from the engine to the one ScriptManager. Running or reading a file and
 * registering game functions go through INSTANCE, while calls and globals use existing() and need
 * a host that is already there. Without one, a setter drops its value and a call answers false, so
 * globals are set after the host exists.
 */
#include "Main/ScriptBridge.h"

#include "Core/Log/Log.h"
#include "Scripting/Bindings/ApplicationBindings.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {
namespace ScriptBridge {

bool runFile(const std::string& path) { return INSTANCE(ScriptManager)->doFile(path); }

bool canReadFile(const std::string& path) {
    std::string text;
    return INSTANCE(ScriptManager)->readScript(path, text);
}

// True means the function was found and called; the result of callFunction is ignored.
bool callIfFunction(const std::string& name) {
    ScriptManager* host = ScriptManager::existing();
    if (!host || !host->hasFunction(name.c_str())) return false;
    host->callFunction(name.c_str());
    return true;
}

// Passes on the result of callFunction, so false means either a missing host or function, logged
// here, or false from the call itself.
bool callRequired(const std::string& name) {
    ScriptManager* host = ScriptManager::existing();
    if (!host || !host->hasFunction(name.c_str())) {
        QOR_LOG_ERROR("The script function '%s' is not defined.", name.c_str());
        return false;
    }
    return host->callFunction(name.c_str());
}

bool callWithText(const std::string& name, const std::string& text) {
    ScriptManager* host = ScriptManager::existing();
    if (!host || host->isGlobalNil(name.c_str())) return false;
    host->callFunction(name.c_str(), text);
    return true;
}

// No host counts as false.
bool globalIsTrue(const std::string& name) {
    ScriptManager* host = ScriptManager::existing();
    return host && host->getGlobalBool(name.c_str());
}

void setGlobalNumber(const std::string& name, double value) {
    if (ScriptManager* host = ScriptManager::existing()) host->setGlobal(name.c_str(), value);
}

void setGlobalString(const std::string& name, const std::string& value) {
    if (ScriptManager* host = ScriptManager::existing()) host->setGlobal(name.c_str(), value);
}

void publishApplicationGlobals() {
    if (ScriptManager* host = ScriptManager::existing()) publishApplicationScriptGlobals(host->getLuaState());
}

void registerGameFunctions() { registerGameScriptFunctions(INSTANCE(ScriptManager)->getLuaState()); }

}  // namespace ScriptBridge
}  // namespace QOREngine
