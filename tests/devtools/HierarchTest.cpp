// The hierarchy inspector: opened over a sprite, filtered by name, its buttons' enablement and
// its target destroyed while it is shown.
#include "GUI/ButtonEntity.h"
#include "GUI/Hierarch.h"
#include "GUI/TreeViewEntity.h"
#include "GUI/TreeViewItem.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "gui/GuiTestSupport.h"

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
};

TEST_F(HierarchTest, OpenedOverASpriteSelectsItsRowAndExpandsItsAncestors) {
    SpriteEntity* room = sprite("room", game);
    SpriteEntity* door = sprite("Door", room);
    openPointer();
    moveMouse(10, 10);
    frame();
    dispatcher->getScreenFocuses().front()->setPointedResponder(door);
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

}  // namespace QORGuiTest
