// The scroll view, the scroll bar and the tree view driven by injected mouse and key events.
#include <cmath>

#include "GUI/ScrollBarEntity.h"
#include "GUI/ScrollViewEntity.h"
#include "GUI/TreeViewEntity.h"
#include "GUI/TreeViewItem.h"
#include "GameObjects/SpriteEntity.h"
#include "GuiTestSupport.h"

namespace QORGuiTest {

namespace {
// std::isfinite rejects NaN as well as both infinities, so this fails as soon as either axis has
// been spoiled, for example by a NaN ratio.
bool finite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

// ---- scroll view ----

class ScrollViewTest : public GuiTest {
protected:
    // Builds a view around (300, 300), the point the drag tests press on. The finish handler is
    // added after both sizes are set and before the first frame, so it counts a finish raised in
    // that frame but none raised by the setters.
    ScrollViewEntity* view(const Vector2f& size, const Vector2f& content) {
        ScrollViewEntity* v = new ScrollViewEntity();
        v->setPosition(Vector2f(300, 300));
        v->setSize(size);
        v->setContentSize(content);
        v->attachTo(game);
        v->onScrollingFinish.add([this]() { ++finishes; });
        frame();
        return v;
    }
    // Shared by every view a test makes through view(), so tests that loop over cases set it back
    // to 0 before they expect exactly one finish.
    int finishes = 0;
};

// Each expected position is (content - window) / 2 * (1 - 2 * ratio) on its axis. Long content,
// 300 in 100, gives 100 at ratio 0 and -100 at ratio 1. Short content, 200 in 400, has a negative
// difference, so the same formula runs from -100 to 100.
TEST_F(ScrollViewTest, RatiosPlaceTheContentAndReadBack) {
    ScrollViewEntity* v = view(Vector2f(100, 100), Vector2f(300, 100));
    struct Case {
        const char* name;
        Vector2f window, content;
        Vector2f ratio;
        Vector2f position;
        // Differs from ratio only where an axis has no range: ratio (0.25, 1) on content as high
        // as its window reads back as (0.25, 0).
        Vector2f readBack;
    } cases[] = {
        {"long x, start", {100, 100}, {300, 100}, {0.0f, 0.0f}, {100.0f, 0.0f}, {0.0f, 0.0f}},
        {"long x, end", {100, 100}, {300, 100}, {1.0f, 0.0f}, {-100.0f, 0.0f}, {1.0f, 0.0f}},
        {"long x, middle", {100, 100}, {300, 100}, {0.5f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}},
        // A y axis as long as the window has no range: the content stays at 0, read back as 0.
        {"long x, y as long as the window", {100, 100}, {300, 100}, {0.25f, 1.0f}, {50.0f, 0.0f}, {0.25f, 0.0f}},
        // Short content: ratio 0 puts its top edge on the window's, ratio 1 its bottom edge.
        {"short y, top", {300, 400}, {300, 200}, {0.0f, 0.0f}, {0.0f, -100.0f}, {0.0f, 0.0f}},
        {"short y, bottom", {300, 400}, {300, 200}, {0.0f, 1.0f}, {0.0f, 100.0f}, {0.0f, 1.0f}},
        {"short y, middle", {300, 400}, {300, 200}, {0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.5f}},
        {"content as large as the window", {300, 400}, {300, 400}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One view goes through all the cases. The ratio is set last because the position it
        // stands for depends on both sizes.
        v->setSize(c.window);
        v->setContentSize(c.content);
        v->setContentPosRatio(c.ratio);
        EXPECT_FLOAT_EQ(v->getContent()->getX(), c.position.x);
        EXPECT_FLOAT_EQ(v->getContent()->getY(), c.position.y);
        EXPECT_FLOAT_EQ(v->getContentPosRatio().x, c.readBack.x);
        EXPECT_FLOAT_EQ(v->getContentPosRatio().y, c.readBack.y);
    }
    // Must come before the ratio of 1.5 below, which is meant to be reported.
    EXPECT_FALSE(asserted());
    v->setSize(Vector2f(100, 100));
    v->setContentSize(Vector2f(300, 100));
    v->setContentPosRatio(Vector2f(1.5f, 0.0f));  // reported and applied
    EXPECT_TRUE(logged("0.f <= posRatio.x <= 1.f"));
    // The ratio is not clamped: 100 * (1 - 2 * 1.5) = -200, which lies beyond the ordinary end at
    // -100.
    EXPECT_FLOAT_EQ(v->getContent()->getX(), -200.0f);
    // NaN fails every range comparison, so it has to be caught in its own right; otherwise it
    // would reach the position and stay there through later arithmetic.
    v->setContentPosRatio(Vector2f(std::nanf(""), 0.0f));
    EXPECT_TRUE(finite(v->getContent()->getPosition()));
}

// Covers both orders of the two setters. The views are neither attached nor given a frame, so the
// starting position has to come from the setters themselves.
TEST_F(ScrollViewTest, EitherSizeAloneWaitsForTheOtherThenTheContentStartsAtRatioZero) {
    struct Case {
        const char* name;
        Vector2f window, content;
        Vector2f start;
    } cases[] = {
        {"content wider than the window", {100, 100}, {300, 100}, {100.0f, 0.0f}},
        {"content shorter than the window", {300, 400}, {300, 200}, {0.0f, -100.0f}},
    };
    for (const Case& c : cases) {
        for (bool contentFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (contentFirst ? ", content size first" : ", window size first"));
            ScrollViewEntity* v = new ScrollViewEntity();
            if (contentFirst)
                v->setContentSize(c.content);
            else
                v->setSize(c.window);
            // With one size known there is nothing to align against, so the content must still be
            // at the origin.
            EXPECT_EQ(v->getContent()->getPosition(), Vector2f(0, 0));
            if (contentFirst)
                v->setSize(c.window);
            else
                v->setContentSize(c.content);
            // The second size completes the pair and puts the content at ratio 0, not at the
            // centre: (300 - 100) / 2 = 100 for the wide content, (200 - 400) / 2 = -100 for the
            // short one.
            EXPECT_EQ(v->getContent()->getPosition(), c.start);
            EXPECT_EQ(v->getContentPosRatio(), Vector2f(0, 0));
            v->destroy();
        }
    }
    EXPECT_FALSE(asserted());
}

// The speed drops by 2 a frame: from 10 the content moves 10, 8, 6 and 4. The fifth frame, where
// the speed would be 2, moves nothing and raises the finish instead, and the sixth shows that it
// is not raised again.
TEST_F(ScrollViewTest, CoastingSlowsByTheAttenuationAndFinishesOnce) {
    struct Case {
        const char* name;
        Vector2f velocity;
        std::vector<float> moves;
    } cases[] = {
        {"to the right", {10, 0}, {10, 8, 6, 4, 0, 0}},
        {"to the left", {-10, 0}, {-10, -8, -6, -4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finishes = 0;
        ScrollViewEntity* v = view(Vector2f(100, 100), Vector2f(1000, 100));
        // Starting in the middle of a range of 450 either way leaves the 28 units of coasting
        // clear of both limits, so only the slowdown can stop it.
        v->setContentPosRatio(Vector2f(0.5f, 0.0f));
        // Setting the velocity directly leaves the pointer out of it, so the moves depend on the
        // slowdown alone and can be compared exactly.
        v->m_velocity = c.velocity;
        std::vector<float> moves;
        std::vector<int> finishesSeen;
        for (int i = 0; i < 6; ++i) {
            const float before = v->getContent()->getX();
            frame();
            moves.push_back(v->getContent()->getX() - before);
            finishesSeen.push_back(finishes);
        }
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(finishesSeen, std::vector<int>({0, 0, 0, 0, 1, 1}));
        EXPECT_EQ(v->getContent()->getY(), 0.0f);
        v->destroy();
    }
}

// The axes are limited separately. x is cut from 95 + 10 to its limit of 100 and loses its speed,
// while y goes on with 10 and then 8, reaching 18.
TEST_F(ScrollViewTest, AnAxisStopsAtItsLimitWhileTheOtherCoasts) {
    ScrollViewEntity* v = view(Vector2f(100, 100), Vector2f(300, 300));
    v->setContentPosRatio(Vector2f(0.025f, 0.5f));  // x = 95, five short of the limit 100
    v->m_velocity = Vector2f(10, 10);
    frame();
    EXPECT_FLOAT_EQ(v->getContent()->getX(), 100.0f);
    EXPECT_FLOAT_EQ(v->getContent()->getY(), 10.0f);
    EXPECT_EQ(v->getVelocity().x, 0.0f);
    frame();
    EXPECT_FLOAT_EQ(v->getContent()->getX(), 100.0f);
    EXPECT_FLOAT_EQ(v->getContent()->getY(), 18.0f);
    // Together with the two frames above this makes seven. y stops in the fifth, and the count of
    // 1 shows that x stopping earlier did not raise a finish of its own.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(finishes, 1);
}

// The pointer moves 10 units a frame for three frames and then lets go. Only an axis longer than
// its window follows; a shorter one stays at its ratio 0 position, yet its scroll still ends with
// one finish.
TEST_F(ScrollViewTest, DraggingThePointerMovesTheContentAndItCoastsToRest) {
    struct Case {
        const char* name;
        Vector2f window, content;
        Vector2f step;   // pointer movement per frame
        Vector2f start;  // the content at ratio (0, 0)
        bool moves;      // false: the dragged axis is shorter than the window and stays put
    } cases[] = {
        {"content wider than the window, dragged left", {100, 100}, {300, 100}, {-10, 0}, {100, 0}, true},
        {"content shorter than the window, dragged up", {300, 400}, {300, 200}, {0, -10}, {0, -100}, false},
        {"content shorter than the window, dragged down", {300, 400}, {300, 200}, {0, 10}, {0, -100}, false},
    };
    openPointer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finishes = 0;
        ScrollViewEntity* v = view(c.window, c.content);
        SpriteEntity* item = new SpriteEntity();
        item->setSize(Vector2f(20, 20));
        item->attachTo(v->getContent());
        frame();
        EXPECT_EQ(v->getContent()->getPosition(), c.start);
        moveMouse(300, 300);
        frame();
        press();
        frame();
        for (int i = 0; i < 3; ++i) {
            moveMouse(300 + c.step.x * (i + 1), 300 + c.step.y * (i + 1));
            frame();
        }
        const Vector2f dragged = v->getContent()->getPosition();
        if (c.moves) {
            EXPECT_LT(dragged.x, c.start.x);
            // The pointer has moved 30 units in all, so the content may lag behind it but must not
            // run ahead of it.
            EXPECT_GE(dragged.x, c.start.x - 30.0f);
            EXPECT_EQ(dragged.y, c.start.y);
        } else {
            EXPECT_EQ(dragged, c.start);
        }
        release();
        // At a slowdown of 2 a frame a speed of 10 is gone within five frames, so 20 are enough to
        // come to rest and to reveal a second finish.
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_EQ(finishes, 1);
        EXPECT_TRUE(finite(v->getContent()->getPosition()));
        // -100 is the position at ratio 1, the furthest left that coasting may carry this content.
        if (c.moves)
            EXPECT_GE(v->getContent()->getX(), -100.0f);
        else
            EXPECT_EQ(v->getContent()->getPosition(), c.start);
        v->destroy();
        frame();
    }
}

// The same drag whatever frames the game runs between its steps. A busy machine takes the move
// onto the view and the press in one frame, and a mouse that reports less often than frames come
// leaves frames without a move while the button is held: the content follows only the moves made
// while pressed, and the scroll ends once, after the release, when the coasting stops.
TEST_F(ScrollViewTest, ADragScrollsAndEndsAlikeWhateverFramesComeBetweenItsSteps) {
    struct Case {
        const char* name;
        const char* steps;  // a: the pointer onto the view; p: press; m: 10 left; r: release; .: a frame
    } cases[] = {
        {"a frame after each step", "a.p.m.m.m.r"},
        {"the move onto the view and the press in one frame", "ap..m.m.m.r"},
        {"frames without a move while the button is held", "a.p.m...m...m..r"},
    };
    openPointer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewEntity* v = view(Vector2f(100, 100), Vector2f(300, 100));
        // The pointer starts outside the view. Its jump from 500 to 300 is made before the press
        // and must not count as dragging: 200 units would take the content from 100 to -100, the
        // very edge that the check at the end excludes.
        moveMouse(500, 300);
        frame();
        // Reset only after the first frames of the new view, so that the count covers nothing but
        // the steps.
        finishes = 0;
        const float start = v->getContent()->getX();
        float x = 500;
        bool dragged = false;
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
                case 'a':
                    x = 300;
                    moveMouse(x, 300);
                    break;
                case 'p':
                    press();
                    break;
                case 'm':
                    // Checked at the first 'm' alone, before its own move is sent. By then the
                    // pointer has entered and the button is down, and neither may have shifted the
                    // content.
                    if (!dragged) EXPECT_EQ(v->getContent()->getX(), start) << "the content moved before the drag";
                    dragged = true;
                    x -= 10;
                    moveMouse(x, 300);
                    break;
                case 'r':
                    // Frames without a move must not be taken for the end of the drag, even
                    // several in a row as in the third case.
                    EXPECT_EQ(finishes, 0) << "the scroll ended while the button was held";
                    release();
                    break;
                default:
                    frame();
                    break;
            }
        }
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_EQ(finishes, 1);
        EXPECT_LT(v->getContent()->getX(), start);
        EXPECT_GT(v->getContent()->getX(), -100.0f);  // not thrown to the far edge
        EXPECT_FALSE(asserted());
        v->destroy();
        frame();
    }
}

