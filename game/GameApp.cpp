#include "GameApp.h"

#include "Core/Log/Log.h"
#include "GUI/Console/Console.h"
#include "GameObjects/DebugInfoEntity.h"
#include "Main/IWindow.h"
#include "Main/ScriptBridge.h"
#include "StringManager/StringManager.h"
#include "platforms/pc/Main/WindowPC.h"

using namespace QOREngine;

void GameApp::initializeGame() {
    // The window's icon (kept for re-created windows); without it the game starts all the same.
    if (WindowPC* window = dynamic_cast<WindowPC*>(IWindow::m_instance)) window->setIconFromFile(kIconPath);
    // The game's own script functions and the string table's path.
    ScriptBridge::registerGameFunctions();
    ScriptBridge::setGlobalString("STRINGS_FILE_PATH", "Data/Text/Strings.txt");
    ScriptBridge::runFile("Data/Scripts/Init.lua");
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
