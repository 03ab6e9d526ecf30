// Compositions: elements (grave parking, video paths, frame synchronisation, restart
// connections, parent elements and their loops), sequences (runs, speed, cyclic, placement order,
// parent links by name, rewinds, elements that go away) and the container's scan of its script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameObjects/Composition/CompositionContainer.h"
#include "GameObjects/Composition/CompositionSequence.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "scene/SceneTestSupport.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORSceneTest;

namespace {

// A stand-in video subsystem: plain rendered objects that record their play state.
class FakeVideos : public CompositionVideoProvider {
public:
    // The provider keeps no ownership: the element that asked for the video becomes its parent.
    // The map holds the pointer merely as a key for the play state.
    RenderedObject* createVideo(const std::string& path) override {
        RenderedObject* video = new RenderedObject();
        video->setName("video:" + path);
        playing[video] = true;
        return video;
    }
    // operator[] adds an entry for an object it has not seen, so an unknown video counts as
    // stopped.
    bool isPlaying(RenderedObject* video) override { return playing[video]; }
    void play(RenderedObject* video) override { playing[video] = true; }
    void stop(RenderedObject* video) override { playing[video] = false; }
    std::map<RenderedObject*, bool> playing;
};

class CompositionTest : public SceneTest {
protected:
    // The resource root points to this test's own folder, so relative names such as "Comp.lua" are
    // looked up there.
    void SetUp() override {
        SceneTest::SetUp();
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
    }
    // The provider is a static pointer to a local of the test, which is gone by now, so it is
    // cleared before the scene is taken down. The script host goes after the scene, because
    // entities may still hold script values, and those must be released while the Lua state lives.
    void TearDown() override {
        CompositionElement::setVideoProvider(nullptr);
        SceneTest::TearDown();
        ScriptManager::destroyInstance();  // the container's build runs its script through the host
        ResourceManager::destroyInstance();
    }
    // The empty path gives an element without a texture or video. The name matters, because
    // sequences look up elements and parent links by it.
    CompositionElement* element(const std::string& name) {
        CompositionElement* e = CreateCompositionElement("");
        e->setName(name);
        return e;
    }
    QORTest::TempFolder m_folder;
};

}  // namespace

// A new element waits under the manager's grave until something places it, and it brings its own
// effector, already aimed at itself. Without a texture it still counts one frame rather than none.
TEST_F(CompositionTest, ElementsAreParkedUnderTheGraveWithOneFrame) {
    CompositionElement* e = CreateCompositionElement("");
    frame(0.0f);
    EXPECT_EQ(e->getParent(), manager->getGrave());
    EXPECT_EQ(e->getTexture(), nullptr);
    EXPECT_EQ(e->getFramesCount(), 1);
    EXPECT_TRUE(e->isOfKind(QORKindCompositionElement));
    EXPECT_TRUE(e->isOfKind(QORKindSprite));
    ASSERT_NE(e->getEffector(), nullptr);
    EXPECT_EQ(e->getEffector()->getTarget(), e);
    EXPECT_EQ(e->getEffector()->getAnimatedEntity(), e);
}