// ---- scroll bar ----

class ScrollBarTest : public GuiTest {
protected:
    // Makes a bar of length 200 centred on (300, 300). The handler is added before the sizes are
    // set, so a notification from setContentSize would be recorded too; the wheel test's exact
    // list of one position relies on there being none.
    ScrollBarEntity* bar(float content, float viewSize) {
        ScrollBarEntity* b = new ScrollBarEntity(200);
        b->setPosition(Vector2f(300, 300));
        b->attachTo(game);
        b->onScrollPositionChange.add([this](Entity*, float r) { positions.push_back(r); });
        b->setContentSize(content, viewSize);
        frame();
        return b;
    }
    std::vector<float> positions;
};

// An active thumb takes the view's share of the bar: 200 * 100 / 400 = 50, or 200 * 200 / 400 =
// 100. Its centre travels (200 - thumb) / 2 either way, so 75 or 50. Where there is nothing to
// scroll the bar is inactive, its thumb is hidden and stays at the start.
TEST_F(ScrollBarTest, ThumbSizesFollowTheContent) {
    struct Case {
        const char* name;
        float content, view;
        bool active;
        int thumb;
        float centreAtStart, centreAtEnd;
    } cases[] = {
        {"content equal to the view", 100, 100, false, 50, -75, -75},
        {"content four views long", 400, 100, true, 50, -75, 75},
        {"content twice the view", 400, 200, true, 100, -50, 50},
        {"no content", 0, 100, false, 50, -75, -75},
        {"content no number", std::nanf(""), 100, false, 50, -75, -75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollBarEntity* b = bar(c.content, c.view);
        EXPECT_EQ(b->isBarActive(), c.active);
        EXPECT_EQ(b->getCursorHolder()->isVisible(), c.active);
        EXPECT_EQ(b->getCursorLength(), c.thumb);
        b->setScrollPosition(0.0f);
        EXPECT_FLOAT_EQ(b->getCursorHolder()->getY(), c.centreAtStart);
        b->setScrollPosition(1.0f);
        EXPECT_FLOAT_EQ(b->getCursorHolder()->getY(), c.centreAtEnd);
        // An inactive bar ignores the position it is given and goes on reporting 0.
        EXPECT_EQ(b->getScrollPosition(), c.active ? 1.0f : 0.0f);
        // A wheel step is divided by content minus view, which is 0 for equal sizes and NaN for
        // the content that is no number. Neither may leak into the position or the thumb.
        b->onScroll(1.0f);
        EXPECT_TRUE(std::isfinite(b->getScrollPosition()));
        EXPECT_TRUE(std::isfinite(b->getCursorHolder()->getY()));
        b->destroy();
    }
    // Covers the notifications of all the cases at once, since the list is never cleared between
    // them.
    for (float p : positions) EXPECT_TRUE(std::isfinite(p));
}

// A wheel step is ten units of content over the range 400 - 100 = 300, and a positive step goes
// towards the start. One step up and two down from 0.5 therefore end at 0.5 + 10 / 300.
TEST_F(ScrollBarTest, WheelStepsAndRepeatedPositionsNotifyOnce) {
    ScrollBarEntity* b = bar(400, 100);
    b->setScrollPosition(0.5f);
    b->setScrollPosition(0.5f);
    // Setting the same position twice gives one entry, so a listener that sets the position again
    // in answer does not start an endless exchange.
    EXPECT_EQ(positions, std::vector<float>({0.5f}));
    b->onScroll(1.0f);
    EXPECT_FLOAT_EQ(b->getScrollPosition(), 0.5f - 10.0f / 300.0f);
    b->onScroll(-2.0f);
    EXPECT_FLOAT_EQ(b->getScrollPosition(), 0.5f + 10.0f / 300.0f);
    // NaN becomes the start of the range instead of being stored, where it would spoil every later
    // step.
    b->setScrollPosition(std::nanf(""));
    EXPECT_EQ(b->getScrollPosition(), 0.0f);
}

TEST_F(ScrollBarTest, PressInsideTheThumbKeepsTheGrabOffsetOutsideJumps) {
    ScrollBarEntity* b = bar(400, 100);
    b->setScrollPosition(0.5f);  // thumb centre at local 0, screen 300
    openPointer();
    moveMouse(300, 310);
    frame();
    press();
    // The offset is the thumb's centre minus the pointer, 300 - 310 = -10. Keeping it stops the
    // thumb from jumping when it is grabbed off centre.
    EXPECT_FLOAT_EQ(b->getGrabOffset(), -10.0f);
    EXPECT_FLOAT_EQ(b->getCursorHolder()->getY(), 0.0f);
    moveMouse(300, 340);
    frame();
    // The pointer at 340 plus the offset of -10 puts the centre at 330 on the screen, which is 30
    // in the bar's own coordinates.
    EXPECT_FLOAT_EQ(b->getCursorHolder()->getY(), 30.0f);
    release();
    frame();
    // The thumb is 50 long and now spans 305 to 355, so 360 is just past its end.
    moveMouse(300, 360);
    frame();
    press();  // outside the thumb: its centre jumps under the pointer
    EXPECT_EQ(b->getGrabOffset(), 0.0f);
    EXPECT_FLOAT_EQ(b->getCursorHolder()->getY(), 60.0f);
    release();
}

// ---- tree view ----

class TreeViewTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        tree = createTreeView(Rectanglef(Vector2f(250, 200), Vector2f(300, 200)), game);
        tree->onItemSelected.add([this](TreeViewItem* item) { selections.push_back(item ? item->getName() : "-"); });
        root = tree->getRootItem();
    }
    // The new item is reached through its parent's list of children. A test that takes a row out
    // with removeItem still has to destroy it itself.
    TreeViewItem* item(const std::string& name, TreeViewItem* parent) {
        TreeViewItem* i = new TreeViewItem(name);
        parent->addItem(i);
        return i;
    }
    // The window routes keys to the tree as its focused control.
    void focusTree() {
        WindowLayerEntity* layer = windows->createLayer();
        WindowEntity* window = windowIn(layer, "window");
        // SetUp put the tree directly under game, where no window passes keys to it. Only the
        // tests that send keys need this move; the others call the items' methods.
        tree->attachTo(window);
        window->registerControl(tree);
        window->switchControlFocus(tree, nullptr);
        frame();
    }
    // Returns "-" when nothing is selected, so a test can compare names without first checking for
    // null.
    std::string selectedName() const {
        TreeViewItem* s = root->m_selectedItem;
        return s ? s->getName() : "-";
    }
    TreeViewEntity* tree = nullptr;
    TreeViewItem* root = nullptr;
    std::vector<std::string> selections;
};

