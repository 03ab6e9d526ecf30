// Key-frame effectors on rendered objects in a live tree: key tables, run ends, loop and
// ping-pong turns, the lifetime window and re-attachment to another entity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/Entity/Effectors/AnimationEffector.h"
#include "scene/SceneTestSupport.h"

using namespace QOREngine;
using namespace QORSceneTest;

namespace {

// Tests drive time through frame(dt) and read the outcome from the object itself or from `rec`,
// which keeps event names in the order they fired. Most lengths are fractions such as 0.25 or
// 0.125, which floats hold exactly, so a sum of frames can land right on a key or on the duration.
class AnimationEffectorTest : public SceneTest {
protected:
    // A box in the game root with an effector attached and the deferred attachments carried out.
    AnimationEffector* animated(RenderedObject** object, const std::string& name = "box") {
        *object = box(name, game, 0.0f, 0.0f, 10.0f, 10.0f);
        AnimationEffector* effector = CreateAnimationEffector();
        effector->attachTo(*object);
        // The zero-length frame carries out the pending attachment without moving the effector's
        // clock, so a test still starts at time 0.
        frame(0.0f);
        return effector;
    }
    // A watched box whose x runs from 0 to `end` over `duration` seconds.
    AnimationEffector* watchedRamp(RenderedObject** object, float duration = 1.0f, float end = 10.0f) {
        // The ramp comes back attached and watched but not played; a caller that expects "start"
        // in the record has to call play() itself, after any change of mode or lifetime.
        AnimationEffector* effector = animated(object);
        watch(effector);
        effector->setKey(1, 0.0f, 0.0f);
        effector->setKey(1, duration, end);
        return effector;
    }
    // All four handlers write to the same record, so joined() shows the order between run events
    // and lifetime events as well as their number.
    void watch(AnimationEffector* effector) {
        effector->onStart.add([this](Effector*) { rec.add("start"); });
        effector->onFinish.add([this](Effector*) { rec.add("finish"); });
        effector->onLifeTimeStart.add([this](Effector*) { rec.add("lifeStart"); });
        effector->onLifeTimeEnd.add([this](Effector*) { rec.add("lifeEnd"); });
    }
};

// Keys are copied in their stored order and without filtering, so a comparison also catches wrong
// sorting and duplicates that were left in.
std::vector<std::pair<float, float>> keysOf(const AnimationEffector* effector, int channel) {
    std::vector<std::pair<float, float>> out;
    for (const AnimationKey& k : effector->getChannel(channel)->keys) out.emplace_back(k.time, k.value);
    return out;
}

using Keys = std::vector<std::pair<float, float>>;

}  // namespace

// A key at time 0 replaces the negative ones by interpolation: from (-1, 0) to (1, 10), time 0
// lies halfway and gets 5. With several negative keys the last one before 0 counts: (-2, 0) and
// (2, 8) give 4, and (-3, 7) has no influence. Without a key at or after 0 there is nothing to
// interpolate towards, and the table stays as it was.
TEST_F(AnimationEffectorTest, KeyTablesNormalizeInTimeOrder) {
    struct Case {
        const char* name;
        Keys set;
        Keys expected;
    } cases[] = {
        {"out of order", {{2, 20}, {0, 0}, {1, 10}}, {{0, 0}, {1, 10}, {2, 20}}},
        {"negative time interpolated at 0", {{-1, 0}, {1, 10}}, {{0, 5}, {1, 10}}},
        {"several negative keys", {{-3, 7}, {-2, 0}, {2, 8}}, {{0, 4}, {2, 8}}},
        {"a key at 0 kept, earlier ones dropped", {{-1, 3}, {0, 1}, {1, 2}}, {{0, 1}, {1, 2}}},
        {"all negative stay", {{-2, 1}, {-1, 2}}, {{-2, 1}, {-1, 2}}},
        {"duplicate time keeps the last value", {{1, 10}, {0, 0}, {1, 30}}, {{0, 0}, {1, 30}}},
    };
    for (const Case& c : cases) {
        AnimationEffector* effector = CreateAnimationEffector();
        for (const auto& k : c.set) effector->setKey(1, k.first, k.second);
        effector->normalizeKeys();
        EXPECT_EQ(keysOf(effector, 1), c.expected) << c.name;
        // The effector was not attached to an entity, so none takes it along at its own end; each
        // case destroys its own.
        effector->destroy();
    }
}