// Without a provider a .webm path yields neither a video nor a texture, just a log line. With one,
// the element creates the video, takes it as its child and has it playing from the start.
TEST_F(CompositionTest, VideoPathsNeedTheVideoSubsystem) {
    CompositionElement* none = CreateCompositionElement("Video/intro.webm");
    EXPECT_TRUE(log().contains("video is not available; 'Video/intro.webm' shows nothing"));
    EXPECT_EQ(none->getVideo(), nullptr);
    EXPECT_EQ(none->getTexture(), nullptr);

    FakeVideos videos;
    CompositionElement::setVideoProvider(&videos);
    CompositionElement* e = CreateCompositionElement("Video/intro.webm");
    ASSERT_NE(e->getVideo(), nullptr);
    frame(0.0f);
    EXPECT_EQ(e->getVideo()->getParent(), e);
    EXPECT_TRUE(videos.playing[e->getVideo()]);
    // Only the exact lower-case extension makes a video; the rest are texture paths.
    for (const char* path : {"Video/intro.WEBM", "Video/intro.ogv"}) {
        CompositionElement* t = CreateCompositionElement(path);
        EXPECT_EQ(t->getVideo(), nullptr) << path;
        ASSERT_NE(t->getTexture(), nullptr) << path;
    }
    // The lifetime window starts a stopped video again.
    videos.stop(e->getVideo());
    e->getEffector()->setLifeTime(0.0f, 1.0f);
    e->getEffector()->play();
    // The effector is updated directly, so time advances for it alone. The step to 0.25 lies
    // inside the window of 0 to 1, and that starts the stopped video.
    e->getEffector()->update(0.25f);
    EXPECT_TRUE(videos.playing[e->getVideo()]);
    // A video destroyed on its own is forgotten.
    e->getVideo()->destroy();
    frame(0.0f);
    EXPECT_EQ(e->getVideo(), nullptr);
}

// The frame comes from the position in the window, not in the whole run: at t 3 in the window 2 to
// 4 half has passed, and 0.5 * 8 gives frame 4. At the end the result would be 8, so it is held at
// 7; times outside the window take the nearest end.
TEST_F(CompositionTest, FrameSynchronisationFollowsTheLifetimeWindow) {
    CompositionElement* e = element("e");
    e->setFramesCount(8);
    e->getEffector()->setLifeTime(2.0f, 4.0f);
    e->setFrameSynchronizationActive(true);
    struct Case {
        // Mode 1 counts from the share of the window that is left, which is why t 3 gives 4 again
        // and not 7 - 4 = 3. Modes 4 and 5 give -1, meaning that no frame is dictated, just as
        // when synchronisation is off.
        int mode;
        float t;
        int frame;
    } cases[] = {
        {0, 1.0f, 0}, {0, 2.0f, 0}, {0, 3.0f, 4}, {0, 4.0f, 7}, {0, 5.0f, 7},
        {1, 2.0f, 7}, {1, 3.0f, 4}, {1, 4.0f, 0}, {4, 3.0f, -1}, {5, 3.0f, -1},
    };
    for (const Case& c : cases) {
        e->setMode(c.mode);
        e->getEffector()->setCurTime(c.t);
        EXPECT_EQ(e->synchronizedFrame(), c.frame) << "mode " << c.mode << " t " << c.t;
    }
    e->setFrameSynchronizationActive(false);
    EXPECT_EQ(e->synchronizedFrame(), -1);
}

// The element connects to onLifeTimeStart when played, and a second play() must not add another
// slot, or the restart would run twice. The connection removes itself when the window opens, here
// at 0.5 + 1.0 = 1.5 in a window from 1 to 2.
TEST_F(CompositionTest, PlayKeepsOneRestartConnectionUntilTheWindowOpens) {
    CompositionElement* e = element("e");
    AnimationEffector* effector = e->getEffector();
    effector->setLifeTime(1.0f, 2.0f);
    effector->setKey(1, 3.0f, 0.0f);
    e->play();
    e->play();
    EXPECT_EQ(effector->onLifeTimeStart.slotCount(), 1u);
    EXPECT_TRUE(e->hasRestartConnection());
    effector->play();
    effector->update(0.5f);
    EXPECT_TRUE(e->hasRestartConnection());
    effector->update(1.0f);  // the window opens
    EXPECT_FALSE(e->hasRestartConnection());
    EXPECT_EQ(effector->onLifeTimeStart.slotCount(), 0u);
}