// The row is split by the distance from its centre: 4 above is before, 3.7 above is already as
// child, 4 below is after. The root has no siblings to go between, so even 20 units above or below
// it means as child. An item cannot go onto itself or into its own subtree.
TEST_F(TreeViewTest, DropPositionsFollowTheQuartersOfTheRow) {
    TreeViewItem* a = item("A", root);
    TreeViewItem* a1 = item("A1", a);
    TreeViewItem* b = item("B", root);
    a->setExpanded(true, false);
    frame();
    // Read after the frame that follows the expansion, because A1 becoming visible pushes B down.
    const float by = b->getScrPosition().y;
    struct Case {
        const char* name;
        TreeViewItem* target;
        TreeViewItem* dragged;
        float y;
        TreeViewItem::EDropPosition expected;
    } cases[] = {
        {"upper quarter", b, a1, by - 4.0f, TreeViewItem::EDropBefore},
        {"upper edge of the middle", b, a1, by - 3.7f, TreeViewItem::EDropAsChild},
        {"middle", b, a1, by, TreeViewItem::EDropAsChild},
        {"lower quarter", b, a1, by + 4.0f, TreeViewItem::EDropAfter},
        {"onto its own child", a1, a, a1->getScrPosition().y, TreeViewItem::EDropNone},
        {"onto itself", b, b, by, TreeViewItem::EDropNone},
        {"onto the root, above", root, b, root->getScrPosition().y - 20.0f, TreeViewItem::EDropAsChild},
        {"onto the root, below", root, b, root->getScrPosition().y + 20.0f, TreeViewItem::EDropAsChild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.target->dropPositionFor(c.dragged, c.y), c.expected);
    }
    // Dropping onto its own child moves nothing.
    EXPECT_FALSE(a1->dropItem(a, a1->getScrPosition().y));
    // A refused drop must leave both parents as they were; moving A under A1 would cut the two off
    // from the root in a cycle.
    EXPECT_EQ(a1->getParentItem(), a);
    EXPECT_EQ(a->getParentItem(), root);
    // Before, after, as child.
    EXPECT_TRUE(b->dropItem(a1, by - 5.0f));
    ASSERT_EQ(root->getChildItems().size(), 3u);
    EXPECT_EQ(root->getChildItems()[1], a1);
    // A1 already stands right after A. Dropping it there again succeeds and must leave it at index
    // 1, neither doubled nor pushed one place on.
    EXPECT_TRUE(a->dropItem(a1, a->getScrPosition().y + 5.0f));
    EXPECT_EQ(root->getChildItems()[1], a1);
    EXPECT_TRUE(b->dropItem(a1, b->getScrPosition().y));
    EXPECT_EQ(a1->getParentItem(), b);
    EXPECT_TRUE(a->getChildItems().empty());
}

