/*
 * Checks a skeleton's arrays and indices so that pose code can walk it without bounds checks,
 * stopping at the first fault.
 */
#include "Runtime/Animation/vorrant/skeleton/Skeleton.h"

#include <string>

namespace vorrant
{
namespace skeleton
{
std::string CheckSkeleton(const Skeleton& skeleton, const std::string& prefix)
{
    const UInt32 count = skeleton.m_Node.m_Count;
    if (count != 0 && skeleton.m_Node.Get() == nullptr)
        return prefix + ".m_Node";
    if (count != 0 && skeleton.m_ID.Get() == nullptr)
        return prefix + ".m_ID";
    if (skeleton.m_AxesArray.m_Count != 0 && skeleton.m_AxesArray.Get() == nullptr)
        return prefix + ".m_AxesArray";
    for (UInt32 i = 0; i < count; ++i)
    {
        const Node& node = skeleton.m_Node[i];
        // A parent below its child rules out cycles and guarantees that every upward walk ends at
        // node 0.
        const bool parentOk = i == 0 ? node.m_ParentId == -1 : node.m_ParentId >= 0 && UInt32(node.m_ParentId) < i;
        if (!parentOk)
            return prefix + ".m_Node[" + std::to_string(i) + "].m_ParentId";
        // -1 is accepted as no axes; the sign is tested before the cast to unsigned.
        if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && UInt32(node.m_AxesId) >= skeleton.m_AxesArray.m_Count))
            return prefix + ".m_Node[" + std::to_string(i) + "].m_AxesId";
    }
    return std::string();
}
} // namespace skeleton
} // namespace vorrant
