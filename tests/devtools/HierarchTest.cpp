// The hierarchy inspector: opened over a sprite, filtered by name, its buttons' enablement and
// its target destroyed while it is shown.
#include "GUI/ButtonEntity.h"
#include "GUI/Hierarch.h"
#include "GUI/TreeViewEntity.h"
#include "GUI/TreeViewItem.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "VideoDecoder/VideoEntity.h"
#include "gui/GuiTestSupport.h"
#include "video/FakeVideoDecoder.h"

namespace QORGuiTest {

class HierarchTest : public GuiTest {
protected:
    void TearDown() override {
        GuiTest::TearDown();
        Hierarch::destroyInstance();
    }
    SpriteEntity* sprite(const std::string& name, Entity* parent) {
        SpriteEntity* s = new SpriteEntity();
        s->setName(name);
        s->attachTo(parent);
        return s;
    }
    Hierarch* open(const std::string& filter = std::string()) {
        std::vector<std::string> params;
        if (!filter.empty()) params.push_back(filter);
        frame();  // the entities made by the test join the tree
        Hierarch::ShowAndHighlight(params);
        frame();
        return Hierarch::existing();
    }
    // The stand-in video decoders' counts: they outlive the entities (destroyed in TearDown).
    QORVideoTest::FakeCounters videoCounters;
};

TEST_F(HierarchTest, OpenedOverASpriteSelectsItsRowAndExpandsItsAncestors) {
    SpriteEntity* room = sprite("room", game);
    SpriteEntity* door = sprite("Door", room);
    door->setSize(Vector2<float>(200.0f, 200.0f));
    door->setPosition(Vector2<float>(300.0f, 300.0f));
    openPointer();
    moveMouse(300, 300);
    frame();
    ASSERT_EQ(dispatcher->getScreenFocuses().front()->getPointedResponder(), door);
    Hierarch* h = open();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->isOpen());
    TreeViewItem* row = h->rowOf(door);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getSelectedItem(), row);
    EXPECT_TRUE(h->rowOf(room)->isExpanded());
    EXPECT_TRUE(h->rowOf(game)->isExpanded());
    EXPECT_EQ(h->getTarget(), door);
    const std::string info = h->getInfoText()->getText();
    EXPECT_EQ(info.rfind("Name = 'Door'  (ID ", 0), 0u) << info;
    EXPECT_NE(info.find("Type = SpriteEntity\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Active = yes\n"), std::string::npos);
    // A second opening while it is open changes nothing.
    const size_t rows = h->getTreeView()->getRootItem()->getChildItems().size();
    open("room");
    EXPECT_EQ(h->getTreeView()->getRootItem()->getChildItems().size(), rows);
    // Escape closes it and empties the tree.
    h->close();
    frame();
    EXPECT_FALSE(h->isOpen());
    EXPECT_EQ(h->rowOf(door), nullptr);
}

TEST_F(HierarchTest, AFilterHighlightsNamesInAnyCase) {
    SpriteEntity* room = sprite("room", game);
    SpriteEntity* a = sprite("Door", room);
    SpriteEntity* b = sprite("backDOOR", room);
    SpriteEntity* c = sprite("window", room);
    Hierarch* h = open("door");
    EXPECT_TRUE(Hierarch::isHighlighted(h->rowOf(a)));
    EXPECT_TRUE(Hierarch::isHighlighted(h->rowOf(b)));
    EXPECT_FALSE(Hierarch::isHighlighted(h->rowOf(c)));
    EXPECT_FALSE(Hierarch::isHighlighted(h->rowOf(room)));
    EXPECT_TRUE(h->rowOf(room)->isExpanded());
    EXPECT_EQ(h->getTarget(), nullptr);  // nothing is selected
    // The inspector's own tree is a row, but its rows are not listed under it.
    TreeViewItem* own = h->rowOf(h->getTreeView());
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->getChildItems().empty());
}

TEST_F(HierarchTest, TheButtonsFollowTheSelectedEntity) {
    SpriteEntity* s = sprite("door", game);
    Hierarch* h = open();
    frame();
    const struct {
        Entity* entity;
        bool visible, respond, play;
    } cases[] = {
        {entities->getTopRoot(), false, false, false},
        {s, true, true, false},
        {game, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entity->getName());
        TreeViewItem* row = h->rowOf(c.entity);
        ASSERT_NE(row, nullptr);
        h->switchTarget(row);
        EXPECT_EQ(h->getVisibleButton()->isRespondable(), c.visible);
        EXPECT_EQ(h->getRespondButton()->isRespondable(), c.respond);
        EXPECT_EQ(h->getPlayButton()->isRespondable(), c.play);
    }
    h->switchTarget(h->rowOf(s));
    h->toggleVisible();
    EXPECT_FALSE(s->isVisible());
    frame();
    EXPECT_NE(h->getInfoText()->getText().find("Visible = NO\n"), std::string::npos);
    h->toggleRespond();
    EXPECT_FALSE(s->isRespondable());
}

