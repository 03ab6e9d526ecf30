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
#include "platforms/pc/Main/WindowPC.h"

using namespace QOREngine;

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
