/*
 * Specialises SerializeTraits for the math types, so that a transfer function given such a value
 * is led through its named parts in a fixed order. The types with plain members get their
 * specialisation from one macro. The byte colour and the matrix are written out by hand, because
 * their values go through accessors and not through one member per serialized field. Names and
 * order here define the serialized layout, so changing either changes the data format.
 */
#pragma once
// Serialized form of the engine's math value types: every field a 4-byte float, in this order (the byte
// colour: one 32-bit word).
// Include where a class routine transfers one of them.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"

// FIELDS is pasted in as the whole body of Transfer, so the entries run in the order they are
// listed. The minimum size is one float for every type made here: a lower bound, not the real
// size, as a Vector3f transfers three.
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

// Usable only inside the macro above, whose Transfer supplies data and transfer. The member's own
// name becomes the serialized name, so renaming a member renames its field in the data.
#define ILVAR_FIELD(NAME) transfer.Transfer(data.NAME, #NAME);

// The macros are undefined after this list, so a further type has to be added within it.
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
    // The same type string as ColorRGBAf; the two differ in their fields, one "rgba" word here
    // against four floats there.
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        // The word is a local copy, so it must be stored back after the transfer, or a value that
        // was read would be lost. A colour with r 255 and the other channels 0 travels as
        // 0x000000FF.
        UInt32 rgba = data.GetUInt32();
        transfer.TransferWithTypeString(rgba, "rgba", "UInt32");
        data = ColorRGBA32::FromUInt32(rgba);
    }
    static constexpr bool kIsBasicType = false;
    // The exact size here, as the single word is all there is.
    static constexpr size_t kMinimumSerializedSize = sizeof(UInt32);
};

// A matrix is sixteen floats "e00" .. "e33": row by row of the column-major matrix (eRC is row R,
// column C).
template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        // Indexed by row * 4 + column: row 2, column 1 gives index 9, "e21".
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // The row has to be the outer loop to match the name order. Going through Get keeps this
        // independent of the storage order; copying the floats as they lie in memory would
        // transpose the matrix.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
    static constexpr bool kIsBasicType = false;
    // All sixteen floats, 64 bytes, so this too is the full size.
    static constexpr size_t kMinimumSerializedSize = 16 * sizeof(float);
};