// A press alone is no drag. At 2 units from the press there is still no drag copy, at 3 there is
// one, so a slightly shaky click does not move a row.
TEST_F(TreeViewTest, DragStartsAfterMoreThanTwoUnitsAndTheDropMovesTheRow) {
    TreeViewItem* a = item("A", root);
    TreeViewItem* b = item("B", root);
    TreeViewItem* c = item("C", root);
    frame();
    frame();
    openPointer();
    const Vector2f start = a->localToScreen(Vector2f(40, 0));
    moveMouse(start.x, start.y);
    frame();
    press();
    frame();
    moveMouse(start.x, start.y + 2);
    frame();
    EXPECT_EQ(root->m_dragCopy, nullptr);
    moveMouse(start.x, start.y + 3);
    frame();
    ASSERT_NE(root->m_dragCopy, nullptr);
    // What follows the pointer is a copy that remembers its original. The original keeps its place
    // in the tree until the release.
    EXPECT_EQ(root->m_dragCopy->getDraggedOriginal(), a);
    // Down to the lower quarter of C: A goes after C.
    const Vector2f target = c->localToScreen(Vector2f(40, 5));
    moveMouse(target.x, target.y);
    frame();
    frame();
    release();
    frame();
    frame();
    EXPECT_EQ(root->m_dragCopy, nullptr);
    ASSERT_EQ(root->getChildItems().size(), 3u);
    // Taking A out shifts B and C up by one, so "after C" is index 2, not 3.
    EXPECT_EQ(root->getChildItems()[0], b);
    EXPECT_EQ(root->getChildItems()[1], c);
    EXPECT_EQ(root->getChildItems()[2], a);
}

