// The debug overlay: its lines for what the pointer points at, the memory figures, the box
// around the text and the console command that shows it.
#include <cmath>

#include "GUI/Console/Console.h"
#include "GUI/FullScreenResponder.h"
#include "GameObjects/DebugInfoEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Scripting/ScriptManager.h"
#include "gui/GuiTestSupport.h"

namespace QORGuiTest {

class DebugOverlayTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The maximum is static and would otherwise carry over from an earlier test. It is reset,
        // and the reader replaced, before the overlay is fetched.
        DebugInfoEntity::resetMaxMemory();
        // The reader looks at the field each time it is called, so a test changes the reported
        // memory by assigning to bytes. It captures this fixture, which is why TearDown must take
        // it out again.
        DebugInfoEntity::setMemoryReader([this] { return bytes; });
        overlay = DebugInfoEntity::instance();
    }
    void TearDown() override {
        GuiTest::TearDown();
        Singleton<ScriptManager>::destroyInstance();
        DebugInfoEntity::setMemoryReader(nullptr);
    }
    // The first pointer, pointing at the responder, at (x, y).
    void pointAt(InputResponder* responder, float x, float y) {
        moveMouse(x, y);
        frame();
        ASSERT_FALSE(dispatcher->getScreenFocuses().empty());
        // Set after the frame, since a frame works out the pointed responder from the position and
        // could replace this one.
        dispatcher->getScreenFocuses().front()->setPointedResponder(responder);
    }

    uint64_t bytes = 0;
    DebugInfoEntity* overlay = nullptr;
};

TEST_F(DebugOverlayTest, TheFocusLinesDescribeWhatThePointerPointsAt) {
    SpriteEntity* door = new SpriteEntity();
    door->setName("Door");
    door->setOpacity(0.5f);
    door->setOrder(3.0f);
    door->attachTo(game);
    FullScreenResponder* catcher = new FullScreenResponder();
    catcher->setName("catcher");
    catcher->attachTo(game);
    openPointer();
    frame();
    bytes = 5u << 20;
    const std::string memory = "WorkingSetSize =  5 mb ( max = 5 mb)";
    // An entity gets three lines after the memory, a responder that is not an entity gets one with
    // the position in it, and no responder gets none.
    const struct {
        InputResponder* responder;
        std::string expected;
    } cases[] = {
        {door, memory + "\nScreen focus: 'Door'\nOpacity = 0.5;  order = 3;  parent: 'game'\nMouse Position: 12 34"},
        {entities->getRoot(), memory + "\nScreen focus: '" + entities->getRoot()->getName() +
                                  "'\nOpacity = 1;  order = 0;  parent: '(NULL)'\nMouse Position: 12 34"},
        {catcher, memory + "\nScreen focus:  'catcher'  @ 12 : 34"},
        {nullptr, memory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The position is cut to whole numbers, not rounded: 12.7 is shown as 12.
        pointAt(c.responder, 12.7f, 34.2f);
        EXPECT_EQ(overlay->composeText(), c.expected);
    }
}

TEST_F(DebugOverlayTest, MemoryIsInWholeMegabytesAndTheMaximumNeverDecreases) {
    // A megabyte is 1048576 bytes and fractions are dropped, so one byte less still shows 0. The
    // rows depend on their order, as the 300 reached in the third stays the maximum in the rows
    // after it.
    const struct {
        uint64_t bytes;
        const char* expected;
    } cases[] = {
        {1048575, "WorkingSetSize =  0 mb ( max = 0 mb)"},
        {1048576, "WorkingSetSize =  1 mb ( max = 1 mb)"},
        {300ull << 20, "WorkingSetSize =  300 mb ( max = 300 mb)"},
        {20ull << 20, "WorkingSetSize =  20 mb ( max = 300 mb)"},
        {0, "WorkingSetSize =  0 mb ( max = 300 mb)"},
    };
    for (const auto& c : cases) {
        bytes = c.bytes;
        EXPECT_EQ(overlay->composeText(), c.expected);
    }
    // The real reader sees this process.
    EXPECT_GT(DebugInfoEntity::residentBytes(), 1u << 20);
}

TEST_F(DebugOverlayTest, TheBoxIsTheTextPlusTenAndTheCommandSwitchesVisibility) {
    bytes = 3u << 20;
    overlay->updateContent(0.016f);
    const std::string shown = overlay->getTextEntity()->getText();
    EXPECT_EQ(shown.back(), ')');  // no trailing line break
    const Rectanglef& box = overlay->getTextEntity()->getBoundingBox();
    // The ten units are the total over both sides, so a text 200 wide gets a box of 210.
    EXPECT_FLOAT_EQ(overlay->getBackgroundEntity()->getSize().x, std::fabs(box.getWidth()) + 10.0f);
    EXPECT_FLOAT_EQ(overlay->getBackgroundEntity()->getSize().y, std::fabs(box.getHeight()) + 10.0f);
    EXPECT_EQ(overlay->getParent(), entities->getTopRoot());
    EXPECT_FALSE(overlay->isVisible());
    Console* console = Console::instance();
    console->runCommand("show_debug_info true");
    EXPECT_TRUE(overlay->isVisible());
    console->runCommand("show_debug_info TRUE");
    EXPECT_FALSE(overlay->isVisible());
    // Shown again first, so that the bare command has something to hide: without a parameter it
    // counts as false.
    console->runCommand("show_debug_info true");
    console->runCommand("show_debug_info");
    EXPECT_FALSE(overlay->isVisible());
}

}  // namespace QORGuiTest