// Channel 1 drives x and channel 2 drives y. Both run on the same clock, but the smooth channel
// interpolates (0.25 of the way to 100 is 25), while the stepped one keeps the value of the last
// key reached.
TEST_F(AnimationEffectorTest, SmoothAndSteppedChannelsOverAForwardRun) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = animated(&object);
    effector->setKey(1, 0.0f, 0.0f);
    effector->setKey(1, 1.0f, 100.0f);
    effector->setKey(2, 0.0f, 5.0f);
    effector->setKey(2, 0.5f, 7.0f);
    effector->setKey(2, 1.0f, 9.0f);
    effector->setSmoothMode(2, false);
    effector->play();
    // play() writes the values at time 0 at once; no frame has to pass before the object shows
    // them.
    EXPECT_EQ(object->getX(), 0.0f);
    EXPECT_EQ(object->getY(), 5.0f);
    frame(0.25f);
    EXPECT_FLOAT_EQ(object->getX(), 25.0f);
    EXPECT_EQ(object->getY(), 5.0f);  // held
    frame(0.125f);
    EXPECT_FLOAT_EQ(object->getX(), 37.5f);
    EXPECT_EQ(object->getY(), 5.0f);
    // 0.25 + 0.125 + 0.125 is exactly 0.5 in floats, so this frame lands on the key rather than
    // beside it. A step takes effect at its key's time, not after it.
    frame(0.125f);  // t = 0.5 reaches the second key
    EXPECT_EQ(object->getY(), 7.0f);
    frame(0.25f);
    EXPECT_EQ(object->getY(), 7.0f);
    EXPECT_FLOAT_EQ(object->getX(), 75.0f);
}

TEST_F(AnimationEffectorTest, AFrameOnTheDurationIsNotYetTheEnd) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = watchedRamp(&object);
    effector->setKey(5, 0.0f, 2.0f);  // a single key: applied by play and at the end only
    effector->play();
    EXPECT_EQ(object->getScale().x, 2.0f);
    // The scale is changed by hand to reveal who writes it: it stays 3 through the frames of the
    // run and returns to the key's 2 when the finish applies the final values.
    object->setScale(Vector2f(3.0f, 3.0f));
    frame(0.5f);
    frame(0.5f);  // t == duration
    EXPECT_EQ(rec.joined(), "start");
    EXPECT_FALSE(effector->isPaused());
    EXPECT_EQ(object->getX(), 10.0f);
    EXPECT_EQ(object->getScale().x, 3.0f);
    frame(0.25f);
    EXPECT_EQ(rec.joined(), "start finish");
    EXPECT_TRUE(effector->isPaused());
    EXPECT_EQ(effector->getCurTime(), 1.0f);  // the overshoot is dropped
    EXPECT_EQ(object->getScale().x, 2.0f);
    // A further frame on the paused effector must not report the finish a second time.
    frame(0.25f);
    EXPECT_EQ(rec.joined(), "start finish");
}