// The cases run on one row and build on each other: closed, closed, opened by a second click, left
// open by a single one, closed by the next second click, then left closed. Reordering them changes
// the expected values.
TEST_F(TreeViewTest, TheSecondPressOfADoubleClickTogglesTheRow) {
    TreeViewItem* a = item("A", root);
    item("A1", a);
    frame();
    frame();
    openPointer();
    const Vector2f at = a->localToScreen(Vector2f(40, 0));
    moveMouse(at.x, at.y);
    frame();
    struct Case {
        const char* name;
        int clicks;
        // Equal to clicks except for 0, which is counted as a single click.
        int counted;  // the button's key state and the focus's click count
        bool expanded;
    } cases[] = {
        {"a single click", 1, 1, false},
        {"the second click of a double click", 2, 2, true},
        {"a single click on the open row", 1, 1, true},
        {"a double click on the open row", 2, 2, false},
        {"the third click of a triple click", 3, 3, false},
        {"a click without a count", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.clicks);
        EXPECT_EQ(dispatcher->getKeyState(KeyMouseLeft), c.counted);
        EXPECT_EQ(dispatcher->getScreenFocus(InputDispatcher::kMouseTouchId)->getClicksCount(), c.counted);
        EXPECT_EQ(a->isExpanded(), c.expanded);
        // The release selects the row and toggles nothing, whatever its count.
        release(c.clicks);
        // The focus keeps its click count after the release, whereas the button's key state drops
        // to 0.
        EXPECT_EQ(dispatcher->getScreenFocus(InputDispatcher::kMouseTouchId)->getClicksCount(), c.counted);
        EXPECT_EQ(dispatcher->getKeyState(KeyMouseLeft), 0);
        EXPECT_EQ(a->isExpanded(), c.expanded);
        EXPECT_EQ(selectedName(), "A");
        // Clears the selection so that the next case's "A" proves that its own release selected
        // the row.
        root->selectItem(nullptr);
        frame();
    }
    EXPECT_FALSE(asserted());
}

