/*
 * Runs a command's actions one after another and turns each failure into one line of text. Every
 * C++ action has its own try block, so one that throws does not keep the later ones from running.
 * The text goes to the log and, when the caller passed a list, to that list as well.
 */
#include "GUI/Console/ConsoleCommand.h"

#include <exception>

#include "Core/Log/Log.h"

namespace QOREngine {

// Calls a global script function with up to three string arguments, protected; false (the error
// logged by the script host) when it is missing or raised an error.
bool callConsoleScriptFunction(const std::string& name, const std::vector<std::string>& params);

namespace {

void runGuarded(const std::string& command, const char* what, const std::function<void()>& body,
                std::vector<std::string>* errors) {
    std::string message;
    try {
        body();
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "unknown error";
    }
    const std::string text = "Command \"" + command + "\" failed in its " + what + ": " + message;
    QOR_LOG_ERROR("%s", text.c_str());
    if (errors) errors->push_back(text);
}

}  // namespace

void ConsoleCommand::execute(std::vector<std::string>& params, std::vector<std::string>* errors) {
    if (!m_scriptFunctionName.empty() && params.size() <= 3) {
        if (!callConsoleScriptFunction(m_scriptFunctionName, params)) {
            const std::string text = "Command \"" + m_name + "\": the script function \"" + m_scriptFunctionName +
                                     "\" is missing or raised an error (see the log)";
            QOR_LOG_ERROR("%s", text.c_str());
            if (errors) errors->push_back(text);
        }
    }
    if (m_action) runGuarded(m_name, "action", [this] { m_action(); }, errors);
    if (m_flagAction) {
        // The emptiness test comes first, so params[0] is never read from an empty list; "True"
        // and "1" both give false.
        const bool flag = !params.empty() && params[0] == "true";
        runGuarded(m_name, "flag action", [this, flag] { m_flagAction(flag); }, errors);
    }
    // Passed by reference and run last: what this action changes in the list reaches the caller,
    // but none of the earlier actions.
    if (m_paramsAction) runGuarded(m_name, "list action", [this, &params] { m_paramsAction(params); }, errors);
}

}  // namespace QOREngine
