#pragma once
// Pass values that may be bound to shader properties: a literal with an optional property name.
// A bound value is resolved against a property sheet each time the pass is applied: the sheet, the
// global sheet, the device's built-in values, then a fixed default.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace Quorsel
{
class PropertySheet;
}

struct FloatVal
{
    float val = 0.0f;
    FastPropertyName name; // -1: the literal is used

    FloatVal() = default;
    explicit FloatVal(float value) : val(value) {}
    float Get(const Quorsel::PropertySheet* props) const;
};

// With a whole-vector name the vector comes from that property; otherwise each component resolves
// by itself (so single components can follow float properties).
struct VectorVal
{
    FloatVal val[4];
    FastPropertyName name;

    VectorVal() = default;
    VectorVal(float x, float y, float z, float w)
    {
        val[0].val = x;
        val[1].val = y;
        val[2].val = z;
        val[3].val = w;
    }
    Vector4f Get(const Quorsel::PropertySheet* props) const;
    ColorRGBAf GetColor(const Quorsel::PropertySheet* props) const;
};

// Sixteen floats, column-major, or a 16-float value array of a property.
struct MatrixVal
{
    float val[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    FastPropertyName name;

    Matrix4x4f Get(const Quorsel::PropertySheet* props) const;
};
