#pragma once
// Parameter sets of the animation runtime: a ValueArrayConstant lists values by name ID with their
// type and their slot in the typed arrays of a ValueArray, which holds the values themselves.

#include "Runtime/Animation/vorrant/human/HumanPose.h"

#include <string>

namespace vorrant
{
namespace animation
{
// Value type codes; other codes have no storage in a ValueArray.
enum ValueType
{
    kVectorType = 0,
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
};

struct ValueConstant
{
    UInt32 m_ID = 0;
    UInt32 m_TypeID = 0;
    UInt32 m_Type = 6;
    UInt32 m_Index = 0;

    static constexpr size_t kStreamSize = 16;
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_ID, "m_ID", "UInt32");
        transfer.TransferWithTypeString(m_TypeID, "m_TypeID", "UInt32");
        transfer.TransferWithTypeString(m_Type, "m_Type", "UInt32");
        transfer.TransferWithTypeString(m_Index, "m_Index", "UInt32");
    }
};

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ValueArray, "m_ValueArray");
    }
};

// One list per value type: bools (then an align in the stream), ints, floats and vectors.
struct ValueArray
{
    UInt32 m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    UInt32 m_IntCount = 0;
    OffsetPtr<SInt32> m_IntValues;
    UInt32 m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    UInt32 m_VectorCount = 0;
    OffsetPtr<math::float4> m_VectorValues;

    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_BoolCount, m_BoolValues, "m_BoolValues");
        transfer.Align();
        TransferBlobArray(transfer, m_IntCount, m_IntValues, "m_IntValues");
        TransferBlobArray(transfer, m_FloatCount, m_FloatValues, "m_FloatValues");
        TransferBlobArray(transfer, m_VectorCount, m_VectorValues, "m_VectorValues");
    }
};

// The first fault of a value constant (a missing array, a value whose m_Index is not below the
// number of values of its type or repeats one of them), as "<prefix>.<field>"; empty when sound.
// counts receives the number of values per stored type (vector, float, int, bool).
std::string CheckValueArrayConstant(const ValueArrayConstant* constant, const std::string& prefix, UInt32 counts[4]);
} // namespace animation
} // namespace vorrant
