// The walks over the tree: update order, drawing order, hit testing, search and dump.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Render/Surface.h"
#include "SceneTestSupport.h"

namespace QORSceneTest {

namespace {

class TracedEntity : public Entity {
public:
    explicit TracedEntity(Recorder* rec) : m_rec(rec) {}
    void updateSelf(float) override { m_rec->add("self:" + getName()); }

private:
    Recorder* m_rec;
};

}  // namespace

TEST_F(SceneTest, UpdateOrderIsEffectorsThenChildrenThenSelfThenNotification) {
    TracedEntity* parent = new TracedEntity(&rec);
    parent->setName("P");
    TracedEntity* first = new TracedEntity(&rec);
    first->setName("A");
    first->attachTo(parent);
    TracedEntity* second = new TracedEntity(&rec);
    second->setName("B");
    second->attachTo(parent);
    (new RecordingEffector(&rec, "fx1"))->attachTo(parent);
    (new RecordingEffector(&rec, "fx2"))->attachTo(parent);
    for (Entity* e : {static_cast<Entity*>(parent), static_cast<Entity*>(first), static_cast<Entity*>(second)})
        e->onUpdate.add([this](Entity* self, float) { rec.add("onUpdate:" + self->getName()); });
    frame();
    EXPECT_EQ(rec.joined(),
              "effector:fx1 effector:fx2 self:A onUpdate:A self:B onUpdate:B self:P onUpdate:P");
}

TEST_F(SceneTest, InactiveSubtreeIsSkippedWithItsEffectors) {
    TracedEntity* parent = new TracedEntity(&rec);
    parent->setName("P");
    TracedEntity* child = new TracedEntity(&rec);
    child->setName("C");
    child->attachTo(parent);
    (new RecordingEffector(&rec, "fx"))->attachTo(parent);
    frame();
    parent->setActive(false);
    rec.clear();
    frame();
    EXPECT_EQ(rec.joined(), "");
}

TEST_F(SceneTest, PausedEffectorDoesNotRunAndResumeContinues) {
    Entity* target = entity("T", game);
    RecordingEffector* fx = new RecordingEffector(&rec, "fx");
    fx->attachTo(target);
    frame();
    fx->pause();
    EXPECT_TRUE(fx->isPaused());
    rec.clear();
    frame();
    EXPECT_EQ(rec.joined(), "");
    fx->resume();
    frame();
    EXPECT_EQ(rec.joined(), "effector:fx");
}

TEST_F(SceneTest, EqualOrdersDrawInAttachOrderAndSetOrderWaitsForTheNextPoint) {
    recorderBox = true;
    box("a", game, 0, 0, 10, 10);
    RenderedObject* b = box("b", game, 0, 0, 10, 10);
    box("c", game, 0, 0, 10, 10);
    frame();
    RenderedObject* root = manager->getRoot();
    root->updateGlobalState(nullptr, 1.0f, false);
    root->render();
    EXPECT_EQ(rec.joined(), "draw:a draw:b draw:c");

    b->setOrder(5.0f);
    rec.clear();
    root->render();
    EXPECT_EQ(rec.joined(), "draw:a draw:b draw:c");  // not yet sorted
    frame();
    rec.clear();
    root->render();
    EXPECT_EQ(rec.joined(), "draw:a draw:c draw:b");
}

struct OrderCase {
    const char* name;
    std::vector<float> siblings;  // the first is the entity that moves
    bool toMax;
    float expected;
};

TEST_F(SceneTest, MaxAndMinOrderTable) {
    const OrderCase cases[] = {
        {"max over 0 and 5", {0.0f, 0.0f, 5.0f}, true, 6.0f},
        {"max when already on top", {7.0f, 0.0f, 5.0f}, true, 7.0f},
        {"min under 0 and -3", {0.0f, 0.0f, -3.0f}, false, -4.0f},
        {"min with a single child changes nothing", {2.0f}, false, 2.0f},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* parent = entity("parent", game);
        std::vector<Entity*> children;
        for (float order : c.siblings) {
            Entity* e = entity("child", parent);
            e->setOrder(order);
            children.push_back(e);
        }
        frame();
        if (c.toMax)
            children[0]->setMaxOrder();
        else
            children[0]->setMinOrder();
        EXPECT_EQ(children[0]->getOrder(), c.expected);
        parent->destroy();
        frame();
    }
}

// ---- hit testing ----

struct HitCase {
    const char* name;
    Vector2f point;
    bool excludeTop;
    const char* expected;
};

TEST_F(SceneTest, HitTestingOfOverlappingSiblingsTable) {
    RenderedObject* low = box("low", game, 0, 0, 100, 100, 1.0f);
    RenderedObject* top = box("top", game, 50, 50, 100, 100, 2.0f);
    box("inner", top, 10, 10, 20, 20);
    frame();
    const HitCase cases[] = {
        {"overlap: the higher order wins", Vector2f(55, 55), false, "top"},
        {"overlap with the top one excluded", Vector2f(55, 55), true, "low"},
        {"a child of the top one is found first", Vector2f(65, 65), false, "inner"},
        {"only the low one", Vector2f(10, 10), false, "low"},
        {"edges count as inside", Vector2f(100, 100), true, "low"},
        {"empty area answers the root", Vector2f(500, 500), false, "root"},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputResponder* hit = manager->findResponderAt(c.point, c.excludeTop ? top : nullptr);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->getName(), c.expected);
    }
    // The drawing order agrees with the hit order.
    EXPECT_EQ(game->getRenderingOrderChildren().back(), top);
    EXPECT_EQ(game->getRenderingOrderChildren().front(), low);
}