// 0.75 + 0.5 is 1.25, but the 0.25 beyond the duration is dropped and the run starts again at
// exactly 0. Each restart fires onStart once and onFinish stays silent, so a script that counts
// runs in a loop has to listen to onStart.
TEST_F(AnimationEffectorTest, LoopRestartsAtZeroAndALongFrameWrapsOnce) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = watchedRamp(&object);
    effector->setMode(AnimationEffector::EModeLoop);
    effector->play();
    frame(0.75f);
    frame(0.5f);  // past the end: back to the start, not to 0.25
    EXPECT_EQ(effector->getCurTime(), 0.0f);
    EXPECT_EQ(object->getX(), 0.0f);
    EXPECT_EQ(rec.joined(), "start start");
    frame(10.5f);  // many durations in one frame: one restart, no spinning
    EXPECT_EQ(effector->getCurTime(), 0.0f);
    EXPECT_EQ(rec.joined(), "start start start");
    frame(0.5f);
    EXPECT_FLOAT_EQ(object->getX(), 5.0f);
    EXPECT_FALSE(effector->isPaused());
}

// With a frame of 0.25 the time reaches 1.0 on the fourth frame. The fifth would pass it, so it
// turns and stays at 10, which is why 10 appears twice; the tenth does the same at 0. The two
// "start" entries come from play() and from the turn at the start, and no finish is reported.
TEST_F(AnimationEffectorTest, PingPongTurnsAndFiresOnStartOnlyAtTheStart) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = watchedRamp(&object);
    effector->setMode(AnimationEffector::EModePingPong | AnimationEffector::EModeLoop);
    effector->play();
    std::vector<float> xs;
    for (int i = 0; i < 12; ++i) {
        frame(0.25f);
        xs.push_back(object->getX());
    }
    // Up, the turn at the end (to the finish), down, the turn at the start (fires onStart), up.
    const std::vector<float> expected = {2.5f, 5.0f, 7.5f, 10.0f, 10.0f, 7.5f, 5.0f, 2.5f, 0.0f, 0.0f, 2.5f, 5.0f};
    // Quarters of 10 are exact in binary floats, so the two lists can be compared without a
    // tolerance.
    EXPECT_EQ(xs, expected);
    EXPECT_EQ(rec.joined(), "start start");
    EXPECT_EQ(effector->getMode(), AnimationEffector::EModePingPong);  // the loop flag went at the turn
}

// A backwards run starts at the duration and counts down to 0. The duration is 1.0, from channel
// 4, so after 0.25 the time is 0.75: opacity is 0.75, and x, whose last key is at 0.5, still holds
// 10.
TEST_F(AnimationEffectorTest, BackwardsRunEndsAtTheFirstKeys) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = animated(&object);
    watch(effector);
    effector->setKey(4, 0.0f, 0.0f);
    effector->setKey(4, 1.0f, 1.0f);
    effector->setKey(1, 0.0f, 0.0f);
    effector->setKey(1, 0.5f, 10.0f);  // ends before the duration: held, never extrapolated
    effector->setMode(AnimationEffector::EModeBackwards);
    effector->play();
    EXPECT_EQ(object->getOpacity(), 1.0f);
    frame(0.25f);
    EXPECT_FLOAT_EQ(object->getOpacity(), 0.75f);
    EXPECT_EQ(object->getX(), 10.0f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(object->getOpacity(), 0.25f);
    // The time would go from 0.25 to -0.25; it is held at 0, the first keys are applied, and the
    // finish is reported as in a forward run.
    frame(0.5f);
    EXPECT_EQ(rec.joined(), "start finish");
    EXPECT_EQ(object->getOpacity(), 0.0f);
    EXPECT_EQ(object->getX(), 0.0f);
    EXPECT_EQ(effector->getCurTime(), 0.0f);
}

