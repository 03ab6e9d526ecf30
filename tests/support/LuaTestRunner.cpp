// Registers the Lua tests of one test folder (kLuaTestFolder, named by each test program) as
// GoogleTest tests.
#include <string>
#include "support/LuaTestRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/detail/class_rep.hpp>

#include "Core/Log/Log.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "support/TestSupport.h"

using namespace QOREngine;
namespace fs = std::filesystem;

namespace QORTest {

namespace {

// Held inside a function so that the list exists at its first use: LuaTestBindings objects are
// static objects of other sources, and the order in which sources are initialized is not fixed.
std::vector<LuaTestBindings::Function>& bindingList() {
    static std::vector<LuaTestBindings::Function> list;
    return list;
}

// The argument is checked before any C++ object exists, since a Lua error may leave by longjmp and
// skip destructors. The inner block ends the string's life before control returns to Lua.
int hostDoFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    bool success = false;
    {
        std::string copy(path);
        success = INSTANCE(ScriptManager)->doFile(copy);
    }
    lua_pushboolean(L, success);
    return 1;
}

// Message handler for lua_pcall: it runs before the failed call's stack is unwound, so the
// traceback still shows where the error arose. Level 1 leaves this handler itself out of it. An
// error object that is neither string nor number gets the fixed text.
int tracebackHandler(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message ? message : "(error object is not a string)", 1);
    return 1;
}

// captureLog(fn, ...) -> log text, ok, error message
int hostCaptureLog(lua_State* L) {
    luaL_checkany(L, 1);
    // Everything after fn is passed on: captureLog(fn, 1, 2) has a top of 3, hence 2 arguments.
    const int nargs = lua_gettop(L) - 1;
    int status = LUA_OK;
    std::string content;
    {
        LogBuffer buffer;
        // The host's error callback logs the error into the buffer, like an engine call would.
        lua_pushcfunction(L, &luaPCallErrorHandler);
        // Moves the handler below fn and its arguments, giving it the fixed index 1 that lua_pcall
        // is told. Values that fn returns are dropped (0 results).
        lua_insert(L, 1);
        status = lua_pcall(L, nargs, 0, 1);
        content = buffer.getContent();
    }
    lua_pushlstring(L, content.data(), content.size());
    lua_pushboolean(L, status == LUA_OK);
    // After a failure the stack holds handler, error, log, ok, so the error object is at -3. After
    // a success there is no error object, and nil takes its place.
    if (status == LUA_OK)
        lua_pushnil(L);
    else
        lua_pushvalue(L, -3);
    return 3;
}

int hostPrintCallStack(lua_State* L) {
    std::string content;
    bool found = false;
    {
        LogBuffer buffer;
        found = INSTANCE(ScriptManager)->printCallStack();
        content = buffer.getContent();
    }
    lua_pushlstring(L, content.data(), content.size());
    lua_pushboolean(L, found);
    return 2;
}

// writeFile(path, text): creates the parent folders as needed.
int hostWriteFile(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_checkstring(L, 1);
    // The length is taken along so that text with zero bytes in it is written whole.
    const char* text = luaL_checklstring(L, 2, &length);
    {
        writeFile(fs::path(path), std::string(text, length));
    }
    return 0;
}

int hostAllowDebug(lua_State* L) {
    std::string category = luaL_checkstring(L, 1);
    INSTANCE(Log)->allowDebug(category, lua_toboolean(L, 2) != 0);
    return 0;
}

// classMembers(class) -> a set-like table {name = true} of the class's methods and properties.
int hostClassMembers(lua_State* L) {
    // Every luabind class shares one metatable: compare with a class that always exists.
    bool isClass = false;
    // The check must come before the cast below: lua_touserdata gives an untyped pointer, and any
    // other userdata would be read as a class_rep.
    lua_getglobal(L, "Connection");
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1) && lua_getmetatable(L, -2)) {
        isClass = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    if (!isClass) return luaL_argerror(L, 1, "not a script class");
    auto* cls = static_cast<luabind::detail::class_rep*>(lua_touserdata(L, 1));
    lua_newtable(L);
    const int result = lua_gettop(L);
    cls->get_table(L);
    lua_pushnil(L);
    // At each turn the stack holds the result, the class's table, a key and its value. The value
    // is dropped and the key copied, because lua_settable consumes the copy while lua_next needs
    // the original to find the next entry.
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushboolean(L, 1);
        lua_settable(L, result);
    }
    lua_pop(L, 1);
    return 1;
}

// An empty path stays empty, since adding a slash would turn it into the root folder.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// One Lua function as a GoogleTest test. The file is loaded anew for each test, so globals that
// one test changes do not reach the next.
class LuaTest : public ::testing::Test {
public:
    LuaTest(fs::path file, std::string function) : m_file(std::move(file)), m_function(std::move(function)) {}

