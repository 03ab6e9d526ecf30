// The demo's videos on the game's own data: the flickering window plays and loops with its
// soundtrack as a child, and the alpha glow lets the scene show through its transparent corners.
#include <gtest/gtest.h>

#include "Scripting/ScriptManager.h"
#include "render/GLFixture.h"

using namespace QOREngine;
using namespace QORTest;

namespace {
using VideoDemoTest = DemoDataTest;
}  // namespace

TEST_F(VideoDemoTest, TheWindowFlickersAndLoopsAndTheGlowIsBlended) {
    ASSERT_TRUE(m_host->doString("SCR_W = 1366 SCR_H = 768"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/DemoScene.lua"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/DemoAudio.lua"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/VideoDemo.lua"));
    ASSERT_TRUE(m_host->doString("buildDemoScene() buildVideoDemo()"));
    frame(0.0f);
    EXPECT_EQ(eval("demoWindowVideo:getWidth() .. 'x' .. demoWindowVideo:getHeight()"), "96x64");
    EXPECT_EQ(eval("demoGlowVideo:getWidth() .. 'x' .. demoGlowVideo:getHeight()"), "96x96");
    EXPECT_EQ(eval("demoWindowVideo:getAudioTrack():getParent():getName()"), "demoWindowVideo");
    EXPECT_EQ(eval("demoWindowVideo:isLooped() and demoGlowVideo:isAlphaChannel()"), "true");
    // A lit pane of the window (left of the middle mullion, above the transom): warm light.
    const float cx = 1366.f * 0.66f, cy = 768.f * 0.4f;
    const Pixel pane = worldPixel(cx - 30.f, cy - 20.f);
    EXPECT_GT(pane.r, pane.b + 60) << pane.r << " " << pane.g << " " << pane.b;
    // Past its 48 frames the window starts over and keeps playing.
    for (int i = 0; i < 60; ++i) frame(1.0f / 24.0f + 0.001f);
    EXPECT_EQ(eval("demoWindowVideo:isPlaying() and demoWindowLoops >= 1"), "true");
    EXPECT_EQ(eval("demoGlowVideo:isPlaying()"), "true");
}
