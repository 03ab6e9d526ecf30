#pragma once
// The one Lua host of the engine: owns the Lua state, runs script files read through the
// engine's data streams, reports script errors with their traceback and dumps the script call
// stack. Every call from the engine into Lua goes through guardedCall, so a script error is
// logged and the game goes on, and a call that never returns is watched (ScriptWatch.h). Engine headers stay free of luabind; the registrations of the
// script interface live under Scripting/Bindings/.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "Core/Singleton.h"

struct lua_State;

namespace QOREngine {

class ScriptManager;
int luaPCallErrorHandler(lua_State* L);

// A Lua value kept alive by the engine (a handler connected to a notification, a callback).
// The host knows every live one and releases them before it closes the Lua state, so an engine
// object that outlives the host never touches a closed state.
class ScriptReference {
public:
    // Takes a reference to the value at the index of L's stack (the value stays there). L is
    // the state the value is on: the host's main state or one of its coroutines, which share
    // the host's registry.
    ScriptReference(lua_State* L, int index);
    ~ScriptReference();
    ScriptReference(const ScriptReference&) = delete;
    ScriptReference& operator=(const ScriptReference&) = delete;

    // Pushes the value onto the host's stack; false (nothing pushed) once released.
    bool push(lua_State* L) const;
    bool isValid() const { return m_ref >= 0; }
    // Drops the Lua side now; the host calls it for every live reference before closing.
    void release();
    // Called by release; a notification slot uses it to disconnect itself.
    void setOnRelease(void (*callback)(void* context), void* context) {
        m_onRelease = callback;
        m_onReleaseContext = context;
    }

private:
    friend class ScriptManager;
    int m_ref;
    void (*m_onRelease)(void*) = nullptr;
    void* m_onReleaseContext = nullptr;
};

class ScriptManager : public Singleton<ScriptManager> {
public:
    // Runs once right after construction: the dofile replacement when a package is open, then
    // the master registration of the script interface.
    void initSingleton() override;

    lua_State* getLuaState() const { return m_state; }

    // The host when it exists and is not closing; never creates (nor revives) it.
    static ScriptManager* existing() { return m_instance && !m_instance->m_closing ? m_instance : nullptr; }

    // Runs a script file (path relative to the data root, read through the resource manager's
    // data streams). A load or run error is logged with its traceback; the globals the file
    // defined before the error remain. False on error; a missing file (this one or one it
    // runs through dofile) logs "Can't open script", runs as an empty chunk and gives false.
    bool doFile(const std::string& path);
    // Runs a piece of script text (console commands, tests) under the given chunk name.
    bool doString(const std::string& code, const std::string& chunkName = "=(string)");
    // Runs a script file from disk, the path used unchanged (tools and tests, not game data).
    bool doDiskFile(const std::string& path);

    // The guarded call every engine-to-Lua entry uses. Expects the function and nargs arguments
    // on top of the stack. On success the results (nresults, or all with LUA_MULTRET) replace
    // them; on failure the error is logged with its traceback, the stack is restored to what it
    // was below the function and false is returned.
    bool guardedCall(int nargs, int nresults);

    // Calls a global script function without arguments or with one text; a missing function
    // is not an error (false, nothing logged). Results are discarded.
    bool callFunction(const char* name);
    bool callFunction(const char* name, const std::string& argument);
    // Calls a global script function and converts its first result to text (nil gives "").
    bool callFunctionForString(const char* name, std::string& result);
    bool hasFunction(const char* name) const;

    // Globals of the script state.
    void setGlobal(const char* name, const std::string& value);
    void setGlobal(const char* name, const char* value) { setGlobal(name, std::string(value)); }
    void setGlobal(const char* name, double value);
    void setGlobal(const char* name, bool value);
    void setGlobalNil(const char* name);
    bool isGlobalNil(const char* name) const;
    // Lua truth: false only for nil and false.
    bool getGlobalBool(const char* name) const;
    double getGlobalNumber(const char* name, double fallback = 0.0) const;
    std::string getGlobalString(const char* name, const std::string& fallback = std::string()) const;

    // Logs the error value at the index with the Lua traceback as one Error entry, then the
    // assertion report on "success". Leaves the stack as it found it.
    void OnError(int errorIndex);
    // Dumps every level of the running script call stack with its locals and upvalues as one
    // log block; false when no script code is running. String and number values of locals are
    // written only while the debug category "ScriptLocals" is allowed.
    bool printCallStack();
    // The running script position as "source:line" lines (empty when no script code runs).
    std::string getShortCallStack() const;

    // Bookkeeping of the engine-held Lua values.
    void registerReference(ScriptReference* reference) { m_references.insert(reference); }
    void unregisterReference(ScriptReference* reference) { m_references.erase(reference); }
    size_t referenceCount() const { return m_references.size(); }

    // The script key for ".E" scripts (set from the application descriptor; never logged).
    void setScriptKey(const std::string& key) { m_scriptKey = key; }
    const std::string& getScriptKey() const { return m_scriptKey; }

    // Reads a script's text through the engine's data streams: with a key the scrambled "%s.E"
    // first (unscrambled here), then the plain file. False when neither exists.
    bool readScript(const std::string& path, std::string& text) const;
    // As readScript, telling a script that is not there from one that is there (on disk or in
    // the data package) but cannot be opened or read whole.
    enum class ScriptText { Read, Missing, Unreadable };
    ScriptText readScriptText(const std::string& path, std::string& text) const;
    // Counts a script that could not be opened (doFile answers false when its run met one).
    void noteMissingScript() { ++m_missingScripts; }

    static const char* const kLocalsCategory;

protected:
    ScriptManager();
    ~ScriptManager() override;

private:
    friend int luaPCallErrorHandler(lua_State* L);
    // Runs the chunk a load call left on top (or reports its load error, also on top).
    bool runLoadedChunk(int loadStatus);
    // Calls a global function with an optional text argument, keeping its first result as text.
    bool callGlobal(const char* name, const std::string* argument, std::string* result);
    void reportError(lua_State* L, int errorIndex);
    static void logErrorHook(std::string& text);

    lua_State* m_state = nullptr;
    std::string m_scriptKey;
    std::unordered_set<ScriptReference*> m_references;
    int m_errorReportDepth = 0;
    unsigned m_missingScripts = 0;  // scripts that doPackagedFile could not open
    bool m_closing = false;
};

// The binding library's error callback: logs the error on top of the stack through the host
// and leaves it unchanged.
int luaPCallErrorHandler(lua_State* L);

// The master registration of the script interface (Scripting/Bindings/MasterRegistration.cpp).
void registerScriptBindings(lua_State* L);

}  // namespace QOREngine
