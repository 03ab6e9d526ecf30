#pragma once
// Lua tests run inside the real script host.
//
// Every tests/<folder>/*.lua file becomes part of the folder's test program: each global
// function whose definition starts a line as `function testSomething(` is one test, named
// Lua_<file>.testSomething in CTest. For each test the runner creates a fresh script host,
// loads tests/support/LuaAssert.lua (assertEqual, assertTrue, expectError, ...), runs the file
// and calls the function (with setUp/tearDown around it when the file defines them). A Lua
// error or failed assertion fails the test with its message and traceback. The host is
// destroyed after each test. A file without test functions registers none: helpers that a
// folder's tests share live in one, which each test file loads with dofile(TEST_DIR .. "name.lua").
//
// Globals for tests: TEST_DIR (the file's folder, ending in "/"), TEMP_DIR (a fresh temporary
// folder, ending in "/", also the resource manager's data root), and the table TestHost:
//   TestHost.doFile(path)            -> bool   ScriptManager::doFile (path relative to TEMP_DIR)
//   TestHost.captureLog(fn, ...)     -> log, ok, error   runs fn protected and returns the
//                                      log rows written meanwhile (errors included)
//   TestHost.printCallStack()        -> text, found   the call-stack dump as text
//   TestHost.allowDebug(cat, bool)
//   TestHost.writeFile(path, text)   writes a file, creating its folders
// A test .cpp of the same folder can add bindings for its Lua tests with
//   static QORTest::LuaTestBindings add(&registerMyTestBindings);
struct lua_State;

namespace QORTest {

// The folder under tests/ whose *.lua files the program runs (defined in a source that the build
// generates for each test program with Lua tests).
extern const char* const kLuaTestFolder;

class LuaTestBindings {
public:
    using Function = void (*)(lua_State*);
    explicit LuaTestBindings(Function function);
    static void registerAll(lua_State* L);
};

// Creates a fresh host with the test globals, the data root being tempDir (used by the runner
// and by C++ tests).
void prepareLuaTestHost(const std::string& testDir, const std::string& tempDir);

}  // namespace QORTest
