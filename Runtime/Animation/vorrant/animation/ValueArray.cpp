#include "Runtime/Animation/vorrant/animation/ValueArray.h"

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

std::string CheckValueArrayConstant(const ValueArrayConstant* constant, const std::string& prefix, UInt32 counts[4])
{
    for (int i = 0; i < 4; ++i)
        counts[i] = 0;
    if (constant == nullptr)
        return prefix;
    const BlobArray<ValueConstant>& values = constant->m_ValueArray;
    if (values.m_Count != 0 && values.Get() == nullptr)
        return prefix + ".m_ValueArray";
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
        if (index >= counts[slot] || used[slot][index])
            return prefix + ".m_ValueArray[" + std::to_string(i) + "].m_Index";
        used[slot][index] = true;
    }
    return std::string();
}
} // namespace animation
} // namespace vorrant
