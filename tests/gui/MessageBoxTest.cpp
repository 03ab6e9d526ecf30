// The engine's message box: layouts, modality, stacking, closing and dragging.
#include "GUI/ButtonEntity.h"
#include "GUI/Windows/MessageBox.h"
#include "GuiTestSupport.h"

namespace QORGuiTest {

class MessageBoxTest : public GuiTest {
protected:
    ButtonEntity* buttonNamed(WindowEntity* frame, const std::string& name) {
        return dynamic_cast<ButtonEntity*>(frame->getEntityNamed(name));
    }
    void click(float x, float y) {
        moveMouse(x, y);
        frame();
        press();
        release();
        frame();
    }
};

TEST_F(MessageBoxTest, OneAndTwoButtonLayouts) {
    struct Case {
        const char* cancel;
        float okX;
        bool hasCancel;
    };
    const Case cases[] = {{"", 0.0f, false}, {"Cancel", 90.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancel);
        WindowEntity* box = showMessageBox("Title", "Hello", "OK", c.cancel);
        frame();
        ASSERT_NE(buttonNamed(box, "okButton"), nullptr);
        EXPECT_EQ(buttonNamed(box, "okButton")->getX(), c.okX);
        EXPECT_EQ(buttonNamed(box, "okButton")->getY(), 35.0f);
        EXPECT_EQ(buttonNamed(box, "cancelButton") != nullptr, c.hasCancel);
        if (c.hasCancel) EXPECT_EQ(buttonNamed(box, "cancelButton")->getX(), -90.0f);
        ASSERT_NE(box->getEntityNamed("title_bar"), nullptr);
        EXPECT_NE(box->getEntityNamed("backgroundRect"), nullptr);
        EXPECT_NE(box->getEntityNamed("message"), nullptr);
        EXPECT_TRUE(box->isModal());
        EXPECT_EQ(box->getControls().size(), c.hasCancel ? 2u : 1u);
        EXPECT_EQ(box->getParent(), entities->getGuiRoot());
        box->destroy();
        frame();
    }
    EXPECT_TRUE(windows->getModalWindows().empty());
}

TEST_F(MessageBoxTest, StackedBoxesTakeTheKeyboardAndClosingReturnsItToTheFirst) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* menu = windowIn(layer, "menu");
    int menuKeys = 0;
    menu->onKey.add([&](QORKey, int, int) { ++menuKeys; });
    WindowEntity* first = showMessageBox("", "first");
    WindowEntity* second = showMessageBox("", "second", "Yes", "No");
    frame();
    EXPECT_EQ(windows->getKeyboardFocus(), second);
    // Tab moves between the two buttons, OK first.
    tap(KeyTab);
    EXPECT_EQ(second->getFocusedControl(), buttonNamed(second, "okButton"));
    tap(KeyTab);
    EXPECT_EQ(second->getFocusedControl(), buttonNamed(second, "cancelButton"));
    openPointer();
    // A click far outside reaches nothing behind the dialog; the dialog stays.
    int behind = 0;
    menu->onClickBegin.add([&](Entity*, ScreenFocusInfo*) { ++behind; });
    click(5, 5);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(windows->getKeyboardFocus(), second);
    // Pressing a button of the top box closes it; the keyboard returns to the first.
    const Vector2f centre = second->getPosition();
    click(centre.x - 90.0f, centre.y + 35.0f);
    EXPECT_EQ(windows->getKeyboardFocus(), first);
    click(centre.x, centre.y + 35.0f);
    EXPECT_EQ(windows->getKeyboardFocus(), layer);
    tap(KeyA);
    EXPECT_EQ(menuKeys, 2);
    EXPECT_EQ(behind, 0);
}

