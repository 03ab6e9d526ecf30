// The script-interface fuzzer's host: the real application (window, render system, audio on
// OpenAL's null output, profiles in a storage folder of the run's own) on the demo's data, with
// the Lua fuzz driver (fuzz/script/ScriptFuzz.lua) in place of the demo's Init.lua.
//
//   script_fuzz_host --seed N --phase fuzz|check|list --home DIR [--driver FILE] [--game DIR]
//                    [--trace FILE] [--report FILE] [--frames N] [--calls N] [--skip KEYS]
//                    [--script FILE] [--stop-after CALLS]
//
// The run folder DIR holds everything the run writes: XDG_DATA_HOME (the storage folder with the
// players' files and logs), XDG_CONFIG_HOME, HOME (the desktop folders that bonus content is
// copied into), XDG_RUNTIME_DIR (the single-instance lock) and the current folder, so that a
// script's relative path lands in the run folder too. The phase "fuzz" is the first start: the
// driver makes the sentinel player, saves it, then fuzzes; "check" is the second start on the
// same folder, which must find the sentinel with its progress (exit status 3 when it does not).
// The phase "list" runs a driver that reads the interface (ScriptInterfaceList.lua): the host then
// registers no script class of its own, so that the interface is the game's registration alone.
//
// Every frame takes 17 ms of a clock that only moves when the main loop sleeps, and input reaches
// the frame driver where the window's event loop hands it over, so that one seed replays the
// same calls. tools/script-fuzz.sh runs it; see the README's Fuzzing section.
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/make_function.hpp>

#include "Core/Entity/EntityManager.h"
#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "Core/Math/Matrix44.h"
#include "Core/Notification/Notification.h"
#include "Core/Serialization/ProfilesManager.h"
#include "GUI/Console/Console.h"
#include "GUI/Windows/MessageBox.h"
#include "GUI/Windows/WindowEntity.h"
#include "Main/FrameClock.h"
#include "Main/FrameDriver.h"
#include "Main/IPlatform.h"
#include "Main/QORApplication.h"
#include "Main/ScriptBridge.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/ScriptManager.h"
#include "platforms/pc/Main/PlatformPC.h"

#ifndef QOR_GAME_DIR
#define QOR_GAME_DIR "game"
#endif
#ifndef QOR_SCRIPT_FUZZ_DRIVER
#define QOR_SCRIPT_FUZZ_DRIVER "fuzz/script/ScriptFuzz.lua"
#endif

using namespace QOREngine;
namespace fs = std::filesystem;

namespace {

// Exit statuses besides 0: the usage and a start that failed. The driver gives the others through
// FuzzHost.finish (3: the check phase did not find the sentinel player with its progress).
constexpr int kUsage = 2;
constexpr int kNoStart = 4;

struct Options {
    unsigned long seed = 1;
    std::string phase = "fuzz";
    std::string home;
    std::string driver = QOR_SCRIPT_FUZZ_DRIVER;
    std::string game = QOR_GAME_DIR;
    std::string trace;
    std::string report;
    std::string skip;
    std::string script;
    long stopAfter = 0;
    long frames = 150;
    long calls = 60;
};

Options g_options;
int g_traceFd = -1;
long g_turn = 0;
int g_result = 0;
std::string g_resultText;
bool g_finished = false;

// A clock that only moves when the main loop sleeps: every turn sleeps 1 ms and then the rest of
// the 60 Hz frame period (no work time is ever measured), so each frame lasts 17 ms.
class FixedClock : public FrameClock {
public:
    double now() override { return m_time; }
    void sleep(double seconds) override { m_time += seconds; }

private:
    double m_time = 1000.0;
};

// The application with a game hook like the game's, running the driver instead of Init.lua.
class FuzzApp : public QORApplication {
public:
    using QORApplication::QORApplication;
    void initializeGame() override;
};

// ---- The table FuzzHost ----------------------------------------------------------------------

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) return;
        data += written;
        size -= size_t(written);
    }
}

