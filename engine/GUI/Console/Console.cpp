/*
 * Runs a command line inside the engine's GUI. Keys arrive through onGlobalKey(), which passes
 * them to the hotkeys, then handles the toggle key or hands them to handleEditKey(). That edits
 * m_commandText, steps through completions held in m_selectedCompletion, or sends the line to
 * runCommand(), whose replies go to a bounded list of output lines. A chosen completion takes
 * precedence over the typed text until setCommandText() clears it. The history is loaded once in
 * the constructor and written again by each runCommand(). instance() builds the console on first
 * use, while existing() only looks.
 */
#include "GUI/Console/Console.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "Core/StaticConstants.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/QORApplicationDescriptor.h"
#include "Utilities/StorageFolder.h"

namespace QOREngine {

// Sets the script global Console (defined with the console's script registration).
void publishConsoleGlobal(Console* console);

namespace {

Console* g_console = nullptr;

// The history's file in the storage folder.
const char* const kHistoryFileName = "console_history.txt";

// The blanks are listed by hand, so the result does not depend on the locale, and bytes above 127
// are simply not blank; std::isspace would need a cast for negative chars.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Text made only of blanks gives an empty string: begin reaches end and the second loop does not
// run.
std::string trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string trimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

// Newlines go between lines only, so {"a", "b"} gives "a\nb" and an empty list gives an empty
// string.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

Console* Console::instance() {
    if (g_console) return g_console;
    QOR_LOG_INFO("Console init");
    WindowLayerEntity* layer = INSTANCE(WindowManager)->createLayer();
    layer->setName("Console layer");
    layer->attachTo(INSTANCE(EntityManager)->getGuiRoot());
    layer->setOrder(1000.0f);
    WindowEntity* window = layer->createWindow();
    Console* console = new Console();
    // The pointer is set before the console is attached and published, so code reached from those
    // calls finds this console instead of building a second one. During the constructor it is
    // still null, so nothing there may call instance().
    g_console = console;
    console->attachTo(window);
    publishConsoleGlobal(console);
    return console;
}

Console* Console::existing() { return g_console; }

// Only the pointer is forgotten here; no object is deleted. A later instance() call builds a new
// console.
void Console::destroyInstance() { g_console = nullptr; }

// The variable can only switch the keyboard on. Any value other than exactly "1" falls through to
// the application descriptor.
bool Console::keyboardWanted() {
    const char* variable = std::getenv("QOR_CONSOLE");
    if (variable && std::strcmp(variable, "1") == 0) return true;
    return QORApplicationDescriptor::current().m_consoleEnabled;
}

std::string Console::userName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when the system names no size, and a huge answer would mean a huge
    // allocation, so both cases use 16384 bytes.
    if (size <= 0 || size > (1 << 20)) size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    std::string name;
    // getpwuid_r() also returns 0 when the user has no entry, and then found is null. The name
    // points into buffer, which is why it is copied into a string.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    if (name.empty()) {
        const char* user = std::getenv("USER");
        if (user) name = user;
    }
    // The name may come from the environment, so its length is bounded before it is shown. It can
    // also be empty if both sources fail.
    if (name.size() > 256) name.resize(256);
    return name;
}

