// Script value types: Vector2f, Vector3, Rectanglef, Colorf. Their operators are the heaviest
// part of the registrations to compile, so they live alone here.
#include <cmath>
#include <utility>

#include "Core/Math/Colorf.h"
#include "Core/Math/Rectangle.h"
#include "Core/Math/Vector2.h"
#include "Core/Math/Vector3.h"
#include "Scripting/Bindings/BindingsPCH.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Used for the degree conversions, in float like the vectors' coordinates.
constexpr float kPi = 3.1415927f;

// Angle to the x axis in radians, in (-pi/2, 3*pi/2]; (0, 0) gives 3*pi/2.
float angleRadToAxisX(const Vector2f& v) {
    // A vertical vector is handled apart because v.y / v.x would divide by zero: up gives pi/2,
    // down gives 3*pi/2.
    if (v.x == 0.f) return v.y > 0.f ? 1.5707964f : 4.712389f;
    float angle = std::atan(v.y / v.x);
    if (v.x < 0.f) angle += static_cast<float>(3.141592653589793);
    // atan alone covers the right half plane, and adding pi moves the result to the left half.
    // (-1, 1) gives -pi/4 + pi = 3*pi/4, (-1, -1) gives 5*pi/4, and (1, -1) stays at -pi/4. The
    // angle jumps at straight down: a vector slightly to the right of it is near -pi/2, not
    // 3*pi/2.
    return angle;
}

// The range in degrees is (-90, 270]; (-1, 1) gives about 135.
float angleDegToAxisX(const Vector2f& v) { return angleRadToAxisX(v) / kPi * 180.f; }

// Turns the x axis towards the y axis for a positive angle: (1, 0) by pi/2 becomes (0, 1), up to
// rounding. It returns a new vector, so both old coordinates are read before a caller such as
// rotateRad overwrites them.
Vector2f rotated(const Vector2f& v, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return Vector2f(c * v.x - s * v.y, s * v.x + c * v.y);
}

void rotateRad(Vector2f& v, float radians) { v = rotated(v, radians); }
// Moves the centre to the origin, turns, and moves back. (3, 1) about (1, 1) by pi/2 goes through
// (2, 0) and (0, 2) to (1, 3).
void rotateRadAbout(Vector2f& v, const Vector2f& center, float radians) { v = rotated(v - center, radians) + center; }
// The "rotated" forms leave the script's vector alone and return the result, while the "rotate"
// forms change it in place.
Vector2f rotatedRad(const Vector2f& v, float radians) { return rotated(v, radians); }
void rotateDeg(Vector2f& v, float degrees) { rotateRad(v, degrees * kPi / 180.f); }
// Registered as a second rotateDeg; the extra centre argument tells the two apart.
void rotateDegAbout(Vector2f& v, const Vector2f& center, float degrees) {
    rotateRadAbout(v, center, degrees * kPi / 180.f);
}
Vector2f rotatedDeg(const Vector2f& v, float degrees) { return rotated(v, degrees * kPi / 180.f); }

// Corners by value: scripts get copies, never references into the rectangle.
Vector2f leftTop(const Rectanglef& r) { return r.getLeftTop(); }
Vector2f leftBottom(const Rectanglef& r) { return r.getLeftBottom(); }
Vector2f rightBottom(const Rectanglef& r) { return r.getRightBottom(); }
Vector2f rightTop(const Rectanglef& r) { return r.getRightTop(); }

// What both vector classes share: negation, equality, and + - * / with a vector or a number.
template <class Class>
luabind::scope withVectorOperators(Class&& cls) {
    using namespace luabind;
    // The number stands on the right: a script can write v * 2, but 2 * v has no operator here.
    // Lua derives ~= from the equality operator.
    cls.def(-self)
        .def(self == self)
        .def(self + self)
        .def(self - self)
        .def(self * self)
        .def(self / self)
        .def(self * float())
        .def(self / float());
    // Each def() changes cls itself, so the finished class can be moved out as a scope for the
    // module list.
    return std::move(cls);
}

}  // namespace

void registerValueTypeBindings(lua_State* L) {
    using namespace luabind;
    // getLeftTop and getOrigin are two names for the same function. Rectanglef has constructors
    // with none, two and four numbers, chosen by count. The fields x, y, z, r, g, b and a are read
    // and written directly, so a script can change one without building a new value.
    module(L)[
        class_<Colorf>("Colorf")
            .def(constructor<>())
            .def(constructor<float, float, float, float>())
            .def_readwrite("r", &Colorf::r)
            .def_readwrite("g", &Colorf::g)
            .def_readwrite("b", &Colorf::b)
            .def_readwrite("a", &Colorf::a)
            .def("getR", &Colorf::getR)
            .def("getG", &Colorf::getG)
            .def("getB", &Colorf::getB)
            .def("getA", &Colorf::getA),
        class_<Rectanglef>("Rectanglef")
            .def(constructor<>())
            .def(constructor<float, float, float, float>())
            .def(constructor<float, float>())
            .def("getLeftTop", &leftTop)
            .def("getOrigin", &leftTop)
            .def("getLeftBottom", &leftBottom)
            .def("getRightBottom", &rightBottom)
            .def("getRightTop", &rightTop)
            .def("getWidth", &Rectanglef::getWidth)
            .def("getHeight", &Rectanglef::getHeight)
            .def("getSize", &Rectanglef::getSize)
            .def("getCenter", &Rectanglef::getCenter)
            .def("isInside", &Rectanglef::isInside)
            .def("setOrigin", &Rectanglef::setOrigin)
            .def("setSize", &Rectanglef::setSize),
        withVectorOperators(class_<Vector3>("Vector3")
            .def(constructor<>())
            .def(constructor<float, float, float>())
            .def_readwrite("x", &Vector3::x)
            .def_readwrite("y", &Vector3::y)
            .def_readwrite("z", &Vector3::z)
            .def("lengthSq", &Vector3::lengthSq)
            .def("length", &Vector3::length)),
        withVectorOperators(class_<Vector2f>("Vector2f")
            .def(constructor<>())
            .def(constructor<float, float>())
            .def_readwrite("x", &Vector2f::x)
            .def_readwrite("y", &Vector2f::y)
            .def("lengthSq", &Vector2f::lengthSq)
            .def("length", &Vector2f::length)
            .def("angleRadToAxisX", &angleRadToAxisX)
            .def("angleDegToAxisX", &angleDegToAxisX)
            .def("dot", &Vector2f::dot)
            .def("normalize", &Vector2f::normalize)
            .def("normalized", &Vector2f::normalized)
            .def("rotateRad", &rotateRad)
            .def("rotateRad", &rotateRadAbout)
            .def("rotatedRad", &rotatedRad)
            .def("rotateDeg", &rotateDeg)
            .def("rotateDeg", &rotateDegAbout)
            .def("rotatedDeg", &rotatedDeg))
    ];
}

}  // namespace QOREngine
