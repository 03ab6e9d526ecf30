#pragma once
// The few script-host services that the application, the platform and the window call: run a
// file, call a global function, read and publish globals. Errors are logged, never raised.
#include <string>

namespace QOREngine {
namespace ScriptBridge {

// Whether a script host exists in this build.
bool available();
// Runs a data script (a load or run error is logged and the call returns).
void runFile(const std::string& path);
// Calls the global function when the global is a function; false when it is not.
bool callIfFunction(const std::string& name);
// Calls the global function without checking that it exists; a missing one is logged.
void callRequired(const std::string& name);
// Calls the global function with one text argument when the global is not nil.
bool callWithText(const std::string& name, const std::string& text);
bool globalIsTrue(const std::string& name);  // neither nil nor false
bool globalIsNil(const std::string& name);
void setGlobalNumber(const std::string& name, double value);
void setGlobalString(const std::string& name, const std::string& value);

}  // namespace ScriptBridge
}  // namespace QOREngine