TEST_F(SceneTest, NonRespondablePanelStillYieldsItsExternalChild) {
    // The panel is drawn above the external child's own parent, so it is asked first.
    RenderedObject* panel = box("panel", game, 0, 0, 50, 50, 1.0f);
    RenderedObject* other = box("other", game, 200, 200, 100, 100);
    RenderedObject* external = box("external", other, 10, 10, 20, 20);
    frame();
    panel->setRespondable(false);
    external->setOrderParent(panel);
    EXPECT_EQ(panel->getExternalChildrenCount(), 1);
    // Tested in its own space: at (210..230, 210..230) on screen, through its own parent.
    InputResponder* hit = manager->findResponderAt(Vector2f(215, 215), nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->getName(), "external");
    // The panel itself is not hit.
    EXPECT_EQ(manager->findResponderAt(Vector2f(5, 5), nullptr)->getName(), "root");
}

TEST_F(SceneTest, ExternalChildCountsReturnToZeroWhenTheOrderParentMovesAndGoes) {
    LogCapture capture;
    Entity* holder = entity("holder", game);
    RenderedObject* orderParent = box("orderParent", holder, 0, 0, 10, 10);
    Entity* owner = entity("owner", game);
    RenderedObject* child = box("child", owner, 0, 0, 10, 10);
    frame();
    child->setOrderParent(orderParent);
    EXPECT_EQ(orderParent->getExternalChildrenCount(), 1);
    EXPECT_EQ(holder->getExternalChildrenCount(), 1);
    EXPECT_EQ(owner->getExternalChildrenCount(), 0);
    orderParent->attachTo(game);  // re-parent the order parent
    frame();
    EXPECT_EQ(holder->getExternalChildrenCount(), 0);
    EXPECT_EQ(game->getExternalChildrenCount(), 1);
    orderParent->destroy();
    frame();
    EXPECT_EQ(game->getExternalChildrenCount(), 0);
    EXPECT_EQ(manager->getRoot()->getExternalChildrenCount(), 0);
    EXPECT_EQ(child->getOrderParent(), nullptr);
    ASSERT_EQ(owner->getRenderingOrderChildren().size(), 1u);
    EXPECT_EQ(owner->getRenderingOrderChildren()[0], child);
    EXPECT_FALSE(capture.hasAssertion()) << capture.text();
}

