// The entity manager's deferred-operation points: what happens at once, what waits, and in
// which order the steps of one pass run.
#include <functional>

#include "SceneTestSupport.h"

namespace QORSceneTest {

namespace {

// Makes an entity whose onDestroy is recorded as "destroy:<name>".
Entity* recorded(Recorder& rec, Entity* e) {
    // The handler keeps a reference to the recorder, which must therefore outlive the entity. The
    // name is read when the event fires, so a later setName would show up in the record.
    e->onDestroy.add([&rec](Entity* self) { rec.add("destroy:" + self->getName()); });
    return e;
}

}  // namespace

// The using declarations make these inherited members public, so that the lambdas in the case
// tables can reach them through a DeferredOperationsTest reference.
class DeferredOperationsTest : public SceneTest {
public:
    using SceneTest::entity;
    using SceneTest::frame;
    using SceneTest::rec;
};

struct DeferredCase {
    const char* name;
    // Builds the situation (running frames itself where needed); the recorder is compared with
    // the expected text after one more frame.
    std::function<void(DeferredOperationsTest&, Entity* game, Recorder& rec)> act;
    // The recorded events in order, joined by single spaces.
    const char* expected;
};

TEST_F(DeferredOperationsTest, OrderWithinOneFrameTable) {
    const DeferredCase cases[] = {
        {"destroy parent then child: both once, parent first",
         [](DeferredOperationsTest& t, Entity* game, Recorder& rec) {
             Entity* p = recorded(rec, t.entity("P", game));
             Entity* c = recorded(rec, t.entity("C", p));
             // Carries out the pending attachments first, so that the destroy calls below act on
             // entities that already hang in the live tree.
             t.frame();
             p->destroy();
             // C is doomed twice, by its own request and as P's child. The expected text allows
             // just one "destroy:C", so the two ways must not both delete it.
             c->destroy();
         },
         "destroy:P destroy:C"},
        {"a child destroyed directly twice is deleted once",
         [](DeferredOperationsTest& t, Entity* game, Recorder& rec) {
             Entity* c = recorded(rec, t.entity("C", game));
             t.frame();
             EXPECT_TRUE(INSTANCE(EntityManager)->destroyEntity(c));
             // Asking again for an entity that is already scheduled still answers true, but adds
             // no second deletion.
             EXPECT_TRUE(INSTANCE(EntityManager)->destroyEntity(c));
         },
         "destroy:C"},
        {"destroy requested from onDestroy during the destruction step runs in the same pass",
         [](DeferredOperationsTest& t, Entity* game, Recorder& rec) {
             Entity* a = recorded(rec, t.entity("A", game));
             Entity* b = recorded(rec, t.entity("B", game));
             t.frame();
             // B is requested while A's deletion is already running. Just one frame follows, so
             // "destroy:B" appears only if the running pass also picks up requests made during it.
             a->onDestroy.add([b](Entity*) { b->destroy(); });
             a->destroy();
         },
         "destroy:A destroy:B"},
        {"destroy then attach of a sibling: attachment first, destruction last",
         [](DeferredOperationsTest& t, Entity* game, Recorder& rec) {
             Entity* a = recorded(rec, t.entity("A", game));
             Entity* b = t.entity("B", game);
             t.frame();
             // No destroy is ever requested for B itself, so "destroy:B" can come only from B
             // hanging under A when A is deleted. That requires the later attach to be carried out
             // before the earlier destroy.
             a->destroy();
             b->attachTo(a);  // B goes under A first, so A's deletion takes B along
             b->onDestroy.add([&rec](Entity*) { rec.add("destroy:B"); });
         },
         "destroy:A destroy:B"},
    };
    for (const DeferredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture for each row, so that no entity or pending request leaks into the
        // next one. The pairs stay balanced with the calls GoogleTest makes around the test: four
        // rows give five SetUp and five TearDown calls.
        TearDown();
        SetUp();
        // Drops whatever the setup recorded, so the comparison sees this row's events alone.
        rec.clear();
        frame();
        c.act(*this, game, rec);
        frame();
        EXPECT_EQ(rec.joined(), c.expected);
        EXPECT_FALSE(log().hasAssertion()) << log().text();
    }
}

TEST_F(DeferredOperationsTest, TwoAttachesInOneFrameOnlyTheSecondApplies) {
    Entity* a = entity("A", game);
    Entity* b = entity("B", game);
    Entity* c = entity("C", game);
    frame();
    c->attachTo(a);
    c->attachTo(b);
    // getParent() answers with the requested parent, while getCurrentParent() answers with the one
    // actually in force. Between request and frame the two differ: here b against "game".
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(c->getCurrentParent(), game);  // nothing moved yet
    frame();
    EXPECT_EQ(c->getCurrentParent(), b);
    // The replaced request leaves no trace: A must not have held C even for a moment that outlasts
    // the pass.
    EXPECT_TRUE(a->getChilds().empty());
    ASSERT_EQ(b->getChilds().size(), 1u);
}

TEST_F(DeferredOperationsTest, DetachedSubtreeIsBuiltAtOnceAndJoinsGameAtTheNextPoint) {
    Entity* p = new Entity();
    Entity* c = new Entity();
    c->attachTo(p);
    ASSERT_EQ(p->getChilds().size(), 1u);  // immediate: neither hangs in the live tree
    EXPECT_EQ(p->getChilds()[0], c);
    EXPECT_EQ(p->getParent(), game);  // the constructor's request to "game" is pending
    EXPECT_EQ(p->getCurrentParent(), nullptr);
    // A single pending request, that of p, moves the whole subtree; c stays where it was put and
    // comes along.
    frame();
    EXPECT_EQ(p->getCurrentParent(), game);
    EXPECT_EQ(c->getCurrentParent(), p);
}

TEST_F(DeferredOperationsTest, ChildMovedUnderADetachedEntityByItsOnDestroyLeavesThatEntity) {
    // While "parent" is deleted, its child's onDestroy handler moves the child under a fresh,
    // still detached entity (an immediate attach). The child is deleted right after: the new
    // parent must not keep it, or its next update walks a deleted entity.
    Entity* parent = entity("parent", game);
    Entity* child = entity("child", parent);
    frame();
    Entity* shelter = nullptr;
    // Runs in the middle of the parent's deletion. The local is captured by reference so the test
    // can look at the new entity after the frame.
    child->onDestroy.add([&shelter](Entity* self) {
        shelter = new Entity();
        shelter->setName("shelter");
        self->attachTo(shelter);
    });
    parent->destroy();
    frame();
    ASSERT_NE(shelter, nullptr);
    // The child sits in two lists of its parent, the plain one and the one in rendering order.
    // Both must have let go of it, since a stale pointer in either would be followed later.
    EXPECT_TRUE(shelter->getChilds().empty());
    EXPECT_TRUE(shelter->getRenderingOrderChildren().empty());
    frame();  // the shelter joins "game" and is updated
    EXPECT_EQ(shelter->getCurrentParent(), game);
    EXPECT_EQ(game->getEntityNamed("child"), nullptr);
}

TEST_F(DeferredOperationsTest, AnEntityTheEngineDestroysIsSeenAsGoingByItsOwnOnDestroy) {
    // The engine asks the manager directly (not through Entity::destroy). While the entity's
    // onDestroy handler runs, neither it nor its child may become another object's part (the
    // child goes with it), and a second destroy is a harmless yes.
    Entity* doomed = entity("doomed", game);
    Entity* child = entity("child", doomed);
    Entity* owner = entity("owner", game);
    frame();
    // The start values are the opposite of what is expected, so the test also fails if the handler
    // never runs.
    bool destroyAnswer = false, selfUsable = true, childUsable = true;
    doomed->onDestroy.add([&](Entity* self) {
        selfUsable = self->canBecomePartOf(owner);
        childUsable = child->canBecomePartOf(owner);
        destroyAnswer = self->destroy();
    });
    EXPECT_TRUE(manager->destroyEntity(doomed));
    // The request alone already marks the entity, a frame before it is deleted.
    EXPECT_TRUE(doomed->willBeDestroyed());
    frame();
    EXPECT_TRUE(destroyAnswer);
    EXPECT_FALSE(selfUsable);
    EXPECT_FALSE(childUsable);
    // One more frame after the deletion shows that the handler's repeated destroy() left no second
    // request behind for an entity that no longer exists.
    frame();
    EXPECT_EQ(game->getEntityNamed("doomed"), nullptr);
    EXPECT_TRUE(owner->getChilds().empty());
}

// Each row provokes one assertion and looks for its text in the log. The assertions only log and
// let the program go on, which is why the rows can keep using their objects afterwards.
TEST_F(DeferredOperationsTest, RefusedOrDoubtfulRequestsReportTheDocumentedAssertionTexts) {
    const struct {
        const char* name;
        std::function<void(DeferredOperationsTest&, Entity* game)> act;
        const char* text;
    } cases[] = {
        {"an entity attached to itself",
         [](DeferredOperationsTest& t, Entity* game) {
             Entity* e = t.entity("self", game);
             e->attachTo(e);
         },
         "(child != parent)"},
        {"an effector sent to an entity that will be destroyed",
         [](DeferredOperationsTest& t, Entity* game) {
             Entity* doomed = t.entity("doomed", game);
             t.frame();
             // The entity is only scheduled for deletion here and still exists, so the effector is
             // refused because of the mark and not because of a missing parent.
             doomed->destroy();
             (new RecordingEffector(&t.rec, "fx"))->attachTo(doomed);
         },
         "(! parent->willBeDestroyed())"},
        {"an effector sent somewhere while it is being destroyed",
         [](DeferredOperationsTest& t, Entity* game) {
             RecordingEffector* fx = new RecordingEffector(&t.rec, "fx");
             // The effector was never attached. Its destroy request comes first, so the attach
             // that follows must be turned down.
             fx->destroy();
             fx->attachTo(game);
         },
         "(! effector->m_isDestroying)"},
        {"an effector added twice",
         [](DeferredOperationsTest& t, Entity* game) {
             Entity* target = t.entity("target", game);
             RecordingEffector* fx = new RecordingEffector(&t.rec, "fx");
             fx->attachTo(target);
             // Needed to get the effector into the target's list. Without this frame the
             // attachment would still be pending and addEffector would trip another check, the one
             // in the last row.
             t.frame();
             target->addEffector(fx);
         },
         "(find(m_effectors.begin(), m_effectors.end(), effector) == m_effectors.end())"},
        {"an effector removed from an entity that does not hold it",
         [](DeferredOperationsTest& t, Entity* game) {
             Entity* target = t.entity("target", game);
             Entity* other = t.entity("other", game);
             RecordingEffector* fx = new RecordingEffector(&t.rec, "fx");
             fx->attachTo(target);
             t.frame();
             other->removeEffector(fx);
         },
         "(find(m_effectors.begin(), m_effectors.end(), effector) != m_effectors.end())"},
        {"an effector added at once while its attachment is pending",
         [](DeferredOperationsTest& t, Entity* game) {
             Entity* target = t.entity("target", game);
             RecordingEffector* fx = new RecordingEffector(&t.rec, "fx");
             fx->attachTo(target);
             // attachTo() only files a request, while addEffector() acts at once. The assertion is
             // logged, yet after the frame the effector sits on the target exactly once, so the
             // pending request does not add it again.
             target->addEffector(fx);
             t.frame();
             EXPECT_EQ(fx->m_target, target);
             EXPECT_EQ(target->getEffectors().size(), 1u);
         },
         "(effector->m_target == NULL || effector->m_target == getGrave())"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per row, made before the act, so that a text logged by an earlier row cannot
        // satisfy this one.
        LogCapture capture;
        c.act(*this, game);
        EXPECT_TRUE(capture.contains(std::string("ASSERTION FAILED - ") + c.text)) << capture.text();
        // Lets the requests this row left behind run out before the next row builds its own
        // entities under the same "game".
        frame();
    }
}

TEST_F(DeferredOperationsTest, NewEntityIsListedUnderGameOnlyAfterTheNextPoint) {
    const size_t before = game->getChilds().size();
    // No name is set, so the search further down finds it by the default name "Entity".
    Entity* e = new Entity();
    EXPECT_EQ(e->getParent(), game);
    EXPECT_EQ(game->getChilds().size(), before);
    EXPECT_EQ(game->getEntityNamed("Entity"), e);  // the search sees the pending move
    frame();
    EXPECT_EQ(game->getChilds().size(), before + 1);
}

TEST_F(DeferredOperationsTest, RefusedDestroyOfLockedEntityIsNotReportedAsSuccess) {
    Entity* child = entity("deep", game);
    frame();
    // The refusal has to show in three places: the answer is false, a message is logged, and the
    // entity is not marked as going.
    EXPECT_FALSE(game->destroy());
    EXPECT_TRUE(log().contains("Trying to destroy locked entity"));
    EXPECT_FALSE(game->willBeDestroyed());
    // The locked subtree stays searchable.
    EXPECT_EQ(manager->getRoot()->getEntityNamed("deep"), child);
    // A request that was refused but still filed would delete "game" in this frame.
    frame();
    EXPECT_EQ(manager->getGameRoot(), game);
}

TEST_F(DeferredOperationsTest, LockedRootRefusesReparenting) {
    // The refusal shows only in the log and in the unchanged parent, which is checked after a
    // frame so that a wrongly filed request would have been carried out.
    game->attachTo(manager->getGuiRoot());
    EXPECT_TRUE(log().contains("Trying to reattach locked entity"));
    frame();
    EXPECT_EQ(game->getCurrentParent(), manager->getRoot());
}

TEST_F(DeferredOperationsTest, AttachToRootDuringTheUpdateWalkWaitsForTheNextPoint) {
    Entity* watcher = entity("watcher", game);
    Entity* detached = nullptr;
    size_t rootChildrenDuringWalk = 0;
    frame();
    Entity* root = manager->getRoot();
    const size_t rootChildren = root->getChilds().size();
    watcher->onUpdate.add([&](Entity*, float) {
        // The handler fires on each update, but only the first call may create the entity;
        // otherwise later frames would add more.
        if (detached) return;
        detached = new Entity();
        detached->setName("late");
        // Directly to the root from inside the walk over the root's children.
        detached->attachTo(root);
        // Counted inside the walk. If the attach changed the list now, the loop going over the
        // root's children would be iterating a container that grows under it.
        rootChildrenDuringWalk = root->getChilds().size();
    });
    frame();
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(rootChildrenDuringWalk, rootChildren);
    EXPECT_EQ(detached->getCurrentParent(), root);  // carried out at the frame's next point
    EXPECT_FALSE(log().hasAssertion()) << log().text();
}

// The handler calls back into the manager from inside its own update. A nested frame that really
// ran would reach this entity again and raise the counter more than once per frame.
TEST_F(DeferredOperationsTest, ReentryIntoUpdateIsRefusedWithoutTouchingTheTree) {
    Entity* e = entity("reenter", game);
    int updates = 0;
    e->onUpdate.add([&](Entity*, float) {
        ++updates;
        manager->update(0.01f);  // must not run a nested frame
        manager->reattach();     // nor a nested pass while one may run
    });
    frame();
    EXPECT_EQ(updates, 1);  // attached at the first frame's first point, updated once per frame
    frame();
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(log().contains("! isUpdatingNow"));
    EXPECT_TRUE(log().contains("! isWalkingTree"));
}

TEST_F(DeferredOperationsTest, SetActiveIsPendingUntilTheActivityStepButNotifiesAtOnce) {
    Entity* p = entity("P", game);
    Entity* c = entity("C", p);
    frame();
    int pUpdates = 0;
    std::vector<bool> cNotified;
    p->onUpdate.add([&](Entity*, float) { ++pUpdates; });
    // Only P is switched, but its child's signal fires, because a change of activity is passed
    // down the subtree at the moment of the call.
    c->onChangeActivity.add([&](bool active) { cNotified.push_back(active); });
    p->setActive(false);
    p->setActive(false);  // no comparison: fires again
    // isActive() reports the requested state and m_isActive the applied one. They disagree until
    // the next frame carries the change out.
    EXPECT_FALSE(p->isActive());
    EXPECT_TRUE(p->m_isActive);
    EXPECT_EQ(cNotified, (std::vector<bool>{false, false}));
    frame();
    EXPECT_EQ(pUpdates, 0);
    p->setActive(true);
    // Reactivation is applied before the update walk of the same frame, so P gets its update here
    // and not one frame later.
    frame();
    EXPECT_EQ(pUpdates, 1);
}

TEST_F(DeferredOperationsTest, ReattachToSameParentMovesBehindEqualOrdersAndCallsOnParentChanged) {
    // Counts the notifications and then forwards to the base class, so that the behaviour under
    // test stays that of an ordinary rendered object.
    struct Watched : RenderedObject {
        int changes = 0;
        void onParentChanged() override {
            ++changes;
            RenderedObject::onParentChanged();
        }
    };
    // Created before b and never attached by hand: its constructor's own request puts it under
    // "game" first, hence the front place in the rendering order.
    Watched* a = new Watched();
    a->setName("a");
    Entity* b = entity("b", game);
    frame();
    const int before = a->changes;
    ASSERT_EQ(game->getRenderingOrderChildren().front(), a);
    // Naming the parent it already has is not skipped. The entity is taken out and inserted again
    // behind those of equal order, which turns a, b into b, a.
    a->attachTo(game);
    frame();
    EXPECT_EQ(a->changes, before + 1);
    EXPECT_EQ(game->getRenderingOrderChildren().back(), a);
    EXPECT_EQ(game->getRenderingOrderChildren().front(), b);
}

// ---- effectors ----

TEST_F(DeferredOperationsTest, EffectorNeverAttachedEndsInTheGraveAndNeverUpdates) {
    RecordingEffector* e = new RecordingEffector(&rec, "lost");
    // Two frames, so that the effector has one full update after it was moved to the grave. The
    // empty record shows that nothing there is updated.
    frame();
    frame();
    EXPECT_EQ(e->getTarget(), manager->getGrave());
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(DeferredOperationsTest, EffectorAttachedBeforeThePointGoesStraightToItsEntity) {
    Entity* target = entity("target", game);
    RecordingEffector* e = new RecordingEffector(&rec, "fx");
    e->attachTo(target);
    EXPECT_EQ(e->getTarget(), target);
    frame();
    EXPECT_EQ(e->m_target, target);
    // One frame both attaches and updates the effector, so it is recorded exactly once with no
    // detour through the grave.
    EXPECT_EQ(rec.joined(), "effector:fx");
}

TEST_F(DeferredOperationsTest, EffectorDestroyStopsAtOnceDeletesOnceAndSecondDestroyIsANoop) {
    Entity* target = entity("target", game);
    RecordingEffector* e = new RecordingEffector(&rec, "fx");
    e->attachTo(target);
    frame();
    int destroyed = 0;
    e->onDestroy.add([&](Effector*) { ++destroyed; });
    // The frame above already recorded an update. Clearing it makes an empty record mean that no
    // update ran after destroy().
    rec.clear();
    e->destroy();
    e->destroy();
    frame();
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(target->hasEffectors());
}

TEST_F(DeferredOperationsTest, EffectorDestroyRequestedByAnotherEffectorsOnDestroyRunsInTheSamePass) {
    Entity* target = entity("target", game);
    RecordingEffector* first = new RecordingEffector(&rec, "first");
    RecordingEffector* second = new RecordingEffector(&rec, "second");
    first->attachTo(target);
    second->attachTo(target);
    frame();
    bool secondDeleted = false;
    // The second effector is still alive when this handler runs, so the captured pointer is valid.
    first->onDestroy.add([second](Effector*) { second->destroy(); });
    second->onDestroy.add([&](Effector*) { secondDeleted = true; });
    first->destroy();
    // Runs a single pass without a whole frame, so the second effector must go in that same pass
    // to be seen as deleted.
    manager->reattach();
    EXPECT_TRUE(secondDeleted);
    EXPECT_FALSE(target->hasEffectors());
}

TEST_F(DeferredOperationsTest, EffectorOnASecondEntityIsRefusedAndStaysOnTheFirst) {
    Entity* first = entity("first", game);
    Entity* second = entity("second", game);
    RecordingEffector* e = new RecordingEffector(&rec, "fx");
    e->attachTo(first);
    frame();
    e->attachTo(second);
    EXPECT_TRUE(log().contains("(success)"));
    frame();
    // The effector was already bound to the first entity when the second request came, and the
    // refusal must not loosen that bond.
    EXPECT_EQ(e->m_target, first);
}

TEST_F(DeferredOperationsTest, DestroyingTheTargetDeletesItsEffectorsWithOnDestroy) {
    Entity* target = entity("target", game);
    RecordingEffector* e = new RecordingEffector(&rec, "fx");
    e->attachTo(target);
    frame();
    int destroyed = 0;
    e->onDestroy.add([&](Effector*) { ++destroyed; });
    target->destroy();
    // The effector was not asked to go. Its signal fires because its target takes it along.
    frame();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace QORSceneTest

namespace QORSceneTest {

TEST_F(DeferredOperationsTest, AttachingUnderOwnDescendantIsRefusedBothWays) {
    // Detached (immediate) and live (deferred) requests alike.
    Entity* p = new Entity();
    Entity* c = new Entity();
    c->attachTo(p);
    // Would close a circle in which each is the other's ancestor, and a walk up the parents would
    // never end.
    p->attachTo(c);
    EXPECT_EQ(c->getCurrentParent(), p);
    EXPECT_EQ(p->getParent(), game);  // its earlier request stays
    frame();
    EXPECT_EQ(p->getCurrentParent(), game);
    Entity* a = entity("a", game);
    Entity* b = entity("b", a);
    frame();
    a->attachTo(b);
    frame();
    EXPECT_EQ(a->getCurrentParent(), game);
    EXPECT_EQ(b->getCurrentParent(), a);
    // The refused request must not stay filed, or a later pass would try it again.
    EXPECT_EQ(a->getScheduledParent(), nullptr);
    EXPECT_TRUE(log().contains("! newParent->hasParent(child)"));
    frame();  // the walks still end
}

class OriginHost : public InputHost {
public:
    // Fractions chosen to show the rounding in both directions: 171.4 goes down to 171 and 0.5
    // goes up to 1.
    Vector2f getBaseWorldOrigin() const override { return Vector2f(171.4f, 0.5f); }
    bool isBaseWorldAtOrigin() const override { return false; }
};

TEST_F(DeferredOperationsTest, RootAndGraveArePlacedAtTheRoundedBaseWorldOrigin) {
    OriginHost host;
    InputDispatcher::setHost(&host);
    manager->updateRootPosition();
    // The host lives on this function's stack, so the static pointer to it must be cleared before
    // the function returns.
    InputDispatcher::setHost(nullptr);
    EXPECT_EQ(manager->getRoot()->getPosition(), Vector2f(171.0f, 1.0f));
    EXPECT_EQ(static_cast<RenderedObject*>(manager->getGrave())->getPosition(), Vector2f(171.0f, 1.0f));
}

}  // namespace QORSceneTest

namespace QORSceneTest {

// Runs without the fixture, which would already have made a manager. Any manager left by an
// earlier test is removed first, so that the constructor of the entity has to create one.
TEST(EntityWithoutManager, FirstEntityCreatesTheManagerAndGoesUnderGame) {
    Singleton<EntityManager>::destroyInstance();
    ASSERT_FALSE(EntityManager::exists());
    Entity* first = new Entity();
    ASSERT_TRUE(EntityManager::exists());
    EXPECT_EQ(first->getParent(), INSTANCE(EntityManager)->getGameRoot());
    INSTANCE(EntityManager)->reattach();
    EXPECT_EQ(first->getCurrentParent(), INSTANCE(EntityManager)->getGameRoot());
    // With no fixture to clean up, the test removes the singletons itself, so that the next test
    // starts with none.
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
}

}  // namespace QORSceneTest
