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

// A ValueArray with one zeroed slot per element of each stored type of the constant (bools aligned
// 1, vectors 16); null when the record cannot be made.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
// Null is ignored; the typed arrays, then the record.
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// The position of the first element with that ID; -1 when none or without a constant.
SInt32 FindValueIndex(const ValueArrayConstant* constant, UInt32 id);
// Slot by slot for each type, up to the smaller count.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// For each of count source elements (sourcePositions[k], or k without positions) the destination
// element of the same ID and type gets its value; matched[j] (when given) is 1 for the destination
// elements found and 0 for the others.
void ValueArrayCopyByID(const ValueArrayConstant* sourceConstant, const ValueArray& source, const SInt32* sourcePositions, UInt32 count,
                        const ValueArrayConstant* destinationConstant, ValueArray& destination, float* matched);
// Floats only: each destination float is the weighted sum over the sources of the source's value of
// that ID, or the default value where a source lacks it; weightSums receives each element's sum of
// weights (0 for non-float elements).
void ValueArrayBlend(const ValueArrayConstant* const* sourceConstants, const ValueArray* const* sources, const float* weights, UInt32 count,
                     const ValueArrayConstant* destinationConstant, const ValueArray& defaults, ValueArray& destination,
                     float* weightSums);
// a := lerp(a, b, weight × elementWeights[i]) (a += b × weight × elementWeights[i]) for the float
// elements with a set mask entry; null weights count 1, a null mask selects all.
void ValueArrayLerpFloats(const ValueArrayConstant& constant, ValueArray& a, const ValueArray& b, float weight,
                          const float* elementWeights, const bool* mask);
void ValueArrayAddFloats(const ValueArrayConstant& constant, ValueArray& a, const ValueArray& b, float weight,
                         const float* elementWeights, const bool* mask);

// One damped value: it approaches its target by dt / (damp time + dt) of the distance per step.
struct ValueDamper
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;
};
// The new value (also stored); |deltaTime| is used, and a damp time of 0 or less jumps.
float ValueDamperEvaluate(ValueDamper& damper, float target, float deltaTime);

// The runtime's fixed names and their IDs (the CRC-32 of the name), made once, on first use, from
// any thread.
const UInt32 kNameIDCount = 102;
enum NameIndex
{
    kGravityWeight = 43,
    kPositionX = 92,
    kPositionY,
    kPositionZ,
    kQuaternionX,
    kQuaternionY,
    kQuaternionZ,
    kQuaternionW,
    kScaleX,
    kScaleY,
    kScaleZ,
};
struct NameID
{
    UInt32 m_ID;
    const char* m_Name;
};
const NameID* GetNameIDTable();
UInt32 GetNameID(UInt32 index);
// The CRC-32 of the bytes (IEEE 802.3, as zlib).
UInt32 ComputeNameID(const char* name);

// The first fault of a value constant (a missing array, a value whose m_Index is not below the
// number of values of its type or repeats one of them), as "<prefix>.<field>"; empty when sound.
// counts receives the number of values per stored type (vector, float, int, bool).
std::string CheckValueArrayConstant(const ValueArrayConstant* constant, const std::string& prefix, UInt32 counts[4]);
} // namespace animation
} // namespace vorrant