TEST_F(SceneTest, OrderParentInsideTheEntitysOwnSubtreeIsRefused) {
    recorderBox = true;
    RenderedObject* panel = box("panel", game, 0, 0, 100, 100);
    RenderedObject* child = box("child", panel, 0, 0, 10, 10);
    frame();
    RenderedObject* pending = box("pending", nullptr, 0, 0, 10, 10);
    pending->attachTo(child);  // child is live: a pending move the check must see
    for (Entity* candidate : {static_cast<Entity*>(panel), static_cast<Entity*>(child),
                              static_cast<Entity*>(pending)}) {
        SCOPED_TRACE(candidate->getName());
        LogCapture capture;
        panel->setOrderParent(candidate);
        EXPECT_TRUE(capture.contains("orderParent != this && ! orderParent->hasParent(this)")) << capture.text();
        EXPECT_EQ(panel->getOrderParent(), nullptr);
    }
    Entity* fresh = entity("fresh");
    Entity* grandChild = entity("grandChild", fresh);
    fresh->setOrderParent(grandChild);  // a detached subtree is checked the same way
    EXPECT_EQ(fresh->getOrderParent(), nullptr);
    // Drawing and hit testing still end.
    frame();
    rec.clear();
    manager->getRoot()->updateGlobalState(nullptr, 1.0f, false);
    manager->getRoot()->render();
    EXPECT_EQ(rec.joined(), "draw:panel draw:child draw:pending");
    EXPECT_EQ(manager->findResponderAt(Vector2f(5, 5), nullptr)->getName(), "pending");
}

TEST_F(SceneTest, MovingTheOrderParentIntoTheSubtreeItDrawsIsRefused) {
    recorderBox = true;
    RenderedObject* panel = box("panel", game, 0, 0, 100, 100);
    RenderedObject* inner = box("inner", panel, 0, 0, 10, 10);
    Entity* holder = entity("holder", game);
    RenderedObject* through = box("through", holder, 0, 0, 10, 10);
    frame();
    panel->setOrderParent(through);
    // The order parent itself under the entity or under its child, or its holder under the child.
    const struct {
        Entity* moved;
        Entity* newParent;
    } cases[] = {{through, panel}, {through, inner}, {holder, inner}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved->getName() + " under " + c.newParent->getName());
        LogCapture capture;
        Entity* before = c.moved->getParent();
        c.moved->attachTo(c.newParent);
        EXPECT_TRUE(capture.contains("ASSERTION FAILED - (! entity->getOrderParent()->hasParent(child))"))
            << capture.text();
        EXPECT_EQ(c.moved->getParent(), before);
        frame();
        EXPECT_EQ(c.moved->getParent(), before);
    }
    // A move that closes no loop still goes through.
    {
        LogCapture capture;
        Entity* other = entity("other", game);
        frame();
        other->attachTo(inner);
        frame();
        EXPECT_EQ(other->getParent(), inner);
        EXPECT_FALSE(capture.hasAssertion()) << capture.text();
    }
    rec.clear();
    manager->getRoot()->updateGlobalState(nullptr, 1.0f, false);
    manager->getRoot()->render();
    EXPECT_EQ(rec.joined(), "draw:through draw:panel draw:inner");
}

TEST_F(SceneTest, TransformedParentsMapScreenPointsIntoLocalSpace) {
    RenderedObject* parent = box("parent", game, 100, 0, 10, 10);
    parent->setRotationDeg(90.0f);
    parent->setScale(Vector2f(2.0f, 1.0f));
    frame();
    // Scale, then rotate, then translate: local (1, 0) lands at (100, 2).
    Vector2f screen = parent->localToScreen(Vector2f(1.0f, 0.0f));
    EXPECT_NEAR(screen.x, 100.0f, 1e-4);
    EXPECT_NEAR(screen.y, 2.0f, 1e-4);
    Vector2f local = parent->parentToLocal(Vector2f(100.0f, 2.0f));
    EXPECT_NEAR(local.x, 1.0f, 1e-4);
    EXPECT_NEAR(local.y, 0.0f, 1e-4);
    EXPECT_EQ(manager->findResponderAt(Vector2f(99.0f, 2.0f), nullptr), parent);
}

