// 3D entities without a window: setters and the dirty flag, opacity, the pre-render pass with its
// cut for hidden and transparent entities, composition under 3D and 2D parents, and track replay.
#include <gtest/gtest.h>

#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/Entity3D.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/RenderedObject.h"
#include "ThreeDSupport.h"

using namespace QOREngine;
using namespace QORThreeDTest;

namespace {

// Checks how 3D entities keep their transform, opacity and parent links, without opening a window.
// Most tests build entities with new, link them with attachTo, let EntityManager's reattach put
// the links into effect, and then call updateGlobalState on the topmost entity. That one call
// hands matrix and opacity down the tree, so the results are read from the children. The replay
// tests drive updateSelf instead, where an AnimationTrack supplies the world matrix. Setters only
// record a change, so a world matrix is current only after the next pass.
class Entity3DTest : public SceneFixture {
protected:
    // A clean entity at position (5, 0, 0).
    Entity3D* cleanEntity() {
        auto* entity = new Entity3D();
        // x is 5 while y stays 0, so the setY(5) case would look unchanged if y were compared with
        // the wrong axis.
        entity->setPosition(Vector3(5.f, 0.f, 0.f));
        entity->updateTransform(nullptr);
        // The flag is cleared last, because setPosition above has just raised it.
        entity->setChanged(false);
        return entity;
    }
};

}  // namespace