Console::Console() {
    setName("Console");
    // This must be set before loadHistory(), which chooses the file by it. Without a platform the
    // path is m_historyPath.
    m_historyInStorage = IPlatform::m_instance != nullptr;
    loadHistory();
    // Editing and the toggle key depend on this connection, because the focus chain's onKeyEvent()
    // goes no further than hearKey().
    if (keyboardWanted()) {
        m_keyboardConnected = true;
        m_keyConnection = INSTANCE(InputDispatcher)->m_keySignal.add(
            [this](QORKey key, int count, int character) { onGlobalKey(key, count, character); });
        getHotkeySignal(Hotkey_Ctrl(KeyUp)).add([this](Hotkey hotkey) { onScrollHotkey(hotkey); });
        getHotkeySignal(Hotkey_Ctrl(KeyDown)).add([this](Hotkey hotkey) { onScrollHotkey(hotkey); });
    }
    const Vector2<float> size = IWindow::currentBaseWorldSize();
    const float W = size.x, H = size.y;

    m_background = new SpriteEntity();
    m_background->setName("background");
    m_background->attachAsPart(this);
    m_background->setSize(size);
    m_background->setColor(Colorf(0.0f, 0.0f, 0.0f, 0.5f));
    m_background->setHotSpot(Vector2<float>(W / 2, 0.0f));
    // For a base height of 768 this gives y = -633. The lower limit in onScrollHotkey() is then
    // -768, so 27 steps of 5 units reach it.
    m_background->setPosition(Vector2<float>(W / 2, 135.0f - H));

    m_command = new TextEntity();
    m_command->setName("command");
    m_command->attachAsPart(m_background);
    m_command->setScale(Vector2<float>(0.7f, 0.7f));
    const float F = m_command->getFontSize();
    // One line is F * 0.7 high after scaling. The command is centred half a line from H, and the
    // output's bottom edge sits a whole line from it: with F = 40 these are H - 14 and H - 28, so
    // the two do not overlap.
    m_command->setPosition(Vector2<float>(-W / 2, H - F * 0.7f * 0.5f));
    m_command->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    m_command->setHotSpotType(TextEntity::ETextHotSpotTypeLeft);
    m_command->setText(kConsolePrompt);

    m_caret = new TextEntity();
    m_caret->setName("m_cursor");
    m_caret->attachAsPart(m_command);
    m_caret->setText("|");
    m_caret->setScale(Vector2<float>(0.7f, 0.7f));
    AnimationEffector* pulse = CreateAnimationEffector();
    pulse->setMode(AnimationEffector::EModeLoop);
    pulse->setKey(4, 0.0f, 1.0f);
    pulse->setKey(4, 0.5f, 0.5f);
    // The last key equals the first, so the loop restarts without a jump.
    pulse->setKey(4, 1.0f, 1.0f);
    pulse->attachTo(m_caret);
    pulse->play();

    m_output = new TextEntity();
    m_output->setName("output");
    m_output->attachAsPart(m_background);
    m_output->setPosition(Vector2<float>(-W / 2, H - F * 0.7f));
    m_output->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    m_output->setHotSpotType(TextEntity::ETextHotSpotTypeLeftBottom);
    m_output->setScale(Vector2<float>(0.7f, 0.7f));

    m_autocompletion = new TextEntity();
    m_autocompletion->setName("autocompletion");
    m_autocompletion->attachAsPart(m_output);
    m_autocompletion->setFontSize(30.0f);
    m_autocompletion->setPosition(Vector2<float>(0.0f, F));
    m_autocompletion->setBounds(W, 0.0f);
    m_autocompletion->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    m_autocompletion->setHotSpotType(TextEntity::ETextHotSpotTypeLeftTop);
    m_autocompletion->setOpacity(0.8f);

    // This call comes after the text entities are made, because it writes the prompt and the
    // completions into them.
    setCommandText("");
    pushText("console version 1.0");
    pushText("Welcome, " + userName());
    // The base method is used instead of setActive(), so starting hidden moves no keyboard focus
    // and leaves the virtual keyboard alone.
    Entity::setVisible(false);
    setRespondable(false);
}

Console::~Console() {
    // The connected function holds this, so it must not outlive the console.
    m_keyConnection.remove();
    // Another console may have been made after destroyInstance(); its pointer must survive the end
    // of this one.
    if (g_console == this) g_console = nullptr;
    publishConsoleGlobal(nullptr);
}

// The limit counts pushed texts, not screen lines: one text with newlines in it is a single entry.
// The oldest entries go first.
void Console::pushText(const std::string& text) {
    m_outputLines.push_back(text);
    while (m_outputLines.size() > kMaxOutputLines) m_outputLines.erase(m_outputLines.begin());
    if (m_output) m_output->setText(joinLines(m_outputLines));
}

