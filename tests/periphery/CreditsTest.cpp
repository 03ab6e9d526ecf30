// The credits list: row layout with gaps and scaled rows, scrolling, the wrap with its
// notification, rows added while scrolling, rows whose object is destroyed, and refused person
// rows without text.
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "GameObjects/Credits.h"
#include "GameObjects/SpriteEntity.h"

using namespace QOREngine;

namespace {

class CreditsTest : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE(EntityManager); }
    void TearDown() override { EntityManager::destroyInstance(); }
    static SpriteEntity* row(float height) {
        SpriteEntity* sprite = new SpriteEntity();
        sprite->setSize(Vector2<float>(40.f, height));
        sprite->setX(3.f);
        return sprite;
    }
};

}  // namespace

TEST_F(CreditsTest, RowsStackWithGapsAndScrollUpwards) {
    Credits* credits = new Credits();
    EXPECT_EQ(credits->getName(), "CreditsEntity");
    EXPECT_EQ(credits->getScrollOffset(), 50.f);  // area 100 x 100: start at its bottom edge
    credits->setEntityIndent(10.f);
    SpriteEntity* rows[3] = {row(14.f), row(14.f), row(14.f)};
    for (SpriteEntity* r : rows) {
        r->setColor(Colorf(1.f, 0.f, 0.f, 1.f));
        credits->addEntity(r);
    }
    credits->updateSelf(0.f);
    EXPECT_EQ(rows[0]->getY(), 17.f);
    EXPECT_EQ(rows[1]->getY(), 41.f);
    EXPECT_EQ(rows[2]->getY(), 65.f);
    EXPECT_EQ(rows[1]->getX(), 3.f);  // x untouched
    EXPECT_EQ(rows[1]->getColor().g, 1.f);  // tinted white
    EXPECT_EQ(credits->getCreditsHeight(), 72.f);

    credits->updateSelf(1.f);  // speed 2: 20 units a second
    EXPECT_EQ(credits->getScrollOffset(), 30.f);
    EXPECT_EQ(credits->getContent()->getY(), 30.f);

    // A row added while scrolling lays everything out again without moving the offset.
    credits->addEntity(row(20.f));
    credits->updateSelf(0.f);
    EXPECT_EQ(credits->getScrollOffset(), 30.f);
    EXPECT_EQ(credits->getCreditsHeight(), 102.f);
}

TEST_F(CreditsTest, ScaledRowsTakeTheirHeightTimesTheirYScale) {
    Credits* credits = new Credits();
    credits->setEntityIndent(10.f);
    SpriteEntity* halved = row(20.f);
    halved->setScale(Vector2<float>(3.f, 0.5f));  // 10 high on screen; the x scale plays no part
    SpriteEntity* stretched = row(8.f);
    stretched->setScale(Vector2<float>(1.f, 2.5f));  // 20 high on screen
    credits->addEntity(halved);
    credits->addEntity(stretched);
    credits->updateSelf(0.f);
    EXPECT_EQ(halved->getY(), 15.f);     // gap 10, half of 10
    EXPECT_EQ(stretched->getY(), 40.f);  // 20 + gap 10 + half of 20
    EXPECT_EQ(credits->getCreditsHeight(), 50.f);
}

TEST_F(CreditsTest, WrapsBelowTheTopAndReportsEachPass) {
    Credits* credits = new Credits();
    credits->setEntityIndent(10.f);
    for (int i = 0; i < 3; ++i) credits->addEntity(row(14.f));
    int passes = 0;
    credits->onSlideEnd.add([&]() { ++passes; });
    credits->updateSelf(0.f);
    credits->updateSelf(8.5f);  // 50 - 170 = -120: not yet below -72 - 50
    EXPECT_EQ(passes, 0);
    EXPECT_FLOAT_EQ(credits->getScrollOffset(), -120.f);
    credits->updateSelf(0.15f);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(credits->getScrollOffset(), 50.f);
}

TEST_F(CreditsTest, DestroyedRowsLeaveAndPersonRowsNeedText) {
    Credits* credits = new Credits();
    SpriteEntity* first = row(10.f);
    SpriteEntity* second = row(10.f);
    credits->addEntity(first);
    credits->addEntity(second);
    INSTANCE(EntityManager)->reattach();
    credits->updateSelf(0.f);
    EXPECT_EQ(credits->getCreditsHeight(), 20.f);
    first->destroy();
    INSTANCE(EntityManager)->update(0.f);  // carries the destruction out
    credits->addEntity(row(4.f));
    credits->updateSelf(0.f);
    EXPECT_EQ(credits->getRows().size(), 2u);
    EXPECT_EQ(credits->getCreditsHeight(), 14.f);
    EXPECT_EQ(second->getY(), 5.f);

    CreditsField person;
    person.object = LuaCheckedPtr<RenderedObject>(row(10.f));
    person.kind = CreditsField::Person;
    EXPECT_FALSE(credits->addField(person));
    person.kind = CreditsField::Entity;
    EXPECT_TRUE(credits->addField(person));
}
