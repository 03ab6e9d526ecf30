#pragma once
// The developer console: a half-transparent panel hanging from the top of the screen in a window
// layer of its own ("Console layer", order 1000), with a command line, completion suggestions, a
// scroll-back of at most 50 lines and a history of at most 100 lines kept in the storage folder
// ("console_history.txt"). Its keyboard handling (the grave key toggles it) is connected only when
// the game enables the console; scripts reach it through the global Console in every case.
// One console per process, created on first use and owned by the entity tree.
#include <memory>
#include <string>
#include <vector>

#include "Core/Pointers/LuaCheckedPtr.h"
#include "GUI/Console/ConsoleCommand.h"
#include "GUI/ControlEntity.h"

namespace QOREngine {

class SpriteEntity;
class TextEntity;
class WindowEntity;
class WindowLayerEntity;

class Console : public ControlEntity {
public:
    static constexpr size_t kMaxHistory = 100;
    static constexpr size_t kMaxOutputLines = 50;
    static constexpr QORKey kToggleKey = KeyOem3;
    // The history file is read within these bounds, whatever it holds.
    static constexpr size_t kMaxHistoryFileBytes = 1 << 20;
    static constexpr size_t kMaxHistoryLineBytes = 4096;

    // The console, created on the first call (in its own layer and window).
    static Console* instance();
    // The console when it exists, without creating it.
    static Console* existing();
    // Kept for the application's shutdown: the tree owns the console, so this only forgets it.
    static void destroyInstance();
    // Whether the keyboard is connected for a console created from now on: the game's setting,
    // which the environment variable QOR_CONSOLE=1 turns on for a run.
    static bool keyboardWanted();

    ~Console() override;

    void pushText(const std::string& text);
    ConsoleCommand* registerCommand(const std::string& name);
    ConsoleCommand* getCommand(const std::string& name) const;
    // Runs a line (kept in the history); false, with "Unknown command", when its first word names
    // no command.
    bool runCommand(const std::string& line);
    void setKeyboardFocusFallback(WindowEntity* window);

    void setActive(bool show) override;
    void updateSelf(float dt) override;
    // Keys through the window manager while the console has the keyboard: heard as by onGlobalKey,
    // once per key event whichever way comes first.
    void onKeyEvent(QORKey key, int count, int character) override;

    // Queries (tests, the overlay).
    const std::vector<std::string>& getHistory() const { return m_history; }
    size_t getHistoryIndex() const { return m_historyIndex; }
    const std::vector<std::string>& getOutputLines() const { return m_outputLines; }
    const std::string& getCommandText() const { return m_commandText; }
    const std::string& getSelectedCompletion() const { return m_selectedCompletion; }
    // The history file: in the storage folder as it is now, unless another was set.
    std::string getHistoryPath() const;
    std::vector<std::string> commandNames() const;
    std::vector<std::string> collectCompletions() const;
    SpriteEntity* getBackground() const { return m_background; }
    TextEntity* getCommandEntity() const { return m_command; }
    TextEntity* getAutocompletionEntity() const { return m_autocompletion; }
    bool isKeyboardConnected() const { return m_keyboardConnected; }
    WindowEntity* getKeyboardFocusFallback() const {
        return m_keyboardFocusFallback.isAlive() ? m_keyboardFocusFallback.rawPointer() : nullptr;
    }

    // Line editing as the keyboard drives it; answers whether the key was handled.
    bool handleEditKey(QORKey key, int character);
    void onGlobalKey(QORKey key, int count, int character);
    void onScrollHotkey(const Hotkey& hotkey);
    void setCommandText(const std::string& text);
    void loadHistory();
    void saveHistory() const;
    // Another history file (tests); its content is loaded at once.
    void setHistoryPath(const std::string& path) {
        m_historyPath = path;
        m_historyInStorage = false;
        loadHistory();
    }

    static void splitCommandLine(const std::string& line, std::vector<std::string>& params, std::string& name);
    // Whether a typed character may enter the command line.
    static bool isAcceptedCharacter(int character);
    // The logged-on user's name (password database, then $USER; empty when neither says).
    static std::string userName();

private:
    Console();
    // The console's own key handling (onKey, its hotkeys) for a key event it has not heard yet.
    void hearKey(QORKey key, int count, int character);
    void updateAutocompletion();
    void showCommandLine(const std::string& text);
    float baseHeight() const;

    SpriteEntity* m_background = nullptr;
    TextEntity* m_command = nullptr;
    TextEntity* m_caret = nullptr;
    TextEntity* m_output = nullptr;
    TextEntity* m_autocompletion = nullptr;
    std::vector<std::string> m_history;
    size_t m_historyIndex = 0;
    std::vector<std::shared_ptr<ConsoleCommand>> m_commands;
    std::string m_commandText;
    std::string m_selectedCompletion;
    std::vector<std::string> m_outputLines;
    // The history's file; for writing, the storage folder is made again where it went.
    std::string historyPath(bool forWriting) const;
    std::string m_historyPath;
    bool m_historyInStorage = false;  // the history is "console_history.txt" in the storage folder
    LuaCheckedPtr<WindowEntity> m_keyboardFocusFallback;
    Connection m_keyConnection;
    bool m_keyboardConnected = false;
    // The key event (the input dispatcher's number) whose key the console heard last.
    unsigned m_keyEventHeard = 0;
    // The active layer before the console showed (compared, never dereferenced, until found
    // among the window manager's layers).
    WindowLayerEntity* m_previousLayer = nullptr;
};

}  // namespace QOREngine