// trace(text): one line of the call trace, written at once (a crash keeps every line before it).
int hostTrace(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    if (g_traceFd >= 0) {
        std::string line(text, length);
        line += '\n';
        writeAll(g_traceFd, line.data(), line.size());
    }
    return 0;
}

// finish(status, text): the driver is done; the main loop ends after this turn.
int hostFinish(lua_State* L) {
    g_result = int(luaL_optinteger(L, 1, 0));
    g_resultText = luaL_optstring(L, 2, "");
    g_finished = true;
    if (IPlatform::m_instance) IPlatform::m_instance->exit();
    return 0;
}

// Every C++ script class shares one metatable, which the binding library's registry keeps.
bool isClassRep(lua_State* L, int index) {
    index = lua_absindex(L, index);
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, luabind::detail::class_registry::get_registry(L)->cpp_class());
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

int hostIsClass(lua_State* L) {
    lua_pushboolean(L, lua_type(L, 1) == LUA_TUSERDATA && isClassRep(L, 1));
    return 1;
}

int hostIsBoundFunction(lua_State* L) {
    lua_pushboolean(L, lua_type(L, 1) == LUA_TFUNCTION && luabind::detail::is_luabind_function(L, 1));
    return 1;
}

std::string demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && plain ? plain : name;
    std::free(plain);
    return text;
}

// The class constants (the binding library's enum_ values, read through the class's __index) are
// kept in a member of the class record that has no accessor: an explicit instantiation may name a
// private member, and hands its pointer to the function below.
using StaticConstants = std::map<const char*, int, luabind::detail::ltstr>;
StaticConstants luabind::detail::class_rep::*staticConstantsMember();
template <StaticConstants luabind::detail::class_rep::*Member>
struct StaticConstantsAccess {
    friend StaticConstants luabind::detail::class_rep::*staticConstantsMember() { return Member; }
};
template struct StaticConstantsAccess<&luabind::detail::class_rep::m_static_constants>;

