#pragma once
// The game: the application with the game's start hook.
#include "Main/QORApplication.h"

class GameApp : public QOREngine::QORApplication {
public:
    explicit GameApp(const QOREngine::QORApplicationDescriptor& descriptor) : QORApplication(descriptor) {}
    void initializeGame() override;
    // Whether the start found no game data (no Data/ folder, or no start script); the player was
    // told and the game ends with an error.
    bool isGameDataMissing() const { return m_gameDataMissing; }

    // The window icon, an RGBA PNG of the game's data (drawn by tools/generate-demo-art.py).
    static constexpr const char* kIconPath = "Data/Textures/Icon/GameIcon.png";
    static constexpr const char* kStartScript = "Data/Scripts/Init.lua";

private:
    // The thirteen named states of the mouse cursor ("CursorActive" ... "CursorUp").
    static void registerNamedCursors();

    bool m_gameDataMissing = false;
};