// Returns null for a blank name or one already taken. The list owns the command through a shared
// pointer, so the returned address stays good while the list grows.
ConsoleCommand* Console::registerCommand(const std::string& name) {
    const std::string n = trim(name);
    if (n.empty() || getCommand(n)) return nullptr;
    m_commands.push_back(std::make_shared<ConsoleCommand>(n));
    return m_commands.back().get();
}

ConsoleCommand* Console::getCommand(const std::string& name) const {
    const std::string n = trim(name);
    for (const auto& command : m_commands)
        if (command->getName() == n) return command.get();
    return nullptr;
}

std::vector<std::string> Console::commandNames() const {
    std::vector<std::string> names;
    for (const auto& command : m_commands) names.push_back(command->getName());
    return names;
}

// Splits at spaces and tabs, with no quoting: "give gold  5" gives the name "give" and the
// parameters "gold" and "5". A blank line leaves name untouched, so callers pass in an empty one.
void Console::splitCommandLine(const std::string& line, std::vector<std::string>& params, std::string& name) {
    params.clear();
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!token.empty()) tokens.push_back(std::move(token));
            // A moved-from string has unspecified contents, so it is cleared before reuse.
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
    if (tokens.empty()) return;
    name = tokens[0];
    params.assign(tokens.begin() + 1, tokens.end());
}

// The line is stored in the history as typed but parsed trimmed, and unknown commands are stored
// as well. The result tells whether the command was found, not whether it succeeded: errors are
// printed and true is still returned.
bool Console::runCommand(const std::string& line) {
    const std::string t = trim(line);
    // Consecutive repeats (blanks around them aside) are kept once.
    if (m_history.empty() || trim(m_history.back()) != t) {
        m_history.push_back(line);
        while (m_history.size() > kMaxHistory) m_history.erase(m_history.begin());
    }
    // The index now stands one past the newest entry, so the next Up shows that entry. It is set
    // before saving because the file's first line holds it.
    m_historyIndex = m_history.size();
    saveHistory();
    QOR_LOG_INFO("Console: %s", line.c_str());
    std::vector<std::string> params;
    std::string name;
    splitCommandLine(t, params, name);
    ConsoleCommand* command = name.empty() ? nullptr : getCommand(name);
    if (!command) {
        pushText("Unknown command " + line);
        return false;
    }
    std::vector<std::string> errors;
    command->execute(params, &errors);
    for (const std::string& error : errors) pushText(error);
    return true;
}

// While this window is set, hiding the console raises it in its layer, and the remembered previous
// layer is not used.
void Console::setKeyboardFocusFallback(WindowEntity* window) { m_keyboardFocusFallback = LuaCheckedPtr<WindowEntity>(window); }

void Console::setActive(bool show) {
    // Read before the next line changes it: hiding an already hidden console must leave the
    // virtual keyboard alone.
    const bool wasShown = isVisible();
    Entity::setVisible(show);
    Entity* parent = getParent();
    // A console without a window parent still shows and hides; the layer and focus steps are
    // skipped.
    WindowEntity* window = parent ? dynamic_cast<WindowEntity*>(parent) : nullptr;
    WindowManager* manager = WindowManager::existing();
    WindowLayerEntity* own = window ? window->getLayer() : nullptr;
    // Showing the console again while its own layer is active keeps the layer remembered earlier,
    // since the test below leaves its own layer out.
    if (show) {
        // The layer that had the keyboard gets it back when the console hides.
        if (manager && manager->getActiveLayer() != own) m_previousLayer = manager->getActiveLayer();
        if (manager && own) manager->setActiveLayer(own, nullptr);
        if (window) window->switchControlFocus(this, nullptr);
        if (IPlatform::m_instance) IPlatform::m_instance->callVirtualKeyboardWithFrame(Rectangle<float>());
    } else {
        WindowEntity* fallback = m_keyboardFocusFallback.get();
        if (fallback) {
            if (fallback->getLayer()) fallback->getLayer()->setWindowToTop(fallback, nullptr);
        } else if (manager && own) {
            // While the console has the keyboard: back to the layer that had it before, unless that
            // one has gone or hides meanwhile (the inspector closed under the console), then to the
            // most recently active layer that shows. Never to a hidden layer.
            manager->returnKeyboard(own, m_previousLayer);
        }
        m_previousLayer = nullptr;
        // Put away only where the console had it: a text field that has the keys keeps typing
        // (the game hides its console at the start, after initGame may have focused a field).
        if (wasShown && IPlatform::m_instance) IPlatform::m_instance->hideVirtualKeyboard();
    }
}

