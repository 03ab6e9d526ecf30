#pragma once
// The few script-host services that the application, the platform and the window call: run a
// file, call a global function, read and publish globals. Errors are logged, never raised.
#include <string>

namespace QOREngine {
namespace ScriptBridge {

// Runs a data script; the first run creates the script host (errors are logged).
bool runFile(const std::string& path);
// Whether runFile can read the data script (its scrambled form first, with a script key).
bool canReadFile(const std::string& path);
// Calls the global function when the global is a function; false when it is not.
bool callIfFunction(const std::string& name);
// Calls the global function without checking first; a missing one is logged as an error.
bool callRequired(const std::string& name);
// Calls the global function with one text argument when the global is not nil.
bool callWithText(const std::string& name, const std::string& text);
bool globalIsTrue(const std::string& name);  // neither nil nor false
void setGlobalNumber(const std::string& name, double value);
void setGlobalString(const std::string& name, const std::string& value);
// Publishes "Application", "Platform" and "Window" (and the others that exist), in that order.
void publishApplicationGlobals();
// Registers the game's own script functions.
void registerGameFunctions();

}  // namespace ScriptBridge
}  // namespace QOREngine
