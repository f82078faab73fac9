/*
 * Creates, frees, copies and searches pose and mask records. Each record is one allocation and its
 * element array another, so the matching destroy function needs the allocator that created them.
 * The copy functions work on existing arrays and allocate nothing, and the chain marking follows
 * parent indices up through a flag array the caller supplies.
 */
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"

#include <algorithm>
#include <cstring>

namespace vorrant
{
namespace skeleton
{
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    SkeletonPose* pose = CreateBlobRecord<SkeletonPose>(allocator, 16);
    if (pose == nullptr)
        return nullptr;
    const UInt32 count = skeleton.GetNodeCount();
    math::xform* elements = CreateBlobArray<math::xform>(allocator, count, 16);
    // The count follows the array, so a failed allocation yields an empty pose instead of a count
    // with no storage. Callers that need every node must check it, not just the returned pointer.
    pose->m_X.m_Count = elements != nullptr ? count : 0;
    pose->m_X.m_Data.Set(elements);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    // The elements go first because their pointer is stored in the record.
    if (math::xform* elements = pose->m_X.Get())
        allocator.Deallocate(elements);
    allocator.Deallocate(pose);
}

SkeletonMask* CreateSkeletonMask(UInt32 count, const SkeletonMaskElement* source, memory::Allocator& allocator)
{
    SkeletonMask* mask = CreateBlobRecord<SkeletonMask>(allocator, 4);
    if (mask == nullptr)
        return nullptr;
    SkeletonMaskElement* elements = CreateBlobArray<SkeletonMaskElement>(allocator, count, 4);
    // With a null array the source is not read.
    if (elements != nullptr)
        std::memcpy(static_cast<void*>(elements), source, size_t(count) * sizeof(SkeletonMaskElement));
    mask->m_Data.m_Count = elements != nullptr ? count : 0;
    mask->m_Data.m_Data.Set(elements);
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    if (SkeletonMaskElement* elements = mask->m_Data.Get())
        allocator.Deallocate(elements);
    allocator.Deallocate(mask);
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const UInt32 count = std::min(source.m_X.m_Count, destination.m_X.m_Count);
    // The two arrays must not overlap, as memcpy requires. The zero test keeps null array pointers
    // of empty poses away from it.
    if (count != 0)
        std::memcpy(static_cast<void*>(destination.m_X.Get()), source.m_X.Get(), size_t(count) * sizeof(math::xform));
}

void SkeletonPoseCopyMasked(const SkeletonPose& source, SkeletonPose& destination, const UInt32* flags)
{
    const UInt32 count = std::min(source.m_X.m_Count, destination.m_X.m_Count);
    for (UInt32 i = 0; i < count; ++i)
    {
        if ((flags[i] & (1u << 24)) != 0)
            destination.m_X[i] = source.m_X[i];
    }
}

void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, UInt32 count, const SInt32* index)
{
    // Neither the indices nor count are checked against the poses. If an index repeats, the later
    // source element wins.
    for (UInt32 i = 0; i < count; ++i)
        destination.m_X[UInt32(index[i])] = source.m_X[i];
}

SInt32 SkeletonFindNode(const Skeleton& skeleton, UInt32 id)
{
    const UInt32 count = skeleton.GetNodeCount();
    const UInt32* ids = skeleton.m_ID.Get();
    // A linear scan from the root up, so the lowest index wins when IDs repeat.
    for (UInt32 i = 0; i < count; ++i)
    {
        if (ids[i] == id)
            return SInt32(i);
    }
    return -1;
}

void SkeletonMarkChain(const Skeleton& skeleton, UInt32* flags, SInt32 node, SInt32 stop, UInt32 bits)
{
    // Only the final words are observable, so the walk goes from the node up.
    for (;;)
    {
        // Marking comes before the exit test, so stop and the root are included. The starting node
        // must be a valid index, since it is used unchecked.
        flags[node] |= bits;
        const SInt32 parent = skeleton.m_Node[UInt32(node)].m_ParentId;
        if (parent == -1 || node == stop)
            return;
        node = parent;
    }
}
} // namespace skeleton
} // namespace vorrant
