// The demo's 3D corner (game/Data/Scripts/Demo/ThreeD.lua) over the demo scene: the textured
// cube, the sphere and the skinned arm loaded from the committed model are drawn where the
// camera puts them, the arm's bones move it, and a click on it reaches the Lua handler.
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "GLFixture.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class ThreeDDemoTest : public DemoDataTest {
protected:
    // The world point (1366 x 768) where the camera at the origin shows a 3D point.
    static Vector2f project(float x, float y, float z) {
        return Vector2f((x / -z + 1.f) * 0.5f * 1366.f, (1.f - y * (1366.f / 768.f) / -z) * 0.5f * 768.f);
    }
    // Where ThreeD.lua puts them (above the Chinese line of the bottom-right corner): all at one
    // depth; the arm's position is its shoulder, the arm rising about 2.7 units above it.
    static constexpr float kDepth = -12.f;
    static constexpr float kCubeX = 5.5f, kCubeY = -3.f;
    static constexpr float kSphereX = 7.85f, kSphereY = -3.1f;
    static constexpr float kArmX = 10.65f, kArmY = -4.3f;
};

}  // namespace

TEST_F(ThreeDDemoTest, CubeSphereAndSkinnedArmAreDrawnAnimatedAndPicked) {
    ASSERT_TRUE(m_host->doString("SCR_W = 1366 SCR_H = 768"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/DemoScene.lua"));
    ASSERT_TRUE(m_host->doString("buildDemoScene()"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/ThreeD.lua"));
    ASSERT_TRUE(m_host->doString("buildThreeDDemo()"));
    frame();
    frame();
    EXPECT_EQ(eval("demoArm:getSkeleton():getBonesCount()"), "3");
    EXPECT_EQ(eval("demoArm:getSurface(0) ~= nil"), "true");

    // The sphere is blue and lit; the cube shows its brown crate texture.
    const Pixel sphere = worldPixel(project(kSphereX, kSphereY, kDepth));
    EXPECT_GT(sphere.b, sphere.r + 40);
    const Pixel cube = worldPixel(project(kCubeX, kCubeY, kDepth));
    EXPECT_GT(cube.r, cube.b + 30);

    // The arm's bones swing it: over one second (half its cycle) the arm's pixels on a row near
    // its tip move sideways.
    const int row = static_cast<int>(project(0.f, kArmY + 2.2f, kDepth).y * kHeight / 768.f);
    float leftmost = kWidth, rightmost = 0.f;
    for (int i = 0; i < 25; ++i) {
        frame(1.f / 24.f + 0.001f);
        float sum = 0.f, count = 0.f;
        for (int x = static_cast<int>(project(kArmX - 1.2f, 0.f, kDepth).x * kWidth / 1366.f); x < kWidth; ++x) {
            const Pixel p = readPixel(x, row);
            if (p.r > p.b + 40 && p.r > p.g) {
                sum += static_cast<float>(x);
                count += 1.f;
            }
        }
        if (count == 0.f) continue;
        leftmost = std::min(leftmost, sum / count);
        rightmost = std::max(rightmost, sum / count);
    }
    EXPECT_GT(rightmost - leftmost, 3.f);
    const Pixel armBase = worldPixel(project(kArmX, kArmY + 0.2f, kDepth));
    EXPECT_GT(armBase.r, armBase.b + 40);  // the orange stripes near the shoulder

    // A click near the shoulder (which barely swings) picks the arm.
    m_dispatcher->onWindowOpened();
    m_dispatcher->processMouseMove(project(kArmX, kArmY + 0.3f, kDepth));
    frame();
    m_dispatcher->processMouseButton(KeyMouseLeft, true);
    m_dispatcher->processMouseButton(KeyMouseLeft, false);
    frame();
    EXPECT_EQ(eval("demoArmClicks"), "1");
    EXPECT_EQ(eval("math.abs(demoArm:getPickPosition().y + 4.0) < 0.3"), "true");
    EXPECT_EQ(eval("math.abs(demoArm:getPickPosition().z + 12) < 0.4"), "true");

    // The cube turns.
    ASSERT_TRUE(m_host->doString("turnBefore = demoCube:getRotation().y"));
    frame(0.5f);
    EXPECT_EQ(eval("demoCube:getRotation().y ~= turnBefore"), "true");
}
