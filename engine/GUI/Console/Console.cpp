#include "GUI/Console/Console.h"

#include <sstream>

namespace QOREngine {

namespace {
Console* g_console = nullptr;
}

void ConsoleCommand::setAction(std::function<void(bool)> action) {
    m_action = [action](const std::vector<std::string>& words) { action(!words.empty() && words[0] == "true"); };
}

void ConsoleCommand::setAction(std::function<void(const std::vector<std::string>&)> action) {
    m_action = std::move(action);
}

void ConsoleCommand::setAction(std::function<void()> action) {
    m_action = [action](const std::vector<std::string>&) { action(); };
}

void ConsoleCommand::run(const std::vector<std::string>& words) const {
    if (m_action) m_action(words);
}

Console* Console::instance() {
    if (!g_console) g_console = new Console();
    return g_console;
}

void Console::destroyInstance() {
    delete g_console;
    g_console = nullptr;
}

ConsoleCommand* Console::registerCommand(const std::string& name) {
    if (m_commands.count(name)) return nullptr;
    auto command = std::make_unique<ConsoleCommand>(name);
    ConsoleCommand* result = command.get();
    m_commands.emplace(name, std::move(command));
    m_order.push_back(name);
    return result;
}

bool Console::execute(const std::string& line) {
    std::istringstream in(line);
    std::string name, word;
    if (!(in >> name)) return false;
    auto it = m_commands.find(name);
    if (it == m_commands.end()) return false;
    std::vector<std::string> words;
    while (in >> word) words.push_back(word);
    it->second->run(words);
    return true;
}

std::vector<std::string> Console::commandNames() const { return m_order; }

}  // namespace QOREngine
