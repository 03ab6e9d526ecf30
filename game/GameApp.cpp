#include "GameApp.h"

#include "Core/Log/Log.h"
#include "Core/Serialization/PlayerFiles.h"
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

std::string GameApp::startProblem(const std::string& dataFolder) const {
    ResourceManager* resources = INSTANCE(ResourceManager);
    const bool package = resources->hasPackage();
    const std::string onDisk = resources->getRootDirectoryPath() + kStartScript;
    // What is at the start script's path on disk when it cannot be read there (a permission, a
    // folder, a link to nothing, a failing disk), asked as for a player's file.
    auto unreadableOnDisk = [&onDisk]() -> std::string {
        const PlayerFiles::OpenedFile found = PlayerFiles::openForReading(onDisk);
        if (found.access != PlayerFiles::FileAccess::Unreadable) return std::string();
        return "The game's start script '" + onDisk + "' cannot be read (" + found.reason + ").";
    };
    if (!resourceItemExists(kStartScript)) {
        // A game that ships a package whose package cannot be opened: that is the cause.
        const std::string& packagePath = getPlatform()->getPackageFilePath();
        if (!package && !packagePath.empty())
            return "The game's data package '" + packagePath + "' cannot be opened (" +
                   resources->getPackageProblem() + ").";
        if (!IsDirectory(dataFolder) && !package) return "The game's data folder '" + dataFolder + "' was not found.";
        // Something there that is not a file is no resource either: it is named as it is.
        const std::string unreadable = package ? std::string() : unreadableOnDisk();
        if (!unreadable.empty()) return unreadable;
        return std::string("The game's start script '") + kStartScript + "' was not found.";
    }
    // Read as the script host will read it (localized, scrambled with a script key, from the
    // data package): a start script that cannot be read would leave an empty window.
    if (ScriptBridge::canReadFile(kStartScript)) return std::string();
    const std::string unreadable = unreadableOnDisk();
    if (!unreadable.empty()) return unreadable;
    return std::string("The game's start script '") + kStartScript + "' cannot be read" +
           (package ? " from the data package." : ".");
}

void GameApp::initializeGame() {
    // Without its data the game would show an empty window: the player is told, and it ends.
    IPlatform* platform = getPlatform();
    const std::string problem = startProblem(platform->getResourcesDirectoryPath() + "Data/");
    if (!problem.empty()) {
        QOR_LOG_ERROR("%s", problem.c_str());
        IPlatform::showSystemMessageBox("Error", problem + "\nPlease reinstall the game.");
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