// Rows under a collapsed parent, A2a and B1, are skipped in both directions. The walk stops at the
// ends: a further step stays on C, and upwards it stays on A instead of reaching the root.
TEST_F(TreeViewTest, NextAndPreviousWalkTheVisibleRowsOnly) {
    TreeViewItem* a = item("A", root);
    item("A1", a);
    TreeViewItem* a2 = item("A2", a);
    item("A2a", a2);  // A2 stays collapsed
    TreeViewItem* b = item("B", root);
    item("B1", b);  // B stays collapsed
    TreeViewItem* c = item("C", root);
    a->setExpanded(true, false);
    frame();
    root->selectItem(a);
    std::vector<std::string> down;
    for (int i = 0; i < 5; ++i) {
        root->m_selectedItem->selectNext();
        down.push_back(selectedName());
    }
    EXPECT_EQ(down, std::vector<std::string>({"A1", "A2", "B", "C", "C"}));
    root->selectItem(c);
    std::vector<std::string> up;
    for (int i = 0; i < 5; ++i) {
        root->m_selectedItem->selectPrevious();
        up.push_back(selectedName());
    }
    EXPECT_EQ(up, std::vector<std::string>({"B", "A2", "A1", "A", "A"}));
    // Once expanded, the last visible descendant comes before the next sibling.
    a2->setExpanded(true, false);
    root->selectItem(b);
    // B's previous sibling is A, but the row directly above B is now A2a, two levels further down,
    // so that is the one to select.
    b->selectPrevious();
    EXPECT_EQ(selectedName(), "A2a");
}

