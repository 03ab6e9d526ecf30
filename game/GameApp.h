#pragma once
// The game: the application with the game's start hook.
#include "Main/QORApplication.h"

class GameApp : public QOREngine::QORApplication {
public:
    explicit GameApp(const QOREngine::QORApplicationDescriptor& descriptor) : QORApplication(descriptor) {}
    void initializeGame() override;

    // The window icon, an RGBA PNG of the game's data (drawn by tools/generate-demo-art.py).
    static constexpr const char* kIconPath = "Data/Textures/Icon/GameIcon.png";
};
