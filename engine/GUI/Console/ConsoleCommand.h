#pragma once
// One named command of the developer console: parameter words offered by the completion, and up
// to four actions run in a fixed order on execution (a global script function, then a function
// without argument, one taking a flag, one taking the parameter list).
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

// Validated: the console owns its commands, and a script that keeps one after the console went
// is refused (a Lua error) instead of reaching freed memory.
class ConsoleCommand : public Validated {
public:
    explicit ConsoleCommand(std::string name) : m_name(std::move(name)) {}

    void setAction(const std::string& scriptFunctionName) { m_scriptFunctionName = scriptFunctionName; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void setAction(std::function<void(bool)> action) { m_flagAction = std::move(action); }
    void setAction(std::function<void(std::vector<std::string>&)> action) { m_paramsAction = std::move(action); }

    void addPossibleParam(const std::string& word) { m_possibleParams.insert(word); }
    bool removePossibleParam(const std::string& word) { return m_possibleParams.erase(word) != 0; }
    const std::set<std::string>& getPossibleParams() const { return m_possibleParams; }

    // Runs the actions in order: the script function (with 0 to 3 string arguments; not called
    // with 4 or more parameters), the plain action, the flag action (true only when the first
    // word is exactly "true"), the list action. An error in any of them is caught and logged;
    // the text of each failure is appended to errors, and the remaining actions still run.
    void execute(std::vector<std::string>& params, std::vector<std::string>* errors = nullptr);

    const std::string& getName() const { return m_name; }

private:
    std::string m_name;
    std::set<std::string> m_possibleParams;
    std::string m_scriptFunctionName;
    std::function<void()> m_action;
    std::function<void(bool)> m_flagAction;
    std::function<void(std::vector<std::string>&)> m_paramsAction;
};

}  // namespace QOREngine
