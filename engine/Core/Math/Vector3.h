/*
 * Float vector arithmetic by component, plus the dot and cross products. The binary operators
 * return new values, and the compound forms assign the result of the matching binary operator.
 * Lengths build on lengthSq, which normalize reaches through length.
 */
#pragma once
// 3D vectors of floats.
#include <cmath>

namespace QOREngine {

struct Vector3 {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;

    constexpr Vector3() = default;
    constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    // Enough for comparing lengths without a square root: (1, 2, 2) gives 9, and length gives 3.
    float lengthSq() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSq()); }
    float dot(const Vector3& other) const { return x * other.x + y * other.y + z * other.z; }
    // Perpendicular to both operands; swapping them flips the sign. (1, 0, 0) cross (0, 1, 0) is
    // (0, 0, 1), and parallel vectors give zero.
    Vector3 cross(const Vector3& other) const {
        return Vector3(y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x);
    }

    // No guard against zero length: a zero vector becomes non-finite.
    void normalize() {
        const float len = length();
        x /= len;
        y /= len;
        z /= len;
    }
    Vector3 normalized() const {
        Vector3 result(*this);
        result.normalize();
        return result;
    }

    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    // Exact comparison with no tolerance: results that differ only by rounding are unequal.
    bool operator==(const Vector3& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator!=(const Vector3& other) const { return !(*this == other); }
    // True when any component differs from the value.
    bool operator!=(float value) const { return x != value || y != value || z != value; }

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3 operator*(const Vector3& o) const { return Vector3(x * o.x, y * o.y, z * o.z); }
    Vector3 operator/(const Vector3& o) const { return Vector3(x / o.x, y / o.y, z / o.z); }
    Vector3 operator*(float f) const { return Vector3(x * f, y * f, z * f); }
    Vector3 operator/(float d) const { return Vector3(x / d, y / d, z / d); }

    // The full result is built before the assignment, so the operand may be the vector itself, as
    // in v += v.
    Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    Vector3& operator*=(const Vector3& o) { return *this = *this * o; }
    Vector3& operator/=(const Vector3& o) { return *this = *this / o; }
    Vector3& operator*=(float f) { return *this = *this * f; }
    Vector3& operator/=(float d) { return *this = *this / d; }
};

inline Vector3 operator*(float factor, const Vector3& v) { return v * factor; }

}  // namespace QOREngine
