// The key-frame effector on 3D entities: what each channel writes, that equal values leave the
// transform clean, a target that is not 3D, and the lifetime window on a 3D entity.
#include <gtest/gtest.h>

#include "Core/Entity/Effectors/AnimationEffector3D.h"
#include "GameObjects/3D/Entity3D.h"
#include "GameObjects/RenderedObject.h"
#include "ThreeDSupport.h"

using namespace QOREngine;
using namespace QORThreeDTest;

namespace {

// Shared setup for the tests: frame() stands in for one engine tick, and animated() supplies an
// entity in a known state with its effector already attached.
class Effector3DTest : public SceneFixture {
protected:
    // Runs one tick by hand. Reattachment comes before the update, so an attachTo() made since the
    // last tick is dealt with before dt seconds are passed down from the root.
    void frame(float dt) {
        EntityManager* manager = INSTANCE(EntityManager);
        manager->reattach();
        manager->getRoot()->update(dt);
    }
    // A clean entity at (3, 0, 0) with an effector attached.
    AnimationEffector3D* animated(Entity3D** entity) {
        *entity = new Entity3D();
        (*entity)->setPosition(Vector3(3.f, 0.f, 0.f));
        (*entity)->updateTransform(nullptr);
        AnimationEffector3D* effector = CreateAnimationEffector3D();
        effector->attachTo(*entity);
        // A zero step runs the pending attachment without using up animation time, so the steps a
        // test passes to frame() later add up from zero.
        frame(0.f);
        return effector;
    }
};

}  // namespace

