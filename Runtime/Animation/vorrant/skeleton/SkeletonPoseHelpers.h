#pragma once
// Making, copying and searching the skeleton records of the animation runtime: poses (one xform per
// node) and layer masks on a runtime allocator, whole, masked and indexed pose copies, node lookup
// by ID and the marking of a node's chain of ancestors in a per-node flag array. Counts compare as
// unsigned; copies leave every node beyond the smaller count untouched. Any thread, on the records
// the caller owns (the allocator as its owner allows).

#include "Runtime/Animation/vorrant/skeleton/Skeleton.h"

namespace vorrant
{
namespace skeleton
{
// One identity xform per node of the skeleton (a null array for 0 nodes); null when the record
// cannot be made. A refused array leaves the pose with no nodes.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
// Null is ignored; the xforms, then the record.
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
// A copy of count elements of source (a null array for 0).
SkeletonMask* CreateSkeletonMask(UInt32 count, const SkeletonMaskElement* source, memory::Allocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator);

// The first min(counts) xforms.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
// The same, only on the nodes whose flag word has the in-mask bit (24).
void SkeletonPoseCopyMasked(const SkeletonPose& source, SkeletonPose& destination, const UInt32* flags);
// destination[index[i]] = source[i] for i < count; every index must be a node of destination.
void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, UInt32 count, const SInt32* index);
// The lowest node with that ID, or -1.
SInt32 SkeletonFindNode(const Skeleton& skeleton, UInt32 id);
// ORs bits into the flags of node and each ancestor up to and including stop, or up to the root
// when stop is not an ancestor.
void SkeletonMarkChain(const Skeleton& skeleton, UInt32* flags, SInt32 node, SInt32 stop, UInt32 bits);
} // namespace skeleton
} // namespace vorrant
