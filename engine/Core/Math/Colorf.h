/*
 * Holds a colour as four plain floats. Nothing here clamps or checks a channel, so a value passed
 * in or a product can leave the nominal range.
 */
#pragma once
// RGBA colour with float channels from 0 to 1.

namespace QOREngine {

struct Colorf {
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 0.f;

    // Leaves alpha at 0, fully transparent, whereas giving three channels makes an opaque colour.
    constexpr Colorf() = default;
    constexpr Colorf(float red, float green, float blue, float alpha = 1.f) : r(red), g(green), b(blue), a(alpha) {}

    float getR() const { return r; }
    float getG() const { return g; }
    float getB() const { return b; }
    float getA() const { return a; }

    // Exact comparison, so a NaN channel makes a colour unequal to itself.
    bool operator==(const Colorf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Colorf& o) const { return !(*this == o); }
    // Channel-wise product (tinting).
    Colorf operator*(const Colorf& o) const { return Colorf(r * o.r, g * o.g, b * o.b, a * o.a); }

    static constexpr Colorf white() { return Colorf(1.f, 1.f, 1.f, 1.f); }
    static constexpr Colorf black() { return Colorf(0.f, 0.f, 0.f, 1.f); }
};

}  // namespace QOREngine
