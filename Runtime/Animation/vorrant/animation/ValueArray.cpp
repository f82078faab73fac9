/*
 * Checks, creates, copies and blends sets of typed values. A constant lists the elements, each
 * with an ID, a type and an index into the array of that type, and a value array holds the four
 * arrays themselves. Checking a constant proves its indices fit arrays sized by counting its
 * elements per type, which is how creation sizes them; the copy and blend loops rely on that and
 * do not test indices again. Elements of different constants are paired by ID. A value damper and
 * a table of name IDs, built on first use, complete the code.
 */
#include "Runtime/Animation/vorrant/animation/ValueArray.h"

#include "Runtime/Serialize/WebArchive.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace vorrant
{
namespace animation
{
namespace
{
// Slot of a type code in the per-type counts; -1 for codes without storage.
int TypeSlot(UInt32 type)
{
    // This order fixes the meaning of the counts: CreateValueArray takes 0 as vectors, 1 as
    // floats, 2 as ints and 3 as bools.
    switch (type)
    {
        case kVectorType: return 0;
        case kFloatType: return 1;
        case kInt32Type: return 2;
        case kBoolType: return 3;
        default: return -1;
    }
}
} // namespace

// Returns an empty string when the constant is sound, otherwise the path of the first bad field.
// The counts are cleared before any return, so they are defined on failure too.
std::string CheckValueArrayConstant(const ValueArrayConstant* constant, const std::string& prefix, UInt32 counts[4])
{
    for (int i = 0; i < 4; ++i)
        counts[i] = 0;
    if (constant == nullptr)
        return prefix;
    const BlobArray<ValueConstant>& values = constant->m_ValueArray;
    if (values.m_Count != 0 && values.Get() == nullptr)
        return prefix + ".m_ValueArray";
    // Counting needs its own pass, because an index is judged against the total of its type, known
    // only after the last element.
    for (UInt32 i = 0; i < values.m_Count; ++i)
    {
        const int slot = TypeSlot(values[i].m_Type);
        if (slot >= 0)
            ++counts[slot];
    }
    std::vector<bool> used[4];
    for (int i = 0; i < 4; ++i)
        used[i].assign(counts[i], false);
    for (UInt32 i = 0; i < values.m_Count; ++i)
    {
        const int slot = TypeSlot(values[i].m_Type);
        if (slot < 0)
            continue;
        const UInt32 index = values[i].m_Index;
        // In range and unused together mean that the elements of a type fill its slots exactly
        // once. Three floats may have indices 2, 0, 1, but 0, 2, 2 fails at the third.
        if (index >= counts[slot] || used[slot][index])
            return prefix + ".m_ValueArray[" + std::to_string(i) + "].m_Index";
        used[slot][index] = true;
    }
    return std::string();
}

namespace
{
template<class T>
T* CreateSlots(memory::Allocator& allocator, UInt32 count, size_t alignment)
{
    T* slots = CreateBlobArray<T>(allocator, count, alignment);
    if (slots != nullptr)
        std::memset(static_cast<void*>(slots), 0, sizeof(T) * count);
    return slots;
}

// The first element with that ID; null when none or without a constant.
const ValueConstant* FindByID(const ValueArrayConstant* constant, UInt32 id)
{
    const SInt32 index = FindValueIndex(constant, id);
    return index < 0 ? nullptr : &constant->m_ValueArray[UInt32(index)];
}

// The mask is indexed by the element's place in the constant, not by its float slot; a null mask
// selects every float.
bool Selected(const ValueConstant& value, UInt32 i, const bool* mask)
{
    return value.m_Type == kFloatType && (mask == nullptr || mask[i]);
}
} // namespace

// A null constant gives a record with four zero counts. New slots start as zero or false, not as
// the defaults. Release the result through DestroyValueArray with the same allocator.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    ValueArray* values = CreateBlobRecord<ValueArray>(allocator, 4);
    if (values == nullptr)
        return nullptr;
    UInt32 counts[4] = {0, 0, 0, 0};
    if (constant != nullptr)
    {
        for (UInt32 i = 0; i < constant->m_ValueArray.m_Count; ++i)
        {
            const int slot = TypeSlot(constant->m_ValueArray[i].m_Type);
            if (slot >= 0)
                ++counts[slot];
        }
    }
    values->m_VectorCount = counts[0];
    values->m_VectorValues.Set(CreateSlots<math::float4>(allocator, counts[0], 16));
    values->m_FloatCount = counts[1];
    values->m_FloatValues.Set(CreateSlots<float>(allocator, counts[1], 4));
    values->m_IntCount = counts[2];
    values->m_IntValues.Set(CreateSlots<SInt32>(allocator, counts[2], 4));
    values->m_BoolCount = counts[3];
    values->m_BoolValues.Set(CreateSlots<bool>(allocator, counts[3], 1));
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    // The arrays go before the record, since their addresses are read from it.
    if (bool* bools = values->m_BoolValues.Get())
        allocator.Deallocate(bools);
    if (SInt32* ints = values->m_IntValues.Get())
        allocator.Deallocate(ints);
    if (float* floats = values->m_FloatValues.Get())
        allocator.Deallocate(floats);
    if (math::float4* vectors = values->m_VectorValues.Get())
        allocator.Deallocate(vectors);
    allocator.Deallocate(values);
}

// Linear search: the first element wins when an ID occurs twice, and -1 means not found.
SInt32 FindValueIndex(const ValueArrayConstant* constant, UInt32 id)
{
    if (constant == nullptr)
        return -1;
    for (UInt32 i = 0; i < constant->m_ValueArray.m_Count; ++i)
    {
        if (constant->m_ValueArray[i].m_ID == id)
            return SInt32(i);
    }
    return -1;
}

// Copies slot by slot without looking at IDs, so both arrays should share a layout. Only the
// common part is written: from 5 floats to 3, the first three are copied; from 3 to 5, the last
// two stay.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    for (UInt32 i = 0; i < std::min(source.m_BoolCount, destination.m_BoolCount); ++i)
        destination.m_BoolValues.Get()[i] = source.m_BoolValues.Get()[i];
    for (UInt32 i = 0; i < std::min(source.m_IntCount, destination.m_IntCount); ++i)
        destination.m_IntValues.Get()[i] = source.m_IntValues.Get()[i];
    for (UInt32 i = 0; i < std::min(source.m_FloatCount, destination.m_FloatCount); ++i)
        destination.m_FloatValues.Get()[i] = source.m_FloatValues.Get()[i];
    for (UInt32 i = 0; i < std::min(source.m_VectorCount, destination.m_VectorCount); ++i)
        destination.m_VectorValues.Get()[i] = source.m_VectorValues.Get()[i];
}