void Console::updateSelf(float) {
    // Hidden, the console keeps its place in the tree: nothing to follow until it shows again.
    if (!m_command || !isVisible()) return;
    // The caret and the completions both start where the command text ends. One width serves both,
    // because their parents, the command and the output, share the same x and the same scale.
    const Rectangle<float>& box = m_command->getBoundingBox();
    const float w = box.getRightBottom().x - box.getLeftTop().x;
    m_caret->setX(w);
    m_autocompletion->setX(w);
}

// Changes only what is displayed. Completion uses this to preview a choice while m_commandText
// keeps what was typed.
void Console::showCommandLine(const std::string& text) {
    if (m_command) m_command->setText(std::string(kConsolePrompt) + text);
}

// The text is stored before the completions are refreshed, since they are computed from it. Any
// chosen completion is dropped.
void Console::setCommandText(const std::string& text) {
    m_commandText = text;
    m_selectedCompletion.clear();
    showCommandLine(text);
    updateAutocompletion();
}

void Console::updateAutocompletion() {
    if (!m_autocompletion) return;
    if (trim(m_commandText).empty()) {
        m_autocompletion->setText("");
        return;
    }
    m_autocompletion->setText(joinLines(collectCompletions()));
}

// One word completes command names: those that begin with it or, failing that, those that contain
// it. With help, hello and shell, "hel" finds the first two and "ell" finds hello and shell. From
// the second word on, the named command's possible parameters are searched for that second word.
// The text is trimmed first, so a trailing space still completes names.
std::vector<std::string> Console::collectCompletions() const {
    std::vector<std::string> result;
    const std::string t = trim(m_commandText);
    if (t.empty()) return result;
    std::vector<std::string> words;
    std::string first;
    splitCommandLine(t, words, first);
    const std::string word0 = first;
    const std::string word1 = words.empty() ? std::string() : words[0];
    if (!word0.empty() && word1.empty()) {
        for (const auto& c : m_commands)
            if (c->getName().compare(0, word0.size(), word0) == 0) result.push_back(c->getName());
        if (result.empty())
            for (const auto& c : m_commands)
                if (c->getName().find(word0) != std::string::npos) result.push_back(c->getName());
    } else if (!word1.empty()) {
        if (ConsoleCommand* command = getCommand(word0)) {
            for (const std::string& param : command->getPossibleParams()) {
                const std::string p = trimRight(param);
                if (p.find(word1) != std::string::npos) result.push_back(word0 + " " + p);
            }
        }
    }
    // Each candidate is ranked by how many history lines start with that command: after help,
    // list, list, list comes before help. Parameter candidates contain a space, match no name and
    // keep their own order.
    std::vector<std::pair<int, std::string>> ranked;
    for (const std::string& candidate : result) ranked.emplace_back(0, candidate);
    for (const std::string& entry : m_history) {
        std::vector<std::string> params;
        std::string name;
        splitCommandLine(entry, params, name);
        for (auto& r : ranked)
            if (r.second == name) ++r.first;
    }
    // Stable here: equal counts keep the registration order, which reads better than none.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    result.clear();
    // The trailing space lets the user go straight on to a parameter. It is part of the candidate,
    // so m_selectedCompletion contains it too.
    for (const auto& r : ranked) result.push_back(r.second + " ");
    return result;
}

