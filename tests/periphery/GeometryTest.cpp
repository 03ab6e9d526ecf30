// The free script functions' geometry (line crossing, reflections, points in rotated and
// scaled sprites), polygon triangulation, and the table of refused storage paths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GameObjects/SpriteEntity.h"
#include "Render/Surface.h"
#include "Scripting/ScriptFunctions.h"
#include "Scripting/Triangulation.h"
#include "Utilities/SafePath.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;
using P = Vector2<float>;

TEST(Geometry, LinesCross) {
    const struct {
        P a1, a2, b1, b2;
        bool cross;
        const char* what;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, "crossing"},
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, true, "shared end point"},
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false, "collinear overlapping"},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, "parallel"},
        {{0, 0}, {2, 0}, {1, 0}, {1, 2}, true, "T-touch"},
        {{0, 0}, {2, 0}, {3, -1}, {3, 1}, false, "beyond the end"},
        {{0, 0}, {2, 2}, {0, 1}, {1, 3}, false, "boxes overlap, lines apart"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptFunctions::isLinesCross(c.a1, c.a2, c.b1, c.b2), c.cross) << c.what;
        EXPECT_EQ(ScriptFunctions::isLinesCross(c.b1, c.b2, c.a1, c.a2), c.cross) << c.what << " (swapped)";
    }
}

TEST(Geometry, ReflectPointAtLine) {
    const struct {
        P a, b, p, expected;
    } cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, {0, -1}},
        {{0, 0}, {1, 0}, {0, -1}, {0, 1}},
        {{0, 0}, {1, 0}, {5, 0}, {5, 0}},     // on the line
        {{0, 0}, {1, 1}, {1, 0}, {0, 1}},     // diagonal mirror swaps x and y
        {{2, 0}, {2, 5}, {0, 3}, {4, 3}},     // vertical line x = 2
        {{3, 3}, {3, 3}, {7, -2}, {7, -2}},   // a degenerate line leaves the point alone
    };
    for (const auto& c : cases) {
        const P r = ScriptFunctions::reflectPointAtLine(c.a, c.b, c.p);
        EXPECT_NEAR(r.x, c.expected.x, 1e-5) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(r.y, c.expected.y, 1e-5) << c.p.x << "," << c.p.y;
    }
}

class SpriteGeometry : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE(EntityManager); }
    void TearDown() override { EntityManager::destroyInstance(); }
};

