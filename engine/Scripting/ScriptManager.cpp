#include "Scripting/ScriptManager.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptWatch.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/Scramble.h"

namespace QOREngine {

// Opens the binding library on the state and installs the error callback
// (Scripting/Bindings/MasterRegistration.cpp, the only place that sees luabind here).
void openBindingLibrary(lua_State* L);

const char* const ScriptManager::kLocalsCategory = "ScriptLocals";

namespace {

// The host between the start of its construction and the end of its destruction; engine-held
// Lua values reach the state through it (the singleton's pointer is cleared before teardown).
ScriptManager* g_liveHost = nullptr;
// The thread that owns the Lua state. The log's error hook runs on every thread that logs and
// must not even look at the host from any other thread: the host may be going away meanwhile.
std::atomic<std::thread::id> g_hostThread{std::thread::id()};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
}

// ---- Script sources ------------------------------------------------------------------------
// The one place where scripts are opened: the resource manager's data streams (loose files
// under the data root, localized first, then package entries).

bool isPackageOpen() {
    ResourceManager* resources = ResourceManager::existingInstance();
    return resources && resources->hasPackage();
}

ScriptManager::ScriptText openScriptStream(const std::string& path, std::string& text) {
    ResourceManager* resources = INSTANCE(ResourceManager);
    Ptr<DataStream> stream = resources->openDataStream(path);
    if (stream && stream->isOpened())
        return stream->readAsText(text) ? ScriptManager::ScriptText::Read : ScriptManager::ScriptText::Unreadable;
    text.clear();
    // Nothing opened: a script that is there all the same cannot be read; the others are missing.
    // There: an entry of the package (one written over), or anything at the path on disk (a file
    // without permission, a folder, a link to nothing), also beside a package, whose entries the
    // loose files stand in front of. A keyed script's ".E" form that is there but cannot be read
    // is then no reason to run its plain form in its place.
    const std::string item = NormalizePath(MakeGenericPath(path));
    if (item.empty() || !IsSafeRelativePath(item)) return ScriptManager::ScriptText::Missing;
    struct stat onDisk {};
    const bool present = ::lstat((resources->getRootDirectoryPath() + item).c_str(), &onDisk) == 0 ||
                         resources->resourceItemExists(item);
    return present ? ScriptManager::ScriptText::Unreadable : ScriptManager::ScriptText::Missing;
}

// Lua-visible loader of the engine: runs the script at the path (argument 1) read through the
// data streams and returns what the chunk returns. A load error is raised as a Lua error.
int doPackagedFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const int base = lua_gettop(L);
    int status = LUA_OK;
    bool unreadable = false;
    {
        // No C++ object may live across lua_error or lua_call (they unwind with longjmp).
        std::string text;
        ScriptManager* host = g_liveHost;
        const ScriptManager::ScriptText read =
            host ? host->readScriptText(path, text) : ScriptManager::ScriptText::Missing;
        if (read == ScriptManager::ScriptText::Unreadable) {
            // There, but not to be had: running nothing in its place would go on as if it had run.
            INSTANCE(Log)->error("Can't read script '%s': it is there but cannot be read.", path);
            unreadable = true;
        } else if (read == ScriptManager::ScriptText::Missing) {
            if (host) host->noteMissingScript();
            INSTANCE(Log)->error("Can't open script '%s'", path);
            reportAssertion("stream != NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
            text.clear();
        }
        if (!unreadable) {
            const std::string chunkName = std::string("@") + path;
            // Text chunks only: precompiled chunks are refused.
            status = luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
        }
    }
    if (unreadable) return luaL_error(L, "the script '%s' cannot be read", path);
    if (status != LUA_OK) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int luaPrintCallStack(lua_State* L) {
    if (ScriptManager* host = ScriptManager::existing()) host->printCallStack();
    return 0;
}

std::string valueText(lua_State* L, int index) {
    size_t length = 0;
    const char* text = nullptr;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        lua_pushvalue(L, index);  // tolstring converts numbers in place: work on a copy
        text = lua_tolstring(L, -1, &length);
        std::string result(text ? text : "", text ? length : 0);
        lua_pop(L, 1);
        return result;
    }
    return std::string();
}

}  // namespace