void ValueArrayCopyByID(const ValueArrayConstant* sourceConstant, const ValueArray& source, const SInt32* sourcePositions, UInt32 count,
                        const ValueArrayConstant* destinationConstant, ValueArray& destination, float* matched)
{
    if (matched != nullptr && destinationConstant != nullptr)
    {
        // Cleared before the early return below, so without a source constant the caller still
        // reads "nothing matched". The flags follow the destination's elements.
        for (UInt32 j = 0; j < destinationConstant->m_ValueArray.m_Count; ++j)
            matched[j] = 0.0f;
    }
    if (destinationConstant == nullptr || sourceConstant == nullptr)
        return;
    for (UInt32 k = 0; k < count; ++k)
    {
        // Without positions the first count elements of the source are taken. Each position must
        // lie inside the source constant.
        const UInt32 s = sourcePositions != nullptr ? UInt32(sourcePositions[k]) : k;
        const ValueConstant& from = sourceConstant->m_ValueArray[s];
        const SInt32 j = FindValueIndex(destinationConstant, from.m_ID);
        if (j < 0)
            continue;
        const ValueConstant& to = destinationConstant->m_ValueArray[UInt32(j)];
        // The same ID with another type is no match: the destination keeps its value and the flag
        // stays 0.
        if (to.m_Type != from.m_Type)
            continue;
        switch (from.m_Type)
        {
            case kVectorType: destination.m_VectorValues.Get()[to.m_Index] = source.m_VectorValues.Get()[from.m_Index]; break;
            case kFloatType: destination.m_FloatValues.Get()[to.m_Index] = source.m_FloatValues.Get()[from.m_Index]; break;
            case kInt32Type: destination.m_IntValues.Get()[to.m_Index] = source.m_IntValues.Get()[from.m_Index]; break;
            case kBoolType: destination.m_BoolValues.Get()[to.m_Index] = source.m_BoolValues.Get()[from.m_Index]; break;
            default: break;
        }
        if (matched != nullptr)
            matched[j] = 1.0f;
    }
}