// A child's origin is the parent's left top corner, not its hot spot: position (100, 100) minus
// hot spot (50, 20) is (50, 80). The child's own position is added to that, so (1, 2) ends at (51,
// 82).
TEST_F(CompositionTest, AChildSitsOnItsParentsLeftTopCorner) {
    CompositionElement* parent = element("parent");
    CompositionElement* child = element("child");
    parent->setHotSpot(Vector2f(50.0f, 20.0f));
    parent->setPosition(Vector2f(100.0f, 100.0f));
    Matrix44 world;
    // The parent has to be updated before the child, because its world matrix is handed to the
    // child's update.
    parent->updateGlobalState(&world, 1.0f, true);
    EXPECT_TRUE(child->setParentElement(parent));
    child->updateGlobalState(&parent->getWorldMatrix(), 1.0f, true);
    EXPECT_EQ(child->getWorldMatrix().getTranslation2D(), Vector2f(50.0f, 80.0f));
    // Hidden elements are placed as well.
    child->setVisible(false);
    child->setPosition(Vector2f(1.0f, 2.0f));
    child->updateGlobalState(&parent->getWorldMatrix(), 1.0f, true);
    EXPECT_EQ(child->getWorldMatrix().getTranslation2D(), Vector2f(51.0f, 82.0f));
    EXPECT_FALSE(child->isVisible());
}

// Following the parents upwards must come to an end, as placement and parentDepth() depend on it.
// A parent that would close a ring, or the element itself, is refused with false and the old state
// is kept. Here c has depth 2, through b and a.
TEST_F(CompositionTest, ParentChainsNeverLoopAndForgetDestroyedParents) {
    CompositionElement* a = element("a");
    CompositionElement* b = element("b");
    CompositionElement* c = element("c");
    EXPECT_TRUE(b->setParentElement(a));
    EXPECT_TRUE(c->setParentElement(b));
    EXPECT_FALSE(a->setParentElement(c));  // c follows b follows a
    EXPECT_FALSE(a->setParentElement(a));
    EXPECT_TRUE(log().contains("would close a loop"));
    EXPECT_EQ(a->getParentElement(), nullptr);
    EXPECT_EQ(c->parentDepth(), 2);
    EXPECT_TRUE(c->setParentElement(nullptr));
    EXPECT_TRUE(log().contains("parent != NULL"));
    EXPECT_TRUE(c->setParentElement(b));
    // When the middle element goes, c drops its link and does not inherit a, so its depth falls to
    // 0.
    b->destroy();
    frame(0.0f);
    EXPECT_EQ(c->getParentElement(), nullptr);
    Matrix44 world;
    c->updateGlobalState(&world, 1.0f, true);  // no freed parent read
    EXPECT_EQ(c->parentDepth(), 0);
}

// The bool form jumps to the start (false) or the end (true), and the float form to a time: 1.5 of
// 3 seconds gives half of 30. Jumping to the end does not pause the effector.
TEST_F(CompositionTest, RewindToATimeInterpolatesTheKeys) {
    CompositionElement* e = element("e");
    e->getEffector()->setKey(1, 0.0f, 0.0f);
    e->getEffector()->setKey(1, 3.0f, 30.0f);
    e->rewind(false);
    e->rewind(1.5f);
    EXPECT_FLOAT_EQ(e->getX(), 15.0f);
    e->rewind(true);
    EXPECT_FLOAT_EQ(e->getX(), 30.0f);
    EXPECT_FALSE(e->getEffector()->isPaused());
}

namespace {
// The sequence comes back hidden and inactive, as created ones are, so a test has to call play()
// before frames move its time.
CompositionSequence* liveSequence(Entity* parent, float duration) {
    CompositionSequence* s = CreateCompositionSequence();
    s->attachTo(parent);
    s->setDuration(duration);
    return s;
}
}  // namespace