// The root holds a plain pointer to the selected item. It must be moved or cleared whenever a
// subtree containing that item goes, or the next key would act on a destroyed row.
TEST_F(TreeViewTest, DeletingTheSelectedRowsParentThenEscapeIsSafe) {
    TreeViewItem* a = item("A", root);
    TreeViewItem* a1 = item("A1", a);
    item("A1x", a1);
    TreeViewItem* b = item("B", root);
    a->setExpanded(true, false);
    focusTree();
    root->selectItem(a1->getChildItems()[0]);
    a->destroyItem();  // the selection lay in the removed subtree
    // The selection passes to the next sibling of the destroyed A, not to anything inside A.
    EXPECT_EQ(selectedName(), "B");
    frame();
    frame();
    tap(KeyEscape);
    EXPECT_EQ(selectedName(), "-");
    // Down arrives with nothing selected and must be taken without using a null item.
    tap(KeyDown);
    // Removing (not destroying) a subtree with the selection clears it too.
    TreeViewItem* b1 = item("B1", b);
    root->selectItem(b1);
    root->removeItem(b);
    // Checked before the destroy below: B1 goes with B, and a pointer still kept to it would be
    // used by the Escape that follows.
    EXPECT_EQ(root->m_selectedItem, nullptr);
    b->destroy();
    frame();
    tap(KeyEscape);
}

// Delete picks its successor by what is left: A2 has no next sibling, so A1 is selected. Lonely
// has no sibling at all once A is removed, so the selection becomes empty instead of moving to the
// root.
TEST_F(TreeViewTest, DeletingTheLastChildSelectsThePreviousSiblingAnOnlyChildNothing) {
    TreeViewItem* a = item("A", root);
    item("A1", a);
    TreeViewItem* a2 = item("A2", a);
    a->setExpanded(true, false);
    focusTree();
    root->selectItem(a2);
    tap(KeyDelete);
    EXPECT_EQ(selectedName(), "A1");
    frame();
    TreeViewItem* lonely = item("Lonely", root);
    root->removeItem(a);
    a->destroy();
    frame();
    root->selectItem(lonely);
    tap(KeyDelete);
    EXPECT_EQ(selectedName(), "-");
    frame();
    EXPECT_TRUE(root->getChildItems().empty());
}

