// Without a script host every call is a no-op that reports itself once.
#include "Main/ScriptBridge.h"

#include "Core/Log/Log.h"

namespace QOREngine {
namespace ScriptBridge {

namespace {
void reportMissingHost(const char* what, const std::string& name) {
    static bool reported = false;
    if (reported) return;
    reported = true;
    QOR_LOG_WARNING("No script host in this build: %s('%s') is skipped.", what, name.c_str());
}
}  // namespace

bool available() { return false; }
void runFile(const std::string& path) { reportMissingHost("runFile", path); }
bool callIfFunction(const std::string& name) { return false; }
void callRequired(const std::string& name) { reportMissingHost("call", name); }
bool callWithText(const std::string& name, const std::string&) { return false; }
bool globalIsTrue(const std::string&) { return false; }
bool globalIsNil(const std::string&) { return true; }
void setGlobalNumber(const std::string&, double) {}
void setGlobalString(const std::string&, const std::string&) {}

}  // namespace ScriptBridge
}  // namespace QOREngine
