#pragma once
// Serialized form of the engine's math value types: every field a 4-byte float, in this order (the byte
// colour: one 32-bit word).
// Include where a class routine transfers one of them.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"

#define ILVAR_VALUE_SERIALIZE_TRAITS(TYPE, NAME, FIELDS)                              \
    template<>                                                                        \
    struct SerializeTraits<TYPE>                                                      \
    {                                                                                 \
        static const char* GetTypeString() { return NAME; }                           \
        template<class TransferFunction>                                              \
        static void Transfer(TYPE& data, TransferFunction& transfer) { FIELDS }       \
        static constexpr bool kIsBasicType = false;                                   \
        static constexpr size_t kMinimumSerializedSize = sizeof(float);               \
    };

#define ILVAR_FIELD(NAME) transfer.Transfer(data.NAME, #NAME);

ILVAR_VALUE_SERIALIZE_TRAITS(Vector2f, "Vector2f", ILVAR_FIELD(x) ILVAR_FIELD(y))
ILVAR_VALUE_SERIALIZE_TRAITS(Vector3f, "Vector3f", ILVAR_FIELD(x) ILVAR_FIELD(y) ILVAR_FIELD(z))
ILVAR_VALUE_SERIALIZE_TRAITS(Vector4f, "Vector4f", ILVAR_FIELD(x) ILVAR_FIELD(y) ILVAR_FIELD(z) ILVAR_FIELD(w))
ILVAR_VALUE_SERIALIZE_TRAITS(Quaternionf, "Quaternionf", ILVAR_FIELD(x) ILVAR_FIELD(y) ILVAR_FIELD(z) ILVAR_FIELD(w))
ILVAR_VALUE_SERIALIZE_TRAITS(ColorRGBAf, "ColorRGBA", ILVAR_FIELD(r) ILVAR_FIELD(g) ILVAR_FIELD(b) ILVAR_FIELD(a))
ILVAR_VALUE_SERIALIZE_TRAITS(Rectf, "Rectf", ILVAR_FIELD(x) ILVAR_FIELD(y) ILVAR_FIELD(width) ILVAR_FIELD(height))
ILVAR_VALUE_SERIALIZE_TRAITS(AABB, "AABB", ILVAR_FIELD(m_Center) ILVAR_FIELD(m_Extent))

#undef ILVAR_FIELD
#undef ILVAR_VALUE_SERIALIZE_TRAITS

// The byte colour is one "rgba" word, r in the lowest byte.
template<>
struct SerializeTraits<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        UInt32 rgba = data.GetUInt32();
        transfer.TransferWithTypeString(rgba, "rgba", "UInt32");
        data = ColorRGBA32::FromUInt32(rgba);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = sizeof(UInt32);
};
