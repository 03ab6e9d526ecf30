#pragma once
// 4 by 4 float transform, row-major: the element of row r and column c is m[4r + c].
// Points are row vectors (p' = p x M), so the translation lies in m[12], m[13], m[14].
// translate, scale and rotate all post-multiply: this = this x X.
#include "Core/Math/Vector2.h"
#include "Core/Math/Vector3.h"

namespace QOREngine {

class Matrix44 {
public:
    float m[16];

    // The identity.
    Matrix44();
    Matrix44(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
             float m10, float m11, float m12, float m13, float m14, float m15);

    static Matrix44 identity() { return Matrix44(); }
    void setIdentity();

    float& operator[](int index) { return m[index]; }
    float operator[](int index) const { return m[index]; }
    float at(int row, int column) const { return m[4 * row + column]; }

    // this = this x other.
    Matrix44& operator*=(const Matrix44& other);
    // this x other, as a new matrix.
    Matrix44 operator*(const Matrix44& other) const;
    bool operator==(const Matrix44& other) const;
    bool operator!=(const Matrix44& other) const { return !(*this == other); }

    Matrix44 transposed() const;
    void transpose() { *this = transposed(); }
    float determinant() const;
    // Determinant of the 3 by 3 minor without row i and column j, negated when i + j is odd.
    float cofactor(int row, int column) const;
    // Adjugate over determinant; a singular matrix is not tested for (non-finite elements).
    void inverse(Matrix44& result) const;
    Matrix44 inversed() const;
    void invert() { *this = inversed(); }

    void translate(float x, float y);
    void translate(const Vector2f& offset) { translate(offset.x, offset.y); }
    void translate3D(const Vector3& offset);
    void translate(const Vector3& offset) { translate3D(offset); }

    void scale(const Vector2f& factors);
    void scale3D(const Vector3& factors);
    void scale(const Vector3& factors) { scale3D(factors); }

    // Rotation about z by degrees; a positive angle turns x towards y (clockwise on screen).
    void rotateDeg(float degrees);
    // this = this x (Rx x Ry x Rz), angles in degrees.
    void rotateDeg3D(const Vector3& degrees);

    // Lengths of the x and y basis columns: (m0, m4, m8) and (m1, m5, m9).
    Vector2f getScale2D() const;
    Vector2f getTranslation2D() const { return Vector2f(m[12], m[13]); }
    Vector3 getTranslation() const { return Vector3(m[12], m[13], m[14]); }

    // p x M for the point (x, y, 0, 1) and (x, y, z, 1).
    Vector2f transformPoint(const Vector2f& p) const {
        return Vector2f(p.x * m[0] + p.y * m[4] + m[12], p.x * m[1] + p.y * m[5] + m[13]);
    }
    Vector3 transformPoint(const Vector3& p) const {
        return Vector3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    }
    // Direction (w = 0): no translation.
    Vector2f transformVector(const Vector2f& v) const {
        return Vector2f(v.x * m[0] + v.y * m[4], v.x * m[1] + v.y * m[5]);
    }

    static Matrix44 translation(const Vector3& offset);
    static Matrix44 scaling(const Vector3& factors);
    static Matrix44 rotationZDeg(float degrees);
    static Matrix44 rotationXDeg(float degrees);
    static Matrix44 rotationYDeg(float degrees);
};

}  // namespace QOREngine
