// The game executable on the demo data: the periphery corner's "save picture" action renders the
// scene into a PNG under the player's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ResourceManager/ImageDecoders.h"
#include "support/GameProcess.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace QOREngine;

TEST(GameDemo, SavePictureWritesTheSceneIntoThePlayersFolder) {
    QORTest::TempFolder home{"qor-demo-home"}, runtime{"qor-demo-runtime"}, output{"qor-demo-output"};
    const std::map<std::string, std::string> variables = {
        {"XDG_DATA_HOME", home.str()}, {"XDG_RUNTIME_DIR", runtime.str()}, {"ALSOFT_DRIVERS", "null"},
        {"QOR_TEST_MODE", "1"},        {"QOR_WINDOWED", "1"},              {"QOR_EXIT_AFTER_FRAMES", "30"},
        {"QOR_DEMO_SAVE_PICTURE", "1"}};
    QORTest::GameProcess game(QORTest::gameExecutable(), variables, output.path() / "run.txt");
    ASSERT_TRUE(game.started());
    ASSERT_EQ(game.wait(180), 0) << QORTest::readFile(output.path() / "run.txt");
    const fs::path picture = home.path() / "QOR Game Studios" / "Quillmere Ostrowyn" / "SE" / "pictures" / "demo-1.png";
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
}
