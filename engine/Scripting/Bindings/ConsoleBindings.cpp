// The developer console: "Console" (the global Console) and "ConsoleCommand".
#include <memory>
#include <stdexcept>

#include "GUI/Console/Console.h"
#include "GUI/Windows/WindowEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptCall.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptManager.h"
#include "Scripting/ScriptShutdown.h"

namespace QOREngine {

namespace {

// Commands reach scripts as checked pointers: the console owns them, and a command kept after
// the console was destroyed raises a Lua error.
LuaCheckedPtr<ConsoleCommand> registerCommand(Console& console, const std::string& name) {
    return LuaCheckedPtr<ConsoleCommand>(console.registerCommand(name));
}
LuaCheckedPtr<ConsoleCommand> getCommand(const Console& console, const std::string& name) {
    return LuaCheckedPtr<ConsoleCommand>(console.getCommand(name));
}

void setKeyboardFocusFallback(Console& console, WindowEntity* window) {
    requireNotGoing(window, "setKeyboardFocusFallback");
    console.setKeyboardFocusFallback(window);
}

// Scripts get no result (the console shows what happened). While the application shuts down no
// command runs: commands open the developer tools, which would outlive what frees them.
void runCommand(Console& console, const std::string& line) {
    if (refusesNewObjects("Console:runCommand")) return;
    console.runCommand(line);
}

// The name of a global script function, or a script function as the no-argument action (kept
// in the host's registry, called protected).
void setAction(ConsoleCommand& command, const luabind::object& function) {
    if (luabind::type(function) == LUA_TSTRING) {
        command.setAction(luabind::object_cast<std::string>(function));
        return;
    }
    if (luabind::type(function) != LUA_TFUNCTION)
        throw std::runtime_error("setAction: a function or the name of a global function is expected");
    lua_State* L = function.interpreter();
    function.push(L);
    auto reference = std::make_shared<ScriptReference>(L, -1);
    lua_pop(L, 1);
    command.setAction(std::function<void()>([reference]() {
        if (!reference->isValid() || !callScriptFunction(*reference))
            throw std::runtime_error("the script function raised an error (see the log)");
    }));
}

}  // namespace

bool callConsoleScriptFunction(const std::string& name, const std::vector<std::string>& p) {
    switch (p.size()) {
        case 0:
            return callScriptGlobal(name.c_str());
        case 1:
            return callScriptGlobal(name.c_str(), p[0]);
        case 2:
            return callScriptGlobal(name.c_str(), p[0], p[1]);
        case 3:
            return callScriptGlobal(name.c_str(), p[0], p[1], p[2]);
        default:
            return false;
    }
}

void publishConsoleGlobal(Console* console) {
    ScriptManager* host = console ? INSTANCE(ScriptManager) : ScriptManager::existing();
    if (!host) return;
    lua_State* L = host->getLuaState();
    if (console) luabind::globals(L)["Console"] = LuaCheckedPtr<Console>(console);
    else {
        lua_pushnil(L);
        lua_setglobal(L, "Console");
    }
}

void registerConsoleBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<Console, bases<ControlEntity>, LuaCheckedPtr<Console>>("Console")
            .def("pushText", &Console::pushText)
            .def("registerCommand", &registerCommand)
            .def("getCommand", &getCommand)
            .def("setKeyboardFocusFallback", &setKeyboardFocusFallback)
            .def("runCommand", &runCommand),
        class_<ConsoleCommand, LuaCheckedPtr<ConsoleCommand>>("ConsoleCommand")
            .def("setAction", &setAction)
            .def("addPossibleParam", &ConsoleCommand::addPossibleParam)
            .def("removePossibleParam", &ConsoleCommand::removePossibleParam)
            .def("getName", &ConsoleCommand::getName)
    ];
    if (Console* console = Console::existing()) globals(L)["Console"] = LuaCheckedPtr<Console>(console);
}

}  // namespace QOREngine