TEST_F(SceneTest, ScissorBoxRejectsHitsOutsideForTheObjectAndItsChildren) {
    RenderedObject* clip = box("clip", game, 0, 0, 100, 100);
    box("inside", clip, 40, 0, 40, 40);
    clip->setScissorBox(Vector2f(0, 0), Vector2f(50, 50));
    frame();
    EXPECT_EQ(manager->findResponderAt(Vector2f(60, 10), nullptr)->getName(), "root");
    EXPECT_EQ(manager->findResponderAt(Vector2f(50, 10), nullptr)->getName(), "inside");
}

TEST_F(SceneTest, PolygonHitTestFollowsTheOutlineAndItsWinding) {
    // A triangle below the diagonal of its 100 x 100 box, listed with its interior on the
    // non-positive side (as the sprite quad is), then the other way round.
    RenderedObject* triangle = box("triangle", game, 0, 0, 100, 100);
    triangle->setPolygonHitTest(true);
    frame();
    const struct {
        const char* name;
        std::vector<Vector2f> outline;
        Vector2f point;
        const char* expected;
    } cases[] = {
        {"inside", {{0, 0}, {0, 100}, {100, 100}}, Vector2f(10, 50), "triangle"},
        {"on the diagonal edge", {{0, 0}, {0, 100}, {100, 100}}, Vector2f(50, 50), "triangle"},
        {"in the box but outside the outline", {{0, 0}, {0, 100}, {100, 100}}, Vector2f(50, 10), "root"},
        {"the other winding rejects the interior", {{100, 100}, {0, 100}, {0, 0}}, Vector2f(10, 50), "root"},
        {"fewer than three vertices", {{0, 0}, {100, 100}}, Vector2f(10, 50), "root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        triangle->getSurface(0)->setVertices(c.outline);
        InputResponder* hit = manager->findResponderAt(c.point, nullptr);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->getName(), c.expected);
    }
}

TEST_F(SceneTest, BoundingBoxFromChildrenHoldsTheOriginAndTheChildrensOwnBoxes) {
    RenderedObject* parent = box("parent", game, 0, 0, 1, 1);
    RenderedObject* child = box("child", parent, 300, 300, 1, 1);  // its position is not used
    child->setBoundingBox(Rectanglef(Vector2f(10, 10), Vector2f(10, 10)));  // (10, 10) to (20, 20)
    frame();
    parent->calculateBoundingBoxFromChildren();
    const Rectanglef& box = parent->getBoundingBox();
    EXPECT_EQ(box.getLeftTop(), Vector2f(0, 0));
    EXPECT_EQ(box.getRightBottom(), Vector2f(20, 20));
}

TEST_F(SceneTest, SearchByNameSeesPendingMovesAndSkipsDoomedEntities) {
    Entity* a = entity("a", game);
    Entity* b = entity("b", game);
    frame();
    Entity* fresh = entity("fresh", a);
    EXPECT_EQ(a->getEntityNamed("fresh"), fresh);
    b->attachTo(a);
    EXPECT_EQ(a->getEntityNamed("b"), b);
    b->destroy();
    EXPECT_EQ(game->getEntityNamed("b"), nullptr);
}