// Pushes {name = ..., type = the C++ type, bases = {names}, members = {{name, kind, value[, setter
// [, getter]]}, ...}, constants = {{name, value}, ...}}: the class's table as registered: kind
// "method", "property" (read only), "property-rw" or the value's Lua type; a property's setter is
// nil when it is read only. The constants are the class's own, in name order.
void pushClassInfo(lua_State* L, luabind::detail::class_rep* cls) {
    lua_newtable(L);
    const int result = lua_gettop(L);
    lua_pushstring(L, cls->name());
    lua_setfield(L, result, "name");
    lua_pushstring(L, demangled(cls->type().name().c_str()).c_str());
    lua_setfield(L, result, "type");
    lua_newtable(L);
    int index = 1;
    for (luabind::detail::class_rep* base : cls->bases()) {
        if (!base) continue;
        lua_pushstring(L, base->name());
        lua_rawseti(L, -2, index++);
    }
    lua_setfield(L, result, "bases");
    lua_newtable(L);
    const int members = lua_gettop(L);
    index = 1;
    cls->get_table(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            lua_newtable(L);
            lua_pushvalue(L, -3);
            lua_rawseti(L, -2, 1);
            // Properties are luabind's tagged closures (a getter and a setter or nil); methods are
            // the other functions: luabind's own or the direct entries of the hot methods.
            const char* kind = luaL_typename(L, -2);
            if (lua_type(L, -2) == LUA_TFUNCTION) {
                kind = "method";
                if (lua_tocfunction(L, -2) == &luabind::detail::property_tag) {
                    kind = "property";
                    // the setter and the getter (bound functions) go with the entry, for their
                    // argument and result types
                    if (lua_getupvalue(L, -2, 2)) {
                        if (!lua_isnil(L, -1)) kind = "property-rw";
                        lua_rawseti(L, -2, 4);
                    }
                    if (lua_getupvalue(L, -2, 1)) lua_rawseti(L, -2, 5);
                }
            }
            lua_pushstring(L, kind);
            lua_rawseti(L, -2, 2);
            lua_pushvalue(L, -2);
            lua_rawseti(L, -2, 3);
            lua_rawseti(L, members, index++);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_setfield(L, result, "members");
    lua_newtable(L);
    index = 1;
    for (const auto& constant : cls->*staticConstantsMember()) {
        lua_newtable(L);
        lua_pushstring(L, constant.first);
        lua_rawseti(L, -2, 1);
        lua_pushinteger(L, lua_Integer(constant.second));
        lua_rawseti(L, -2, 2);
        lua_rawseti(L, -2, index++);
    }
    lua_setfield(L, result, "constants");
}

// classes() -> the information of every registered script class (the order is the registry's:
// scripts sort it), those whose name a global object took included.
int hostClasses(lua_State* L) {
    lua_newtable(L);
    int index = 1;
    for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
        if (!entry.second || !entry.second->name()) continue;
        pushClassInfo(L, entry.second);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// classOf(value) -> the script class name of an engine object, or nil. (luabind's object records
// live in Lua userdata, aligned to 8 bytes only: exempt from the alignment check as in
// Scripting/Bindings/FastMethods.h.)
__attribute__((no_sanitize("alignment"))) int hostClassOf(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA || isClassRep(L, 1)) return 0;
    luabind::detail::object_rep* object = luabind::detail::get_instance(L, 1);
    if (!object || !object->crep()) return 0;
    lua_pushstring(L, object->crep()->name());
    return 1;
}

// standardGlobals() -> {name = true} for every global of a bare Lua state with its libraries.
int hostStandardGlobals(lua_State* L) {
    lua_newtable(L);
    lua_State* bare = luaL_newstate();
    luaL_openlibs(bare);
    lua_pushglobaltable(bare);
    lua_pushnil(bare);
    while (lua_next(bare, -2) != 0) {
        lua_pop(bare, 1);
        if (lua_type(bare, -1) == LUA_TSTRING) {
            lua_pushstring(L, lua_tostring(bare, -1));
            lua_pushboolean(L, 1);
            lua_rawset(L, -3);
        }
    }
    lua_close(bare);
    return 1;
}

int hostDemangle(lua_State* L) {
    lua_pushstring(L, demangled(luaL_checkstring(L, 1)).c_str());
    return 1;
}

// include(name) -> what the Lua file <name>.lua beside the driver answers (the code the
// drivers share: ScriptInterface.lua).
int hostInclude(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    {
        const std::string path = (fs::path(g_options.driver).parent_path() / (std::string(name) + ".lua")).string();
        lua_pushstring(L, path.c_str());
    }
    // No C++ object lives from here on: an error raised by the load or the file's code unwinds
    // through this frame.
    if (luaL_loadfilex(L, lua_tostring(L, -1), "t") != LUA_OK) return lua_error(L);
    lua_call(L, 0, 1);
    return 1;
}

// dataFiles() -> the game's data files as "Data/..." paths, sorted.
int hostDataFiles(lua_State* L) {
    std::vector<std::string> files;
    std::error_code error;
    const fs::path root = fs::path(g_options.game);
    for (fs::recursive_directory_iterator it(root / "Data", fs::directory_options::follow_directory_symlink, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) files.push_back(fs::relative(it->path(), root, error).generic_string());
    }
    std::sort(files.begin(), files.end());
    lua_createtable(L, int(files.size()), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        lua_pushstring(L, files[i].c_str());
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

// playerFiles(name) -> the players' list file and the state file of the name.
int hostPlayerFiles(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    if (!Singleton<ProfilesManager>::exists()) return 0;
    ProfilesManager* profiles = INSTANCE(ProfilesManager);
    lua_pushstring(L, profiles->getPlayersFile().c_str());
    lua_pushstring(L, profiles->getStateFilePath(name).c_str());
    return 2;
}

// Input, handed to the frame driver as the window's event loop does between frames.
IFrameDriver* frameDriver() { return IPlatform::m_instance ? IPlatform::m_instance->getFrameDriver() : nullptr; }

int hostKey(lua_State* L) {
    const int key = int(luaL_checkinteger(L, 1));
    const bool pressed = lua_toboolean(L, 2) != 0;
    const int character = int(luaL_optinteger(L, 3, 0));
    if (IFrameDriver* driver = frameDriver())
        driver->processKey(static_cast<QORKey>(key), pressed, character, KeyModifiersNone);
    return 0;
}

int hostMove(lua_State* L) {
    const float x = float(luaL_checknumber(L, 1)), y = float(luaL_checknumber(L, 2));
    if (IFrameDriver* driver = frameDriver()) driver->processMouseMove(x, y);
    return 0;
}

// button(which, pressed, clicks): which is 0 left, 1 right, 2 middle.
int hostButton(lua_State* L) {
    static const QORKey kButtons[] = {KeyMouseLeft, KeyMouseRight, KeyMouseMiddle};
    const int which = int(luaL_checkinteger(L, 1));
    const bool pressed = lua_toboolean(L, 2) != 0;
    const int clicks = int(luaL_optinteger(L, 3, 1));
    if (IFrameDriver* driver = frameDriver()) driver->mouseButton(kButtons[std::clamp(which, 0, 2)], pressed, clicks);
    return 0;
}

int hostWheel(lua_State* L) {
    const float delta = float(luaL_checknumber(L, 1));
    if (IFrameDriver* driver = frameDriver()) driver->onMouseWheel(delta);
    return 0;
}

int hostTouch(lua_State* L) {
    const int type = std::clamp(int(luaL_checkinteger(L, 1)), 0, 3);
    const float x = float(luaL_checknumber(L, 2)), y = float(luaL_checknumber(L, 3));
    const int id = int(luaL_optinteger(L, 4, 2));
    if (IFrameDriver* driver = frameDriver())
        driver->touch(static_cast<IFrameDriver::ETouchSignalType>(type), x, y, id);
    return 0;
}

int hostActivity(lua_State* L) {
    if (IFrameDriver* driver = frameDriver()) {
        driver->clearKeyStates();
        driver->activityChanged(lua_toboolean(L, 1) != 0);
    }
    return 0;
}

// messageBox(title, text, ok, cancel) -> the engine's own message box (as the application shows
// one), a window that scripts meet without making it.
int hostMessageBox(lua_State* L) {
    const std::string title = luaL_optstring(L, 1, "");
    const std::string text = luaL_optstring(L, 2, "");
    const std::string ok = luaL_optstring(L, 3, "OK");
    const std::string cancel = luaL_optstring(L, 4, "");
    WindowEntity* box = showMessageBox(title, text, ok, cancel);
    luabind::object(L, LuaCheckedPtr<WindowEntity>(box)).push(L);
    return 1;
}

// kill(): the process ends at once by SIGKILL, as the runner ends one run in five. For repro
// scripts (a player's files must survive it); the fuzzing never calls it.
int hostKill(lua_State* L) {
    if (g_traceFd >= 0) writeAll(g_traceFd, "# killed\n", 9);
    ::kill(::getpid(), SIGKILL);
    return 0;
}

// destroyingTree() -> whether the entity manager's tree is being destroyed (at exit): the
// driver's closing phase tells its teardown handlers from those of appWillClose.
int hostDestroyingTree(lua_State* L) {
    lua_pushboolean(L, EntityManager::isDestroyingTree());
    return 1;
}

// notification(class) -> a new notification of a script class that no engine object owns
// ("Notification_String_String", "Notification_AnimationEffector": scripts' own use, yet no
// script can make one), kept by the host until after the application is gone. Nil for others.
std::vector<std::unique_ptr<RefCounted>> g_hostNotifications;

template <class Signature>
int pushHostNotification(lua_State* L) {
    auto* notification = new Notification<Signature>();
    g_hostNotifications.emplace_back(notification);
    luabind::object(L, LuaCheckedPtr<Notification<Signature>>(notification)).push(L);
    return 1;
}

int hostNotification(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    if (name == "Notification_String_String") return pushHostNotification<void(const std::string&, const std::string&)>(L);
    if (name == "Notification_AnimationEffector") return pushHostNotification<void(AnimationEffector*)>(L);
    return 0;
}

// matrix(m0, ..., m15) -> a Matrix44 (the identity where a value is missing) as the host's own
// script class "FuzzHostMatrix44": the interface takes matrices (Shader.setMatrix) but has no
// script value of that type, so only the host can hand one over.
int hostMatrix(lua_State* L) {
    Matrix44 matrix;
    for (int i = 0; i < 16; ++i)
        if (lua_isnumber(L, i + 1)) matrix.m[i] = float(lua_tonumber(L, i + 1));
    luabind::object(L, matrix).push(L);
    return 1;
}

int hostTurn(lua_State* L) {
    lua_pushinteger(L, lua_Integer(g_turn));
    return 1;
}

// report(text): the run's summary (reached methods), written to the report file.
int hostReport(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    if (g_options.report.empty()) return 0;
    const std::string temporary = g_options.report + ".tmp";
    if (FILE* file = std::fopen(temporary.c_str(), "wb")) {
        std::fwrite(text, 1, length, file);
        std::fclose(file);
        std::rename(temporary.c_str(), g_options.report.c_str());
    }
    return 0;
}

bool listsTheInterface() { return g_options.phase == "list"; }

void registerHost(lua_State* L) {
    // The interface's list is made from the game's registration alone: no class of the host's.
    if (!listsTheInterface()) luabind::module(L)[luabind::class_<Matrix44>("FuzzHostMatrix44")];
    static const luaL_Reg kHost[] = {
        {"trace", hostTrace},
        {"finish", hostFinish},
        {"isClass", hostIsClass},
        {"isBoundFunction", hostIsBoundFunction},
        {"classes", hostClasses},
        {"classOf", hostClassOf},
        {"standardGlobals", hostStandardGlobals},
        {"demangle", hostDemangle},
        {"include", hostInclude},
        {"dataFiles", hostDataFiles},
        {"playerFiles", hostPlayerFiles},
        {"key", hostKey},
        {"move", hostMove},
        {"button", hostButton},
        {"wheel", hostWheel},
        {"touch", hostTouch},
        {"activity", hostActivity},
        {"messageBox", hostMessageBox},
        {"turn", hostTurn},
        {"destroyingTree", hostDestroyingTree},
        {"notification", hostNotification},
        {"kill", hostKill},
        {"report", hostReport},
        {nullptr, nullptr},
    };
    luaL_newlib(L, kHost);
    if (!listsTheInterface()) {
        lua_pushcfunction(L, hostMatrix);
        lua_setfield(L, -2, "matrix");
    }
    lua_pushnumber(L, double(g_options.seed));
    lua_setfield(L, -2, "seed");
    lua_pushstring(L, g_options.phase.c_str());
    lua_setfield(L, -2, "phase");
    lua_pushinteger(L, lua_Integer(g_options.frames));
    lua_setfield(L, -2, "frames");
    lua_pushinteger(L, lua_Integer(g_options.calls));
    lua_setfield(L, -2, "calls");
    lua_pushstring(L, g_options.home.c_str());
    lua_setfield(L, -2, "home");
    lua_pushstring(L, g_options.game.c_str());
    lua_setfield(L, -2, "game");
    lua_pushstring(L, g_options.skip.c_str());
    lua_setfield(L, -2, "skip");
    lua_pushstring(L, g_options.script.c_str());
    lua_setfield(L, -2, "script");
    lua_pushinteger(L, lua_Integer(g_options.stopAfter));
    lua_setfield(L, -2, "stopAfter");
    lua_setglobal(L, "FuzzHost");
}

void FuzzApp::initializeGame() {
    ScriptManager* host = INSTANCE(ScriptManager);
    ScriptBridge::registerGameFunctions();
    ScriptBridge::setGlobalString("STRINGS_FILE_PATH", "Data/Text/Strings.txt");
    registerHost(host->getLuaState());
    if (!host->doDiskFile(g_options.driver)) {
        std::fprintf(stderr, "script fuzz: the driver '%s' did not load\n", g_options.driver.c_str());
        g_result = kNoStart;
        g_resultText = "the driver did not load";
        g_finished = true;
        getPlatform()->exit();
        return;
    }
    ScriptBridge::callRequired("initGame");
    // As the game ships: the console and the overlay stay hidden until a script shows them.
    Console* console = Console::instance();
    console->hide();
    console->setActive(false);
}

// ---- Start-up ------------------------------------------------------------------------------

void usage() {
    std::fprintf(stderr,
                 "usage: script_fuzz_host --seed N --phase fuzz|check|list --home DIR [--driver FILE] [--game DIR]\n"
                 "                        [--trace FILE] [--report FILE] [--frames N] [--calls N] [--skip KEYS]\n"
                 "                        [--script FILE] [--stop-after CALLS]\n");
}

bool parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--seed") g_options.seed = std::strtoul(value.c_str(), nullptr, 10);
        else if (name == "--phase") g_options.phase = value;
        else if (name == "--home") g_options.home = value;
        else if (name == "--driver") g_options.driver = value;
        else if (name == "--game") g_options.game = value;
        else if (name == "--trace") g_options.trace = value;
        else if (name == "--report") g_options.report = value;
        else if (name == "--skip") g_options.skip = value;
        else if (name == "--script") g_options.script = value;
        else if (name == "--stop-after") g_options.stopAfter = std::strtol(value.c_str(), nullptr, 10);
        else if (name == "--frames") g_options.frames = std::strtol(value.c_str(), nullptr, 10);
        else if (name == "--calls") g_options.calls = std::strtol(value.c_str(), nullptr, 10);
        else return false;
    }
    return !g_options.home.empty() &&
           (g_options.phase == "fuzz" || g_options.phase == "check" || g_options.phase == "list");
}

// The run folder's parts, made when missing; the environment points the engine at them.
void prepareHome() {
    const fs::path home = fs::absolute(g_options.home);
    g_options.home = home.string();
    const struct {
        const char* variable;
        const char* folder;
    } kFolders[] = {
        {"XDG_DATA_HOME", "data-home"}, {"XDG_CONFIG_HOME", "config"}, {"HOME", "home"},
        {"XDG_RUNTIME_DIR", "runtime"}, {nullptr, "cwd"},
    };
    // The caches stay where they were (the GL driver's shader cache, fonts).
    if (!std::getenv("XDG_CACHE_HOME") && std::getenv("HOME"))
        setenv("XDG_CACHE_HOME", (std::string(std::getenv("HOME")) + "/.cache").c_str(), 1);
    for (const auto& folder : kFolders) {
        const fs::path path = home / folder.folder;
        std::error_code error;
        fs::create_directories(path, error);
        ::chmod(path.c_str(), 0700);
        if (folder.variable) setenv(folder.variable, path.c_str(), 1);
    }
    g_options.game = fs::absolute(g_options.game).string();
    g_options.driver = fs::absolute(g_options.driver).string();
    if (!g_options.trace.empty()) g_options.trace = fs::absolute(g_options.trace).string();
    if (!g_options.report.empty()) g_options.report = fs::absolute(g_options.report).string();
    if (!g_options.script.empty()) g_options.script = fs::absolute(g_options.script).string();
}

QORApplicationDescriptor descriptor() {
    QORApplicationDescriptor d;
    // One title for both starts: the second finds the first one's storage folder.
    d.m_title = "QOR Script Fuzz";
    d.m_width = 1366;
    d.m_height = 768;
    d.m_baseWorldWidth = 1024;
    d.m_baseWorldHeight = 768;
    d.m_fullscreen = false;
    d.m_forceWindowed = true;
    d.m_verticalSync = false;
    d.m_targetFPS = 60;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (!parse(argc, argv)) {
        usage();
        return kUsage;
    }
    prepareHome();
    if (!g_options.trace.empty()) {
        g_traceFd = ::open(g_options.trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (g_traceFd < 0) std::fprintf(stderr, "script fuzz: cannot write the trace '%s'\n", g_options.trace.c_str());
    }
    // Boxes become log rows (QOR_TEST_MODE does that too): nothing may wait for a click.
    IPlatform::setMessageBoxHandler([](const std::string& caption, const std::string& text) {
        QOR_LOG_INFO("Message box '%s': %s", caption.c_str(), text.c_str());
    });

    FuzzApp* app = new FuzzApp(descriptor());
    IPlatform* platform = app->getPlatform();
    platform->setResourcesDirectoryPath(g_options.game + "/");
    platform->setClock(std::make_unique<FixedClock>());
    // The platform made the executable's folder current; a script's relative paths (the driver's
    // first calls run in initGame) land in the run folder instead.
    if (::chdir((fs::path(g_options.home) / "cwd").c_str()) != 0)
        std::fprintf(stderr, "script fuzz: cannot enter the run folder\n");
    app->initApplication();
    int status = 0;
    if (!platform->hasRenderSystem()) {
        std::fprintf(stderr, "script fuzz: the application has no window or render system\n");
        status = kNoStart;
    } else {
        auto* pc = static_cast<PlatformPC*>(platform);
        // The driver ends the run with FuzzHost.finish; a run whose driver stops answering ends
        // after twice its frames (the runner's time limit catches a hang inside a frame).
        const long lastTurn = 2 * g_options.frames + 600;
        // Wall-clock time is measured for the closing figures only, never for a decision.
        using Clock = std::chrono::steady_clock;
        Clock::duration frameTime{}, driverTime{};
        while (!platform->isExitRequested() && g_turn < lastTurn) {
            const Clock::time_point turnStart = Clock::now();
            pc->runLoopTurn();
            ++g_turn;
            const Clock::time_point driverStart = Clock::now();
            frameTime += driverStart - turnStart;
            if (platform->isExitRequested()) break;
            if (ScriptManager* host = ScriptManager::existing()) {
                lua_State* L = host->getLuaState();
                lua_getglobal(L, "fuzzFrame");
                if (lua_isfunction(L, -1)) {
                    lua_pushinteger(L, lua_Integer(g_turn));
                    host->guardedCall(1, 0);
                } else {
                    lua_pop(L, 1);
                }
            }
            driverTime += Clock::now() - driverStart;
        }
        if (!g_finished) {
            std::fprintf(stderr, "script fuzz: the run ended after %ld turns without the driver finishing\n", g_turn);
        }
        std::fprintf(stderr, "script fuzz: %ld turns, %.1f s in frames (update and render), %.1f s in the driver\n",
                     g_turn, std::chrono::duration<double>(frameTime).count(),
                     std::chrono::duration<double>(driverTime).count());
        status = g_result;
    }
    delete app;
    if (g_traceFd >= 0) writeAll(g_traceFd, "# closed\n", 9);
    g_hostNotifications.clear();
    if (!g_resultText.empty()) std::fprintf(stderr, "script fuzz: %s\n", g_resultText.c_str());
    if (g_traceFd >= 0) ::close(g_traceFd);
    return status;
}