TEST_F(AnimationEffectorTest, LifeTimeWindowShowsTheTargetOnlyInside) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = watchedRamp(&object, 2.0f, 20.0f);
    effector->setLifeTime(0.5f, 1.0f);
    effector->setMode(AnimationEffector::EModeLoop);
    effector->play();
    // Time 0 lies before the window, so play() itself already hides the target.
    EXPECT_FALSE(object->isVisible());
    std::string visibility;
    for (int i = 0; i < 9; ++i) {  // 0.25 .. 2.0 then the restart
        frame(0.25f);
        visibility += object->isVisible() ? "V" : "-";
    }
    EXPECT_EQ(visibility, "-VVV----" "-");
    // Entered once per run; the end fires once, then its listeners are gone.
    EXPECT_EQ(rec.joined(), "start lifeStart lifeEnd start");
    // The second run enters the window again and reports lifeStart, but its end adds no lifeEnd,
    // since those listeners were dropped after the first delivery. Hiding the target does not
    // depend on them.
    frame(0.5f);
    EXPECT_TRUE(object->isVisible());
    frame(0.75f);
    EXPECT_FALSE(object->isVisible());
    EXPECT_EQ(rec.joined(), "start lifeStart lifeEnd start lifeStart");
    EXPECT_EQ(effector->getDuration(), 2.0f);
}

// A window that ends at 5 stretches the duration beyond the last key at 3. Removing that key and
// shortening the window to 1 leaves the duration at 5, although getLifeTimeEnd() follows the new
// value.
TEST_F(AnimationEffectorTest, LifeTimeRaisesTheDurationWhichNeverShrinks) {
    AnimationEffector* effector = CreateAnimationEffector();
    effector->setKey(1, 3.0f, 1.0f);
    effector->setLifeTime(0.0f, 5.0f);
    EXPECT_EQ(effector->getDuration(), 5.0f);
    effector->removeKeyAt(1, 3.0f);
    effector->setLifeTime(0.0f, 1.0f);
    EXPECT_EQ(effector->getDuration(), 5.0f);
    EXPECT_EQ(effector->getLifeTimeEnd(), 1.0f);
}