// At speed 0.5 a duration of 2 takes 4 seconds of play. The frame at 4.0 lands exactly on the
// duration and does not end it, so the finish comes with the next one at 4.5. A cyclic sequence
// starts over instead and announces no finish.
TEST_F(CompositionTest, SequenceRunsAtItsSpeedAndAnnouncesTheEndOnce) {
    CompositionSequence* created = CreateCompositionSequence();
    EXPECT_FALSE(created->isVisible());
    EXPECT_FALSE(created->isActive());

    struct Case {
        bool cyclic;
        int finishes;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        CompositionSequence* s = liveSequence(game, 2.0f);
        s->setSpeed(0.5f);
        s->setCyclic(c.cyclic);
        int finishes = 0;
        float endedAt = -1.0f;
        float clock = 0.0f;
        // The handler captures locals of this loop turn by reference, so the sequence is
        // destroyed, and a frame run, before they go out of scope.
        s->onFinish.add([&](Entity*) {
            ++finishes;
            endedAt = clock;
        });
        s->play();
        for (int i = 0; i < 12; ++i) {
            // The clock moves before the frame so that the handler, called inside it, records the
            // time at that frame's end.
            clock += 0.5f;
            frame(0.5f);
        }
        EXPECT_EQ(finishes, c.finishes) << "cyclic " << c.cyclic;
        if (!c.cyclic) EXPECT_EQ(endedAt, 4.5f);  // the first frame past 4 s of play
        if (c.cyclic) EXPECT_LE(s->getCurrentTime(), 2.0f);
        s->destroy();
        frame(0.0f);
    }
}

// Setting the duration to 0 on a running sequence hides it and freezes its time at 0.5 rather than
// finishing it or resetting the time.
TEST_F(CompositionTest, ZeroDurationHidesAndStopsTheTime) {
    CompositionSequence* s = liveSequence(game, 2.0f);
    s->play();
    frame(0.5f);
    EXPECT_FLOAT_EQ(s->getCurrentTime(), 0.5f);
    s->setDuration(0.0f);
    EXPECT_FALSE(s->isVisible());
    frame(0.5f);
    EXPECT_FLOAT_EQ(s->getCurrentTime(), 0.5f);
}

