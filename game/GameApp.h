#pragma once
// The game: the application with the game's start hook.
#include <string>

#include "Main/QORApplication.h"

class GameApp : public QOREngine::QORApplication {
public:
    explicit GameApp(const QOREngine::QORApplicationDescriptor& descriptor) : QORApplication(descriptor) {}
    void initializeGame() override;
    // Whether the start found no game data (no Data/ folder, or no start script it can read); the
    // player was told and the game ends with an error.
    bool isGameDataMissing() const { return m_gameDataMissing; }

    // The window icon, an RGBA PNG of the game's data (drawn by tools/generate-demo-art.py).
    static constexpr const char* kIconPath = "Data/Textures/Icon/GameIcon.png";
    static constexpr const char* kStartScript = "Data/Scripts/Init.lua";

private:
    // The thirteen named states of the mouse cursor ("CursorActive" ... "CursorUp").
    static void registerNamedCursors();
    // Why the game cannot start from its data ("" when the start script can be read): the data
    // folder or the start script missing, or a start script that is there but cannot be read.
    std::string startProblem(const std::string& dataFolder) const;

    bool m_gameDataMissing = false;
};