// An attachTo call takes effect for queries at once, while the entities' effector lists change in
// the next frame. The cases vary what happens to the old target around that frame; throughout, the
// effector must survive, belong to one entity and be destroyed with that one.
TEST_F(AnimationEffectorTest, ReAttachingReportsAndMovesTheEffector) {
    enum Destroy { Keep, OldInSameFrame, OldAfterMove };
    struct Case {
        const char* name;
        bool firstAttachDone;  // attached to the first box (and carried out) before the call
        bool toSame;           // the call names the box it is on
        Destroy destroy;
        bool reported;
    } cases[] = {
        {"attach", false, false, Keep, false},
        {"re-attach to another entity", true, false, Keep, true},
        {"re-attach to the same entity", true, true, Keep, true},
        {"re-attach, old target destroyed in the same frame", true, false, OldInSameFrame, true},
        {"re-attach, old target destroyed after the move", true, false, OldAfterMove, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderedObject* first = box("first", game, 0.0f, 0.0f, 10.0f, 10.0f);
        RenderedObject* second = box("second", game, 0.0f, 0.0f, 10.0f, 10.0f);
        AnimationEffector* effector = CreateAnimationEffector();
        int destroyed = 0;
        // The counter belongs to one turn of the loop; the effector is destroyed with its entity
        // before the turn ends, so the captured reference stays valid for as long as it is used.
        effector->onDestroy.add([&destroyed](Effector*) { ++destroyed; });
        if (c.firstAttachDone) effector->attachTo(first);
        frame(0.0f);
        RenderedObject* expected = c.toSame || !c.firstAttachDone ? first : second;
        RenderedObject* other = expected == first ? second : first;

        // The log grows over all cases, so its length is noted first and the checks below look at
        // the text added by this one call.
        const size_t mark = log().text().size();
        effector->attachTo(c.toSame || !c.firstAttachDone ? first : second);
        const std::string reported = log().text().substr(mark);
        EXPECT_EQ(reported.find("m_renderedObject == NULL") != std::string::npos, c.reported);
        EXPECT_EQ(reported.find("m_compositionElement == NULL"), std::string::npos);  // plain boxes
        EXPECT_EQ(reported.find("success"), std::string::npos);
        // From the call on, the new entity is the one animated and answered.
        EXPECT_EQ(effector->getTarget(), expected);
        EXPECT_EQ(effector->getAnimatedEntity(), expected);

        // Here the old box goes while the move is still pending. The effector must not be
        // destroyed along with it, which the zero count after the frame confirms.
        if (c.destroy == OldInSameFrame) first->destroy();
        frame(0.0f);
        if (c.destroy == OldAfterMove) {
            first->destroy();
            frame(0.0f);
        }
        EXPECT_EQ(destroyed, 0);
        // m_target is read after the frame, when the deferred move has been carried out, unlike
        // getTarget() above, which already answers with the pending entity.
        EXPECT_EQ(effector->m_target, expected);
        // Exactly one entry: attaching again to the same box must not list the effector twice.
        EXPECT_EQ(std::count(expected->getEffectors().begin(), expected->getEffectors().end(), effector), 1);
        // In the two destroy cases `other` is the box that was destroyed, so its pointer may be
        // used only when the case keeps both boxes.
        if (c.destroy == Keep) {
            EXPECT_FALSE(other->hasEffectors());
        }

        effector->setKey(1, 0.0f, 0.0f);
        effector->setKey(1, 1.0f, 10.0f);
        effector->play();
        frame(0.5f);
        EXPECT_FLOAT_EQ(expected->getX(), 5.0f);
        if (c.destroy == Keep) {
            EXPECT_EQ(other->getX(), 0.0f);
        }
        // 0.5 + 1.0 passes the duration of 1.0, so the run ends on its last key and pauses.
        frame(1.0f);
        EXPECT_FLOAT_EQ(expected->getX(), 10.0f);
        EXPECT_TRUE(effector->isPaused());

        expected->destroy();
        frame(0.0f);
        EXPECT_EQ(destroyed, 1);  // deleted once, with the entity it moved to
        if (c.destroy == Keep) {
            other->destroy();
            frame(0.0f);
        }
    }
}

// Between attachTo and the next frame the requested entity already receives values. A second
// attachTo in that gap replaces the request, so after the frame the first box lists no effector at
// all.
TEST_F(AnimationEffectorTest, APendingAttachmentIsAlreadyTheAnimatedEntity) {
    RenderedObject* object = box("box", game, 0.0f, 0.0f, 10.0f, 10.0f);
    frame(0.0f);
    AnimationEffector* effector = CreateAnimationEffector();
    EXPECT_EQ(effector->getAnimatedEntity(), nullptr);
    effector->setKey(1, 0.0f, 4.0f);
    effector->attachTo(object);
    effector->play();  // before the deferred attachment: the values reach the entity
    EXPECT_EQ(object->getX(), 4.0f);
    RenderedObject* other = box("other", game, 0.0f, 0.0f, 10.0f, 10.0f);
    effector->attachTo(other);  // replaces the pending request
    EXPECT_TRUE(log().contains("m_renderedObject == NULL"));
    // setToStart() writes the first key's value, 4, to the new box, which shows that the output
    // has moved over before the frame does.
    effector->setToStart();
    EXPECT_EQ(other->getX(), 4.0f);
    frame(0.0f);
    EXPECT_EQ(effector->getTarget(), other);
    EXPECT_FALSE(object->hasEffectors());
}

// Channels run from 1 to 12, and a bad one is refused with false and a log line. A NaN time is
// refused too; it compares false with every number, so it could not be put in time order.
TEST_F(AnimationEffectorTest, BadChannelsAndTargetsThatAreNotDrawnAreHarmless) {
    AnimationEffector* effector = CreateAnimationEffector();
    EXPECT_FALSE(effector->setKey(0, 0.0f, 1.0f));
    EXPECT_FALSE(effector->setKey(13, 0.0f, 1.0f));
    EXPECT_FALSE(effector->setSmoothMode(-4, true));
    EXPECT_FALSE(effector->setKey(1, std::nanf(""), 1.0f));
    EXPECT_TRUE(log().contains("channel 13 is outside 1..12"));
    EXPECT_TRUE(effector->setKey(12, 1.0f, 1.0f));  // a 3D channel: no effect on a 2D target
    // A plain entity has no position or visibility for the effector to drive, yet the clock must
    // still run: six frames of 0.25 make 1.5, past the duration of 1.0, and the effector pauses as
    // usual.
    Entity* plain = entity("plain", game);
    effector->setKey(1, 0.0f, 1.0f);
    effector->setKey(1, 1.0f, 2.0f);
    effector->setLifeTime(0.25f, 0.5f);
    effector->attachTo(plain);
    effector->play();
    for (int i = 0; i < 6; ++i) frame(0.25f);
    EXPECT_TRUE(effector->isPaused());
}

// In screen mode a key names the value seen on the screen, and the effector converts it to one
// local to the parent. With the parent at x 100 and scale 2, x 120 becomes (120 - 100) / 2 = 10
// and scale 3 becomes 1.5.
TEST_F(AnimationEffectorTest, ScreenKeysModeSetsScreenValuesUnderAParent) {
    RenderedObject* parent = box("parent", game, 100.0f, 50.0f, 10.0f, 10.0f);
    parent->setScale(Vector2f(2.0f, 2.0f));
    RenderedObject* child = box("child", parent, 0.0f, 0.0f, 10.0f, 10.0f);
    frame(0.0f);
    AnimationEffector* effector = CreateAnimationEffector();
    effector->attachTo(child);
    effector->setKeysMode(AnimationEffector::EKeysModeScreen);
    effector->setKey(1, 0.0f, 120.0f);
    effector->setKey(5, 0.0f, 3.0f);
    // Rotation keys are in radians, while getRotationDeg() answers in degrees.
    effector->setKey(3, 0.0f, static_cast<float>(M_PI / 2));
    effector->play();
    EXPECT_FLOAT_EQ(child->getX(), 10.0f);
    EXPECT_FLOAT_EQ(child->getScale().x, 1.5f);
    EXPECT_NEAR(child->getRotationDeg(), 90.0f, 1e-4);
}

// The clock of an attached effector runs without play(), but onStart is not fired, so listeners
// cannot rely on it for such a run.
TEST_F(AnimationEffectorTest, AnEffectorAttachedWithoutPlayRunsFromTimeZero) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = watchedRamp(&object);
    frame(0.5f);
    EXPECT_FLOAT_EQ(object->getX(), 5.0f);
    EXPECT_EQ(rec.joined(), "");
}