// addItem also moves: the item leaves its old parent's list, so it is never listed under two.
// Adding an item to itself is reported and changes nothing.
TEST_F(TreeViewTest, AnItemAddedUnderANewParentLeavesTheOldOne) {
    TreeViewItem* a = item("A", root);
    TreeViewItem* b = item("B", root);
    TreeViewItem* x = item("X", a);
    b->addItem(x);
    EXPECT_TRUE(a->getChildItems().empty());
    EXPECT_EQ(x->getParentItem(), b);
    a->addItem(a);  // under itself: refused
    EXPECT_TRUE(asserted());
    EXPECT_EQ(a->getParentItem(), root);
    frame();
}

TEST_F(TreeViewTest, AShortTreeHidesTheThumbAndTheHorizontalBar) {
    item("A", root);
    item("B", root);
    frame();
    frame();
    EXPECT_FALSE(tree->getScrollBar()->isBarActive());
    EXPECT_FALSE(tree->getScrollBar()->getCursorHolder()->isVisible());
    EXPECT_FALSE(tree->getHorizontalScrollBar()->isVisible());
    EXPECT_EQ(root->getPosition(), tree->getRootPosition());
    // With no range to scroll, a wheel step must leave the root exactly where it was.
    tree->onScroll(1.0f);
    EXPECT_EQ(root->getPosition(), tree->getRootPosition());
}

// Collapsing a hundred rows shrinks the content while the bar stands at its end. The position has
// to be worked out anew against the smaller content, or the one remaining row would lie far above
// the view.
TEST_F(TreeViewTest, CollapsingWhileScrolledKeepsThePositionWithinTheEnd) {
    TreeViewItem* a = item("A", root);
    for (int i = 0; i < 100; ++i) item("row " + std::to_string(i), a);
    a->setExpanded(true, false);
    frame();
    frame();
    ASSERT_TRUE(tree->getScrollBar()->isBarActive());
    tree->getScrollBar()->setScrollPosition(1.0f);
    const float bottom = root->getY();
    // Scrolling down moves the root up, to a smaller y.
    EXPECT_LT(bottom, tree->getRootPosition().y);
    a->setExpanded(false, false);
    frame();
    frame();
    EXPECT_LE(tree->getScrollBar()->getScrollPosition(), 1.0f);
    EXPECT_TRUE(std::isfinite(root->getY()));
    EXPECT_EQ(root->getY(), tree->getRootPosition().y);  // a single row fits: back at the top
    // A wheel step scrolls by ten units of content.
    a->setExpanded(true, false);
    frame();
    tree->getScrollBar()->setScrollPosition(0.5f);
    // Read after the rows are open again, because the range follows the content and a step's ratio
    // is 10 divided by it.
    const float range = tree->getScrollBar()->m_contentSize - tree->getScrollBar()->m_viewSize;
    tree->onScroll(1.0f);
    EXPECT_FLOAT_EQ(tree->getScrollBar()->getScrollPosition(), 0.5f - 10.0f / range);
}

// One press and 30 repeats make 31 steps, from row 0 to row 31. With 40 rows the walk does not
// reach the end, so a lost or doubled repeat would show in the name.
TEST_F(TreeViewTest, HoldingDownWalksTheRowsAndScrollsTheSelectionIntoView) {
    for (int i = 0; i < 40; ++i) item("row " + std::to_string(i), root);
    focusTree();
    frame();
    root->selectItem(root->getChildItems()[0]);
    key(KeyDown);
    for (int i = 0; i < 30; ++i) key(KeyDown);  // auto-repeats
    key(KeyDown, false);
    EXPECT_EQ(selectedName(), "row 31");
    frame();
    EXPECT_GT(tree->getScrollBar()->getScrollPosition(), 0.0f);
    // The distance between the selected row and the tree's position. At most 100, half the tree's
    // height of 200, means that the row has been scrolled into view.
    const float dy = root->m_selectedItem->getScrPosition().y - tree->getScrPosition().y;
    EXPECT_LE(std::fabs(dy), 100.0f);
}

}  // namespace QORGuiTest
