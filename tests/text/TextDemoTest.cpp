// The demo's texts (game/Data/Scripts/Demo/TextDemo.lua) built through the real script host
// from the game's data and string table, and drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "StringManager/StringManager.h"
#include "render/GLFixture.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// Runs the demo scripts in the engine's script host, then checks the result twice: by asking Lua
// about the texts it built, and by counting bright pixels in the drawn frame. The managers are
// singletons, so each test builds them in SetUp and destroys them in TearDown. Script globals
// carry state from one doString call to the next.
class TextDemoTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        m_window->setWorld(Vector2<float>(0.f, 0.f), Vector2<float>(1366.f, 768.f));
        m_renderSystem->resetViewport();
        INSTANCE(EntityManager);
        INSTANCE(ResourceManager)->setRootDirectoryPath(std::string(QOR_GAME_DATA_DIR) + "/");
        INSTANCE(ResourceManager)->createBuiltInResources();
        m_host = INSTANCE(ScriptManager);
    }
    // Entities go first, ahead of the script host, fonts and resources; the base fixture, set up
    // first, is torn down last.
    void TearDown() override {
        EntityManager::destroyInstance();
        InputDispatcher::destroyInstance();
        ScriptManager::destroyInstance();
        FontManager::destroyInstance();
        StringManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }
    // Stores the expression's value as a string in the Lua global "result" and reads it back, so
    // numbers and booleans are compared as text such as "52" or "true". A failing expression is
    // reported without ending the test.
    std::string eval(const std::string& expression) {
        EXPECT_TRUE(m_host->doString("result = tostring(" + expression + ")")) << expression;
        return m_host->getGlobalString("result");
    }

    ScriptManager* m_host = nullptr;
};

}  // namespace

TEST_F(TextDemoTest, TitleDialogueAndCJKLine) {
    // The screen size matches the world set in SetUp, and the strings are loaded before the texts
    // are built.
    ASSERT_TRUE(m_host->doString("SCR_W = 1366 SCR_H = 768 StringManager:loadStrings('Data/Text/Strings.txt', false)"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/DemoScene.lua"));
    ASSERT_TRUE(m_host->doFile("Data/Scripts/Demo/TextDemo.lua"));
    // The three texts are kept as Lua globals because the later eval and hide calls refer to them
    // by name.
    ASSERT_TRUE(m_host->doString("buildDemoScene() title, dialogue, cjk = buildTextDemo()"));
    INSTANCE(InputDispatcher)->processFrame(0.05f);
    drawFrame();

    EXPECT_EQ(eval("title:getFont():getRelativePath()"), "Data/Fonts/Title.fnt");
    EXPECT_EQ(eval("title:getText()"), "Quillmere");
    EXPECT_EQ(eval("title:getSize().y"), "52");
    EXPECT_EQ(eval("dialogue:getText() == StringManager:getString('DEMO_DIALOGUE')"), "true");
    EXPECT_EQ(eval("dialogue:getText():sub(1, 21)"), "Innkeeper: \"Welcome, ");
    EXPECT_EQ(eval("dialogue:getFont():getRelativePath()"), "Data/Fonts/Sans.ttf");
    // The CJK line wraps into several lines inside its width.
    EXPECT_EQ(eval("cjk:getSize().x <= 1366 * 0.3 and cjk:getSize().y > 3 * 24"), "true");
    EXPECT_EQ(eval("StringManager:countWords() > 10"), "true");

    // The dialogue is drawn in white at the bottom left of the world: a run of white across the
    // region, which goes when the dialogue is hidden.
    auto whiteInRegion = [&](int& left, int& right) {
        int count = 0;
        // With no white pixel these starting values remain, so right - left is negative and the
        // width check fails.
        left = kWidth, right = -1;
        for (int y = 70; y < kHeight; ++y)
            for (int x = 0; x < kWidth / 3; ++x) {
                const Pixel p = readPixel(x, y);
                if (p.r > 200 && p.g > 200 && p.b > 200) {
                    ++count;
                    left = std::min(left, x), right = std::max(right, x);
                }
            }
        return count;
    };
    int left = 0, right = 0;
    const int shown = whiteInRegion(left, right);
    EXPECT_GE(shown, 6);
    EXPECT_GE(right - left, 10) << "the white is not a line of text";
    ASSERT_TRUE(m_host->doString("dialogue:hide()"));
    drawFrame();
    const int hidden = whiteInRegion(left, right);
    // At most a fifth of the white may remain: if 6 pixels were shown, 1 may stay (5 <= 6) but 2
    // may not (10 > 6).
    EXPECT_LE(hidden * 5, shown) << "the white does not come from the dialogue";
}
