// Buttons, check boxes, sliders and the full-screen responder driven by injected mouse events.
#include <chrono>
#include <cmath>

#include "AudioManager/SFXTrack.h"
#include "GUI/ButtonEntity.h"
#include "GUI/CheckBoxEntity.h"
#include "GUI/FullScreenResponder.h"
#include "GUI/SliderEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "GuiTestSupport.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"

namespace QORGuiTest {

// Checks the looks, values, hit areas and callbacks of GUI controls by feeding pointer and touch
// input to the dispatcher and reading the control afterwards. Tests that click build a control,
// attach it to the game root, run a frame and call openPointer before pointing at it. Callbacks
// write into fixture members or locals, which are then compared with the expected result.
// Googletest makes a new fixture object per test, so those members start fresh, and GuiTest
// fetches and destroys the engine singletons around each test. Failed engine checks are found as
// text in the captured log, so a test can provoke one and carry on.
class ControlsTest : public GuiTest {
protected:
    // A 100 x 40 default button centred at (200, 200).
    ButtonEntity* button() {
        ButtonEntity* b = createDefaultButton(Vector2f(100, 40), nullptr);
        b->setPosition(Vector2f(200, 200));
        b->attachTo(game);
        b->onPress.add([this](Entity*, ScreenFocusInfo*) { ++presses; });
        frame();
        openPointer();
        return b;
    }
    // Runs a frame after the move so that looks and drags have caught up before the caller checks
    // them. Tests that need a move with no frame behind it call moveMouse directly.
    void pointAt(float x, float y) {
        moveMouse(x, y);
        frame();
    }
    int presses = 0;
};

// ---- buttons ----

TEST_F(ControlsTest, ButtonLooksFollowThePointerAndOnlyAPressThatBeganOnItFires) {
    ButtonEntity* b = button();
    EXPECT_EQ(b->getName(), "DefaultButtonEntity");
    EXPECT_EQ(b->getShownLook(), ButtonEntity::ELookUp);
    // One row acts, then states the look and the running total of presses expected right after it.
    struct Step {
        const char* name;
        std::function<void()> act;
        ButtonEntity::ELook look;
        int presses;
    };
    // The rows share one button and one pointer, so their order matters: each starts where the
    // previous one ended. The button covers x 150 to 250 and y 180 to 220, so (210, 205) is on it
    // and (500, 500) is off. The total reaches 1 at the first release on the button and stays
    // there, since the later presses either begin or end elsewhere.
    const Step steps[] = {
        {"pointer enters: over", [&] { pointAt(200, 200); }, ButtonEntity::ELookOver, 0},
        {"press: down", [&] { press(); }, ButtonEntity::ELookDown, 0},
        {"leave while pressed: up", [&] { pointAt(500, 500); }, ButtonEntity::ELookUp, 0},
        {"return while pressed: down", [&] { pointAt(210, 205); }, ButtonEntity::ELookDown, 0},
        {"release on it: over and one press", [&] { release(); }, ButtonEntity::ELookOver, 1},
        {"press elsewhere", [&] { pointAt(500, 500); press(); }, ButtonEntity::ELookUp, 1},
        {"move on while held elsewhere: over", [&] { pointAt(200, 200); }, ButtonEntity::ELookOver, 1},
        {"release on it: no press", [&] { release(); }, ButtonEntity::ELookOver, 1},
        {"press on it, release outside: no press", [&] { press(); pointAt(600, 600); release(); },
         ButtonEntity::ELookUp, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(b->getShownLook(), step.look);
        EXPECT_EQ(presses, step.presses);
    }
}

// A busy machine hands the game a move and the click after it in one batch of window messages,
// with no frame between them: the click goes to what lies under the pointer now.
TEST_F(ControlsTest, AClickInTheSameBatchAsTheMoveGoesToWhatIsUnderThePointerNow) {
    ButtonEntity* b = button();
    // Leaves the last processed frame with the pointer off the button, so a click that relied on
    // that frame's result would miss.
    pointAt(500, 500);
    moveMouse(200, 200);
    press();
    release();
    // Checked before any frame runs: the press and release calls count the click themselves, while
    // the look is read after the next frame.
    EXPECT_EQ(presses, 1);
    frame();
    EXPECT_EQ(b->getShownLook(), ButtonEntity::ELookOver);
    // Moved off the button and clicked before a frame: the button is not pressed.
    moveMouse(500, 500);
    // The reverse case: the last frame saw the pointer over the button, yet the click must follow
    // the newer position and leave the count at 1.
    press();
    release();
    frame();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(b->getShownLook(), ButtonEntity::ELookUp);
    EXPECT_FALSE(asserted());
}

TEST_F(ControlsTest, APressedButtonKeepsTheDownLookWhenThePointerLeaves) {
    ButtonEntity* b = button();
    // Sets the held state from code, which shows the down look without any pointer and does not
    // fire onPress; the count at the end comes from the real click alone.
    b->setPressed(true);
    EXPECT_EQ(b->getShownLook(), ButtonEntity::ELookDown);
    pointAt(200, 200);
    EXPECT_EQ(b->getShownLook(), ButtonEntity::ELookDown);
    pointAt(500, 500);
    EXPECT_EQ(b->getShownLook(), ButtonEntity::ELookDown);
    // A real click ends the held state: after the release the look is over instead of down.
    pointAt(200, 200);
    press();
    release();
    EXPECT_EQ(b->getShownLook(), ButtonEntity::ELookOver);
    EXPECT_EQ(presses, 1);
}

TEST_F(ControlsTest, TwoTouchesOnAButtonChangeNeitherLookNorPresses) {
    ButtonEntity* b = button();
    // The touches carry ids 7 and 8, and the same ids end or cancel them below. Lifting 7 while 8
    // is still down must not count as a press.
    dispatcher->beginTouch(Vector2f(200, 200), 1, 7, nullptr);
    dispatcher->beginTouch(Vector2f(210, 200), 1, 8, nullptr);
    EXPECT_EQ(b->getFocusCount(), 2);
    const ButtonEntity::ELook before = b->getShownLook();
    dispatcher->endTouch(Vector2f(200, 200), 7);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(b->getShownLook(), before);
    dispatcher->cancelTouch(8, false);
}

TEST_F(ControlsTest, ActiveRectangleDecidesTheHitEdgesIncluded) {
    ButtonEntity* b = button();
    // The rectangle is an offset and a size, so it reaches from (-10, -5) to (10, 5). The queries
    // use the button's local coordinates, and (10, 5) is exactly the far corner.
    b->setActiveRect(Vector2f(-10, -5), Vector2f(20, 10));
    HitTestQuery query;
    EXPECT_EQ(b->findResponderAt(Vector2f(10, 5), query), b);
    EXPECT_EQ(b->findResponderAt(Vector2f(10.5f, 0), query), nullptr);  // inside the grey rectangle
    b->removeActiveRect();
    // Without the active rectangle the 100 x 40 area decides again, and x = 40 lies within its
    // half width of 50. The check accepts whichever responder answers.
    EXPECT_EQ(b->findResponderAt(Vector2f(40, 0), query) != nullptr, true);
    // setActiveRectSize gives the text its bounds only when it has none.
    b->getOverlayTextEntity()->setBounds(50, 10);
    b->setActiveRectSize(Vector2f(80, 30));
    EXPECT_EQ(b->getOverlayTextEntity()->getBounds().x, 50.0f);
    EXPECT_EQ(b->getBoundingBox().getWidth(), 80.0f);
}

TEST_F(ControlsTest, TextureStatesSplitWithTruncatedRectanglesAndExactSizes) {
    ButtonEntity* b = new ButtonEntity("", 3);
    b->splitTexture(64, 100, 3);
    // 100 / 3 is not whole, and the sprite keeps the fraction instead of a rounded height.
    EXPECT_NEAR(b->getStateDownSprite()->getHeight(), 33.333f, 0.001f);
    EXPECT_EQ(b->getStateUpSprite()->getWidth(), 64.0f);
    // Splitting again replaces the earlier sizes: 100 / 2 gives 50 for each state.
    b->splitTexture(64, 100, 2);
    EXPECT_EQ(b->getStateOverSprite()->getHeight(), 50.0f);
    b->destroy();
    frame();
    // Four states is not an accepted count. The failed assertion is only logged here, so the
    // object still exists and has to be destroyed.
    ButtonEntity* odd = new ButtonEntity("", 4);
    EXPECT_TRUE(asserted());
    odd->destroy();
    frame();
}

TEST_F(ControlsTest, ButtonDestroyedBeforeItsTextureIsReadyIsNeverCalledBack) {
    ButtonEntity* b = new ButtonEntity("Textures/never-loaded-button.png", 3);
    // Holding the texture here lets the loop below poll it after the button is gone.
    Ptr<Texture> texture = INSTANCE(ResourceManager)->getTexture("Textures/never-loaded-button.png", false);
    ASSERT_TRUE(texture);
    b->destroy();
    frame();
    // Readiness (a failed load) arrives on the main thread after the button went: a call back
    // into it would touch freed memory (reported by the sanitizers).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!texture->isReady() && std::chrono::steady_clock::now() < end) frame();
    // The loop also ends when its 60 seconds run out, so this tells a finished load from a
    // timeout.
    EXPECT_TRUE(texture->isReady());
}

TEST_F(ControlsTest, StateSpriteSharedByTwoStatesSurvivesReplacingOne) {
    SpriteEntity* shared = new SpriteEntity();
    SpriteEntity* down = new SpriteEntity();
    ButtonEntity* b = new ButtonEntity(shared, shared, down);
    b->attachTo(game);
    frame();
    // The up state still uses the shared sprite, so clearing the over state must not destroy it.
    // The frame that follows gives a delayed removal time to show.
    b->setSpriteOnStateOver(nullptr);
    frame();
    EXPECT_TRUE(shared->isValid());
    EXPECT_EQ(b->getStateUpSprite(), shared);
    b->setSpriteOnStateDown(nullptr);
    frame();
    EXPECT_EQ(b->getStateDownSprite(), nullptr);
}

TEST_F(ControlsTest, SoundTracksAreNamedAndAnOldOneIsDestroyed) {
    ButtonEntity* b = button();
    b->setName("play");
    SFXTrack* first = CreateSFXTrack("");
    b->setSFXTrackOnPress(first);
    EXPECT_EQ(first->getName(), "play SFXTrackOnPress");
    EXPECT_TRUE(first->isLocked());
    SFXTrack* second = CreateSFXTrack("");
    b->setSFXTrackOnPress(second);
    frame();
    EXPECT_EQ(b->getSFXTrackOnPress(), second);
    size_t tracks = 0;
    // Counts children by name, so a first track left attached beside its replacement would make
    // this 2.
    for (Entity* child : b->getChilds()) tracks += child->getName() == "play SFXTrackOnPress" ? 1 : 0;
    EXPECT_EQ(tracks, 1u);
    // A null track is reported in the log, and the button must still take the click below.
    b->setSFXTrackOnFocusIn(static_cast<SFXTrack*>(nullptr));
    EXPECT_TRUE(logged("track != NULL"));
    pointAt(200, 200);
    press();
    release();
    EXPECT_EQ(presses, 1);
}

// ---- check boxes ----

TEST_F(ControlsTest, CheckBoxTogglesOnEveryPressIncludingOnesBubbledFromAChild) {
    SpriteEntity* up = new SpriteEntity();
    SpriteEntity* down = new SpriteEntity();
    CheckBoxEntity* box = new CheckBoxEntity(up, down);
    box->setPosition(Vector2f(100, 100));
    box->setBoundingBox(Rectanglef(Vector2f(-20, -10), Vector2f(40, 20)));
    box->attachTo(game);
    std::vector<bool> seen;
    box->onCheck.add([&](Entity* e, bool checked) {
        EXPECT_EQ(e, box);
        seen.push_back(checked);
    });
    frame();
    openPointer();
    pointAt(100, 100);
    press();
    // The box toggles on the press itself, before the release, and the release adds no second
    // event.
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(up->isVisible());
    EXPECT_TRUE(down->isVisible());
    release();
    EXPECT_EQ(seen, std::vector<bool>({true}));
    // Changes made from code do not fire onCheck, so the list keeps one entry. They also leave the
    // box unchecked, which is why the next press reports true again.
    box->setChecked(true);
    box->setChecked(false);
    EXPECT_EQ(seen.size(), 1u);
    // A child that sends its events on toggles the box.
    RenderedObject* child = new RenderedObject();
    child->setBoundingBox(Rectanglef(Vector2f(0, 0), Vector2f(5, 5)));
    // Puts the child at (130, 100) to (135, 105) on screen, beyond the box's own right edge at
    // 120. The click at (132, 102) can therefore reach the box only through the child.
    child->setPosition(Vector2f(30, 0));
    child->attachTo(box);
    frame();
    pointAt(132, 102);
    press();
    release();
    EXPECT_EQ(seen, std::vector<bool>({true, true}));
}

TEST_F(ControlsTest, CheckBoxActiveRectangleHitsEdgesAndRecordsMisses) {
    CheckBoxEntity* box = new CheckBoxEntity(nullptr, nullptr);
    box->setActiveRectSize(40, 20);
    HitTestQuery query;
    EXPECT_EQ(box->findResponderAt(Vector2f(20, 10), query), box);
    EXPECT_EQ(box->findResponderAt(Vector2f(20.5f, 0), query), nullptr);
    // The position is stored even though the query missed.
    EXPECT_EQ(box->m_lastHitPosition.x, 20.5f);
    box->setSFXTrack(nullptr);
    EXPECT_TRUE(logged("newTrack != NULL"));
    delete box;
}

// ---- sliders ----

class SliderTest : public ControlsTest {
protected:
    // Builds a slider whose track covers screen x 200 to 400, centred on 300, and records each
    // reported value in the values member.
    SliderEntity* slider() {
        SpriteEntity* cursor = new SpriteEntity();
        cursor->setSize(Vector2f(10, 10));
        SliderEntity* s = new SliderEntity(nullptr, cursor);
        s->setActiveRectSize(200, 20);
        s->setPosition(Vector2f(300, 300));
        s->attachTo(game);
        s->onValueChange.add([this](Entity*, float v) { values.push_back(v); });
        frame();
        openPointer();
        return s;
    }
    std::vector<float> values;
};

TEST_F(SliderTest, PressAndDragSetTheValueAndClampAtTheEnds) {
    SliderEntity* s = slider();
    // The visual rectangle is the track's 200 plus the cursor's width of 10.
    EXPECT_EQ(s->getVisualRect().getWidth(), 210.0f);
    pointAt(350, 300);  // local x = 50 on a track from -100 to 100
    press();
    // (50 + 100) / 200 = 0.75 on the default range of 0 to 1.
    EXPECT_FLOAT_EQ(s->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(s->getCursorSprite()->getX(), 50.0f);
    pointAt(700, 300);  // dragged far past the right end: the press holds the focus
    EXPECT_FLOAT_EQ(s->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(s->getCursorSprite()->getX(), 100.0f);
    pointAt(0, 300);
    EXPECT_FLOAT_EQ(s->getValue(), 0.0f);
    release();
    pointAt(350, 300);
    EXPECT_FLOAT_EQ(s->getValue(), 0.0f);  // no press held: moving changes nothing
}

TEST_F(SliderTest, SetValueClampsFiresOnceAndDigitalRangesCutToWholeNumbers) {
    SliderEntity* s = slider();
    s->setValue(5.0f);
    // Listeners receive the clamped 1, not the requested 5, and setting 1 again reports nothing.
    EXPECT_EQ(values, std::vector<float>({1.0f}));
    s->setValue(1.0f);
    EXPECT_EQ(values.size(), 1u);
    s->setDigitalRange(0, 10);
    s->setValue(3.0f);
    // Drops the events of the setup calls so that only the next one is compared.
    values.clear();
    s->setValue(3.6f);
    // 3.6 is cut to 3 and still reported, although the slider already held 3.
    EXPECT_EQ(values, std::vector<float>({3.0f}));
    EXPECT_EQ(s->getValue(), 3.0f);
    // setRange neither clamps nor moves the cursor.
    const float x = s->getCursorSprite()->getX();
    s->setRange(5.0f, 6.0f);
    EXPECT_EQ(s->getValue(), 3.0f);
    EXPECT_EQ(s->getCursorSprite()->getX(), x);
}

TEST_F(SliderTest, DegenerateRangesAndTracksNeverProduceNaN) {
    SliderEntity* s = slider();
    // A range of zero width would make the value's share of the range 0 / 0; the cursor must rest
    // at the left end, -100, instead.
    s->setRange(2.0f, 2.0f);
    s->setValue(7.0f);
    EXPECT_EQ(s->getValue(), 2.0f);
    EXPECT_FALSE(std::isnan(s->getCursorSprite()->getX()));
    EXPECT_EQ(s->getCursorSprite()->getX(), -100.0f);
    s->setRange(0.0f, 1.0f);
    s->setValue(std::nanf(""));
    EXPECT_EQ(s->getValue(), 2.0f);  // NaN is ignored, and setRange does not clamp
    EXPECT_FALSE(std::isnan(s->getValue()));
    // With a track of zero width the press has no length to divide by, and the value falls to the
    // range minimum, 0.
    s->setActiveRectSize(0, 20);
    pointAt(300, 300);
    press();
    EXPECT_FALSE(std::isnan(s->getValue()));
    EXPECT_EQ(s->getValue(), 0.0f);
    for (float v : values) EXPECT_FALSE(std::isnan(v));
    release();
}

TEST_F(SliderTest, SliderWithoutTrackIgnoresThePointer) {
    SliderEntity* s = new SliderEntity(nullptr, new SpriteEntity());
    s->setPosition(Vector2f(300, 300));
    s->attachTo(game);
    frame();
    openPointer();
    pointAt(300, 300);
    press();
    release();
    EXPECT_EQ(s->getFocusCount(), 0);
    EXPECT_EQ(s->getValue(), 0.0f);
    // A missing cursor is logged, and the calls below must then cope without one; getting through
    // them is the check.
    SliderEntity* noCursor = new SliderEntity(nullptr, nullptr);
    EXPECT_TRUE(logged("cursor != NULL"));
    noCursor->setActiveRectSize(100, 10);
    noCursor->setValue(0.5f);
    delete noCursor;
}

// ---- the full-screen responder ----

TEST_F(ControlsTest, FullScreenResponderCatchesWhatNothingElseTakes) {
    FullScreenResponder* catcher = new FullScreenResponder();
    catcher->attachTo(game);
    RenderedObject* child = new RenderedObject();
    child->setName("child");
    child->setBoundingBox(Rectanglef(Vector2f(0, 0), Vector2f(50, 50)));
    child->attachTo(catcher);
    RenderedObject* above = new RenderedObject();
    above->setName("above");
    above->setBoundingBox(Rectanglef(Vector2f(400, 400), Vector2f(50, 50)));
    // The catcher covers this area too, so the higher order is there to put this object in front
    // of it.
    above->setOrder(5.0f);
    above->attachTo(game);
    std::string got;
    // The list type is spelled out because the three pointers have different types, from which no
    // common one could be deduced.
    for (Entity* e : std::initializer_list<Entity*>{catcher, child, above})
        e->onClickBegin.add([&got](Entity* who, ScreenFocusInfo*) { got += who->getName() + " "; });
    frame();
    openPointer();
    struct Case {
        float x, y;
        const char* expected;
    };
    // The first point lies outside both 50 x 50 boxes, the second in the child's and the third in
    // the upper object's. Each expects a single name, so a click taken by the child is not
    // recorded for the catcher as well.
    const Case cases[] = {{1500, 900, "FullScreenResponder "}, {10, 10, "child "}, {410, 410, "above "}};
    for (const Case& c : cases) {
        got.clear();
        pointAt(c.x, c.y);
        press();
        release();
        EXPECT_EQ(got, c.expected) << c.x << "," << c.y;
    }
}

}  // namespace QORGuiTest