TEST_F(SceneTest, DumpShowsClassOrderActivityAndPendingMoves) {
    LogCapture capture;
    RenderedObject* s = box("s", game, 12, 0, 10, 10);
    s->setOrder(2.0f);
    frame();
    s->setActive(false);
    Entity* mover = entity("mover", game);
    manager->logContent();
    const std::string text = capture.text();
    EXPECT_NE(text.find("'root' (" + std::to_string(manager->getRoot()->getValId()) + ") [RenderedObject]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(". . . . 's' (" + std::to_string(s->getValId()) + ") [RenderedObject]    # 2  NO_UPD"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("x = 12 (12)"), std::string::npos) << text;
    EXPECT_NE(text.find(". . . . <== 'mover' (" + std::to_string(mover->getValId()) + ") [Entity]"),
              std::string::npos)
        << text;
}

TEST_F(SceneTest, NamesChainAndRename) {
    Entity* x = entity("x", game);
    frame();
    const std::string root = "'root' (" + std::to_string(manager->getRoot()->getValId()) + ")";
    const std::string gameId = std::to_string(game->getValId());
    const std::string xId = std::to_string(x->getValId());
    EXPECT_EQ(x->getNamesChain(true), root + " < 'game'(" + gameId + ") < 'x'(" + xId + ")");
    EXPECT_EQ(x->getNamesChain(false), "'x'(" + xId + ") > 'game'(" + gameId + ") > " + root);
    std::vector<std::string> seen;
    x->onRename.add([&](Entity* e, const std::string& from, const std::string& to) {
        seen.push_back(e->getName() + "|" + from + "|" + to);
    });
    x->setName("y");
    x->setName("y");
    EXPECT_EQ(seen, (std::vector<std::string>{"x|x|y", "y|y|y"}));
}

TEST_F(SceneTest, KindCodes) {
    Entity* plain = entity("plain");
    RenderedObject* drawn = box("drawn", nullptr, 0, 0, 1, 1);
    EXPECT_TRUE(plain->isOfKind(QORKindEntity));
    EXPECT_FALSE(plain->isOfKind(QORKindRenderedObject));
    EXPECT_TRUE(drawn->isOfKind(QORKindEntity));
    EXPECT_TRUE(drawn->isOfKind(QORKindRenderedObject));
    EXPECT_FALSE(drawn->isOfKind(QORKindSprite));
    frame();
}

}  // namespace QORSceneTest

namespace QORSceneTest {

namespace {
int depthBelowRoot(const Entity* e) {
    int depth = 0;
    for (const Entity* p = e->getParent(); p; p = p->getParent()) ++depth;
    return depth;
}
}  // namespace

// A script that nests far too deep must not end the game: every walk descends one call level per
// tree level, so attachments past the stated depth are refused with a log row and the chain goes
// on from where it was left.
TEST_F(SceneTest, FortyThousandLevelChainIsCutAtTheDepthLimitAndEveryWalkSurvives) {
    recorderBox = true;
    constexpr int kLevels = 40000;
    Entity* parent = game;
    RenderedObject* deepest = nullptr;
    for (int i = 0; i < kLevels; ++i) {
        RenderedObject* b = box("level", parent, 0, 0, 10, 10);
        parent = b;
        if (i == Entity::kMaxTreeDepth) deepest = b;
    }
    EXPECT_TRUE(log().contains("the tree would be deeper than 1000 levels"));
    frame();
    EXPECT_LE(depthBelowRoot(parent), Entity::kMaxTreeDepth);
    EXPECT_LE(depthBelowRoot(deepest), Entity::kMaxTreeDepth);
    // Update, hit test, drawing and search over the whole forest (the dump: below, at the limit).
    frame();
    moveMouse(5, 5);
    InputResponder* hit = manager->findResponderAt(Vector2f(5, 5), nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->getName(), "level");
    manager->getRoot()->render();
    EXPECT_EQ(rec.events.size(), static_cast<size_t>(kLevels));
    EXPECT_EQ(manager->getRoot()->getEntityNamed("nowhere"), nullptr);
    // An order parent deep in the tree cannot lift a subtree past the limit either.
    RenderedObject* subtreeTop = box("subtree", game, 0, 0, 10, 10);
    box("below", subtreeTop, 0, 0, 10, 10);
    frame();
    Entity* deep = deepest;
    while (depthBelowRoot(deep) < Entity::kMaxTreeDepth) deep = deep->getChilds().front();
    subtreeTop->setOrderParent(deep);
    EXPECT_EQ(subtreeTop->getOrderParent(), nullptr);
    EXPECT_TRUE(log().contains("not drawn through"));
    // Destruction of the longest chain from its top.
    deepest->getParent()->destroy();
    frame();
}

TEST_F(SceneTest, AChainAtTheDepthLimitMovesAsAWholeOnlyWhereItFits) {
    recorderBox = true;
    Entity* top = box("top", nullptr, 0, 0, 10, 10);
    Entity* parent = top;
    for (int i = 1; i < Entity::kMaxTreeDepth - 1; ++i) parent = box("link", parent, 0, 0, 10, 10);
    // top + (limit - 2) levels below it: under game (depth 1) the bottom stands at the limit.
    top->attachTo(game);
    frame();
    EXPECT_EQ(top->getParent(), game);
    EXPECT_EQ(depthBelowRoot(parent), Entity::kMaxTreeDepth);
    // Every walk reaches the bottom.
    EXPECT_EQ(manager->findResponderAt(Vector2f(5, 5), nullptr), parent);
    manager->getRoot()->render();
    EXPECT_EQ(rec.events.size(), static_cast<size_t>(Entity::kMaxTreeDepth - 1));
    parent->setName("bottom");
    EXPECT_EQ(manager->getRoot()->getEntityNamed("bottom"), parent);
    manager->logContent();
    EXPECT_TRUE(log().contains("'bottom'"));
    Entity* holder = entity("holder", game);
    frame();
    top->attachTo(holder);
    EXPECT_TRUE(log().contains("'top'"));
    frame();
    EXPECT_EQ(top->getParent(), game) << "a refused move leaves the entity where it was";
}

}  // namespace QORSceneTest

namespace QORSceneTest {

// The box computed from the children is the one the object keeps, also on a new object.
TEST_F(SceneTest, BoundingBoxFromChildrenStaysOnANewObject) {
    RenderedObject* parent = new RenderedObject();
    parent->setName("parent");
    parent->attachTo(game);
    box("left", parent, 0, 0, 10, 20);
    box("right", parent, 0, 0, 30, 5);
    frame();
    RenderedObject* fresh = new RenderedObject();
    fresh->attachTo(parent);
    frame();
    parent->calculateBoundingBoxFromChildren();
    const Rectangle<float> box = parent->getBoundingBox();
    EXPECT_EQ(box.getLeftTop(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(box.getRightBottom(), Vector2f(30.0f, 20.0f));
}

}  // namespace QORSceneTest

namespace QORSceneTest {

namespace {

// What a walk to the root says about a request to attach child under parent (the manager keeps
// answers to spare such walks; these never do).
struct WalkedAnswer {
    bool loop = false;
    bool tooDeep = false;
    bool drawnThrough = false;
    bool deferred = false;
};

bool isUnder(const Entity* e, const Entity* ancestor, bool pending) {
    for (const Entity* p = e; p; p = pending ? p->getParent() : p->getCurrentParent())
        if (p == ancestor) return true;
    return false;
}

int walkedDepth(const Entity* e) {
    int depth = -1;
    for (const Entity* p = e; p; p = p->getParent()) ++depth;
    return depth;
}

int pendingHeight(EntityManager* manager, const Entity* e) {
    int height = 0;
    for (const Entity* c : manager->getNextFrameChildren(e)) height = std::max(height, 1 + pendingHeight(manager, c));
    return height;
}

WalkedAnswer walkTo(EntityManager* manager, const Entity* child, const Entity* parent) {
    WalkedAnswer answer;
    answer.loop = isUnder(parent, child, true);
    if (answer.loop) return answer;
    answer.tooDeep = walkedDepth(parent) + 1 + pendingHeight(manager, child) > Entity::kMaxTreeDepth;
    if (answer.tooDeep) return answer;
    for (const Entity* e = parent; e; e = e->getParent())
        if (e->getOrderParent() && isUnder(e->getOrderParent(), child, true)) answer.drawnThrough = true;
    // Or the child, drawn through its new parent, would be drawn through itself: what the parent
    // is drawn through (its order parent, else its parent, and so on up) reaches the child. The
    // walk stops after as many steps as there can be entities in a test.
    int steps = 0;
    if (!child->getOrderParent())
        for (const Entity* e = parent; e && !answer.drawnThrough && ++steps < 100000;
             e = e->getOrderParent() ? e->getOrderParent() : e->getParent())
            answer.drawnThrough = e == child;
    if (answer.drawnThrough) return answer;
    const Entity* root = manager->getRoot();
    const auto live = [root](const Entity* e) { return e->getCurrentParent() && isUnder(e->getCurrentParent(), root, false); };
    answer.deferred = live(child) || live(parent);
    return answer;
}

// Every entity drawn through an order parent stands in that order parent's rendering list and is
// counted there and at each parent up from it that lists its child: each entity's external
// children count is what such a count from scratch gives.
void expectExternalCountsFromScratch(const std::vector<Entity*>& entities, const std::string& when) {
    std::map<const Entity*, int> expected;
    for (const Entity* c : entities) {
        const Entity* orderParent = c->getOrderParent();
        if (!orderParent) continue;
        EXPECT_EQ(c->m_renderingOwner, orderParent) << when;
        for (const Entity* e = orderParent; e; e = e->m_inParentChildren ? e->getCurrentParent() : nullptr)
            ++expected[e];
    }
    for (const Entity* e : entities) {
        if (e->getExternalChildrenCount() == expected[e]) continue;
        ADD_FAILURE() << when << ": '" << e->getName() << "' counts " << e->getExternalChildrenCount()
                      << " external children, " << expected[e] << " from scratch";
        return;
    }
}

// The assertion rows of a log other than those of the expected expressions (the refusals a test
// provokes on purpose).
std::vector<std::string> unexpectedAssertions(const std::string& log, const std::set<std::string>& expected) {
    std::vector<std::string> rows;
    std::istringstream lines(log);
    const std::string prefix = "ASSERTION FAILED - (";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(prefix);
        if (at == std::string::npos) continue;
        std::string expression = line.substr(at + prefix.size());
        if (!expression.empty() && expression.back() == ')') expression.pop_back();
        if (!expected.count(expression)) rows.push_back(line);
    }
    return rows;
}

}  // namespace

// Thousands of random requests (attachments between live and detached entities, long chains near
// the depth limit, order parents, destructions, and attachments made by onDestroy handlers while
// the manager carries out its requests): each is refused, deferred or carried out as a walk to
// the root says, and every entity's depth is what a walk gives.
TEST_F(SceneTest, RandomRequestsAreAnsweredAsAWalkToTheRootWould) {
    std::mt19937 random(20261214);
    // Every entity made has a slot of its own, in the order made: the picks do not depend on
    // where the allocator puts entities (a new one may take a deleted one's address).
    std::vector<Entity*> pool;
    std::vector<bool> goneAt;
    std::map<const Entity*, size_t> slotOf;  // the live entities
    const auto alive = [&]() {
        std::vector<Entity*> out;
        for (size_t i = 0; i < pool.size(); ++i)
            if (!goneAt[i]) out.push_back(pool[i]);
        return out;
    };
    const auto isGone = [&](const Entity* e) {
        const bool root = e == manager->getRoot() || e == game || e == manager->getGuiRoot() || e == manager->getTopRoot();
        return !root && !slotOf.count(e);
    };
    const auto pick = [&](const std::vector<Entity*>& from) { return from[random() % from.size()]; };
    const auto goingOrGone = [&](const Entity* e) {
        for (const Entity* p = e; p; p = p->getCurrentParent())
            if (isGone(p) || p->willBeDestroyed()) return true;
        for (const Entity* p = e; p; p = p->getParent())
            if (isGone(p) || p->willBeDestroyed()) return true;
        return false;
    };
    const auto everything = [&]() {
        std::vector<Entity*> out = alive();
        for (Entity* root : {static_cast<Entity*>(manager->getRoot()), game, manager->getGuiRoot(), manager->getTopRoot()})
            out.push_back(root);
        return out;
    };
    int checked = 0;
    std::map<std::string, int> answers;  // how often each kind of answer came
    const auto request = [&](Entity* child, Entity* parent) {
        if (child == parent) return;
        const WalkedAnswer expected = walkTo(manager, child, parent);
        Entity* before = child->getParent();
        Entity* current = child->getCurrentParent();
        child->attachTo(parent);
        ++checked;
        ++answers[expected.loop ? "loop" : expected.tooDeep ? "too deep" : expected.drawnThrough ? "drawn through"
                  : expected.deferred ? "deferred" : "at once"];
        if (expected.loop || expected.tooDeep || expected.drawnThrough) {
            EXPECT_EQ(child->getParent(), before) << "refused: loop " << expected.loop << ", too deep "
                                                  << expected.tooDeep << ", drawn through " << expected.drawnThrough;
            return;
        }
        ASSERT_EQ(child->getParent(), parent);
        if (expected.deferred) {
            EXPECT_EQ(child->getCurrentParent(), current);
            EXPECT_EQ(child->getScheduledParent(), parent);
        } else {
            EXPECT_EQ(child->getCurrentParent(), parent);
            EXPECT_EQ(child->getScheduledParent(), nullptr);
        }
    };
    std::function<Entity*()> track = [&]() {
        Entity* e = new Entity();
        const size_t slot = pool.size();
        pool.push_back(e);
        goneAt.push_back(false);
        slotOf[e] = slot;
        e->onDestroy.add([&, e, slot](Entity*) {
            goneAt[slot] = true;
            slotOf.erase(e);
            // Now and then a handler asks for an attachment while the manager is busy.
            if (random() % 4 != 0) return;
            for (int tries = 0; tries < 20; ++tries) {
                Entity* parent = pick(pool);
                if (goingOrGone(parent)) continue;
                request(track(), parent);
                return;
            }
        });
        return e;
    };
    const auto make = [&](Entity* parent) {
        Entity* e = track();
        if (parent) request(e, parent);
        return e;
    };
    // Two chains near the limit, one live and one detached, and a bush under game.
    Entity* link = game;
    for (int i = 0; i < Entity::kMaxTreeDepth - 8; ++i) link = make(link);
    Entity* detached = make(nullptr);
    link = detached;
    for (int i = 0; i < Entity::kMaxTreeDepth - 30; ++i) link = make(link);
    for (int i = 0; i < 200; ++i) make(pick(alive()));
    frame();

    for (int step = 0; step < 2000; ++step) {
        std::vector<Entity*> now = alive();
        if (now.size() < 50) {
            for (int i = 0; i < 50; ++i) make(game);
            continue;
        }
        const unsigned what = random() % 100;
        if (what < 55) {
            Entity* parent = random() % 10 == 0 ? game : pick(now);
            request(pick(now), parent);
        } else if (what < 70) {
            make(random() % 5 == 0 ? nullptr : pick(now));
        } else if (what < 75) {
            Entity* e = pick(now);
            e->setOrderParent(random() % 3 == 0 ? nullptr : pick(now));
        } else if (what < 82) {
            Entity* e = pick(now);
            if (!e->willBeDestroyed()) e->destroy();
        } else if (what < 90) {
            frame();
        }
        // Every depth is what a walk gives (answers remembered or not).
        for (int i = 0; i < 3; ++i) {
            const Entity* e = pick(alive());
            ASSERT_EQ(manager->getDepthBelowRoot(e), walkedDepth(e)) << "step " << step;
        }
        if (step % 25 == 0) expectExternalCountsFromScratch(everything(), "step " + std::to_string(step));
    }
    EXPECT_GT(checked, 1000);
    for (const char* kind : {"loop", "too deep", "drawn through", "deferred", "at once"})
        EXPECT_GT(answers[kind], 0) << kind;
    // What is left detached joins the tree so that it goes with the manager; the handlers, which
    // hold this test's locals, go first.
    frame();
    for (Entity* e : alive()) {
        e->onDestroy.removeAll();
        if (!e->getParent()) e->attachTo(game);
    }
    frame();
    expectExternalCountsFromScratch(everything(), "at the end");
    // The tree goes with the manager, order parents and what is drawn through them in place.
    // Apart from the refusals asked for above, the engine reports no broken bookkeeping.
    Singleton<EntityManager>::destroyInstance();
    const std::set<std::string> refusals = {"! newParent->hasParent(child)",
                                            "! entity->getOrderParent()->hasParent(child)",
                                            "orderParent != this && ! orderParent->hasParent(this)"};
    for (const std::string& row : unexpectedAssertions(log().text(), refusals)) ADD_FAILURE() << row;
}

}  // namespace QORSceneTest