TEST_F(MessageBoxTest, DraggingTheTitleBarMovesTheBoxAndStopsWithTheBarsTopAtY32) {
    WindowEntity* box = showMessageBox("Drag me", "text");
    frame();
    openPointer();
    const Vector2f start = box->getPosition();
    const float barY = start.y - 60.0f - 9.5f;
    moveMouse(start.x + 20.0f, barY);
    frame();
    press();
    moveMouse(start.x + 60.0f, barY + 30.0f);
    frame();
    EXPECT_FLOAT_EQ(box->getPosition().x, start.x + 40.0f);
    EXPECT_FLOAT_EQ(box->getPosition().y, start.y + 30.0f);
    moveMouse(start.x + 60.0f, -500.0f);
    frame();
    // The title bar's top edge stops at y 32.
    EXPECT_FLOAT_EQ(box->getPosition().y, 32.0f + 19.0f + 60.0f);
    release();
    frame();
}

// A press that arrives in the same frame as the pointer's way to the title bar starts the drag
// from the press: the box does not jump by that way.
TEST_F(MessageBoxTest, TheDragStartsFromThePressNotFromWhereThePointerWasAtTheFramesStart) {
    WindowEntity* box = showMessageBox("Drag me", "text");
    frame();
    openPointer();
    moveMouse(1300.0f, 700.0f);
    frame();
    const Vector2f start = box->getPosition();
    const float barY = start.y - 60.0f - 9.5f;
    moveMouse(start.x - 100.0f, barY);
    press();
    frame();
    EXPECT_FLOAT_EQ(box->getPosition().x, start.x);
    EXPECT_FLOAT_EQ(box->getPosition().y, start.y);
    moveMouse(start.x - 90.0f, barY + 5.0f);
    frame();
    EXPECT_FLOAT_EQ(box->getPosition().x, start.x + 10.0f);
    EXPECT_FLOAT_EQ(box->getPosition().y, start.y + 5.0f);
    release();
    frame();
}

// The frame's centre that keeps its 19-high title bar (as wide as the frame, just above it)
// inside the world, 2 units in from each edge (room for its border), and its top edge at y 32 or
// lower.
TEST(MessageFramePlacement, TheTitleBarStaysInsideTheWorldAndItsTopAtY32OrLower) {
    struct Case {
        const char* name;
        Rectanglef world;
        Vector2f size, at, expected;
    };
    const Case cases[] = {
        {"inside: unchanged", Rectanglef(0, 0, 1366, 768), {360, 120}, {683, 384}, {683, 384}},
        {"past the top", Rectanglef(0, 0, 1366, 768), {360, 120}, {683, -400}, {683, 32 + 19 + 60}},
        {"past the bottom", Rectanglef(0, 0, 1366, 768), {360, 120}, {683, 2000}, {683, 766 + 60}},
        {"past the left", Rectanglef(0, 0, 1366, 768), {360, 120}, {-500, 384}, {2 + 180, 384}},
        {"past the right", Rectanglef(0, 0, 1366, 768), {360, 120}, {3000, 384}, {1364 - 180, 384}},
        {"a corner", Rectanglef(0, 0, 1366, 768), {360, 120}, {3000, -5}, {1364 - 180, 111}},
        {"a wider world left of 0", Rectanglef(-171, 0, 1708, 768), {360, 120}, {-500, 384}, {-169 + 180, 384}},
        {"a world below y 32", Rectanglef(0, 40, 800, 600), {360, 120}, {400, 0}, {400, 42 + 19 + 60}},
        {"a smaller window, right", Rectanglef(0, 0, 800, 600), {360, 120}, {900, 384}, {618, 384}},
        {"a smaller window, bottom", Rectanglef(0, 0, 800, 600), {360, 120}, {400, 900}, {400, 658}},
        {"a taller frame, top", Rectanglef(0, 0, 800, 600), {200, 400}, {400, 0}, {400, 32 + 19 + 200}},
        {"a world narrower than the bar", Rectanglef(0, 0, 300, 600), {360, 120}, {900, 300}, {182, 300}},
        {"a world shorter than the limit", Rectanglef(0, 0, 800, 40), {360, 120}, {400, 500}, {400, 111}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector2f placed = placeMessageFrame(c.at, c.size, c.world);
        EXPECT_FLOAT_EQ(placed.x, c.expected.x);
        EXPECT_FLOAT_EQ(placed.y, c.expected.y);
    }
}

}  // namespace QORGuiTest