TEST_F(Entity3DTest, SettersMarkTheTransformDirtyOnlyOnChange) {
    struct Case {
        const char* label;
        // Lambdas without captures convert to plain function pointers, so the table needs no
        // std::function.
        void (*apply)(Entity3D&);
        bool dirty;
    };
    const Case cases[] = {
        {"setY equal to the stored y", [](Entity3D& e) { e.setY(0.f); }, false},
        {"setY different while x differs", [](Entity3D& e) { e.setY(5.f); }, true},
        {"setX equal", [](Entity3D& e) { e.setX(5.f); }, false},
        {"setPosition same vector", [](Entity3D& e) { e.setPosition(Vector3(5.f, 0.f, 0.f)); }, false},
        {"setPosition new vector", [](Entity3D& e) { e.setPosition(Vector3(5.f, 0.f, 1.f)); }, true},
        {"setScale same", [](Entity3D& e) { e.setScale(Vector3(1.f, 1.f, 1.f)); }, false},
        {"setScaleZ different", [](Entity3D& e) { e.setScaleZ(2.f); }, true},
        {"setRotation same", [](Entity3D& e) { e.setRotation(Vector3()); }, false},
        {"setRotationX different", [](Entity3D& e) { e.setRotationX(30.f); }, true},
        {"setOpacity same value", [](Entity3D& e) { e.setOpacity(1.f); }, true},
        {"setVisible same value", [](Entity3D& e) { e.setVisible(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Entity3D* entity = cleanEntity();
        // Without this guard an entity that starts dirty would pass each case expecting true.
        ASSERT_FALSE(entity->isChanged());
        c.apply(*entity);
        EXPECT_EQ(entity->isChanged(), c.dirty);
        EXPECT_EQ(entity->getChangedFlag(), c.dirty);
    }
    Entity3D* entity = cleanEntity();
    entity->setY(5.f);
    // Only y may move: (5, 0, 0) becomes (5, 5, 0).
    EXPECT_EQ(entity->getPosition(), Vector3(5.f, 5.f, 0.f));
}

TEST_F(Entity3DTest, OpacityIsClampedAndNewEntitiesHangUnderGui) {
    auto* entity = new Entity3D();
    // NaN fails every ordered comparison, so a clamp has to be written with it in mind; here it
    // must come out as 0.
    const float cases[][2] = {{1.5f, 1.f}, {-0.2f, 0.f}, {0.4f, 0.4f}, {NAN, 0.f}};
    for (const auto& c : cases) {
        entity->setOpacity(c[0]);
        EXPECT_FLOAT_EQ(entity->getOpacity(), c[1]);
    }
    EXPECT_EQ(entity->getName(), "Entity3D");
    // An entity attached to nothing gets its default parent here, so getParent is read only
    // afterwards.
    INSTANCE(EntityManager)->reattach();
    EXPECT_EQ(entity->getParent(), INSTANCE(EntityManager)->getGuiRoot());
    EXPECT_TRUE(entity->isOfKind(QORKindEntity3D));
    EXPECT_TRUE(entity->isOfKind(QORKindEntity));
    EXPECT_FALSE(entity->isOfKind(QORKindRenderedObject3D));
}

TEST_F(Entity3DTest, WorldMatrixIsScaleRotationTranslationThenParent) {
    auto* parent = new Entity3D();
    auto* child = new Entity3D();
    child->attachTo(parent);
    INSTANCE(EntityManager)->reattach();
    parent->setPosition(Vector3(10.f, 0.f, 0.f));
    child->setScale(Vector3(2.f, 2.f, 2.f));
    child->setRotation(Vector3(0.f, 0.f, 90.f));
    child->setPosition(Vector3(0.f, 1.f, 0.f));
    parent->updateGlobalState(nullptr, 1.f, false);
    // (1, 0, 0): scaled to (2, 0, 0), turned to (0, 2, 0), moved to (0, 3, 0), then by the parent.
    const Vector3 p = child->getWorldMatrix().transformPoint(Vector3(1.f, 0.f, 0.f));
    EXPECT_NEAR(p.x, 10.f, 1e-5);
    // The order shows in y: moving before turning would take (2, 0, 0) to (2, 1, 0) and then to
    // (-1, 2, 0), giving 2 instead of 3.
    EXPECT_NEAR(p.y, 3.f, 1e-5);
    EXPECT_NEAR(p.z, 0.f, 1e-5);
    EXPECT_FALSE(child->isWorldMatrixDirty());

    // A parent's change reaches the child through the changed flag.
    parent->setX(20.f);
    // The child's own setters were not called, so its x can go from 10 to 20 only through the
    // parent.
    parent->updateGlobalState(nullptr, 1.f, false);
    EXPECT_NEAR(child->getWorldMatrix().transformPoint(Vector3(1.f, 0.f, 0.f)).x, 20.f, 1e-5);
}

TEST_F(Entity3DTest, NearlyTransparentOrHiddenEntitiesStopThePass) {
    auto* parent = new Entity3D();
    auto* child = new Entity3D();
    child->attachTo(parent);
    INSTANCE(EntityManager)->reattach();
    parent->updateGlobalState(nullptr, 1.f, false);
    // Held by value, so later passes cannot alter the matrix compared below.
    const Matrix44 before = parent->getWorldMatrix();

    parent->setOpacity(0.01f);
    parent->setPosition(Vector3(3.f, 0.f, 0.f));
    child->setPosition(Vector3(1.f, 0.f, 0.f));
    parent->updateGlobalState(nullptr, 1.f, false);
    // The opacity is stored even though the pass stops at this entity; only the matrix and the
    // children are skipped.
    EXPECT_FLOAT_EQ(parent->getWorldOpacity(), 0.01f);
    EXPECT_EQ(parent->getWorldMatrix(), before);  // kept
    EXPECT_TRUE(child->isWorldMatrixDirty());     // not visited

    // The opacity goes back above the cut, which leaves visibility as the only reason for the next
    // pass to stop.
    parent->setOpacity(0.5f);
    parent->setVisible(false);
    parent->updateGlobalState(nullptr, 1.f, false);
    EXPECT_TRUE(child->isWorldMatrixDirty());
    parent->setVisible(true);
    parent->updateGlobalState(nullptr, 0.5f, false);
    // 0.5 passed in times the parent's 0.5 gives 0.25, and the child's untouched opacity of 1
    // keeps it.
    EXPECT_FLOAT_EQ(child->getWorldOpacity(), 0.25f);
    // 3 from the parent plus 1 from the child: positions set while the pass was cut are still
    // pending and get applied now.
    EXPECT_NEAR(child->getWorldMatrix().m[12], 4.f, 1e-5);
}

TEST_F(Entity3DTest, UnderA2DObjectOnlyDrawn3DObjectsKeepItsMatrix) {
    auto* flat = new RenderedObject();
    Matrix44 flatWorld;
    flatWorld.translate3D(Vector3(100.f, 0.f, 0.f));
    auto* plain = new Entity3D();
    auto* drawn = new RenderedObject3D();
    plain->attachTo(flat);
    drawn->attachTo(flat);
    INSTANCE(EntityManager)->reattach();
    // Each object gets the 2D matrix directly, so flat itself never needs a pass.
    plain->updateGlobalState(&flatWorld, 1.f, false);
    drawn->updateGlobalState(&flatWorld, 1.f, false);
    EXPECT_EQ(plain->getWorldMatrix(), Matrix44());
    EXPECT_FLOAT_EQ(drawn->getWorldMatrix().m[12], 100.f);
}

TEST_F(Entity3DTest, TrackReplayTakesAKeyFrameEveryThirtiethOfASecond) {
    auto track = std::make_shared<AnimationTrack>();
    // The x translation equals the frame number, so m[12] tells which frame is shown.
    for (int i = 0; i < 3; ++i) track->addFrame(Matrix44::translation(Vector3(static_cast<float>(i), 0.f, 0.f)));
    auto* entity = new Entity3D();
    entity->setAnimationTrack(track);
    // Frame times of 0.01 s: the first key frame (the track's frame 1) on the fourth update.
    for (int update = 1; update <= 3; ++update) {
        // Three updates add up to 0.03 s, short of 1/30 s (about 0.0333); the fourth reaches 0.04
        // s and steps.
        entity->updateSelf(0.01f);
        EXPECT_EQ(entity->getWorldMatrix(), Matrix44()) << update;
    }
    entity->updateSelf(0.01f);
    EXPECT_FLOAT_EQ(entity->getWorldMatrix().m[12], 1.f);
    // Large steps take one frame per update.
    entity->updateSelf(0.05f);
    EXPECT_FLOAT_EQ(entity->getWorldMatrix().m[12], 2.f);
    entity->updateSelf(0.05f);
    // The track has three frames, so the step after frame 2 wraps to frame 0.
    EXPECT_FLOAT_EQ(entity->getWorldMatrix().m[12], 0.f);

    // The entity shares the track: it outlives every other holder.
    std::weak_ptr<AnimationTrack> weak = track;
    track.reset();
    // This also steps from frame 0 to frame 1, which is why the matrix still holds 1 after the
    // empty track below.
    entity->updateSelf(0.05f);
    EXPECT_FALSE(weak.expired());
    // An empty track gives nothing to copy.
    entity->setAnimationTrack(std::make_shared<AnimationTrack>());
    entity->updateSelf(1.f);
    EXPECT_FLOAT_EQ(entity->getWorldMatrix().m[12], 1.f);
    // Setting the new track dropped the entity's reference, the last one left to the old track.
    EXPECT_TRUE(weak.expired());
}

TEST(AnimationTrackTest, NextFrameStepsFirstAndWraps) {
    AnimationTrack track;
    EXPECT_EQ(track.nextFrame(), nullptr);
    // The failed call must not move the index, or the sequence below would start elsewhere.
    EXPECT_EQ(track.m_frameIndex, 0);
    for (int i = 0; i < 3; ++i) track.addFrame(Matrix44::translation(Vector3(static_cast<float>(i), 0.f, 0.f)));
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) shown.push_back(static_cast<int>(track.nextFrame()->m_matrix.m[12]));
    // The index moves before the frame is returned: from 0 it gives 1, then 2, wraps to 0, and
    // gives 1 again. Frame 0 is therefore not the first one shown.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));

    Animation animation;
    auto first = std::make_shared<AnimationTrack>();
    animation.addTrack(first);
    // A null track is dropped, so the count stays 1 and index 1 is out of range below.
    animation.addTrack(nullptr);
    EXPECT_EQ(animation.getTrackCount(), 1);
    EXPECT_EQ(animation.getTrack(0), first);
    EXPECT_EQ(animation.getTrack(-1), nullptr);
    EXPECT_EQ(animation.getTrack(1), nullptr);
}