// Blends floats only; other types keep their destination value and get a weight sum of 0. The
// destination must be neither a source nor the defaults, because its floats are zeroed before
// those are read.
void ValueArrayBlend(const ValueArrayConstant* const* sourceConstants, const ValueArray* const* sources, const float* weights, UInt32 count,
                     const ValueArrayConstant* destinationConstant, const ValueArray& defaults, ValueArray& destination,
                     float* weightSums)
{
    if (destinationConstant == nullptr)
        return;
    const UInt32 elements = destinationConstant->m_ValueArray.m_Count;
    for (UInt32 j = 0; j < elements; ++j)
    {
        weightSums[j] = 0.0f;
        const ValueConstant& value = destinationConstant->m_ValueArray[j];
        if (value.m_Type == kFloatType)
            destination.m_FloatValues.Get()[value.m_Index] = 0.0f;
    }
    for (UInt32 j = 0; j < elements; ++j)
    {
        const ValueConstant& value = destinationConstant->m_ValueArray[j];
        if (value.m_Type != kFloatType)
            continue;
        const float fallback = defaults.m_FloatValues.Get()[value.m_Index];
        float sum = 0.0f;
        for (UInt32 k = 0; k < count; ++k)
        {
            // A source without this ID contributes the default at its full weight, and the sum is
            // not normalized. With weights 0.75 and 0.25, a value of 2 and a missing one with
            // default 4 give 1.5 + 1 = 2.5.
            float x = fallback;
            if (const ValueConstant* found = FindByID(sourceConstants[k], value.m_ID))
                x = sources[k]->m_FloatValues.Get()[found->m_Index];
            weightSums[j] += weights[k];
            sum += x * weights[k];
        }
        destination.m_FloatValues.Get()[value.m_Index] = sum;
    }
}

void ValueArrayLerpFloats(const ValueArrayConstant& constant, ValueArray& a, const ValueArray& b, float weight, const float* elementWeights,
                          const bool* mask)
{
    for (UInt32 i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        const ValueConstant& value = constant.m_ValueArray[i];
        if (!Selected(value, i, mask))
            continue;
        // Both arrays use this constant's layout. Weight 0.5 and element weight 0.5 make w 0.25,
        // so 4 toward 8 gives 5; w is not clamped.
        const float w = weight * (elementWeights != nullptr ? elementWeights[i] : 1.0f);
        float& target = a.m_FloatValues.Get()[value.m_Index];
        target = b.m_FloatValues.Get()[value.m_Index] * w + target * (1.0f - w);
    }
}

void ValueArrayAddFloats(const ValueArrayConstant& constant, ValueArray& a, const ValueArray& b, float weight, const float* elementWeights,
                         const bool* mask)
{
    for (UInt32 i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        const ValueConstant& value = constant.m_ValueArray[i];
        if (!Selected(value, i, mask))
            continue;
        // b is added as an offset and a is not scaled down: 4 plus 2 at weight 0.5 gives 5.
        a.m_FloatValues.Get()[value.m_Index] += b.m_FloatValues.Get()[value.m_Index] * weight * (elementWeights != nullptr ? elementWeights[i] : 1.0f);
    }
}

float ValueDamperEvaluate(ValueDamper& damper, float target, float deltaTime)
{
    const float dt = std::fabs(deltaTime);
    // The step covers dt / (damp time + dt) of the gap, which stays below 1, so a long frame does
    // not overshoot. From 0 toward 8 with damp time 0.3 and dt 0.1 it moves a quarter of the way,
    // to 2.
    if (damper.m_DampTime > 0.0f)
        damper.m_Value = damper.m_Value + dt * (target - damper.m_Value) / (damper.m_DampTime + dt);
    else
        damper.m_Value = target;
    return damper.m_Value;
}

// The CRC-32 of the name's bytes without the terminator, so case matters. The name must not be
// null.
UInt32 ComputeNameID(const char* name)
{
    return CRC32End(CRC32Update(CRC32Begin(), reinterpret_cast<const UInt8*>(name), std::strlen(name)));
}

namespace
{
// A name's position is the index that GetNameID takes, so inserting or reordering shifts the later
// ones. The count must match the list: a larger one leaves null entries, which ComputeNameID would
// pass to strlen.
const char* const kNames[kNameIDCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax",
    "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB",
    "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX",
    "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime",
    "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
    "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR",
    "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ",
    "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT",
    "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX",
    "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ",
};

NameID gNameIDTable[kNameIDCount];
std::once_flag gNameIDTableOnce;
} // namespace

const NameID* GetNameIDTable()
{
    // Threads that arrive during the first call wait until the table is full; afterwards it is
    // only read.
    std::call_once(gNameIDTableOnce, [] {
        for (UInt32 i = 0; i < kNameIDCount; ++i)
            gNameIDTable[i] = NameID{ComputeNameID(kNames[i]), kNames[i]};
    });
    return gNameIDTable;
}

// The index is not checked and must be below kNameIDCount.
UInt32 GetNameID(UInt32 index)
{
    return GetNameIDTable()[index].m_ID;
}
} // namespace animation
} // namespace vorrant
