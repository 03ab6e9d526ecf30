// The bevelled rectangle and border: fill, hit box and edge lines read back from a real window.
#include <gtest/gtest.h>

#include <string>

#include "Core/Entity/EntityManager.h"
#include "render/GLFixture.h"
#include "GameObjects/Rect3dEntity.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// Draws a bevelled rectangle in a real window and checks it through the pixels read back. Each
// test places the rectangle around (64, 48), draws one frame, and takes row 48 and column 64,
// which cross its middle. The fixture turns those pixels into strings of letters, and edges()
// reduces a string to the fill's length and the few pixels on either side. The blue clear colour
// set before each test keeps the background distinct from the grey, light and dark of the
// rectangle.
class Rect3dTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 1.f, 1.f));
    }
    void TearDown() override {
        // Undoes SetUp in reverse, so the entity manager goes before the base fixture is torn
        // down.
        EntityManager::destroyInstance();
        GLTest::TearDown();
    }
    // One letter per pixel: B the blue background, G the grey fill, W light, D dark, ? else.
    char classify(int x, int y) const {
        const Pixel p = readPixel(x, y);
        if (near(p, 0, 0, 255, 8)) return 'B';
        if (near(p, 128, 128, 128, 8)) return 'G';
        if (near(p, 255, 255, 255, 8)) return 'W';
        if (near(p, 51, 51, 51, 8)) return 'D';
        return '?';
    }
    // A letter's index in the string is its x coordinate, and a failed check prints the whole
    // line.
    std::string row(int y) const {
        std::string s;
        for (int x = 0; x < kWidth; ++x) s += classify(x, y);
        return s;
    }
    std::string column(int x) const {
        std::string s;
        for (int y = 0; y < kHeight; ++y) s += classify(x, y);
        return s;
    }
};

// The run of the fill and what lies just before and after it.
struct Edges {
    size_t fill = 0;
    std::string before, after;
};
// Measures from the first G to the last, so other letters in between count too. "BBDGGGGWBB" gives
// fill 4, before "BBD" and after "WBB". Without a G the fill stays 0 and both sides empty; near
// the line's ends the sides are just shorter.
Edges edges(const std::string& line) {
    Edges e;
    const size_t first = line.find('G'), last = line.rfind('G');
    if (first == std::string::npos) return e;
    e.fill = last - first + 1;
    const size_t from = first >= 3 ? first - 3 : 0;
    e.before = line.substr(from, first - from);
    e.after = line.substr(last + 1, 3);
    return e;
}

}  // namespace

TEST_F(Rect3dTest, NewRectangleIsASunkenGreySquare) {
    Rect3dEntity* rect = new Rect3dEntity();
    rect->setPosition(Vector2<float>(64.f, 48.f));
    drawFrame();
    const std::string r = row(48), c = column(64);
    const Edges h = edges(r), v = edges(c);
    EXPECT_NEAR(static_cast<double>(h.fill), 10.0, 1.0) << r;
    EXPECT_NEAR(static_cast<double>(v.fill), 10.0, 1.0) << c;
    // Sunken: dark left and top, light right and bottom.
    EXPECT_NE(h.before.find('D'), std::string::npos) << r;
    EXPECT_NE(h.after.find('W'), std::string::npos) << r;
    EXPECT_NE(v.before.find('D'), std::string::npos) << c;
    EXPECT_NE(v.after.find('W'), std::string::npos) << c;
    EXPECT_EQ(rect->getBorder()->getName(), "m_border");
    EXPECT_FALSE(rect->getBorder()->isRaised());
    EXPECT_FALSE(rect->getBorder()->isDoubleLine());
}

TEST_F(Rect3dTest, SetSizeMovesFillHitBoxAndBorderTogether) {
    Rect3dEntity* rect = new Rect3dEntity();
    rect->setPosition(Vector2<float>(64.f, 48.f));
    rect->setSize(Vector2<float>(100.f, 40.f));
    drawFrame();
    const Edges h = edges(row(48)), v = edges(column(64));
    EXPECT_NEAR(static_cast<double>(h.fill), 100.0, 1.0) << row(48);
    EXPECT_NEAR(static_cast<double>(v.fill), 40.0, 1.0) << column(64);
    EXPECT_NE(h.before.find('D'), std::string::npos) << row(48);
    EXPECT_NE(v.after.find('W'), std::string::npos) << column(64);
    const Rectangle<float>& box = rect->getBoundingBox();
    // The box is centred on the object's own origin: half of 100 x 40 each way, without the
    // position.
    EXPECT_EQ(box.getLeftTop(), Vector2<float>(-50.f, -20.f));
    EXPECT_EQ(box.getRightBottom(), Vector2<float>(50.f, 20.f));
    HitTestQuery query;
    // The points are local too: in window coordinates (49, 19) would lie above the rectangle,
    // whose top is at 48 - 20 = 28.
    EXPECT_EQ(rect->findResponderAt(Vector2<float>(49.f, 19.f), query), rect);
    EXPECT_EQ(rect->findResponderAt(Vector2<float>(51.f, 0.f), query), nullptr);
    EXPECT_EQ(rect->getBorder()->getSize(), Vector2<float>(100.f, 40.f));
}

TEST_F(Rect3dTest, RaisedDoubleBorderUnderAScaledParentKeepsOneUnitSpacing) {
    RenderedObject* parent = new RenderedObject();
    parent->setPosition(Vector2<float>(64.f, 48.f));
    parent->setScale(Vector2<float>(2.f, 2.f));
    Rect3dEntity* rect = new Rect3dEntity();
    rect->attachTo(parent);
    rect->getBorder()->setRaised(true);
    rect->getBorder()->setDoubleLine(true);
    drawFrame();
    const Edges h = edges(row(48)), v = edges(column(64));
    // The default size of 10 times the parent's scale of 2.
    EXPECT_NEAR(static_cast<double>(h.fill), 20.0, 1.0) << row(48);
    EXPECT_NEAR(static_cast<double>(v.fill), 20.0, 1.0) << column(64);
    // Two light lines one unit apart before the fill, two dark ones after it.
    EXPECT_NE(h.before.find("WW"), std::string::npos) << row(48);
    EXPECT_NE(h.after.find("DD"), std::string::npos) << row(48);
    EXPECT_NE(v.before.find("WW"), std::string::npos) << column(64);
    EXPECT_NE(v.after.find("DD"), std::string::npos) << column(64);
}
