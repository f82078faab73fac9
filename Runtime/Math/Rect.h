#pragma once
// Axis-aligned float rectangle (serialized as "Rectf": x, y, width, height). (x, y) is the
// minimum corner; a zero-initialized rectangle is the zero rectangle.

#include "Runtime/Math/FloatConversion.h"

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    float GetXMin() const { return x; }
    float GetYMin() const { return y; }
    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }

    void Reset() { *this = Rectf(); }
    // Left and bottom edges inside, right and top edges outside.
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    // Becomes the intersection with other; an empty intersection keeps a zero width or height.
    void Clamp(const Rectf& other)
    {
        float right = x + width;
        float top = y + height;
        x = FloatMax(x, other.x);
        y = FloatMax(y, other.y);
        width = FloatMax(0.0f, FloatMin(right, other.x + other.width) - x);
        height = FloatMax(0.0f, FloatMin(top, other.y + other.height) - y);
    }

    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }

    static const char* GetTypeString() { return "Rectf"; }
};
static_assert(sizeof(Rectf) == 16, "Rectf is four floats");
