/*
 * Builds, combines and inverts the 4 by 4 transforms. The static builders start from the identity
 * and fill in only the elements they need; the in-place calls pass such a matrix to the product,
 * which puts the new step after those already held. Inversion rests on the cofactors, which the
 * determinant also uses.
 */
#include "Core/Math/Matrix44.h"

#include <cmath>

namespace QOREngine {

namespace {
// Pi to float precision, as the angle conversion has always used it.
constexpr float kPi = 3.1415927f;

float toRadians(float degrees) { return degrees * kPi / 180.f; }

float det3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
}  // namespace

Matrix44::Matrix44() { setIdentity(); }

Matrix44::Matrix44(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                   float m10, float m11, float m12, float m13, float m14, float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

void Matrix44::setIdentity() {
    // The diagonal elements 0, 5, 10 and 15 are the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.f : 0.f;
}

Matrix44 Matrix44::operator*(const Matrix44& other) const {
    Matrix44 result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.f;
            for (int k = 0; k < 4; ++k) sum += m[4 * i + k] * other.m[4 * k + j];
            result.m[4 * i + j] = sum;
        }
    return result;
}

Matrix44& Matrix44::operator*=(const Matrix44& other) {
    // All sixteen results are computed before any is stored (other may be this).
    *this = *this * other;
    return *this;
}

bool Matrix44::operator==(const Matrix44& other) const {
    for (int i = 0; i < 16; ++i)
        if (m[i] != other.m[i]) return false;
    return true;
}

Matrix44 Matrix44::transposed() const {
    Matrix44 result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) result.m[4 * i + j] = m[4 * j + i];
    return result;
}

float Matrix44::cofactor(int row, int column) const {
    // The nine elements left are gathered in row order, as det3 expects them.
    float minor[9];
    int n = 0;
    for (int r = 0; r < 4; ++r) {
        if (r == row) continue;
        for (int c = 0; c < 4; ++c) {
            if (c == column) continue;
            minor[n++] = m[4 * r + c];
        }
    }
    const float value = det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
    return ((row + column) & 1) ? -value : value;
}

float Matrix44::determinant() const {
    float result = 0.f;
    // Expansion along the first row, where m[c] is the element of column c.
    for (int c = 0; c < 4; ++c) result += m[c] * cofactor(0, c);
    return result;
}

void Matrix44::inverse(Matrix44& result) const {
    // Every cofactor is read before result is written: result may be this matrix.
    result = inversed();
}

Matrix44 Matrix44::inversed() const {
    Matrix44 result;
    const float inverseDet = 1.f / determinant();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) result.m[4 * j + i] = cofactor(i, j) * inverseDet;
    return result;
}

Matrix44 Matrix44::translation(const Vector3& offset) {
    Matrix44 t;
    t.m[12] = offset.x;
    t.m[13] = offset.y;
    t.m[14] = offset.z;
    return t;
}

Matrix44 Matrix44::scaling(const Vector3& factors) {
    Matrix44 s;
    s.m[0] = factors.x;
    s.m[5] = factors.y;
    s.m[10] = factors.z;
    return s;
}

Matrix44 Matrix44::rotationZDeg(float degrees) {
    const float a = toRadians(degrees), c = std::cos(a), s = std::sin(a);
    Matrix44 r;
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// A positive angle turns y towards z.
Matrix44 Matrix44::rotationXDeg(float degrees) {
    const float a = toRadians(degrees), c = std::cos(a), s = std::sin(a);
    Matrix44 r;
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

// The signs are mirrored against the other two rotations, so that a positive angle turns z towards
// x.
Matrix44 Matrix44::rotationYDeg(float degrees) {
    const float a = toRadians(degrees), c = std::cos(a), s = std::sin(a);
    Matrix44 r;
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

// Later steps act on earlier ones: translate(3, 0) followed by a scale of 2 takes the origin to x
// = 6.
void Matrix44::translate(float x, float y) { *this *= translation(Vector3(x, y, 0.f)); }
void Matrix44::translate3D(const Vector3& offset) { *this *= translation(offset); }
void Matrix44::scale(const Vector2f& factors) { *this *= scaling(Vector3(factors.x, factors.y, 1.f)); }
void Matrix44::scale3D(const Vector3& factors) { *this *= scaling(factors); }
void Matrix44::rotateDeg(float degrees) { *this *= rotationZDeg(degrees); }

void Matrix44::rotateDeg3D(const Vector3& degrees) {
    *this *= rotationXDeg(degrees.x) * rotationYDeg(degrees.y) * rotationZDeg(degrees.z);
}

Vector2f Matrix44::getScale2D() const {
    // Roots drop the sign, so mirroring is lost. The factors are those of a scale applied after a
    // rotation; scaling by (2, 1) and then turning by 90 degrees reads as about (1, 2).
    return Vector2f(std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]),
                    std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]));
}

}  // namespace QOREngine
