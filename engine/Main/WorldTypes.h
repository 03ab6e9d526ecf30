#pragma once
// The value types used by the window's world geometry: the engine's own math types when they
// are part of the build, otherwise the minimal forms below with the same names and members.
#if __has_include("Core/Math/Vector2.h") && __has_include("Core/Math/Rectangle.h")
#include "Core/Math/Rectangle.h"
#include "Core/Math/Vector2.h"
#else
namespace QOREngine {

template <class T>
struct Vector2 {
    T x{};
    T y{};
    Vector2() = default;
    Vector2(T x_, T y_) : x(x_), y(y_) {}
    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator*(T s) const { return Vector2(x * s, y * s); }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
};

// Four corners: left-top, left-bottom, right-bottom, right-top.
template <class T>
struct Rectangle {
    Vector2<T> m_leftTop, m_leftBottom, m_rightBottom, m_rightTop;
    Rectangle() = default;
    Rectangle(const Vector2<T>& origin, const Vector2<T>& size)
        : m_leftTop(origin),
          m_leftBottom(origin.x, origin.y + size.y),
          m_rightBottom(origin + size),
          m_rightTop(origin.x + size.x, origin.y) {}
    const Vector2<T>& getLeftTop() const { return m_leftTop; }
    const Vector2<T>& getOrigin() const { return m_leftTop; }
    const Vector2<T>& getRightBottom() const { return m_rightBottom; }
    T getWidth() const { return m_rightTop.x - m_leftTop.x; }
    T getHeight() const { return m_leftBottom.y - m_leftTop.y; }
    Vector2<T> getSize() const { return Vector2<T>(getWidth(), getHeight()); }
};

}  // namespace QOREngine
#endif
