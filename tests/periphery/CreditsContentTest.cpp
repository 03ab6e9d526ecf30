// The game's credits content on the demo data: logos, seventeen sections, the people file and
// the closing line; the collector's edition badge; the text rows' layout.
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "GameObjects/Credits.h"
#include "GameObjects/CreditsContent.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "StringManager/StringManager.h"
#include "render/GLFixture.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// Builds the managers the credits need on top of the GL fixture and destroys them after each test,
// so a script variable or an entity from one test does not reach the next.
class CreditsContentTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        // The root path is set first because the strings file below is named by a relative path.
        INSTANCE(ResourceManager)->setRootDirectoryPath(std::string(QOR_GAME_DATA_DIR) + "/");
        INSTANCE(StringManager)->loadStrings("Data/Text/Strings.txt", false);
        INSTANCE(ScriptManager);
    }
    void TearDown() override {
        // Entities go first, while the script, string and resource managers they may still use
        // exist.
        EntityManager::destroyInstance();
        ScriptManager::destroyInstance();
        StringManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }
    static int count(const Credits* credits, int kind) {
        int n = 0;
        for (const CreditsField& row : credits->getRows()) n += row.kind == kind ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(CreditsContentTest, StandardEditionRowsAndLayout) {
    Credits* credits = CreateCredits();
    // The three kinds add up to 2 + 17 + 45 = 64 rows.
    EXPECT_EQ(count(credits, CreditsField::Entity), 2);
    EXPECT_EQ(count(credits, CreditsField::Section), 17);
    EXPECT_EQ(count(credits, CreditsField::Person), 45);  // two line breaks, 42 names, the closing line
    const std::vector<CreditsField>& rows = credits->getRows();
    // The cast is unchecked, so an index may only name a text row. Rows 0 and 1 would not do, as
    // row 1 holds the game logo's sprite.
    auto text = [&](size_t i) { return static_cast<TextEntity*>(rows[i].object.rawPointer()); };
    EXPECT_EQ(text(3)->getName(), "sectionText");
    EXPECT_EQ(text(3)->getText(), "Executive Producer");
    EXPECT_EQ(text(4)->getName(), "personText");
    EXPECT_EQ(text(4)->getText(), "Mirela Vantongeren");
    EXPECT_EQ(text(rows.size() - 1)->getText(), "(c) QOR Game Studios. All rights reserved.");
    // The logos carry no badge in the standard edition.
    SpriteEntity* gameLogo = static_cast<SpriteEntity*>(rows[1].object.rawPointer());
    EXPECT_EQ(gameLogo->getScale().x, 0.8f);
    // Pending children are attached by this call. Without it an empty list would prove nothing,
    // since a badge might still be waiting.
    INSTANCE(EntityManager)->reattach();
    EXPECT_TRUE(gameLogo->getChilds().empty());

    credits->updateSelf(0.f);  // lays the rows out
    EXPECT_EQ(text(4)->getFontSize(), 30.f);
    EXPECT_EQ(text(3)->getFontSize(), 40.f);
    // At least 17 * 35 = 595 units, a lower bound and not the exact height.
    EXPECT_GT(credits->getCreditsHeight(), 17 * 35.f);
    // Starts at 1 because each row is compared with the one before it. Equal heights are allowed.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i].object.rawPointer()->getY(), rows[i - 1].object.rawPointer()->getY()) << i;
}

TEST_F(CreditsContentTest, CollectorsEditionHangsTheBadgeBelowTheGameLogo) {
    // The flag must be set before the credits are created, as the badge is chosen while their rows
    // are built.
    ASSERT_TRUE(INSTANCE(ScriptManager)->doString("IS_COLLECTORS_EDITION = true"));
    Credits* credits = CreateCredits();
    // Still 2: the badge is a child of the logo and not a row of its own.
    EXPECT_EQ(count(credits, CreditsField::Entity), 2);
    INSTANCE(EntityManager)->reattach();
    SpriteEntity* gameLogo = static_cast<SpriteEntity*>(credits->getRows()[1].object.rawPointer());
    // Stops the test on a wrong count, because the first child is read next.
    ASSERT_EQ(gameLogo->getChilds().size(), 1u);
    SpriteEntity* badge = static_cast<SpriteEntity*>(gameLogo->getChilds()[0]);
    EXPECT_EQ(badge->getPosition(), Vector2<float>(0.f, 100.f));
    EXPECT_EQ(badge->getScale().x, 0.35f);
}

TEST(CreditsPeople, ParsesRowsAndSkipsComments) {
    // The comment, the blank line and the line without "=" give no row. The CRLF ending, the
    // leading spaces and the missing spaces around "=" do no harm, which leaves A, B and C.
    const auto rows = CreditsContent::parsePeople("; comment\nA = \"One\"\r\n\n  B=\"Two Words\"\nbroken line\nC = \"\"\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::make_pair(std::string("A"), std::string("One")));
    EXPECT_EQ(rows[1], std::make_pair(std::string("B"), std::string("Two Words")));
    // An empty quoted value still makes a row.
    EXPECT_EQ(rows[2].second, "");
    EXPECT_EQ(CreditsContent::sectionKeys().size(), 17u);
}
