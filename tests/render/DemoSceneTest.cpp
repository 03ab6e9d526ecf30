// The demo scene of game/Data, built by its Lua script through the real script host, updated by
// the input dispatcher, drawn in a window and clicked with the mouse.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "GLFixture.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

using DemoSceneTest = DemoDataTest;

}  // namespace

TEST_F(DemoSceneTest, SceneIsDrawnAnimatesAndAnswersAClick) {
    ASSERT_TRUE(m_host->doString("SCR_W = 1366 SCR_H = 768"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/DemoScene.lua"));
    // The scene's sound script (without an audio manager its tracks stay silent).
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/DemoAudio.lua"));
    ASSERT_TRUE(m_host->doString("buildDemoScene()"));
    frame();
    frame();

    // Sky at the top, grass at the bottom left, the sun's yellow up right.
    const Pixel sky = worldPixel(300.f, 40.f);
    EXPECT_GT(sky.b, sky.r);
    const Pixel grass = worldPixel(60.f, 740.f);
    EXPECT_GT(grass.g, grass.b);
    const Pixel sun = worldPixel(1366.f * 0.8f, 768.f * 0.18f);
    EXPECT_GT(sun.r, 200);
    EXPECT_GT(sun.g, 150);

    // The coin sheet plays: its frame moves on with time.
    ASSERT_TRUE(m_host->doString("frameBefore = demoCoin:getFrame()"));
    frame(0.25f);
    ASSERT_TRUE(m_host->doString("result = tostring(demoCoin:getFrame() ~= frameBefore) .. ' ' .. tostring(demoCoin:isPlaying())"));
    EXPECT_EQ(m_host->getGlobalString("result"), "true true");

    // A click on the button reaches the Lua handler, which stops the coin and turns the sun.
    m_dispatcher->onWindowOpened();
    m_dispatcher->processMouseMove(Vector2f(683.f, 653.f));
    frame();
    m_dispatcher->processMouseButton(KeyMouseLeft, true);
    m_dispatcher->processMouseButton(KeyMouseLeft, false);
    frame();
    ASSERT_TRUE(m_host->doString(
        "result = demoClicks .. ' ' .. tostring(demoCoin:isPlaying()) .. ' ' .. demoSun:getRotationDeg()"));
    EXPECT_EQ(m_host->getGlobalString("result"), "1 false 30");

    // A click on a transparent corner of the button passes through to the background.
    m_dispatcher->processMouseMove(Vector2f(683.f - 63.f, 653.f - 23.f));
    frame();
    m_dispatcher->processMouseButton(KeyMouseLeft, true);
    m_dispatcher->processMouseButton(KeyMouseLeft, false);
    frame();
    ASSERT_TRUE(m_host->doString("result = demoClicks"));
    EXPECT_EQ(m_host->getGlobalString("result"), "1");

    // A screenshot of this frame is a JPEG of what was drawn.
    TempFolder folder;
    const std::string path = (folder.path() / "shot.jpg").string();
    frame();
    ASSERT_TRUE(m_renderSystem->makeScreenshot(path));
    const Pixel drawn = worldPixel(300.f, 40.f);
    m_renderSystem->present();
    ASSERT_TRUE(m_renderSystem->getLastScreenshotResult());
    const std::string jpeg = readFile(path);
    DecodedImage image;
    ASSERT_TRUE(DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), "shot", PixelFormatRGBA8888,
                           TextureSizeRules(), image));
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    const uint8_t* p = image.pixels.get() + (static_cast<size_t>(40 * kHeight / 768) * kWidth + 300 * kWidth / 1366) * 4;
    EXPECT_NEAR(p[0], drawn.r, 12);
    EXPECT_NEAR(p[1], drawn.g, 12);
    EXPECT_NEAR(p[2], drawn.b, 12);
}

TEST_F(DemoSceneTest, AnimationsOfTheDemoPlay) {
    ASSERT_TRUE(m_host->doString("SCR_W = 1366 SCR_H = 768"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/DemoScene.lua"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/AnimationDemo.lua"));
    ASSERT_TRUE(m_host->doString("buildDemoScene()"));
    for (int i = 0; i < 60; ++i) frame(0.05f);  // 3 seconds: the intro has ended

    // The intro star rests at the top, left of the title, with its tint, pulsing through a
    // second effector.
    ASSERT_TRUE(m_host->doString(
        "result = string.format('%d %d %s %s', demoIntroStar:getX(), demoIntroStar:getY(), "
        "tostring(demoIntroStar:getColor():getB() < 0.6), tostring(demoIntroStar:hasEffectors()))"));
    EXPECT_EQ(m_host->getGlobalString("result"), "493 61 true true");
    const Pixel star = worldPixel(493.f, 61.f);
    EXPECT_GT(star.r, 200);
    EXPECT_GT(star.g, 120);

    // The composition window runs in a loop; the fire burns.
    ASSERT_TRUE(m_host->doString(
        "result = string.format('%s %s %s %d', tostring(demoWindow:isVisible()), tostring(demoWindow:isCyclic()), "
        "tostring(demoWindow:getCurrentTime() < 4), demoWindow:getElementsForRender():size())"));
    EXPECT_EQ(m_host->getGlobalString("result"), "true true true 4");
    const Pixel panel = worldPixel(1366.f * 0.8f + 130.f, 768.f * 0.5f + 60.f);
    EXPECT_GT(panel.b, panel.r);
    ASSERT_TRUE(m_host->doString("result = tostring(demoFire:getParticleAlive() > 50)"));
    EXPECT_EQ(m_host->getGlobalString("result"), "true");
}