// Each row lists the whole expected state, not just the keyed field, so a channel that also wrote
// to a neighbouring field would fail. The start state is position (3, 0, 0), no rotation, scale 1
// and opacity 1.
TEST_F(Effector3DTest, EachChannelWritesItsField) {
    struct Case {
        int channel;
        float value;
        Vector3 position, rotation, scale;
        float opacity;
    };
    const Vector3 one(1.f, 1.f, 1.f);
    // Channels 3 and 12 both drive rotation about z, and channel 5 sets all three scale axes at
    // once where 6, 7 and 9 set one each. The two rows for channel 4 show the upper limit on
    // opacity: 1.5 ends as 1, while 0.25 is kept.
    const Case cases[] = {
        {1, 7.f, Vector3(7.f, 0.f, 0.f), Vector3(), one, 1.f},
        {2, 3.f, Vector3(3.f, 3.f, 0.f), Vector3(), one, 1.f},  // y, although x already holds 3
        {8, 4.f, Vector3(3.f, 0.f, 4.f), Vector3(), one, 1.f},
        {3, 45.f, Vector3(3.f, 0.f, 0.f), Vector3(0.f, 0.f, 45.f), one, 1.f},  // degrees as keyed
        {12, 45.f, Vector3(3.f, 0.f, 0.f), Vector3(0.f, 0.f, 45.f), one, 1.f},
        {10, 30.f, Vector3(3.f, 0.f, 0.f), Vector3(30.f, 0.f, 0.f), one, 1.f},
        {11, 20.f, Vector3(3.f, 0.f, 0.f), Vector3(0.f, 20.f, 0.f), one, 1.f},
        {5, 2.f, Vector3(3.f, 0.f, 0.f), Vector3(), Vector3(2.f, 2.f, 2.f), 1.f},
        {6, 2.f, Vector3(3.f, 0.f, 0.f), Vector3(), Vector3(2.f, 1.f, 1.f), 1.f},
        {7, 2.f, Vector3(3.f, 0.f, 0.f), Vector3(), Vector3(1.f, 2.f, 1.f), 1.f},
        {9, 2.f, Vector3(3.f, 0.f, 0.f), Vector3(), Vector3(1.f, 1.f, 2.f), 1.f},
        {4, 1.5f, Vector3(3.f, 0.f, 0.f), Vector3(), one, 1.f},
        {4, 0.25f, Vector3(3.f, 0.f, 0.f), Vector3(), one, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        // A new entity and effector for each row, so no value written by an earlier channel
        // carries over.
        Entity3D* entity = nullptr;
        AnimationEffector3D* effector = animated(&entity);
        effector->setKey(c.channel, 0.f, c.value);
        // No frame follows before the checks: play() itself must apply the key at time 0.
        effector->play();
        EXPECT_EQ(entity->getPosition(), c.position);
        EXPECT_EQ(entity->getRotation(), c.rotation);
        EXPECT_EQ(entity->getScale(), c.scale);
        EXPECT_FLOAT_EQ(entity->getOpacity(), c.opacity);
        EXPECT_TRUE(entity->isChanged());
    }
}

TEST_F(Effector3DTest, EqualValuesLeaveTheTransformClean) {
    Entity3D* entity = nullptr;
    AnimationEffector3D* effector = animated(&entity);
    entity->setTransformDirty(false);  // its move under "gui" marked it
    entity->setChanged(false);
    // Both keys equal the x that animated() set, so the interpolated value is 3 at any time; the
    // scale key likewise equals the default of 1. The effector therefore has values to write, but
    // none that differ.
    effector->setKey(1, 0.f, 3.f);
    effector->setKey(1, 1.f, 3.f);
    effector->setKey(6, 0.f, 1.f);
    effector->play();
    frame(0.5f);
    EXPECT_FALSE(entity->isChanged());
    EXPECT_FALSE(entity->getChangedFlag());
}

// The keys turn 360 degrees in one second, so 0.25 s gives 90. The second step shows that time
// adds up across frames: 0.5 s in total gives 180.
TEST_F(Effector3DTest, KeysRunOverTimeOnA3DEntity) {
    Entity3D* entity = nullptr;
    AnimationEffector3D* effector = animated(&entity);
    effector->setKey(11, 0.f, 0.f);
    effector->setKey(11, 1.f, 360.f);
    effector->play();
    frame(0.25f);
    EXPECT_FLOAT_EQ(entity->getRotation().y, 90.f);
    frame(0.25f);
    EXPECT_FLOAT_EQ(entity->getRotation().y, 180.f);
}

TEST_F(Effector3DTest, A2DTargetGetsNothingAndOneLogRow) {
    auto* flat = new RenderedObject();
    flat->setPosition(Vector2<float>(1.f, 2.f));
    AnimationEffector3D* effector = CreateAnimationEffector3D();
    effector->attachTo(flat);
    frame(0.f);
    effector->setKey(1, 0.f, 50.f);
    effector->setKey(1, 1.f, 60.f);
    effector->play();
    // Halfway between the keys x would be 55 if the channel were applied; the position must stay
    // at (1, 2).
    frame(0.5f);
    EXPECT_EQ(flat->getPosition(), Vector2<float>(1.f, 2.f));
    const std::string log = m_log.getContent();
    const std::string row = "is not a 3D entity; its channels do nothing";
    // Has to be an ASSERT: with no such row, find() and rfind() would both return npos and the
    // comparison below would pass.
    ASSERT_NE(log.find(row), std::string::npos);
    // The first and last match are the same, so the row was logged once although both play() and a
    // frame have run.
    EXPECT_EQ(log.find(row), log.rfind(row));
    EXPECT_EQ(effector->getEntity3D(), nullptr);
}

// The second argument of setLifeTime() is an end time, not a duration: the entity is hidden at 0
// s, visible at 0.75 s and hidden again at 1.25 s, whereas a window of 0.5 + 1 would still be open
// then.
TEST_F(Effector3DTest, LifeTimeWindowShowsTheEntityOnlyInside) {
    Entity3D* entity = nullptr;
    AnimationEffector3D* effector = animated(&entity);
    int starts = 0, ends = 0;
    effector->onLifeTimeStart.add([&starts](Effector*) { ++starts; });
    effector->onLifeTimeEnd.add([&ends](Effector*) { ++ends; });
    effector->setKey(1, 0.f, 0.f);
    // The last key lies beyond the end of the window, so it is the window and not the end of the
    // animation that hides the entity.
    effector->setKey(1, 2.f, 10.f);
    effector->setLifeTime(0.5f, 1.f);
    effector->play();
    EXPECT_FALSE(entity->isVisible());
    frame(0.75f);
    EXPECT_TRUE(entity->isVisible());
    EXPECT_EQ(starts, 1);
    frame(0.5f);
    EXPECT_FALSE(entity->isVisible());
    EXPECT_EQ(ends, 1);
}

// Attaches an effector to a second entity from three starting points, checks which texts that call
// logs, then checks that the effector follows the new target's lifetime and no longer the old
// one's.
TEST_F(Effector3DTest, ReAttachingReportsItsOwnTextsAndMovesTheEffector) {
    struct Case {
        const char* name;
        bool firstIs3D;  // what the effector is on before the call (nothing when no first)
        bool hasFirst;
        // The target text is expected whenever the effector was already attached, the 3D text only
        // if that earlier target was a 3D entity.
        bool targetReported, entity3DReported;
    } cases[] = {
        {"attach", true, false, false, false},
        {"from a 3D entity to another", true, true, true, true},
        {"from a 2D object to a 3D entity", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast gives both branches of the conditional a common type, Entity*. The object is
        // created even when hasFirst is false; it is then simply never attached.
        Entity* first = c.firstIs3D ? static_cast<Entity*>(new Entity3D()) : new RenderedObject();
        auto* second = new Entity3D();
        AnimationEffector3D* effector = CreateAnimationEffector3D();
        int destroyed = 0;
        effector->onDestroy.add([&destroyed](Effector*) { ++destroyed; });
        if (c.hasFirst) effector->attachTo(first);
        frame(0.f);

        // Remembers the log length so that only text added by the next attachTo() is examined, not
        // rows from the setup or from earlier cases.
        const size_t mark = m_log.getContent().size();
        effector->attachTo(second);
        const std::string reported = m_log.getContent().substr(mark);
        EXPECT_EQ(reported.find("m_target == NULL") != std::string::npos, c.targetReported);
        EXPECT_EQ(reported.find("m_renderedObject3D == NULL") != std::string::npos, c.entity3DReported);
        // This cannot match the 3D text by accident, since there "3D" stands between the name and
        // the comparison.
        EXPECT_EQ(reported.find("m_renderedObject == NULL"), std::string::npos);
        EXPECT_EQ(reported.find("success"), std::string::npos);
        EXPECT_EQ(effector->getEntity3D(), second);

        first->destroy();  // the old target goes in the same frame: the effector has moved first
        effector->setKey(8, 0.f, 0.f);
        effector->setKey(8, 1.f, 10.f);
        effector->play();
        // The zero step handles the move and the destruction of the old target first; the 0.5 s
        // step then takes z halfway from 0 to 10, which is 5.
        frame(0.f);
        frame(0.5f);
        EXPECT_FLOAT_EQ(second->getPosition().z, 5.f);
        EXPECT_EQ(effector->m_target, second);
        // The old target's destruction must not have taken the effector with it; destroying the
        // new target below must, exactly once.
        EXPECT_EQ(destroyed, 0);
        second->destroy();
        frame(0.f);
        EXPECT_EQ(destroyed, 1);
    }
}
