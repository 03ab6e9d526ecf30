#include "GameApp.h"

#include "Core/Log/Log.h"
#include "GUI/Console/Console.h"
#include "GameObjects/DebugInfoEntity.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/ScriptBridge.h"
#include "ResourceManager/ResourceManager.h"
#include "StringManager/StringManager.h"
#include "Utilities/FileUtilities.h"
#include "platforms/pc/Main/CursorEntityPC.h"
#include "platforms/pc/Main/SystemCursors.h"
#include "platforms/pc/Main/WindowPC.h"

using namespace QOREngine;

namespace {

// The named mouse cursor states and the pointer each shows while the system pointer is used:
// SDL's hand and help (the arrow) cursors, or one of the game's images with its hot spot.
struct NamedCursor {
    const char* state;
    int image;  // 0: the system cursor below
    SystemCursors::ESystemCursor system;
    int hotX, hotY;
};
// Images and hot spots from tools/generate-cursors.py (game/Data/Cursors/Cursor<n>.png).
const NamedCursor kNamedCursors[] = {
    {"CursorActive", 0, SystemCursors::EHand, 0, 0},    {"CursorHelp", 0, SystemCursors::EHelp, 0, 0},
    {"CursorGlass", 103, SystemCursors::EArrow, 13, 13}, {"CursorDialog", 103, SystemCursors::EArrow, 13, 13},
    {"CursorEmpty", 102, SystemCursors::EArrow, 0, 0},   {"CursorDown", 101, SystemCursors::EArrow, 16, 28},
    {"CursorLeft", 105, SystemCursors::EArrow, 4, 16},   {"CursorLeftDown", 106, SystemCursors::EArrow, 7, 25},
    {"CursorLeftUp", 107, SystemCursors::EArrow, 7, 7},  {"CursorRight", 108, SystemCursors::EArrow, 28, 16},
    {"CursorRightDown", 109, SystemCursors::EArrow, 25, 25}, {"CursorRightUp", 110, SystemCursors::EArrow, 25, 7},
    {"CursorUp", 111, SystemCursors::EArrow, 16, 4},
};

}  // namespace

void GameApp::registerNamedCursors() {
    CursorEntityPC* cursor = CursorEntityPC::instance();
    for (const NamedCursor& named : kNamedCursors) {
        CursorState& state = cursor->ensureState(named.state);
        state.systemCursor = named.image == 0
                                 ? SystemCursors::system(named.system)
                                 : SystemCursors::fromImage("Data/Cursors/Cursor" + std::to_string(named.image) + ".png",
                                                            named.hotX, named.hotY);
    }
}

void GameApp::initializeGame() {
    // Without its data the game would show an empty window: the player is told, and it ends.
    IPlatform* platform = getPlatform();
    const std::string dataFolder = platform->getResourcesDirectoryPath() + "Data/";
    if (!resourceItemExists(kStartScript)) {
        const bool folderMissing = !IsDirectory(dataFolder) && !INSTANCE(ResourceManager)->hasPackage();
        const std::string missing = folderMissing
                                        ? "The game's data folder '" + dataFolder + "' was not found."
                                        : std::string("The game's start script '") + kStartScript + "' was not found.";
        QOR_LOG_ERROR("%s", missing.c_str());
        IPlatform::showSystemMessageBox("Error", missing + "\nPlease reinstall the game.");
        m_gameDataMissing = true;
        platform->exit();
        return;
    }
    // The window's icon (kept for re-created windows); without it the game starts all the same.
    if (WindowPC* window = dynamic_cast<WindowPC*>(IWindow::m_instance)) window->setIconFromFile(kIconPath);
    // The game's own script functions and the string table's path.
    ScriptBridge::registerGameFunctions();
    ScriptBridge::setGlobalString("STRINGS_FILE_PATH", "Data/Text/Strings.txt");
    ScriptBridge::runFile(kStartScript);
    registerNamedCursors();
    // The scripts build the game from here; a missing initGame is logged and the game goes on.
    ScriptBridge::callRequired("initGame");
    // The window's title in the player's language, when the string table has it.
    const char* titleKey = ScriptBridge::globalIsTrue("IS_COLLECTORS_EDITION") ? "TITLE_CE" : "TITLE_SE";
    if (INSTANCE(StringManager)->hasString(titleKey) && IWindow::m_instance)
        IWindow::m_instance->setTitle(INSTANCE(StringManager)->getString(titleKey));
    // Hidden and drawn at no opacity, unless the console is switched on for a development run
    // (QOR_CONSOLE=1): then the grave key shows the console and "show_debug_info true" the overlay.
    Console* console = Console::instance();
    const bool developing = console->isKeyboardConnected();
    console->hide();
    if (!developing) console->setOpacity(0.f);
    console->setActive(false);
    DebugInfoEntity* overlay = DebugInfoEntity::instance();
    overlay->hide();
    if (!developing) overlay->setOpacity(0.f);
}