bool Console::isAcceptedCharacter(int character) {
    // The range is checked before the cast, so a larger code cannot wrap round to an accepted
    // letter.
    if (character <= 0 || character > 127) return false;
    const char c = static_cast<char>(character);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == ',' || c == '.' || c == ';';
}

// Returns true when the key was used, even if nothing changed, and false for a character the line
// does not accept.
bool Console::handleEditKey(QORKey key, int character) {
    switch (key) {
        case KeyBack: {  // one whole UTF-8 code point: one whole UTF-8 code point
            if (m_commandText.empty()) return true;
            std::string text = m_commandText;
            // Continuation bytes have the form 10xxxxxx and are stepped over. For the bytes 61 C3
            // A9, end goes from 2 to 1 and the erase leaves 61. The typed text is shortened, not a
            // previewed completion.
            size_t end = text.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
            text.erase(end);
            setCommandText(text);
            return true;
        }
        case KeyTab:
        case KeyRight: {
            // Previewing does not change m_commandText, so repeated presses see the same list.
            // With "help " and "hello ", they give help, hello, then help again.
            const std::vector<std::string> candidates = collectCompletions();
            if (!candidates.empty()) {
                if (m_selectedCompletion.empty() || m_selectedCompletion == candidates.back()) {
                    m_selectedCompletion = candidates.front();
                } else {
                    auto it = std::find(candidates.begin(), candidates.end(), m_selectedCompletion);
                    if (it != candidates.end() && it + 1 != candidates.end()) m_selectedCompletion = *(it + 1);
                }
            }
            showCommandLine(m_selectedCompletion.empty() ? m_commandText : m_selectedCompletion);
            return true;
        }
        case KeyReturn:
            if (!m_selectedCompletion.empty()) runCommand(m_selectedCompletion);
            else if (!m_commandText.empty()) runCommand(m_commandText);
            // Cleared after the run, since this empties both strings that the run reads from.
            setCommandText("");
            return true;
        case KeyEscape:
            setCommandText("");
            return true;
        case KeyUp:
            // The index ranges from 0 to the history's size, where the size means a new, empty
            // line. With three entries Up goes 3, 2, 1, 0 and stays at 0, showing the oldest.
            if (m_historyIndex > m_history.size()) m_historyIndex = m_history.size();
            if (m_historyIndex > 0) {
                --m_historyIndex;
                setCommandText(m_history[m_historyIndex]);
            }
            return true;
        case KeyDown:
            ++m_historyIndex;
            if (m_historyIndex < m_history.size()) {
                setCommandText(m_history[m_historyIndex]);
            } else {
                // Going past the newest entry stops at the size, so repeated Down presses do not
                // have to be undone by as many Up presses.
                m_historyIndex = m_history.size();
                setCommandText("");
            }
            return true;
        default:
            break;
    }
    if (!isAcceptedCharacter(character)) return false;
    const char c = static_cast<char>(character);
    // Typing continues from the previewed completion and makes it the command text: "hel", Tab to
    // "help ", then x gives "help x".
    setCommandText((m_selectedCompletion.empty() ? m_commandText : m_selectedCompletion) + c);
    return true;
}

void Console::hearKey(QORKey key, int count, int character) {
    // A key comes twice while the console has the keyboard: through the window manager's focus
    // chain and through the console's own connection. Heard once, by the first: a hotkey handler
    // that hides or shows the console (which moves the keyboard) is not run again by the second.
    const unsigned event = Singleton<InputDispatcher>::exists() ? INSTANCE(InputDispatcher)->currentKeyEvent() : 0;
    if (event != 0 && event == m_keyEventHeard) return;
    // Marked before the handlers run, so the event is already known if one of them leads back
    // here.
    m_keyEventHeard = event;
    ControlEntity::onKeyEvent(key, count, character);
}

