// The cursor states, the lock, the drawn sprites and the desktop cursor over SDL's pointers.
#include <gtest/gtest.h>

#include <SDL.h>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "GUI/Cursor/CursorEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "Main/QORApplicationDescriptor.h"
#include "platforms/pc/Main/CursorEntityPC.h"
#include "platforms/pc/Main/SystemCursors.h"
#include "support/LuaTestRunner.h"
#include "Scripting/Bindings/BindingsPCH.h"

using namespace QOREngine;

namespace {

// Gives a test its own log capture and entity manager. Tests create entities with plain new and do
// not delete them; their lifetime is left to the manager and to the cursor that holds them.
class CursorTest : public ::testing::Test {
protected:
    // The log buffer comes first so that messages from the manager's creation onwards can be
    // searched. A failed video start is only remembered, as most of these tests need no display.
    void SetUp() override {
        m_log.reset(new LogBuffer());
        m_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        manager = INSTANCE(EntityManager);
    }
    // The order matters: the entities go first, then the system pointers they may refer to, and
    // these are released while SDL's video subsystem is still up. SDL counts subsystem starts, so
    // the quit is made only to match a successful start.
    void TearDown() override {
        Singleton<EntityManager>::destroyInstance();
        Singleton<InputDispatcher>::destroyInstance();
        SystemCursors::releaseAll();
        if (m_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_log.reset();
    }
    std::string log() { return m_log->getContent(); }
    // The caller gets a sprite nobody holds yet; setSpriteCursor() then makes it a child of the
    // cursor and renames it after the state.
    SpriteEntity* sprite(const std::string& name) {
        SpriteEntity* s = new SpriteEntity();
        s->setName(name);
        return s;
    }

    std::unique_ptr<LogBuffer> m_log;
    bool m_video = false;
    EntityManager* manager = nullptr;
};

TEST_F(CursorTest, NewCursorHasNoCurrentStateAndRefusesUnknownNames) {
    MouseCursorEntity* cursor = new MouseCursorEntity();
    EXPECT_EQ("", cursor->getCurrentStateName());
    EXPECT_EQ("CursorDefault", cursor->getDefaultStateName());
    EXPECT_EQ(nullptr, cursor->getCurrentSystemCursor());
    EXPECT_TRUE(cursor->isVisibleSystemCursor());
    EXPECT_EQ("CursorEntity", cursor->getName());
    EXPECT_EQ(manager->getTopRoot(), cursor->getParent());
    EXPECT_TRUE(cursor->isLocked());  // refused by destruction requests
    EXPECT_FALSE(cursor->setState("CursorActive"));
    EXPECT_FALSE(cursor->setDefaultState());
    // Creates the state that was missing, so the same setDefaultState() call that has just failed
    // now succeeds.
    cursor->ensureState("CursorDefault");
    EXPECT_TRUE(cursor->setDefaultState());
    EXPECT_EQ("CursorDefault", cursor->getCurrentStateName());
    // The search covers the log since SetUp, so it shows that a refused switch was reported, not
    // which one.
    EXPECT_NE(std::string::npos, log().find("nextSprite != NULL"));
}

// The lock is a counter, and setState() is refused while it is above zero. Through the steps it
// goes 1, 2, 1, 0, 0, 1, 0. If the extra unlock took it to -1, the following lock would only bring
// it back to 0 and the state would not read as locked.
TEST_F(CursorTest, LockCountsAndAnExtraUnlockStaysAtZero) {
    MouseCursorEntity* cursor = new MouseCursorEntity();
    cursor->ensureState("A");
    cursor->ensureState("B");
    struct Step {
        const char* action;
        bool locked;
        bool setWorks;
    } steps[] = {
        {"lock", true, false}, {"lock", true, false}, {"unlock", true, false},
        {"unlock", false, true}, {"unlock", false, true},  // reported, counter stays 0
        {"lock", true, false}, {"unlock", false, true},
    };
    int i = 0;
    for (const Step& step : steps) {
        if (std::string(step.action) == "lock") cursor->lockState();
        else cursor->unlockState();
        EXPECT_EQ(step.locked, cursor->stateIsLocked()) << "step " << i;
        // Picks a state that is not current, because switching to the current one succeeds without
        // changing anything. At first the name is empty, so "A" is chosen.
        const std::string other = cursor->getCurrentStateName() == "A" ? "B" : "A";
        EXPECT_EQ(step.setWorks, cursor->setState(other)) << "step " << i;
        ++i;
    }
    EXPECT_NE(std::string::npos, log().find("m_lock > 0"));
}

// A sprite given to a state starts hidden, locked and playing, and is shown once its state becomes
// current. Leaving the state both hides and deactivates it.
TEST_F(CursorTest, SpritesAreShownForTheCurrentStateOnly) {
    MouseCursorEntity* cursor = new MouseCursorEntity();
    SpriteEntity* a = sprite("a");
    SpriteEntity* b = sprite("b");
    cursor->setSpriteCursor("A", a);
    cursor->setSpriteCursor("B", b);
    manager->reattach();
    EXPECT_EQ("A", a->getName());
    EXPECT_EQ(cursor, a->getParent());
    EXPECT_TRUE(a->isLocked());
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(a->isPlaying());
    EXPECT_TRUE(cursor->setState("A"));
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(cursor->setState("B"));
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(a->isActive());  // the state left is switched off, not only hidden
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->isActive());
    EXPECT_TRUE(cursor->setState("B"));  // the current one: nothing changes
}

TEST_F(CursorTest, RemovingTheCurrentStateDestroysItsSprite) {
    MouseCursorEntity* cursor = new MouseCursorEntity();
    SpriteEntity* a = sprite("a");
    SpriteEntity* b = sprite("b");
    cursor->setSpriteCursor("A", a);
    cursor->setSpriteCursor("B", b);
    // Watches the sprite without keeping it alive, so the test can ask whether it is gone without
    // touching the raw pointer after its destruction.
    LuaCheckedPtr<SpriteEntity> watchA(a);
    manager->reattach();
    ASSERT_TRUE(cursor->setState("A"));
    EXPECT_TRUE(cursor->removeCursor("A"));
    EXPECT_FALSE(cursor->removeCursor("A"));
    // Removing the current state leaves the cursor with none, rather than falling back to "B"; the
    // test has to select that itself.
    EXPECT_EQ("", cursor->getCurrentStateName());
    EXPECT_TRUE(cursor->setState("B"));
    EXPECT_TRUE(b->isVisible());
    manager->reattach();
    EXPECT_FALSE(watchA.isAlive());
    // State sprites are locked, and locked entities refuse destruction. A removal that left the
    // lock on would show up as this message.
    EXPECT_EQ(std::string::npos, log().find("Trying to destroy locked entity"));
}

TEST_F(CursorTest, ReplacingAStateSpriteDestroysTheOldOne) {
    MouseCursorEntity* cursor = new MouseCursorEntity();
    SpriteEntity* first = sprite("first");
    SpriteEntity* second = sprite("second");
    LuaCheckedPtr<SpriteEntity> watchFirst(first);
    cursor->setSpriteCursor("A", first);
    ASSERT_TRUE(cursor->setState("A"));
    // The replacement happens while "A" is current, so the new sprite must become visible without
    // another setState() call.
    cursor->setSpriteCursor("A", second);
    manager->reattach();
    EXPECT_FALSE(watchFirst.isAlive());
    EXPECT_TRUE(second->isVisible());  // the current state shows its new sprite
}

// The sprite lives as long as at least one state holds it. Its holders go from A and B to B, then
// B and C, then C, then none, and only after the last removal may it be destroyed. The reattach()
// calls give a pending destruction the chance to happen before the watch is read.
TEST_F(CursorTest, ASpriteSharedByStatesLivesWhileOneHoldsIt) {
    MouseCursorEntity* cursor = new MouseCursorEntity();
    SpriteEntity* shared = sprite("shared");
    SpriteEntity* other = sprite("other");
    LuaCheckedPtr<SpriteEntity> watchShared(shared);
    cursor->setSpriteCursor("A", shared);
    cursor->setSpriteCursor("B", shared);
    ASSERT_TRUE(cursor->setState("B"));
    cursor->setSpriteCursor("A", other);  // replaced in A, still B's
    manager->reattach();
    ASSERT_TRUE(watchShared.isAlive());
    EXPECT_FALSE(shared->willBeDestroyed());
    EXPECT_TRUE(shared->isVisible());
    cursor->setSpriteCursor("C", shared);  // joins C while B shows it: stays shown
    EXPECT_TRUE(shared->isVisible());
    EXPECT_TRUE(cursor->removeCursor("B"));  // still C's
    manager->reattach();
    ASSERT_TRUE(watchShared.isAlive());
    EXPECT_TRUE(cursor->removeCursor("C"));  // nobody's now
    manager->reattach();
    EXPECT_FALSE(watchShared.isAlive());
    EXPECT_EQ(std::string::npos, log().find("Trying to destroy locked entity"));
}

// The listener is added once and counts one announcement. Destroying the cursor clears the
// listeners, so the second cursor leaves the count at 1. The lambda refers to a local variable, so
// it must not be called after this test returns.
TEST_F(CursorTest, EveryMouseCursorIsAnnouncedAndTheMouseCursorEmptiesTheNotificationWhenItGoes) {
    int announced = 0;
    CursorEntity::getOnCursorInit().add([&](CursorEntity* cursor) {
        EXPECT_NE(nullptr, cursor);
        ++announced;
    });
    MouseCursorEntity* cursor = new MouseCursorEntity();
    EXPECT_EQ(1, announced);
    // A new cursor is locked and would refuse the destruction request on the next line.
    cursor->setLocked(false);
    manager->destroyEntity(cursor);
    manager->reattach();
    new MouseCursorEntity();
    EXPECT_EQ(1, announced);
}

TEST_F(CursorTest, DesktopCursorIsOneNamedInstance) {
    CursorEntityPC* cursor = CursorEntityPC::instance();
    EXPECT_EQ(cursor, CursorEntityPC::instance());
    EXPECT_EQ("CursorEntityPC", cursor->getName());
    EXPECT_EQ(cursor, getHandledCursor());
    // While touch simulation is on, the desktop cursor no longer counts as the handled one; the
    // test turns it off again right after the check.
    INSTANCE(InputDispatcher)->setTouchSimulation(true);
    EXPECT_EQ(nullptr, getHandledCursor());  // no focus is being handled
    INSTANCE(InputDispatcher)->setTouchSimulation(false);
    // The desktop cursor goes with the entity manager. existing() is used for the check because it
    // can answer null, whereas instance() would supply a cursor. The fixture's manager pointer
    // must not be used after this line.
    Singleton<EntityManager>::destroyInstance();
    EXPECT_EQ(nullptr, CursorEntityPC::existing());
}

// Follows the pointer SDL reports as states change. A state with a system pointer sets it, and one
// without leaves the previous pointer in place. Hiding the system pointer makes the drawn cursor
// entity visible, and showing it hides the entity again.
TEST_F(CursorTest, DesktopCursorShowsTheStateSystemPointerOrItsDrawing) {
    SystemCursorHandle arrow = SystemCursors::system(SystemCursors::EArrow);
    if (!m_video || !arrow) GTEST_SKIP() << "no display with pointers";
    CursorEntityPC* cursor = CursorEntityPC::instance();
    SystemCursorHandle hand = SystemCursors::system(SystemCursors::EHand);
    ASSERT_NE(nullptr, hand);
    EXPECT_EQ(arrow, SystemCursors::system(SystemCursors::EArrow));  // made once
    EXPECT_EQ(arrow, cursor->ensureState("CursorDefault").systemCursor);
    // ensureState() returns a reference to the stored state, so the assignment changes what a
    // later setState() applies.
    cursor->ensureState("CursorActive").systemCursor = hand;
    cursor->ensureState("CursorEmpty").systemCursor = nullptr;  // no system pointer of its own

    EXPECT_TRUE(cursor->setState("CursorActive"));
    EXPECT_EQ(hand, SDL_GetCursor());
    EXPECT_FALSE(cursor->isVisible());
    EXPECT_TRUE(cursor->setState("CursorEmpty"));
    EXPECT_EQ(hand, SDL_GetCursor());  // kept
    EXPECT_TRUE(cursor->setState("CursorDefault"));
    EXPECT_EQ(arrow, SDL_GetCursor());
    // Changes the pointer behind the cursor's back. Without this the arrow would already be set,
    // and the check after the refused switch would prove nothing.
    SDL_SetCursor(hand);
    EXPECT_FALSE(cursor->setState("Unknown"));
    EXPECT_EQ(arrow, SDL_GetCursor());  // the current state's pointer again

    cursor->setVisibleSystemCursor(false);
    EXPECT_FALSE(cursor->isVisibleSystemCursor());
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_TRUE(cursor->isVisible());
    cursor->setVisibleSystemCursor(true);
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_FALSE(cursor->isVisible());
}

TEST_F(CursorTest, AForcedCustomCursorKeepsTheSystemPointerHidden) {
    QORApplicationDescriptor forced;
    forced.forceCustomCursor = true;
    // The active descriptor points at a local object, so it has to be reset to null before the
    // test returns. The checks in between are EXPECT rather than ASSERT, so a failed one does not
    // skip that reset.
    QORApplicationDescriptor::setActive(&forced);
    MouseCursorEntity* mouse = new MouseCursorEntity();
    CursorEntityPC* desktop = CursorEntityPC::instance();
    // The casts give both cursors the common base type that the braced list needs. Each is asked
    // to hide and then show the system pointer, and the second request must have no effect.
    for (CursorEntity* cursor : {static_cast<CursorEntity*>(mouse), static_cast<CursorEntity*>(desktop)}) {
        cursor->setVisibleSystemCursor(false);
        EXPECT_FALSE(cursor->isVisibleSystemCursor());
        cursor->setVisibleSystemCursor(true);
        EXPECT_FALSE(cursor->isVisibleSystemCursor());
    }
    EXPECT_TRUE(desktop->isVisible());  // the drawn cursor stays
    QORApplicationDescriptor::setActive(nullptr);
    // The same request succeeds once no descriptor is active, which shows that the setting is
    // consulted at the time of the call and not fixed when the cursor is made.
    desktop->setVisibleSystemCursor(true);
    EXPECT_TRUE(desktop->isVisibleSystemCursor());
}

// Script helpers of Cursors.lua.
void registerCursorTestBindings(lua_State* L) {
    using namespace luabind;
    // The unary plus turns each lambda into a plain function pointer for def(). A script calls
    // frame() to run reattach(), the step after which the C++ tests look for destroyed entities,
    // and reset() to drop the manager with its entities.
    module(L, "TestCursor")[
        def("reset", +[]() { Singleton<EntityManager>::destroyInstance(); }),
        def("setTouchSimulation", +[](bool on) { INSTANCE(InputDispatcher)->setTouchSimulation(on); }),
        def("frame", +[]() { INSTANCE(EntityManager)->reattach(); })
    ];
}
// Built during static initialisation, so the bindings function is handed over before main()
// starts.
QORTest::LuaTestBindings addCursorTestBindings(&registerCursorTestBindings);

}  // namespace
