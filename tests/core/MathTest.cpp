/*
 * Checks the vector, colour, rectangle and matrix types against results small enough to work out
 * by hand, which fixes the conventions their callers rely on. Points are row vectors multiplied
 * from the left, translation sits in the last matrix row, and y grows downwards in rectangles.
 * Each test builds its own values and shares no state with the others, so the order in which they
 * run does not matter. Several matrix tests draw on one fixed sample matrix, and a small helper
 * compares matrices element by element where rounding is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Math/Colorf.h"
#include "Core/Math/Matrix44.h"
#include "Core/Math/Rectangle.h"
#include "Core/Math/Vector2.h"
#include "Core/Math/Vector3.h"

using namespace QOREngine;

namespace {

// The tolerance is absolute, so it suits elements of moderate size. A mismatch does not end the
// loop: one call reports each wrong element by its flat index, where 13 means row 3, column 1.
void expectMatrixNear(const Matrix44& actual, const Matrix44& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// The rows are (2,0,1,3), (1,3,0,2), (0,1,4,1) and (5,2,1,1). The matrix is not symmetric, so
// swapped indices show up, and its determinant is -165, so it has an inverse. Changing an entry
// means reworking the determinant, the cofactor and the element values written out in the tests
// below.
Matrix44 sample() {
    return Matrix44(2, 0, 1, 3, 1, 3, 0, 2, 0, 1, 4, 1, 5, 2, 1, 1);
}

}  // namespace

TEST(Vector2, LengthDotNormalizeAndOperators) {
    // A 3-4-5 triangle keeps the values exact: 9 + 16 = 25, with root 5. The dot product below is
    // 3*2 + 4*(-1) = 2.
    Vector2f v(3.f, 4.f);
    EXPECT_FLOAT_EQ(v.lengthSq(), 25.f);
    EXPECT_FLOAT_EQ(v.length(), 5.f);
    EXPECT_FLOAT_EQ(v.dot(Vector2f(2.f, -1.f)), 2.f);
    Vector2f n = v.normalized();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    EXPECT_EQ(v, Vector2f(3.f, 4.f)) << "normalized works on a copy";
    v.normalize();
    EXPECT_EQ(v, n);

    EXPECT_EQ(-Vector2f(1.f, -2.f), Vector2f(-1.f, 2.f));
    EXPECT_EQ(Vector2f(1.f, 2.f) + Vector2f(3.f, 5.f), Vector2f(4.f, 7.f));
    EXPECT_EQ(Vector2f(1.f, 2.f) - Vector2f(3.f, 5.f), Vector2f(-2.f, -3.f));
    EXPECT_EQ(Vector2f(2.f, 3.f) * Vector2f(4.f, 5.f), Vector2f(8.f, 15.f));
    EXPECT_EQ(Vector2f(8.f, 15.f) / Vector2f(4.f, 5.f), Vector2f(2.f, 3.f));
    EXPECT_EQ(Vector2f(2.f, 3.f) * 2.f, Vector2f(4.f, 6.f));
    EXPECT_EQ(Vector2f(2.f, 3.f) / 2.f, Vector2f(1.f, 1.5f));
    // A difference of 0.0001 has to count as unequal, so the comparison cannot hide a tolerance
    // that wide.
    EXPECT_NE(Vector2f(1.f, 2.f), Vector2f(1.f, 2.0001f));
    // Integer vectors divide per component and truncate: 7/2 gives 3 and 3/2 gives 1.
    EXPECT_EQ(Vector2i(7, 3) / 2, Vector2i(3, 1));
}

// Normalizing has no special case for length zero: 0/0 yields a non-finite component instead of
// leaving the vector at zero. Code that may hold a zero vector has to check the length first.
TEST(Vector2, ZeroVectorNormalizesToNonFinite) {
    Vector2f zero;
    zero.normalize();
    EXPECT_FALSE(std::isfinite(zero.x));
    EXPECT_FALSE(std::isfinite(zero.y));
}

TEST(Vector3, LengthCrossAndOperators) {
    // 4 + 9 + 36 = 49, so the length is a whole number again.
    Vector3 v(2.f, 3.f, 6.f);
    EXPECT_FLOAT_EQ(v.lengthSq(), 49.f);
    EXPECT_FLOAT_EQ(v.length(), 7.f);
    // The operand order matters: x cross y gives +z, and swapping the two would give -z.
    EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(v + Vector3(1, 1, 1), Vector3(3, 4, 7));
    EXPECT_EQ(v * 2.f, Vector3(4, 6, 12));
    EXPECT_EQ(-v, Vector3(-2, -3, -6));
    // Comparing with a scalar looks at all components. x is 2 here, yet y and z differ, so the
    // vector counts as different from 2.
    EXPECT_TRUE(v != 2.f);
    EXPECT_FALSE(Vector3(2, 2, 2) != 2.f);
    EXPECT_NEAR(v.normalized().length(), 1.f, 1e-6f);
}

TEST(Colorf, ChannelsAndGetters) {
    Colorf c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(c.getR(), 0.1f);
    EXPECT_FLOAT_EQ(c.getG(), 0.2f);
    EXPECT_FLOAT_EQ(c.getB(), 0.3f);
    EXPECT_FLOAT_EQ(c.getA(), 0.4f);
    // A default colour has zero alpha as well, so it is fully transparent and not opaque black.
    EXPECT_EQ(Colorf(), Colorf(0, 0, 0, 0));
}

TEST(Rectangle, CentredFromWidthAndHeight) {
    // Given a width and a height alone, the rectangle is centred on the origin: x runs from -4/2
    // to 4/2 and y from -2/2 to 2/2. The top edge has the smaller y.
    Rectanglef r(4.f, 2.f);
    EXPECT_EQ(r.getLeftTop(), Vector2f(-2.f, -1.f));
    EXPECT_EQ(r.getLeftBottom(), Vector2f(-2.f, 1.f));
    EXPECT_EQ(r.getRightBottom(), Vector2f(2.f, 1.f));
    EXPECT_EQ(r.getRightTop(), Vector2f(2.f, -1.f));
    EXPECT_FLOAT_EQ(r.getWidth(), 4.f);
    EXPECT_FLOAT_EQ(r.getHeight(), 2.f);
    EXPECT_EQ(r.getCenter(), Vector2f(0.f, 0.f));
    EXPECT_EQ(r.getSize(), Vector2f(4.f, 2.f));
}

TEST(Rectangle, FromOriginAndSizeAndItsSetters) {
    // The first vector is the left top corner and the second the size, not the opposite corner:
    // right is 10 + 30 = 40, bottom is 20 + 40 = 60, and the centre is (10 + 15, 20 + 20).
    Rectanglef r(Vector2f(10.f, 20.f), Vector2f(30.f, 40.f));
    EXPECT_EQ(r.getOrigin(), Vector2f(10.f, 20.f));
    EXPECT_EQ(r.getLeftBottom(), Vector2f(10.f, 60.f));
    EXPECT_EQ(r.getRightBottom(), Vector2f(40.f, 60.f));
    EXPECT_EQ(r.getRightTop(), Vector2f(40.f, 20.f));
    EXPECT_EQ(r.getCenter(), Vector2f(25.f, 40.f));
    EXPECT_EQ(Rectanglef(10.f, 20.f, 30.f, 40.f), r);

    // Moving the origin keeps the size, and resizing afterwards keeps the origin, so neither
    // setter holds the right bottom corner in place.
    r.setOrigin(Vector2f(-5.f, 0.f));
    EXPECT_EQ(r, Rectanglef(Vector2f(-5.f, 0.f), Vector2f(30.f, 40.f)));
    r.setSize(Vector2f(1.f, 2.f));
    EXPECT_EQ(r, Rectanglef(Vector2f(-5.f, 0.f), Vector2f(1.f, 2.f)));
}

TEST(Rectangle, IsInsideTable) {
    // The edges and corners belong to the rectangle, so (2,1) is inside while 2.001 is out. A NaN
    // coordinate must count as outside; a test phrased as "not left of, not right of" would let it
    // in, because comparisons with NaN are false.
    const Rectanglef r(4.f, 2.f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector2f point;
        bool inside;
    } cases[] = {
        {{0.f, 0.f}, true},    {{2.f, 1.f}, true},   {{-2.f, -1.f}, true}, {{2.f, -1.f}, true},
        {{2.001f, 0.f}, false}, {{0.f, 1.001f}, false}, {{-2.001f, 0.f}, false}, {{0.f, -1.001f}, false},
        {{nan, 0.f}, false},   {{0.f, nan}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(r.isInside(c.point), c.inside) << c.point.x << ", " << c.point.y;
}

TEST(Rectangle, HotSpotsRelativeToLeftTop) {
    const Rectanglef r(Vector2f(100.f, 50.f), Vector2f(10.f, 4.f));
    // The spots form a 3 by 3 grid read row by row: x is (type % 3) * width/2 and y is (type / 3)
    // * height/2. Type 5 gives (2*5, 1*2) = (10,2). The origin (100,50) must not appear in the
    // result, and renumbering the enum would break this table.
    const Vector2f expected[] = {{0, 0}, {5, 0}, {10, 0}, {0, 2}, {5, 2}, {10, 2}, {0, 4}, {5, 4}, {10, 4}};
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ(r.getHotSpotForType(static_cast<EHotSpotType>(type)), expected[type]) << "type " << type;
}

TEST(Matrix44, DefaultIsIdentityAndElementsAreRowMajor) {
    Matrix44 m;
    // The diagonal sits at flat indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.f : 0.f);
    Matrix44 s = sample();
    // The arguments are row, then column: at(3, 0) reads m[12] and at(0, 3) reads m[3]. The sample
    // holds different values there, so a swap would fail.
    EXPECT_EQ(s.at(3, 0), 5.f);
    EXPECT_EQ(s.at(0, 3), 3.f);
}

TEST(Matrix44, ProductFollowsRowTimesColumn) {
    const Matrix44 a = sample();
    const Matrix44 b(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1);
    Matrix44 expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // A plain triple loop serves as the reference. For row 3, column 0 it adds 5*1 + 2*0 +
            // 1*0 + 1*4 = 9. The entries are small integers, which float holds exactly, so the
            // products can be compared without a tolerance.
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * i + k] * b.m[4 * k + j];
            expected.m[4 * i + j] = sum;
        }
    EXPECT_EQ(a * b, expected);
    Matrix44 inPlace = a;
    inPlace *= b;
    EXPECT_EQ(inPlace, expected);
    Matrix44 squared = a;
    squared *= squared;  // every result is computed before any is stored
    EXPECT_EQ(squared, a * a);
}

TEST(Matrix44, TransformTable) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; one with
        // captures would not convert to it.
        Matrix44 (*build)();
        Matrix44 expected;
    } cases[] = {
        {"translate (3,4) then scale (2,2)",
         [] {
             // Each call multiplies on the right, so operations take effect in call order. Scaling
             // after the move also scales the offset, (3*2, 4*2) = (6,8), while the next case
             // scales first and keeps (3,4).
             Matrix44 m;
             m.translate(Vector2f(3, 4));
             m.scale(Vector2f(2, 2));
             return m;
         },
         Matrix44(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 6, 8, 0, 1)},
        {"scale (2,2) then translate (3,4)",
         [] {
             Matrix44 m;
             m.scale(Vector2f(2, 2));
             m.translate(3.f, 4.f);
             return m;
         },
         Matrix44(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1)},
        {"rotate z 90",
         [] {
             // Row 0 is (cos, sin) = (0,1) and row 1 is (-sin, cos) = (-1,0).
             Matrix44 m;
             m.rotateDeg(90.f);
             return m;
         },
         Matrix44(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"translate 3D then scale 3D",
         [] {
             Matrix44 m;
             m.translate3D(Vector3(1, 2, 3));
             m.scale3D(Vector3(2, 3, 4));
             return m;
         },
         Matrix44(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1)},
        {"rotate 3D about x 90",
         [] {
             Matrix44 m;
             m.rotateDeg3D(Vector3(90, 0, 0));
             return m;
         },
         Matrix44(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1)},
        {"rotate 3D about y 90",
         [] {
             Matrix44 m;
             m.rotateDeg3D(Vector3(0, 90, 0));
             return m;
         },
         Matrix44(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)},
        {"rotate 3D (90,90,0) is Rx x Ry",
         [] {
             Matrix44 m;
             // The order shows on +y: the x rotation takes it to +z and the y rotation then takes
             // +z to +x. With the two swapped it would end at +z.
             m.rotateDeg3D(Vector3(90, 90, 0));
             return m;
         },
         Matrix44::rotationXDeg(90) * Matrix44::rotationYDeg(90)},
        {"rotate 3D about z equals the z rotation",
         [] {
             Matrix44 m;
             m.rotateDeg3D(Vector3(0, 0, 30));
             return m;
         },
         Matrix44::rotationZDeg(30)},
    };
    for (const Case& c : cases) {
        // The helper's message gives just an element index, so the trace adds which case failed.
        SCOPED_TRACE(c.name);
        expectMatrixNear(c.build(), c.expected);
    }
}

TEST(Matrix44, RotationAboutZUsesFloatPi) {
    Matrix44 m;
    m.rotateDeg(90.f);
    // The cosine of a float quarter turn is a tiny non-zero number, hence the tolerance, while the
    // sine rounds to exactly 1.
    EXPECT_NEAR(m.m[0], 0.f, 1e-6f);
    EXPECT_EQ(m.m[1], 1.f);
    EXPECT_EQ(m.m[4], -1.f);
    EXPECT_NEAR(m.m[5], 0.f, 1e-6f);
    // A positive angle turns +x towards +y (clockwise on a y-down screen).
    Vector2f p = m.transformPoint(Vector2f(1.f, 0.f));
    EXPECT_NEAR(p.x, 0.f, 1e-6f);
    EXPECT_NEAR(p.y, 1.f, 1e-6f);
}

TEST(Matrix44, PointsAreRowVectorsScaleRotateTranslate) {
    // Scale (2,1), rotate 90, move to (10,0): the local point (1,0) lands on (10,2).
    Matrix44 m;
    // Step by step, (1,0) is scaled to (2,0), rotated to (0,2) and moved to (10,2).
    m.scale(Vector2f(2.f, 1.f));
    m.rotateDeg(90.f);
    m.translate(10.f, 0.f);
    Vector2f p = m.transformPoint(Vector2f(1.f, 0.f));
    EXPECT_NEAR(p.x, 10.f, 1e-5f);
    EXPECT_NEAR(p.y, 2.f, 1e-5f);
}

TEST(Matrix44, TransposeDeterminantCofactorInverse) {
    const Matrix44 a = sample();
    const Matrix44 t = a.transposed();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[4 * i + j], a.m[4 * j + i]);

    EXPECT_FLOAT_EQ(Matrix44().determinant(), 1.f);
    EXPECT_FLOAT_EQ(Matrix44::scaling(Vector3(2, 3, 4)).determinant(), 24.f);
    // Reference value worked out by hand for the sample matrix.
    EXPECT_FLOAT_EQ(a.determinant(), -165.f);
    // The minor without row 0 and column 1 is 1*3 - 0 + 2*(-20) = -37. Row plus column is odd, so
    // the sign flips and the cofactor is 37.
    EXPECT_FLOAT_EQ(a.cofactor(0, 1), -(1 * (4 * 1 - 1 * 1) - 0 * (0 * 1 - 1 * 5) + 2 * (0 * 1 - 4 * 5)));

    expectMatrixNear(a * a.inversed(), Matrix44(), 1e-5f);
    Matrix44 into;
    a.inverse(into);
    EXPECT_EQ(into, a.inversed());
    Matrix44 inPlace = a;  // the matrix inverted into itself
    // Source and destination are the same object here, so the inverse has to be computed in full
    // before anything is stored; otherwise later elements would be built from overwritten ones.
    inPlace.inverse(inPlace);
    EXPECT_EQ(inPlace, a.inversed());
}

TEST(Matrix44, InverseOfTranslationIsNegated) {
    Matrix44 m;
    m.translate3D(Vector3(3.f, 4.f, 5.f));
    Matrix44 inverse = m.inversed();
    EXPECT_FLOAT_EQ(inverse.m[12], -3.f);
    EXPECT_FLOAT_EQ(inverse.m[13], -4.f);
    EXPECT_FLOAT_EQ(inverse.m[14], -5.f);
}

TEST(Matrix44, SingularInverseIsNonFinite) {
    // A zero x scale makes the determinant 0. The inverse reports no error and returns a matrix
    // with at least one infinite or NaN element, so callers have to check for that themselves.
    Matrix44 singular = Matrix44::scaling(Vector3(0.f, 1.f, 1.f));
    Matrix44 inverse = singular.inversed();
    bool anyNonFinite = false;
    for (float value : inverse.m) anyNonFinite = anyNonFinite || !std::isfinite(value);
    EXPECT_TRUE(anyNonFinite);
}

TEST(Matrix44, ScaleExtractionAfterRotateThenScale) {
    for (float angle : {0.f, 30.f, 45.f, 90.f, 123.f, -200.f}) {
        // Rotating first makes the scale multiply whole columns, so the first two columns have
        // lengths 2 and 3 at whatever angle.
        Matrix44 rotatedThenScaled;
        rotatedThenScaled.rotateDeg(angle);
        rotatedThenScaled.scale(Vector2f(2.f, 3.f));
        Vector2f s = rotatedThenScaled.getScale2D();
        EXPECT_NEAR(s.x, 2.f, 1e-5f) << angle;
        EXPECT_NEAR(s.y, 3.f, 1e-5f) << angle;
    }
    Matrix44 scaledThenRotated;
    scaledThenRotated.scale(Vector2f(2.f, 3.f));
    scaledThenRotated.rotateDeg(45.f);
    Vector2f s = scaledThenRotated.getScale2D();
    // With the scale first, it multiplies rows instead. At 45 degrees both columns then have
    // length sqrt(2 + 4.5), about 2.55, so the original (2,3) can no longer be read back.
    EXPECT_GT(std::fabs(s.x - 2.f) + std::fabs(s.y - 3.f), 0.1f);
}