void Console::onKeyEvent(QORKey key, int count, int character) { hearKey(key, count, character); }

void Console::onGlobalKey(QORKey key, int count, int character) {
    hearKey(key, count, character);
    // The hotkeys have run by now; an inactive console or a zero count stops only the toggling and
    // editing below.
    if (!isActive() || count == 0) return;
    // Tested before visibility, since this key must also work while the console is hidden.
    // Returning here keeps its character out of the command line.
    if (key == kToggleKey && Hotkey_Raw(kToggleKey).isPressed(false)) {
        setActive(!isVisible());
        setCommandText("");
        return;
    }
    if (isVisible()) handleEditKey(key, character);
}

float Console::baseHeight() const { return IWindow::currentBaseWorldSize().y; }

void Console::onScrollHotkey(const Hotkey& hotkey) {
    if (!m_background) return;
    float y = m_background->getPosition().y;
    if (hotkey.key == KeyUp) y -= 5.0f;
    else if (hotkey.key == KeyDown) y += 5.0f;
    // The base height is read at each step, so the limits follow the current size and not the one
    // seen at construction.
    y = std::clamp(y, -baseHeight(), 0.0f);
    m_background->setPosition(Vector2<float>(m_background->getPosition().x, y));
}

std::string Console::getHistoryPath() const { return historyPath(false); }

// An empty result means there is no file to use, and both loading and saving then do nothing. The
// file name is appended directly, so the folder path has to end with its separator.
std::string Console::historyPath(bool forWriting) const {
    if (!m_historyInStorage) return m_historyPath;
    const std::string storage = forWriting ? StorageFolder::pathForWriting() : StorageFolder::path();
    return storage.empty() ? std::string() : storage + kHistoryFileName;
}

// The first line holds the index and the rest are commands: "2\nhelp\nlist\n" gives two entries
// and index 2. A missing file leaves the history empty.
void Console::loadHistory() {
    m_history.clear();
    m_historyIndex = 0;
    const std::string historyPath = getHistoryPath();
    if (historyPath.empty()) return;
    std::ifstream in(historyPath, std::ios::binary);
    if (!in) return;
    // Read within bounds: at most 1 MiB, lines cut at 4 KiB, the newest 100 lines kept.
    std::string content(kMaxHistoryFileBytes, '\0');
    in.read(&content[0], static_cast<std::streamsize>(content.size()));
    // The buffer is cut to the bytes really read, or the unused zeros would become part of the
    // last line.
    content.resize(static_cast<size_t>(in.gcount()));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = content.size();
        // Only the stored text is cut. The next start is taken from the real line end, so the
        // remainder of a long line does not become another entry.
        std::string line = content.substr(start, std::min(end - start, kMaxHistoryLineBytes));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.empty()) return;
    unsigned long index = 0;
    const std::string& first = lines.front();
    // Eighteen digits at most keep the number within a 64-bit unsigned long, so the conversion
    // cannot overflow.
    bool valid = !first.empty() && first.size() <= 18 &&
                 std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (valid) index = std::strtoul(first.c_str(), nullptr, 10);
    else QOR_LOG_WARNING("Console history \"%s\": the index line is not a number", historyPath.c_str());
    // The first line is removed even when it is not a number, in which case the index stays 0.
    lines.erase(lines.begin());
    if (lines.size() > kMaxHistory) lines.erase(lines.begin(), lines.end() - kMaxHistory);
    m_history = std::move(lines);
    // A hand-edited index beyond the entries would let Up read past them.
    m_historyIndex = std::min<size_t>(index, m_history.size());
}

// The whole file is rewritten each time. If it cannot be opened, the history stays in memory only
// and no error is reported.
void Console::saveHistory() const {
    const std::string path = historyPath(true);
    if (path.empty()) return;
    std::ofstream out(path, std::ios::trunc);
    if (!out) return;
    out << m_historyIndex << '\n';
    for (const std::string& entry : m_history) out << entry << '\n';
}

}  // namespace QOREngine
