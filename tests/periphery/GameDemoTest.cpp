// The game executable on the demo data: the periphery corner's "save picture" action renders the
// scene into a PNG under the player's folder, and real pointer clicks open the credits and return.
#include <gtest/gtest.h>

#include <set>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "support/XPointer.h"

#include "ResourceManager/ImageDecoders.h"
#include "support/GameProcess.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace QOREngine;

TEST(GameDemo, SavePictureWritesTheSceneIntoThePlayersFolder) {
    // On an X server of its own: a game whose window loses the focus to another test's window
    // pauses, and its scene (which saves the picture) waits.
    QORTest::GameOnPrivateDisplay demo("qor-demo");
    demo.extraVariables["QOR_DEMO_SAVE_PICTURE"] = "1";
    QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);
    QORTest::GameProcess& game = *demo.game;
    const fs::path& home = demo.home.path();
    // The demo saves its picture some frames after its scene is up (however long loading takes).
    EXPECT_TRUE(QORTest::waitForGameLog(home, "Demo picture saved to", 180)) << QORTest::gameLogOf(home);
    game.signal(SIGTERM);
    ASSERT_EQ(game.wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    const fs::path picture = home / "QOR Game Studios" / "Quillmere Ostrowyn" / "SE" / "pictures" / "demo-1.png";
    ASSERT_TRUE(fs::exists(picture));
    const std::string bytes = QORTest::readFile(picture);
    DecodedImage image;
    ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "demo-1.png", TextureSizeRules(), image));
    EXPECT_EQ(image.width, 1366);
    EXPECT_EQ(image.height, 768);
    // The scene's background covers the whole picture: every sampled pixel is opaque.
    for (int y = 10; y < 768; y += 150)
        for (int x = 10; x < 1366; x += 200)
            EXPECT_EQ(image.pixels[(static_cast<size_t>(y) * image.textureWidth + x) * 4 + 3], 255) << x << "," << y;
    // And it is the scene, not a blank page: many colours, neither black nor one flat tone.
    std::set<uint32_t> colours;
    double brightness = 0.0;
    int samples = 0;
    for (int y = 5; y < 768; y += 16)
        for (int x = 5; x < 1366; x += 16) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.textureWidth + x) * 4];
            colours.insert(uint32_t(p[0] >> 3) << 10 | uint32_t(p[1] >> 3) << 5 | uint32_t(p[2] >> 3));
            brightness += (p[0] + p[1] + p[2]) / 3.0;
            ++samples;
        }
    EXPECT_GE(colours.size(), 24u);
    EXPECT_GT(brightness / samples, 30.0);
}

TEST(GameDemo, CreditsOpenAndCloseThroughPointerClicks) {
    // The game and the clicks get an X server of their own: other tests' game windows (with the
    // same title and place) and pointers stay on the shared one.
    QORTest::GameOnPrivateDisplay demo("qor-demo");
    QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);
    QORTest::XPointer& pointer = demo.pointer;
    QORTest::GameProcess& game = *demo.game;
    const fs::path& home = demo.home.path();
    const int x = demo.windowX, y = demo.windowY;
    // The star button sits at (274, 300) from the window's corner (the demo's layout, one window
    // pixel a world unit); the game may still be busy with its first frames, so clicks repeat
    // until the game reports the credits.
    bool opened = false;
    for (int attempt = 0; attempt < 6 && !opened; ++attempt) {
        pointer.click(x + 274, y + 300);
        opened = QORTest::waitForGameLog(home, "Credits opened", 10);
    }
    ASSERT_TRUE(opened) << "window at " << x << "," << y << "\n" << QORTest::gameLogOf(home).substr(0, 20000);
    // A click on the backdrop, away from the scrolling list, goes back to the scene.
    bool closed = false;
    for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
        pointer.click(x + 40, y + 740);
        closed = QORTest::waitForGameLog(home, "Credits closed", 10);
    }
    EXPECT_TRUE(closed) << QORTest::gameLogOf(home);
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(120), 0);
    const std::string log = QORTest::gameLogOf(home);
    EXPECT_EQ(log.find("Error:"), std::string::npos) << "an error row was logged";
}