// ---- ScriptReference ---------------------------------------------------------------------------

ScriptReference::ScriptReference(lua_State* L, int index) : m_ref(-1) {
    ScriptManager* host = g_liveHost;
    if (!L || !host || !host->getLuaState()) return;
    lua_pushvalue(L, index);
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    if (m_ref < 0) {
        m_ref = -1;
        return;
    }
    host->registerReference(this);
}

ScriptReference::~ScriptReference() { release(); }

bool ScriptReference::push(lua_State* L) const {
    if (m_ref < 0 || !g_liveHost) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    return true;
}

void ScriptReference::release() {
    if (m_ref < 0) return;
    ScriptManager* host = g_liveHost;
    if (host && host->getLuaState()) {
        luaL_unref(host->getLuaState(), LUA_REGISTRYINDEX, m_ref);
        host->unregisterReference(this);
    }
    m_ref = -1;
}

// ---- ScriptManager ------------------------------------------------------------------------------

ScriptManager::ScriptManager() {
    g_liveHost = this;
    g_hostThread.store(std::this_thread::get_id());
    // The standard allocator and panic function of the Lua library.
    m_state = luaL_newstate();
    static const luaL_Reg kLibraries[] = {
        {"_G", luaopen_base},          {LUA_LOADLIBNAME, luaopen_package}, {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_IOLIBNAME, luaopen_io},       {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},  {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg& library : kLibraries) {
        luaL_requiref(m_state, library.name, library.func, 1);
        lua_pop(m_state, 1);
    }
    openBindingLibrary(m_state);
    // The watch over calls that never return (ScriptWatch.h): its hook, and the library functions
    // through which an interrupt is raised again where a script catches it.
    ScriptWatch::install(m_state);
    if (const QORApplicationDescriptor* descriptor = QORApplicationDescriptor::active())
        m_scriptKey = descriptor->m_scriptKey;
    Log::setErrorHook(&ScriptManager::logErrorHook);
}

ScriptManager::~ScriptManager() {
    m_closing = true;
    Log::setErrorHook(nullptr);
    // Engine-held Lua values go first: each one disconnects its notification slot, so no
    // handler can run on (or release into) the closed state later.
    while (!m_references.empty()) {
        ScriptReference* reference = *m_references.begin();
        m_references.erase(reference);
        void (*onRelease)(void*) = reference->m_onRelease;
        void* context = reference->m_onReleaseContext;
        luaL_unref(m_state, LUA_REGISTRYINDEX, reference->m_ref);
        reference->m_ref = -1;
        if (onRelease) onRelease(context);  // may delete the reference
    }
    ScriptWatch::close(m_state);
    m_state = nullptr;
    g_liveHost = nullptr;
    INSTANCE(Log)->info("ScriptManager destroyed.");
}

void ScriptManager::initSingleton() {
    lua_State* L = m_state;
    if (isPackageOpen()) {
        lua_pushcfunction(L, doPackagedFile);
        lua_setglobal(L, "doPackagedFile");
        lua_getglobal(L, "doPackagedFile");
        lua_setglobal(L, "dofile");
    }
    lua_pushcfunction(L, luaPrintCallStack);
    lua_setglobal(L, "printCallStack");
    INSTANCE(Log)->info("ScriptManager Init");
    const int top = lua_gettop(L);
    try {
        registerScriptBindings(L);
    } catch (const std::exception& error) {
        INSTANCE(Log)->error("Script interface registration failed: %s", error.what());
        reportAssertion("success", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
    lua_settop(L, top);
}

bool ScriptManager::readScript(const std::string& path, std::string& text) const {
    return readScriptText(path, text) == ScriptText::Read;
}

ScriptManager::ScriptText ScriptManager::readScriptText(const std::string& path, std::string& text) const {
    if (!m_scriptKey.empty()) {
        const ScriptText keyed = openScriptStream(path + ".E", text);
        if (keyed == ScriptText::Read) ScrambleString(text, m_scriptKey);
        if (keyed != ScriptText::Missing) return keyed;
    }
    return openScriptStream(path, text);
}

int luaPCallErrorHandler(lua_State* L) {
    ScriptManager* host = ScriptManager::existing();
    // The handler runs on the thread that raised the error, with the error value on top.
    if (host && host->m_state) host->reportError(L, lua_gettop(L));
    return 1;
}

bool ScriptManager::guardedCall(int nargs, int nresults) {
    lua_State* L = m_state;
    const int functionIndex = lua_gettop(L) - nargs;
    if (!QOR_CHECK(functionIndex >= 1)) return false;
    // A call interrupted by a quit request is unwinding: nothing starts inside it.
    if (ScriptWatch::refusesCalls()) {
        lua_settop(L, functionIndex - 1);
        return false;
    }
    if (!lua_checkstack(L, LUA_MINSTACK)) {
        INSTANCE(Log)->error("Lua error: %s", "stack overflow");
        lua_settop(L, functionIndex - 1);
        return false;
    }
    lua_pushcfunction(L, &luaPCallErrorHandler);
    lua_insert(L, functionIndex);
    int status;
    {
        ScriptWatch::WatchedCall watched;
        status = lua_pcall(L, nargs, nresults, functionIndex);
    }
    if (status != LUA_OK) {
        if (status != LUA_ERRRUN) {
            // Memory errors and errors inside the handler bypass it.
            const std::string text = valueText(L, -1);
            INSTANCE(Log)->error("Lua error: %s", text.c_str());
        }
        lua_settop(L, functionIndex - 1);
        return false;
    }
    lua_remove(L, functionIndex);
    return true;
}

bool ScriptManager::runLoadedChunk(int loadStatus) {
    lua_State* L = m_state;
    const int top = lua_gettop(L) - 1;  // below the chunk or its load error
    if (loadStatus != LUA_OK) {
        OnError(-1);
        lua_settop(L, top);
        return false;
    }
    const bool success = guardedCall(0, 0);
    lua_settop(L, top);
    return success;
}

bool ScriptManager::doFile(const std::string& path) {
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    // The path travels as an argument: no Lua code is ever built from it.
    lua_pushcfunction(L, doPackagedFile);
    lua_pushlstring(L, path.data(), path.size());
    const unsigned missingBefore = m_missingScripts;
    const bool success = guardedCall(1, 0);
    lua_settop(L, top);
    // A missing script runs as an empty chunk, but the run did not do what was asked.
    return success && m_missingScripts == missingBefore;
}

bool ScriptManager::doDiskFile(const std::string& path) {
    return runLoadedChunk(luaL_loadfilex(m_state, path.c_str(), "t"));
}

bool ScriptManager::doString(const std::string& code, const std::string& chunkName) {
    return runLoadedChunk(luaL_loadbufferx(m_state, code.data(), code.size(), chunkName.c_str(), "t"));
}

bool ScriptManager::hasFunction(const char* name) const {
    lua_getglobal(m_state, name);
    const bool isFunction = lua_isfunction(m_state, -1);
    lua_pop(m_state, 1);
    return isFunction;
}

bool ScriptManager::callGlobal(const char* name, const std::string* argument, std::string* result) {
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    if (result) result->clear();
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    if (argument) lua_pushlstring(L, argument->data(), argument->size());
    const bool success = guardedCall(argument ? 1 : 0, result ? 1 : 0);
    if (success && result) *result = valueText(L, -1);
    lua_settop(L, top);
    return success;
}

bool ScriptManager::callFunction(const char* name) { return callGlobal(name, nullptr, nullptr); }

bool ScriptManager::callFunction(const char* name, const std::string& argument) {
    return callGlobal(name, &argument, nullptr);
}

bool ScriptManager::callFunctionForString(const char* name, std::string& result) {
    return callGlobal(name, nullptr, &result);
}

void ScriptManager::setGlobal(const char* name, const std::string& value) {
    lua_pushlstring(m_state, value.data(), value.size());
    lua_setglobal(m_state, name);
}

void ScriptManager::setGlobal(const char* name, double value) {
    lua_pushnumber(m_state, value);
    lua_setglobal(m_state, name);
}

void ScriptManager::setGlobal(const char* name, bool value) {
    lua_pushboolean(m_state, value ? 1 : 0);
    lua_setglobal(m_state, name);
}

void ScriptManager::setGlobalNil(const char* name) {
    lua_pushnil(m_state);
    lua_setglobal(m_state, name);
}

bool ScriptManager::isGlobalNil(const char* name) const {
    lua_getglobal(m_state, name);
    const bool isNil = lua_isnil(m_state, -1);
    lua_pop(m_state, 1);
    return isNil;
}

bool ScriptManager::getGlobalBool(const char* name) const {
    lua_getglobal(m_state, name);
    const bool value = lua_toboolean(m_state, -1) != 0;
    lua_pop(m_state, 1);
    return value;
}

double ScriptManager::getGlobalNumber(const char* name, double fallback) const {
    lua_getglobal(m_state, name);
    int isNumber = 0;
    const double value = lua_tonumberx(m_state, -1, &isNumber);
    lua_pop(m_state, 1);
    return isNumber ? value : fallback;
}

std::string ScriptManager::getGlobalString(const char* name, const std::string& fallback) const {
    lua_getglobal(m_state, name);
    std::string value = fallback;
    if (lua_type(m_state, -1) == LUA_TSTRING || lua_type(m_state, -1) == LUA_TNUMBER) value = valueText(m_state, -1);
    lua_pop(m_state, 1);
    return value;
}

void ScriptManager::OnError(int errorIndex) { reportError(m_state, errorIndex); }

void ScriptManager::reportError(lua_State* L, int errorIndex) {
    const int top = lua_gettop(L);
    const int index = lua_absindex(L, errorIndex);
    ++m_errorReportDepth;

    const std::string errorText = valueText(L, index);
    std::string stackText;
    if (lua_checkstack(L, 4)) {
        lua_getglobal(L, "debug");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "traceback");
            if (lua_isfunction(L, -1)) {
                if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER)
                    lua_pushvalue(L, index);
                else
                    lua_pushnil(L);
                lua_pushinteger(L, 2);
                // Protected: a script may have replaced the traceback function.
                if (lua_pcall(L, 2, 1, 0) == LUA_OK && !lua_isnil(L, -1)) {
                    size_t length = 0;
                    const char* text = luaL_tolstring(L, -1, &length);
                    stackText.assign(text ? text : "", text ? length : 0);
                }
            }
        }
    }
    lua_settop(L, top);

    const bool ownStackLabel = stackText.compare(0, errorText.size(), errorText) != 0;
    const std::string plain =
        ownStackLabel ? "Lua error: " + errorText + "\nstack:\n" + stackText : "Lua error: " + stackText;
    // The engine's markup (bold labels, line breaks) goes around the message; in the file the
    // message itself is escaped, so a '<' from a script stays text.
    auto addMarkup = [ownStackLabel](std::string text, const char* lineBreak) {
        if (ownStackLabel) replaceAll(text, "stack:", "<strong>stack:</strong>");
        replaceAll(text, "\n", lineBreak);
        replaceAll(text, "Lua error:", "<strong>Lua error:</strong>");
        replaceAll(text, "stack traceback:", "<strong>stack traceback:</strong>");
        return text;
    };
    std::string html = Log::escape(plain);
    replaceAll(html, "<BR/>\n", "\n");
    INSTANCE(Log)->errorWithMarkup(addMarkup(plain, "<br />\n"), addMarkup(html, "<br />\n"));
    reportAssertion("success", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    --m_errorReportDepth;
}

bool ScriptManager::printCallStack() {
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    const bool showValues = INSTANCE(Log)->isDebugAllowed(kLocalsCategory);
    LogBuffer block;
    Log* log = INSTANCE(Log);
    lua_Debug info;
    int level = 0;
    for (; lua_getstack(L, level, &info); ++level) {
        if (!lua_checkstack(L, 4)) break;
        lua_getinfo(L, "Slnuf", &info);  // pushes the level's function
        const char* name = info.name ? info.name : "?";
        const int indent = level * 2;
        if (std::strcmp(info.short_src, "[C]") == 0) {
            log->info("Lua:%*s  ###:  %s", indent, "", name);
            lua_pop(L, 1);
            continue;
        }
        log->info("Lua:%*s  %.120s (%d):  %s", indent, "", info.short_src, info.currentline, name);
        const int valueIndent = indent + 4;
        for (int n = 1;; ++n) {
            const char* localName = lua_getlocal(L, &info, n);
            if (!localName) break;
            if (std::strcmp(localName, "(*temporary)") == 0) {
                lua_pop(L, 1);
                continue;
            }
            switch (lua_type(L, -1)) {
            case LUA_TNIL:
                log->info("Lua:%*s  > %s = NIL", valueIndent, "", localName);
                break;
            case LUA_TSTRING:
            case LUA_TNUMBER:
                if (showValues) {
                    std::string text = valueText(L, -1);
                    if (text.size() > 120) text = text.substr(0, 120) + "...";
                    log->info("Lua:%*s  > %s = '%s'", valueIndent, "", localName, text.c_str());
                } else {
                    log->info("Lua:%*s  > %s = <%s>", valueIndent, "", localName, luaL_typename(L, -1));
                }
                break;
            case LUA_TBOOLEAN:
                log->info("Lua:%*s  > %s = %s", valueIndent, "", localName, lua_toboolean(L, -1) ? "true" : "false");
                break;
            case LUA_TLIGHTUSERDATA:
                log->info("Lua:%*s  > %s = <lightuserdata %p>", valueIndent, "", localName, lua_touserdata(L, -1));
                break;
            case LUA_TUSERDATA:
                log->info("Lua:%*s  > %s = <userdata %p>", valueIndent, "", localName, lua_touserdata(L, -1));
                break;
            case LUA_TFUNCTION:
                if (lua_iscfunction(L, -1))
                    log->info("Lua:%*s  > %s = <C function %p>", valueIndent, "", localName, lua_topointer(L, -1));
                else
                    log->info("Lua:%*s  > %s = <Lua function %p>", valueIndent, "", localName, lua_topointer(L, -1));
                break;
            case LUA_TTABLE:
                log->info("Lua:%*s  > %s = <table %p>", valueIndent, "", localName, lua_topointer(L, -1));
                break;
            default:
                log->info("Lua:%*s  > %s = <%s>", valueIndent, "", localName, "no value");
                break;
            }
            lua_pop(L, 1);
        }
        // The upvalues of the level's own function (on top of the stack).
        for (int n = 1;; ++n) {
            const char* upvalueName = lua_getupvalue(L, -1, n);
            if (!upvalueName) break;
            log->info("Lua:%*s  => %s", valueIndent, "", upvalueName);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return level > 0;
}

std::string ScriptManager::getShortCallStack() const {
    std::string result;
    if (!m_state) return result;
    lua_Debug info;
    for (int level = 0; lua_getstack(m_state, level, &info); ++level) {
        lua_getinfo(m_state, "Sln", &info);
        if (std::strcmp(info.what, "C") == 0) continue;
        if (!result.empty()) result += "\n";
        result += info.short_src;
        result += ":" + std::to_string(info.currentline);
        if (info.name) {
            result += " in ";
            result += info.name;
        }
    }
    return result;
}

void ScriptManager::logErrorHook(std::string& text) {
    // Only the host's thread may look at the host and its Lua state.
    if (std::this_thread::get_id() != g_hostThread.load()) return;
    ScriptManager* host = existing();
    if (!host || !host->m_state || host->m_errorReportDepth > 0) return;
    const std::string stack = host->getShortCallStack();
    if (!stack.empty()) text += "\nScript stack:\n" + stack;
}

}  // namespace QOREngine