TEST_F(HierarchTest, ATargetDestroyedWhileShownClearsThePanelAndItsRow) {
    SpriteEntity* room = sprite("room", game);
    SpriteEntity* door = sprite("door", room);
    sprite("handle", door);
    Hierarch* h = open();
    h->switchTarget(h->rowOf(door));
    frame();
    EXPECT_NE(h->getInfoText()->getText().find("Name = 'door'"), std::string::npos);
    door->destroy();
    frame();
    frame();
    EXPECT_EQ(h->getTarget(), nullptr);
    EXPECT_EQ(h->getInfoText()->getText(), "");
    EXPECT_EQ(h->rowOf(door), nullptr);
    EXPECT_NE(h->rowOf(room), nullptr);
    EXPECT_FALSE(h->getVisibleButton()->isRespondable());
    for (int i = 0; i < 3; ++i) frame();  // nothing read from the freed entity (ASan watches)
    EXPECT_FALSE(asserted());
}

// A row in the inspector's tree that no entity stands behind (one a script added to it), selected:
// the selection is reported as an assertion row and the target stays on the entity it was on.
TEST_F(HierarchTest, ARowWithoutAnEntityIsReportedAndKeepsTheTarget) {
    SpriteEntity* door = sprite("door", game);
    Hierarch* h = open();
    ASSERT_NE(h, nullptr);
    h->switchTarget(h->rowOf(door));
    ASSERT_EQ(h->getTarget(), door);
    EXPECT_FALSE(asserted());
    TreeViewItem* stray = new TreeViewItem("stray");
    h->getTreeView()->getRootItem()->addItem(stray);
    frame();
    stray->selectItem(stray);  // what a click on the row does
    stray->notifyItemSelected(stray);
    frame();
    EXPECT_TRUE(logged("ASSERTION FAILED - (entity != nullptr && \"the selected inspector row has no entity behind it\")"))
        << m_capture->getContent();
    EXPECT_EQ(h->getTarget(), door);
    EXPECT_NE(h->getInfoText()->getText().find("Name = 'door'"), std::string::npos);
}

// The description by kind: a sprite in an inactive room, scaled; a text; a playing video (its
// decoder's length, loop flag and soft edges); each with the lines of its kind and none of
// another's.
TEST_F(HierarchTest, TheDescriptionHasTheLinesOfTheEntitysKind) {
    SpriteEntity* room = sprite("room", game);
    SpriteEntity* door = sprite("door", room);
    door->setScale(Vector2<float>(2.0f, 2.0f));
    TextEntity* caption = new TextEntity();
    caption->setName("caption");
    caption->setText("Locked.");
    caption->setBounds(300.0f, 0.0f);
    caption->attachTo(game);
    // The video plays through a stand-in decoder: 10 frames at 24 per second, soft edges 4 x 2.
    VideoEntity::setDecoderFactory([this](const std::string&) -> std::unique_ptr<VideoDecoder> {
        return std::make_unique<QORVideoTest::FakeVideoDecoder>(QORVideoTest::FakeClip(), &videoCounters);
    });
    VideoEntity* video = new VideoEntity("Videos/Window.webm", true);
    VideoEntity::setDecoderFactory(nullptr);
    video->setName("window video");
    video->setVideoFPS(25.0f);
    video->setSoftEdgesSize(Vector2<float>(4.0f, 2.0f));
    video->attachTo(game);
    frame();
    room->setActive(false);
    frame();
    const struct {
        Entity* entity;
        std::vector<std::string> present, absent;
    } cases[] = {
        {door,
         {"Type = SpriteEntity\n", "Active = NO  (because of 'room')\n", "Sends events to parent = yes\n",
          "Listen events from children = NO\n", "Cols/rows = 0x0\n", "Frame = 0 / 1\n", "Scale = 2.00\n"},
         {"<text>", "FPS = ", "Scale = 2.00x"}},
        {caption,
         {"Type = TextEntity\n", "<text>\nLocked.\n</text>\n", "Letters indent = 0\n", "Formatting width <= 300\n",
          "Font = [SYSTEM]\n", "Horizontal alignment = Center\n", "Hotspot type = Center / Center\n", "Active = yes\n"},
         {"Scale = ", "Cols/rows", "FPS = "}},
        {video,
         {"Type = VideoEntity\n", "FPS = 25\n", " / 0.42\n", "Alpha channel = yes\n", "Looped = no\n",
          "Soft edges size = 4x2\n", "Path = 'Videos/Window.webm'\n", "No sound\n", "Playing now = yes\n"},
         {"Cols/rows", "<text>"}},
    };
    for (const auto& c : cases) {
        const std::string info = Hierarch::describe(c.entity);
        for (const std::string& line : c.present) EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
        for (const std::string& line : c.absent) EXPECT_EQ(info.find(line), std::string::npos) << line << " in\n" << info;
    }
    EXPECT_FALSE(asserted()) << m_capture->getContent();
}

}  // namespace QORGuiTest
