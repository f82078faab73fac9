#include "Runtime/Animation/vorrant/statemachine/BlendTree.h"

namespace vorrant
{
namespace animation
{
namespace
{
std::string Field(const std::string& prefix, const char* name, UInt32 index)
{
    return prefix + "." + name + "[" + std::to_string(index) + "]";
}

template<class T>
bool Missing(const BlobArray<T>& array)
{
    return array.m_Count != 0 && array.Get() == nullptr;
}

std::string CheckNode(const BlendTreeNodeConstant& node, UInt32 index, UInt32 nodeCount, const std::string& at)
{
    const UInt32 children = node.m_ChildIndices.m_Count;
    if (Missing(node.m_ChildIndices))
        return at + ".m_ChildIndices";
    for (UInt32 c = 0; c < children; ++c)
    {
        const UInt32 child = node.m_ChildIndices[c];
        if (child <= index || child >= nodeCount)
            return Field(at, "m_ChildIndices", c);
    }
    if (children == 0)
        return std::string();
    if (node.m_BlendType == 0)
    {
        const Blend1dDataConstant* data = node.m_Blend1dData.Get();
        if (data == nullptr || data->m_ChildThresholdArray.m_Count != children || Missing(data->m_ChildThresholdArray))
            return at + ".m_Blend1dData.m_ChildThresholdArray";
        return std::string();
    }
    if (node.m_BlendType > 3)
        return at + ".m_BlendType";
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    if (data == nullptr)
        return at + ".m_Blend2dData";
    const std::string data2d = at + ".m_Blend2dData.";
    const UInt64 pairs = UInt64(children) * children;
    if (data->m_ChildPositionArray.m_Count != children || Missing(data->m_ChildPositionArray))
        return data2d + "m_ChildPositionArray";
    if (data->m_ChildMagnitudeArray.m_Count != children || Missing(data->m_ChildMagnitudeArray))
        return data2d + "m_ChildMagnitudeArray";
    if (data->m_ChildPairVectorArray.m_Count != pairs || Missing(data->m_ChildPairVectorArray))
        return data2d + "m_ChildPairVectorArray";
    if (data->m_ChildPairAvgMagInvArray.m_Count != pairs || Missing(data->m_ChildPairAvgMagInvArray))
        return data2d + "m_ChildPairAvgMagInvArray";
    if (data->m_ChildNeighborListArray.m_Count != children || Missing(data->m_ChildNeighborListArray))
        return data2d + "m_ChildNeighborListArray";
    for (UInt32 c = 0; c < children; ++c)
    {
        const MotionNeighborList& list = data->m_ChildNeighborListArray[c];
        const std::string listAt = data2d + "m_ChildNeighborListArray[" + std::to_string(c) + "]";
        if (Missing(list.m_NeighborArray))
            return listAt + ".m_NeighborArray";
        for (UInt32 n = 0; n < list.m_NeighborArray.m_Count; ++n)
        {
            if (list.m_NeighborArray[n] >= children)
                return Field(listAt, "m_NeighborArray", n);
        }
    }
    return std::string();
}
} // namespace

std::string CheckBlendTree(const BlendTreeConstant* tree, const std::string& prefix)
{
    if (tree == nullptr)
        return prefix;
    if (Missing(tree->m_NodeArray))
        return prefix + ".m_NodeArray";
    const UInt32 count = tree->m_NodeArray.m_Count;
    for (UInt32 i = 0; i < count; ++i)
    {
        const std::string at = Field(prefix, "m_NodeArray", i);
        const BlendTreeNodeConstant* node = tree->m_NodeArray[i].Get();
        if (node == nullptr)
            return at;
        std::string fault = CheckNode(*node, i, count, at);
        if (!fault.empty())
            return fault;
    }
    UInt32 counts[4];
    return CheckValueArrayConstant(tree->m_BlendEventArrayConstant.Get(), prefix + ".m_BlendEventArrayConstant", counts);
}
} // namespace animation
} // namespace vorrant