// The first frame reaches the duration of 0.5, which is not yet the end; the second passes it and
// destroys the effector. From then on the pointer must not be used, so the checks go through the
// counter and the object.
TEST_F(AnimationEffectorTest, DestroysItselfWhenTheRunEnds) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = animated(&object);
    effector->setKey(1, 0.0f, 0.0f);
    effector->setKey(1, 0.5f, 1.0f);
    effector->setDestroysOnEnd(true);
    int destroyed = 0;
    effector->onDestroy.add([&destroyed](Effector*) { ++destroyed; });
    effector->play();
    frame(0.5f);
    frame(0.5f);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(object->hasEffectors());
}

// Channel 6 drives the x scale and channel 7 the y scale. The single key on channel 7 is applied
// by play() and y then keeps 2 while x moves halfway from 1 to 3.
TEST_F(AnimationEffectorTest, ScaleAxisChannelsMoveOneAxisEach) {
    RenderedObject* object = nullptr;
    AnimationEffector* effector = animated(&object);
    effector->setKey(6, 0.0f, 1.0f);
    effector->setKey(6, 1.0f, 3.0f);
    effector->setKey(7, 0.0f, 2.0f);
    effector->play();
    EXPECT_EQ(object->getScale(), Vector2f(1.0f, 2.0f));
    frame(0.5f);
    EXPECT_FLOAT_EQ(object->getScale().x, 2.0f);
    EXPECT_EQ(object->getScale().y, 2.0f);
}
