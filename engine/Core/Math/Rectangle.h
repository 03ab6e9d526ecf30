#pragma once
// A quadrilateral stored as four corners: left-top, left-bottom, right-bottom, right-top.
// y grows downwards, so the top has the smaller y. The type does not force the corners to stay
// axis-aligned; the measurements below read them as an axis-aligned rectangle.
#include "Core/Assert.h"
#include "Core/Math/Vector2.h"

namespace QOREngine {

// Which point of a rectangle sits at an object's position.
enum EHotSpotType {
    EHotSpotTypeLeftTop = 0,
    EHotSpotTypeTop = 1,
    EHotSpotTypeRightTop = 2,
    EHotSpotTypeLeft = 3,
    EHotSpotTypeCenter = 4,
    EHotSpotTypeRight = 5,
    EHotSpotTypeLeftBottom = 6,
    EHotSpotTypeBottom = 7,
    EHotSpotTypeRightBottom = 8,
};

template <class T>
class Rectangle {
public:
    using Point = Vector2<T>;

    Rectangle() = default;
    // Centred on the origin.
    Rectangle(T width, T height) {
        const T halfW = width / 2, halfH = height / 2;
        m_leftTop = Point(-halfW, -halfH);
        m_leftBottom = Point(-halfW, halfH);
        m_rightBottom = Point(halfW, halfH);
        m_rightTop = Point(halfW, -halfH);
    }
    Rectangle(const Point& origin, const Point& size) { build(origin, size); }
    Rectangle(T x, T y, T width, T height) { build(Point(x, y), Point(width, height)); }
    Rectangle(const Point& leftTop, const Point& leftBottom, const Point& rightBottom, const Point& rightTop)
        : m_leftTop(leftTop), m_leftBottom(leftBottom), m_rightBottom(rightBottom), m_rightTop(rightTop) {}

    const Point& getLeftTop() const { return m_leftTop; }
    const Point& getOrigin() const { return m_leftTop; }
    const Point& getLeftBottom() const { return m_leftBottom; }
    const Point& getRightBottom() const { return m_rightBottom; }
    const Point& getRightTop() const { return m_rightTop; }
    // Corner i in the stored order (0 left-top, 1 left-bottom, 2 right-bottom, 3 right-top).
    const Point& getCorner(int index) const {
        switch (index & 3) {
            case 0: return m_leftTop;
            case 1: return m_leftBottom;
            case 2: return m_rightBottom;
            default: return m_rightTop;
        }
    }

    T getWidth() const { return m_rightTop.x - m_leftTop.x; }
    T getHeight() const { return m_leftBottom.y - m_leftTop.y; }
    Point getSize() const { return Point(getWidth(), getHeight()); }
    Point getCenter() const {
        return Point(static_cast<T>((m_rightTop.x + m_leftTop.x) * 0.5), static_cast<T>((m_leftBottom.y + m_leftTop.y) * 0.5));
    }

    void setOrigin(const Point& origin) { build(origin, getSize()); }
    void setSize(const Point& size) { build(m_leftTop, size); }

    // Edges count as inside; any comparison with NaN fails, so NaN is outside.
    bool isInside(const Point& p) const {
        return m_leftTop.x <= p.x && p.x <= m_rightBottom.x && m_leftTop.y <= p.y && p.y <= m_leftBottom.y;
    }

    // The point of the given type, relative to the left-top corner.
    Point getHotSpotForType(EHotSpotType type) const {
        const T w = getWidth(), h = getHeight();
        const T halfW = static_cast<T>(w * 0.5), halfH = static_cast<T>(h * 0.5);
        switch (type) {
            case EHotSpotTypeLeftTop: return Point(0, 0);
            case EHotSpotTypeTop: return Point(halfW, 0);
            case EHotSpotTypeRightTop: return Point(w, 0);
            case EHotSpotTypeLeft: return Point(0, halfH);
            case EHotSpotTypeCenter: return Point(halfW, halfH);
            case EHotSpotTypeRight: return Point(w, halfH);
            case EHotSpotTypeLeftBottom: return Point(0, h);
            case EHotSpotTypeBottom: return Point(halfW, h);
            case EHotSpotTypeRightBottom: return Point(w, h);
        }
        QOR_ASSERT(false);  // not one of the nine types: the left-top corner
        return Point(0, 0);
    }

    bool operator==(const Rectangle& o) const {
        return m_leftTop == o.m_leftTop && m_leftBottom == o.m_leftBottom && m_rightBottom == o.m_rightBottom &&
               m_rightTop == o.m_rightTop;
    }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }

private:
    void build(const Point& origin, const Point& size) {
        m_leftTop = origin;
        m_leftBottom = Point(origin.x, origin.y + size.y);
        m_rightBottom = origin + size;
        m_rightTop = Point(origin.x + size.x, origin.y);
    }

    Point m_leftTop;
    Point m_leftBottom;
    Point m_rightBottom;
    Point m_rightTop;
};

using Rectanglef = Rectangle<float>;

}  // namespace QOREngine
