#pragma once
// The developer console's command registry: named commands with an action taking a bool, the
// word list or nothing. The console window, its history and key toggle come with the GUI.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QOREngine {

class ConsoleCommand {
public:
    explicit ConsoleCommand(std::string name) : m_name(std::move(name)) {}
    void setAction(std::function<void(bool)> action);                             // true when the first word is "true"
    void setAction(std::function<void(const std::vector<std::string>&)> action);  // the words
    void setAction(std::function<void()> action);
    void run(const std::vector<std::string>& words) const;
    const std::string& getName() const { return m_name; }

private:
    std::string m_name;
    std::function<void(const std::vector<std::string>&)> m_action;
};

class Console {
public:
    // Created on first use; destroyed with destroyInstance at shutdown.
    static Console* instance();
    static void destroyInstance();

    // A new command, or null when the name is taken.
    ConsoleCommand* registerCommand(const std::string& name);
    // Runs "name word word..."; false for an unknown command.
    bool execute(const std::string& line);
    std::vector<std::string> commandNames() const;

    void hide() { m_visible = false; }
    void show() { m_visible = true; }
    bool isVisible() const { return m_visible; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    float getOpacity() const { return m_opacity; }
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }

private:
    Console() = default;
    std::map<std::string, std::unique_ptr<ConsoleCommand>> m_commands;
    std::vector<std::string> m_order;
    bool m_visible = false;
    float m_opacity = 1.0f;
    bool m_active = false;
};

}  // namespace QOREngine