TEST_F(SpriteGeometry, PointInRotatedAndScaledSprite) {
    SpriteEntity* sprite = new SpriteEntity();
    sprite->setSize(Vector2<float>(40.f, 20.f));  // box (-20,-10)-(20,10) around the centred hot spot
    sprite->setPosition(P(100.f, 100.f));
    sprite->setScale(P(2.f, 1.f));
    sprite->setRotationDeg(90.f);  // clockwise on screen: the long side now runs down
    sprite->updateWorldMatrix(nullptr);
    const struct {
        P point;
        bool inside;
    } cases[] = {
        {{100, 100}, true},  {{100, 139}, true},  {{100, 161}, false}, {{109, 100}, true},
        {{111, 100}, false}, {{139, 100}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptFunctions::isPointInSprite(sprite, c.point), c.inside) << c.point.x << "," << c.point.y;
    // The box's edges count as inside.
    sprite->setRotationDeg(0.f);
    sprite->updateWorldMatrix(nullptr);
    EXPECT_TRUE(ScriptFunctions::isPointInSprite(sprite, P(140.f, 110.f)));
    EXPECT_FALSE(ScriptFunctions::isPointInSprite(sprite, P(140.5f, 110.f)));
    sprite->setScale(P(0.f, 1.f));  // singular: nothing is inside
    sprite->updateWorldMatrix(nullptr);
    EXPECT_FALSE(ScriptFunctions::isPointInSprite(sprite, P(100.f, 100.f)));
}

TEST_F(SpriteGeometry, RectIntersectionAndReflections) {
    SpriteEntity* a = new SpriteEntity();
    SpriteEntity* b = new SpriteEntity();
    a->setSize(Vector2<float>(10.f, 10.f));
    b->setSize(Vector2<float>(10.f, 10.f));
    a->setPosition(P(0.f, 0.f));
    b->setPosition(P(9.f, 0.f));
    a->updateWorldMatrix(nullptr);
    b->updateWorldMatrix(nullptr);
    EXPECT_TRUE(ScriptFunctions::isSpriteRectIntersection(a, b));
    EXPECT_TRUE(ScriptFunctions::isSpriteIntersection(a, b));  // no textures: the rectangles decide
    b->setPosition(P(11.f, 0.f));
    b->updateWorldMatrix(nullptr);
    EXPECT_FALSE(ScriptFunctions::isSpriteRectIntersection(a, b));
    // A thin cross: no corner inside the other, only the edges cross.
    a->setSize(Vector2<float>(40.f, 2.f));
    b->setSize(Vector2<float>(2.f, 40.f));
    b->setPosition(P(0.f, 0.f));
    a->updateWorldMatrix(nullptr);
    b->updateWorldMatrix(nullptr);
    EXPECT_TRUE(ScriptFunctions::isSpriteRectIntersection(a, b));

    // Mirrored at the vertical line x = 50: position and scale flip, the rotation stays 0.
    SpriteEntity* s = new SpriteEntity();
    s->setSize(Vector2<float>(10.f, 10.f));
    s->setPosition(P(30.f, 20.f));
    ScriptFunctions::reflectSpriteAtLine(s, P(50.f, 0.f), P(50.f, 100.f));
    EXPECT_EQ(s->getPosition(), P(70.f, 20.f));
    EXPECT_EQ(s->getScale(), P(-1.f, 1.f));
    EXPECT_NEAR(s->getRotationDeg(), 0.f, 1e-4);

    // The mesh mirrored in world space at y = 0, the object staying where it is.
    SpriteEntity* m = new SpriteEntity();
    m->setSize(Vector2<float>(10.f, 10.f));  // vertices (-5,-5)..(5,5)
    m->setPosition(P(0.f, 10.f));
    ScriptFunctions::reflectMeshAtLine(m, P(0.f, 0.f), P(1.f, 0.f));
    const Vector2<float>* v = m->getSurface(0)->getVertices();
    EXPECT_NEAR(v[0].y, -15.f, 1e-4);  // world (-5, 5) -> (-5, -5), local (-5, -15)
    EXPECT_NEAR(v[1].y, -25.f, 1e-4);  // world (-5, 15) -> (-5, -15)
    EXPECT_NEAR(v[0].x, -5.f, 1e-4);
}

TEST(Triangulation, Table) {
    const std::vector<P> triangle = {{0, 0}, {0, 1}, {1, 1}};
    const std::vector<P> ccwSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const std::vector<P> cwSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<P> vertices;
    std::vector<uint16_t> indices;

    ASSERT_TRUE(triangulation(triangle, vertices, indices));
    EXPECT_EQ(vertices, triangle);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2}));

    ASSERT_TRUE(triangulation(ccwSquare, vertices, indices));
    EXPECT_EQ(vertices, ccwSquare);
    ASSERT_EQ(indices.size(), 6u);
    for (uint16_t i : indices) EXPECT_LT(i, 4);

    // The other orientation has no ear: refused promptly with empty outputs.
    EXPECT_FALSE(triangulation(cwSquare, vertices, indices));
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    // All collinear: refused as well.
    EXPECT_FALSE(triangulation({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, vertices, indices));
    EXPECT_FALSE(triangulation({{0, 0}, {1, 1}}, vertices, indices));

    // A concave arrowhead (counter-clockwise on screen, like ccwSquare; its notch at (2, 1)): two
    // triangles over the four points, together covering the arrowhead's area (6) and nothing more.
    const std::vector<P> concave = {{0, 0}, {2, 4}, {4, 0}, {2, 1}};
    ASSERT_TRUE(triangulation(concave, vertices, indices));
    EXPECT_EQ(vertices, concave);
    ASSERT_EQ(indices.size(), 6u);
    double covered = 0.0;
    for (size_t t = 0; t < indices.size(); t += 3) {
        ASSERT_LT(indices[t], 4);
        ASSERT_LT(indices[t + 1], 4);
        ASSERT_LT(indices[t + 2], 4);
        const P& a = vertices[indices[t]];
        const P& b = vertices[indices[t + 1]];
        const P& c = vertices[indices[t + 2]];
        const double area = 0.5 * std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y));
        EXPECT_GT(area, 0.0) << "triangle " << t / 3;
        covered += area;
    }
    EXPECT_NEAR(covered, 6.0, 1e-6);

    for (const std::vector<P>* square : {&ccwSquare, &cwSquare}) {
        ASSERT_TRUE(triangulation2(*square, vertices, indices));
        EXPECT_EQ(vertices.size(), 6u);
        EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    }

    // A reflex corner touching the first candidate's edge: triangulation still cuts it.
    const std::vector<P> pointOnEdge = {{0, 0}, {0, 2}, {2, 2}, {1, 1}, {2, 0}};
    EXPECT_TRUE(triangulation(pointOnEdge, vertices, indices));
    EXPECT_EQ(indices.size(), 9u);
    // A sliver (all corners nearly collinear) stops triangulation2 early, still reporting true.
    ASSERT_TRUE(triangulation2({{0, 0}, {1, 1e-8f}, {2, 0}}, vertices, indices));
    EXPECT_TRUE(vertices.empty());

    // More points than 16-bit indices can address.
    std::vector<P> huge(70000);
    for (size_t i = 0; i < huge.size(); ++i) huge[i] = P(std::cos(i * 1e-4f), std::sin(i * 1e-4f));
    EXPECT_FALSE(triangulation(huge, vertices, indices));
}

TEST(SafePaths, RefusedAndAcceptedPaths) {
    TempFolder folder;
    const std::string base = folder.str() + "/";
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"../x.png", false}, {"/tmp/x", false},   {"a/../../b", false}, {"", false},
        {"..", false},       {"a/..", false},     {"C:/x.png", false},  {"..\\x.png", false},
        {"x.png", true},     {"pics/x.png", true}, {"a/../b.png", true}, {"./c.png", true},
    };
    for (const auto& c : cases) {
        std::string resolved;
        EXPECT_EQ(ResolvePathInside(base, c.path, resolved, "test", false), c.accepted) << c.path;
        if (c.accepted) EXPECT_EQ(resolved.rfind(folder.str(), 0), 0u) << resolved;
    }
    // A symbolic link inside the folder that points out of it is refused as well.
    std::filesystem::create_directory_symlink("/tmp", folder.path() / "out");
    std::string resolved;
    EXPECT_FALSE(ResolvePathInside(base, "out/x.png", resolved, "test", false));
}