// A child is placed with its parent's matrix, so the parent must be placed first. The list is
// sorted by depth, deepest first, and walked from its end: A, then B, then C. In the other order
// the children would use last update's matrices.
TEST_F(CompositionTest, ParentsArePlacedBeforeTheirChildren) {
    CompositionSequence* s = liveSequence(game, 5.0f);
    CompositionElement* a = element("A");
    CompositionElement* b = element("B");
    CompositionElement* c = element("C");
    a->setPosition(Vector2f(10.0f, 10.0f));
    b->setPosition(Vector2f(1.0f, 0.0f));
    c->setPosition(Vector2f(0.0f, 1.0f));
    s->addElement(a);
    s->addElement(b);
    s->addElement(c);
    // Links are given by name and turned into parent elements when the sequence is played, so they
    // are registered before play().
    s->registerParentInfo("B", "A");
    s->registerParentInfo("C", "B");
    s->registerParentInfo("C", "C");   // ignored
    s->registerParentInfo("", "A");    // ignored
    s->play();
    frame(0.0f);
    const Matrix44 world;
    // The update is called directly with an identity matrix, so the expected positions contain the
    // elements' own offsets and nothing from the scene root.
    s->updateGlobalState(&world, 1.0f, true);
    const std::vector<CompositionElement*> order = s->getSortedElements();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], c);  // deepest first; placed from the end
    EXPECT_EQ(order[1], b);
    EXPECT_EQ(order[2], a);
    // A has no parent element: never placed, B and C follow its last (identity) matrix.
    EXPECT_EQ(a->getWorldMatrix().getTranslation2D(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(b->getWorldMatrix().getTranslation2D(), Vector2f(1.0f, 0.0f));
    EXPECT_EQ(c->getWorldMatrix().getTranslation2D(), Vector2f(1.0f, 1.0f));
    // Parented to the sequence, A is placed too, and so are its followers.
    a->setParentElement(s);
    // Now A's (10, 10) counts, and it reaches C through B: 10 + 1 + 0 and 10 + 0 + 1 give (11,
    // 11).
    s->updateGlobalState(&world, 1.0f, true);
    EXPECT_EQ(a->getWorldMatrix().getTranslation2D(), Vector2f(10.0f, 10.0f));
    EXPECT_EQ(c->getWorldMatrix().getTranslation2D(), Vector2f(11.0f, 11.0f));
    // An element added after the first placement is placed as well.
    CompositionElement* late = element("late");
    late->setPosition(Vector2f(5.0f, 5.0f));
    late->setParentElement(s);
    s->addElement(late);
    s->updateGlobalState(&world, 1.0f, true);
    EXPECT_EQ(late->getWorldMatrix().getTranslation2D(), Vector2f(5.0f, 5.0f));
}

// A link whose parent or child cannot be found is reported once, when play() resolves the names,
// and then forgotten.
TEST_F(CompositionTest, InvalidParentLinksAreLoggedAndDropped) {
    CompositionSequence* s = liveSequence(game, 1.0f);
    s->setName("seq");
    CompositionElement* a = element("A");
    s->addElement(a);
    s->registerParentInfo("A", "nowhere");
    s->play();
    EXPECT_TRUE(log().contains("Invalid parentInfo 'A' -> 'nowhere' at "));
    EXPECT_TRUE(log().contains("seq"));
    EXPECT_TRUE(log().contains("child != NULL && parent != NULL"));
    // log() still holds the message from play(), so a fresh capture is needed to show that
    // resume() does not repeat it.
    LogCapture again;
    s->resume();
    EXPECT_FALSE(again.contains("Invalid parentInfo"));
}

// A time beyond the duration is held at the duration, so 5 becomes 3. Rewinding to the end does
// not announce the finish itself; the next frame does, when it moves the time past 3. After stop()
// the time stands still, and resume() carries on from where it is.
TEST_F(CompositionTest, RewindsSetTheSequenceTime) {
    CompositionSequence* s = liveSequence(game, 3.0f);
    int finishes = 0;
    s->onFinish.add([&finishes](Entity*) { ++finishes; });
    s->play();
    s->rewind(5.0f);
    EXPECT_EQ(s->getCurrentTime(), 3.0f);
    s->rewind(true);
    EXPECT_EQ(s->getCurrentTime(), 3.0f);
    frame(0.125f);  // past the end
    EXPECT_EQ(finishes, 1);
    s->rewind(false);
    EXPECT_EQ(s->getCurrentTime(), 0.0f);
    s->stop();
    frame(0.5f);
    EXPECT_EQ(s->getCurrentTime(), 0.0f);  // inactive: not updated
    s->resume();
    frame(0.5f);
    EXPECT_EQ(s->getCurrentTime(), 0.5f);
}

// An element may belong to more than one sequence, and its destruction must remove it from each of
// them, or one would keep a dangling pointer. Adding the same element twice to one sequence leaves
// a single entry.
TEST_F(CompositionTest, ElementsThatGoAwayLeaveTheSequence) {
    CompositionSequence* s = liveSequence(game, 3.0f);
    CompositionSequence* other = liveSequence(game, 3.0f);
    CompositionElement* a = element("A");
    CompositionElement* b = element("B");
    b->setParentElement(s);
    s->addElement(a);
    s->addElement(b);
    s->addElement(b);  // once only
    other->addElement(a);  // shared
    EXPECT_EQ(s->getElements().size(), 2u);
    s->play();
    frame(0.25f);
    a->destroy();
    frame(0.25f);
    EXPECT_EQ(s->getElements().size(), 1u);
    EXPECT_TRUE(other->getElements().empty());
    EXPECT_EQ(s->findElementByName("A"), nullptr);
    EXPECT_EQ(s->findElementByName("B"), b);
    // Destroying a sequence requests its elements' destruction.
    int gone = 0;
    b->onDestroy.add([&gone](Entity*) { ++gone; });
    s->destroy();
    // Two frames are run because the elements' destruction is requested by the sequence's own, and
    // a request made during one frame may be carried out in the next.
    frame(0.0f);
    frame(0.0f);
    EXPECT_EQ(gone, 1);
}

// Engine code that hands an element over from inside the onDestroy announcing its end (no
// script check on the way) still leaves no pointer behind: the watches that the sequence and the
// following element connect during that last delivery are called in it.
TEST_F(CompositionTest, WatchesConnectedWhileAnElementGoesAreCalled) {
    CompositionSequence* sequence = CreateCompositionSequence();
    CompositionElement* follower = element("follower");
    CompositionElement* going = element("going");
    sequence->addElement(follower);
    frame(0.0f);
    // The handler makes both kinds of reference to the dying element: membership in a sequence and
    // a parent link. Each relies on a watch connected to the very signal that is being delivered.
    going->onDestroy.add([&](Entity*) {
        sequence->addElement(going);
        follower->setParentElement(going);
    });
    going->destroy();
    frame(0.0f);
    ASSERT_EQ(sequence->getElements().size(), 1u);
    EXPECT_EQ(sequence->getElements()[0], follower);
    EXPECT_EQ(follower->getParentElement(), nullptr);
    sequence->setDuration(1.0f);
    // Playing and then destroying the sequence walks its elements once more, so a pointer to
    // `going` left behind would be used here.
    sequence->play();
    frame(0.1f);
    sequence->destroy();
    frame(0.0f);
}

// A composition is a line of the form name = function(), and it is top-level when the text name()
// occurs nowhere. The match is on plain text, so "function()" itself contains n(), on() and
// tion(), which hides compositions with those names. Results are unique and sorted by character,
// which puts the tab before "spaced".
TEST_F(CompositionTest, ContainerScanFindsTheTopLevelCompositions) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"intro calls part", "intro = function()\n  part()\nend\nloop = function()\nend\npart = function()\nend\n",
         {"intro", "loop"}},
        {"spaces go, a tab stays", "  spaced = function()\nend\r\n\ttabbed = function()\nend\n", {"\ttabbed", "spaced"}},
        {"n, on and tion always count as called", "on = function()\nend\nfire = function()\nend\n", {"fire"}},
        {"defined twice, listed once", "a = function()\nend\na = function()\nend\n", {"a"}},
        {"other forms are not seen", "function b()\nend\nc = function(x)\nend\n", {}},
        {"carriage returns split lines", "x = function()\rend\ry = function()\r x()\r", {"y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompositionContainer::findTopLevelCompositions(c.text), c.expected) << c.name;
}

// A null result from the callback drops that one composition with a log line, and the build goes
// on with the next name.
TEST_F(CompositionTest, ContainerSkipsFailingCompositionsAndAMissingScript) {
    QORTest::writeFile(m_folder.path() / "Comp.lua", "good = function()\nend\nbad = function()\nend\nnone = function()\nend\n");
    CompositionSequence* made = CreateCompositionSequence();
    std::vector<std::string> calls;
    CompositionContainer* container = new CompositionContainer("Comp.lua");
    container->build([&](const std::string& name) -> CompositionSequence* {
        calls.push_back(name);
        return name == "good" ? made : nullptr;
    });
    // The callback is called in alphabetical order, not in the order of the script, where "good"
    // comes first.
    EXPECT_EQ(calls, (std::vector<std::string>{"bad", "good", "none"}));
    EXPECT_EQ(container->getComposition("good"), made);
    EXPECT_EQ(container->getComposition("bad"), nullptr);
    EXPECT_TRUE(log().contains("composition 'bad' of 'Comp.lua' gave no sequence"));
    frame(0.0f);
    EXPECT_EQ(made->getParent(), container);
    EXPECT_TRUE(container->isOfKind(QORKindCompositionContainer));
    EXPECT_EQ(container->getBoundingBox().getWidth(), 0.1f);
    // The container must forget a composition that is destroyed on its own, so a later lookup by
    // name gives null instead of a stale pointer.
    made->destroy();
    frame(0.0f);
    EXPECT_EQ(container->getComposition("good"), nullptr);

    // A script that cannot be read leaves an empty container and a log line; build() does not
    // throw.
    CompositionContainer* missing = new CompositionContainer("Missing.lua");
    missing->build([](const std::string&) -> CompositionSequence* { return nullptr; });
    EXPECT_TRUE(log().contains("the composition script 'Missing.lua' cannot be read"));
    EXPECT_TRUE(missing->getCompositions().empty());
}
