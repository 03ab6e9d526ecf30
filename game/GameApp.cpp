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

// The named cursor states and the system pointer each shows while the system cursor is visible:
// SDL's hand and arrow (SDL has no help pointer), or one of the game's pointer images
// (Data/Cursors/CursorNNN.png, drawn by tools/generate-cursors.py) with its hot spot.
struct NamedCursor {
    const char* state;
    SystemCursors::ESystemCursor system;
    int image;  // 0: the system pointer
    int hotX, hotY;
};

const NamedCursor kNamedCursors[] = {
    {"CursorActive", SystemCursors::EHand, 0, 0, 0},     {"CursorHelp", SystemCursors::EHelp, 0, 0, 0},
    {"CursorGlass", SystemCursors::EArrow, 103, 13, 13},  {"CursorDialog", SystemCursors::EArrow, 103, 13, 13},
    {"CursorEmpty", SystemCursors::EArrow, 102, 0, 0},    {"CursorDown", SystemCursors::EArrow, 101, 16, 28},
    {"CursorLeft", SystemCursors::EArrow, 105, 4, 16},    {"CursorLeftDown", SystemCursors::EArrow, 106, 7, 25},
    {"CursorLeftUp", SystemCursors::EArrow, 107, 7, 7},   {"CursorRight", SystemCursors::EArrow, 108, 28, 16},
    {"CursorRightDown", SystemCursors::EArrow, 109, 25, 25}, {"CursorRightUp", SystemCursors::EArrow, 110, 25, 7},
    {"CursorUp", SystemCursors::EArrow, 111, 16, 4},
};

void registerNamedCursors() {
    CursorEntityPC* cursor = CursorEntityPC::instance();
    for (const NamedCursor& named : kNamedCursors) {
        // A missing image gives a state without a system pointer of its own.
        cursor->ensureState(named.state).systemCursor =
            named.image ? SystemCursors::fromImage("Data/Cursors/Cursor" + std::to_string(named.image) + ".png",
                                                   named.hotX, named.hotY)
                        : SystemCursors::system(named.system);
    }
}

}  // namespace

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
    Console* console = Console::instance();
    console->hide();
    console->setOpacity(0.f);
    console->setActive(false);
    DebugInfoEntity* overlay = DebugInfoEntity::instance();
    overlay->hide();
    overlay->setOpacity(0.f);
}
