/*
 * Resolves pass values when they are needed: an unbound value yields its literal, a bound one is
 * read through the lookup functions under its property name.
 */
#include "Runtime/Shaders/ShaderValues.h"

#include "Runtime/Shaders/QuorselGlobals.h"

float FloatVal::Get(const Quorsel::PropertySheet* props) const
{
    if (!name.IsValid())
        return val;
    return *LookupFloat(props, name, nullptr);
}

Vector4f VectorVal::Get(const Quorsel::PropertySheet* props) const
{
    if (name.IsValid())
        return *LookupVector(props, name, nullptr);
    return Vector4f(val[0].Get(props), val[1].Get(props), val[2].Get(props), val[3].Get(props));
}

ColorRGBAf VectorVal::GetColor(const Quorsel::PropertySheet* props) const
{
    const Vector4f value = Get(props);
    return ColorRGBAf(value.x, value.y, value.z, value.w);
}

Matrix4x4f MatrixVal::Get(const Quorsel::PropertySheet* props) const
{
    if (!name.IsValid())
        return Matrix4x4f(val);
    int count = 0;
    const float* values = LookupValueArray(props, name, 16, &count, nullptr);
    // Only the entries found, at most 16, overwrite this identity, so a shorter array leaves the
    // remaining elements at their identity values.
    Matrix4x4f result = Matrix4x4f::identity;
    for (int i = 0; i < count && i < 16; ++i)
        result[i] = values[i];
    return result;
}