    void TestBody() override {
        TempFolder temp("qor-lua-test");
        prepareLuaTestHost(withSlash(m_file.parent_path().string()), withSlash(temp.str()));
        ScriptManager* host = INSTANCE(ScriptManager);
        lua_State* L = host->getLuaState();
        std::string loadLog;
        bool loaded = false;
        {
            LogBuffer buffer;
            loaded = host->doDiskFile(m_file.string());
            loadLog = buffer.getContent();
        }
        // Leaves TestBody when loading fails, so that no function of a partly run file is called.
        ASSERT_TRUE(loaded) << "loading " << m_file << " failed:\n" << loadLog;
        // A file without setUp counts as set up. If setUp fails, the test function is skipped but
        // tearDown still runs, because callTest records failures without leaving TestBody.
        const bool setUpOk = callIfDefined(L, "setUp");
        if (setUpOk) callTest(L, m_function.c_str(), true);
        callIfDefined(L, "tearDown");
        // The reverse of the order in which prepareLuaTestHost obtains them, and while the
        // temporary folder's object still lives.
        Singleton<ScriptManager>::destroyInstance();
        Singleton<ResourceManager>::destroyInstance();
    }

private:
    // Calls a global function without arguments and leaves the stack as it found it on every path.
    // `required` decides only what a missing function means: a failure for the test itself,
    // success for setUp and tearDown.
    static bool callTest(lua_State* L, const char* name, bool required) {
        const int top = lua_gettop(L);
        lua_pushcfunction(L, tracebackHandler);
        lua_getglobal(L, name);
        if (!lua_isfunction(L, -1)) {
            lua_settop(L, top);
            if (required) ADD_FAILURE() << "no test function " << name;
            return !required;
        }
        // The handler lies just above the old top: with a top of 0 it is at index 1 and the
        // function at 2.
        const int status = lua_pcall(L, 0, 0, top + 1);
        if (status != LUA_OK) {
            const char* message = lua_tostring(L, -1);
            ADD_FAILURE() << name << " failed: " << (message ? message : "(non-string error)");
        }
        lua_settop(L, top);
        return status == LUA_OK;
    }
    static bool callIfDefined(lua_State* L, const char* name) { return callTest(L, name, false); }

    fs::path m_file;
    std::string m_function;
};

// Finds the names by reading the text, since no script host runs at registration. "function
// testAdd(" gives testAdd; an indented or local function does not match. A file that cannot be
// opened gives no names.
std::vector<std::string> testFunctions(const fs::path& file) {
    std::ifstream input(file);
    std::string line;
    std::vector<std::string> names;
    static const std::regex pattern(R"(^function\s+(test[A-Za-z0-9_]*)\s*\()");
    std::smatch match;
    while (std::getline(input, line))
        if (std::regex_search(line, match, pattern)) names.push_back(match[1]);
    return names;
}

bool registerFolder() {
    const fs::path folder = fs::path(QOR_TEST_SOURCE_DIR) / kLuaTestFolder;
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception before main.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".lua") files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the order of registration the same from run to
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string suite = "Lua_" + file.stem().string();
        // The factory captures file and name by value because GoogleTest calls it long after these
        // loops have ended. GoogleTest also deletes the test it returns.
        for (const std::string& name : testFunctions(file)) {
            ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.string().c_str(), 1,
                                    [file, name]() -> ::testing::Test* { return new LuaTest(file, name); });
        }
    }
    return true;
}

// The value matters little: its initializer registers the tests during static initialization,
// before RUN_ALL_TESTS needs them.
const bool g_registered = registerFolder();

}  // namespace

// Only remembers the function, as no Lua state need exist yet; registerAll calls it later for each
// new host.
LuaTestBindings::LuaTestBindings(Function function) { bindingList().push_back(function); }

void LuaTestBindings::registerAll(lua_State* L) {
    for (Function function : bindingList()) function(L);
}

void prepareLuaTestHost(const std::string& testDir, const std::string& tempDir) {
    // A host that is still there would bring its globals into the next test.
    if (Singleton<ScriptManager>::exists()) Singleton<ScriptManager>::destroyInstance();
    INSTANCE(ResourceManager)->setRootDirectoryPath(tempDir);
    ScriptManager* host = INSTANCE(ScriptManager);
    lua_State* L = host->getLuaState();
    static const luaL_Reg kHost[] = {
        {"doFile", hostDoFile},
        {"captureLog", hostCaptureLog},
        {"printCallStack", hostPrintCallStack},
        {"allowDebug", hostAllowDebug},
        {"classMembers", hostClassMembers},
        {"writeFile", hostWriteFile},
        {nullptr, nullptr},
    };
    luaL_newlib(L, kHost);
    lua_setglobal(L, "TestHost");
    host->setGlobal("TEST_DIR", testDir);
    host->setGlobal("TEMP_DIR", tempDir);
    LuaTestBindings::registerAll(L);
    const std::string assertLibrary = std::string(QOR_TEST_SOURCE_DIR) + "/support/LuaAssert.lua";
    // The failure is recorded but the function returns normally, so callers go on with a host that
    // lacks the assertions.
    if (!host->doDiskFile(assertLibrary)) ADD_FAILURE() << "cannot load " << assertLibrary;
}

}  // namespace QORTest
