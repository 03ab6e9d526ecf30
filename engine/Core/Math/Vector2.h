/*
 * Arithmetic on pairs of numbers, done component by component. The compound operators go through
 * the binary ones and normalized goes through normalize, so a change to one of those formulas
 * reaches both forms.
 */
#pragma once
// 2D points and sizes. Screen-oriented: y grows downwards.
#include <cmath>

namespace QOREngine {

template <class T>
struct Vector2 {
    T x = T();
    T y = T();

    constexpr Vector2() = default;
    constexpr Vector2(T xValue, T yValue) : x(xValue), y(yValue) {}
    // Explicit, so a lossy conversion has to be spelled out: from float to int the fraction is cut
    // towards zero, and (1.9, -1.9) becomes (1, -1).
    template <class U>
    constexpr explicit Vector2(const Vector2<U>& other) : x(static_cast<T>(other.x)), y(static_cast<T>(other.y)) {}

    T lengthSq() const { return x * x + y * y; }
    T length() const { return static_cast<T>(std::sqrt(lengthSq())); }
    T dot(const Vector2& other) const { return x * other.x + y * other.y; }

    // No guard against zero length: a zero vector becomes non-finite.
    void normalize() {
        // Taken once, before x changes: (3, 4) has length 5 and becomes (0.6, 0.8).
        const T len = length();
        x /= len;
        y /= len;
    }
    Vector2 normalized() const {
        Vector2 result(*this);
        result.normalize();
        return result;
    }

    Vector2 operator-() const { return Vector2(-x, -y); }
    bool operator==(const Vector2& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Vector2& other) const { return !(*this == other); }

    Vector2 operator+(const Vector2& other) const { return Vector2(x + other.x, y + other.y); }
    Vector2 operator-(const Vector2& other) const { return Vector2(x - other.x, y - other.y); }
    // Scales each axis by its own factor: (2, 3) * (4, 5) is (8, 15), whereas dot gives 23.
    Vector2 operator*(const Vector2& other) const { return Vector2(x * other.x, y * other.y); }
    Vector2 operator/(const Vector2& other) const { return Vector2(x / other.x, y / other.y); }
    Vector2 operator*(T factor) const { return Vector2(x * factor, y * factor); }
    Vector2 operator/(T divisor) const { return Vector2(x / divisor, y / divisor); }

    Vector2& operator+=(const Vector2& other) { return *this = *this + other; }
    Vector2& operator-=(const Vector2& other) { return *this = *this - other; }
    Vector2& operator*=(const Vector2& other) { return *this = *this * other; }
    Vector2& operator/=(const Vector2& other) { return *this = *this / other; }
    Vector2& operator*=(T factor) { return *this = *this * factor; }
    // The divisor is a copy, so v /= v.x divides both components by the old x: (2, 4) becomes (1,
    // 2).
    Vector2& operator/=(T divisor) { return *this = *this / divisor; }
};

template <class T>
Vector2<T> operator*(T factor, const Vector2<T>& v) {
    return v * factor;
}

using Vector2f = Vector2<float>;
using Vector2i = Vector2<int>;

}  // namespace QOREngine
