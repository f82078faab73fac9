#pragma once
// The kernels that walk a skeleton's poses: local to global and back (whole skeleton or one chain
// of ancestors), the relative pose, N-way, override and additive blends, and the mean position of
// the animated nodes. They trust the skeleton as its avatar's load checked it (node 0 the root,
// every other node's parent below it) and poses of the same skeleton (equal counts); they allocate
// nothing and report nothing. Any thread, on the records the caller owns.

#include "Runtime/Animation/vorrant/skeleton/Skeleton.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

namespace vorrant
{
namespace skeleton
{
// Node flag bits: any component animated (accumulated over the layers), inside the layer's mask,
// animated by the layer.
const UInt32 kNodeAnimatedMask = 0x7F7000u;
const UInt32 kNodeInMaskBit = 1u << 24;
const UInt32 kNodeLayerAnimatedBit = 1u << 25;

// global[0] = local[0]; global[i] = global[parent(i)] · local[i] (nothing more below two nodes).
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// Recomputes global[index] and, first, its ancestors from stop on; stop's parent is read as it is.
// A root met on the way is copied from local and ends the walk.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 index,
                                    SInt32 stop);
// The same for the rotations only.
void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 index,
                                     SInt32 stop);
// Updates local[index] and its ancestors up to and including stop from the global pose.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 index,
                                   SInt32 stop);
void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 index,
                                    SInt32 stop);
// out[i] = XformInvMul(b[i], a[i]) for every element of out; out may be a.
void SkeletonPoseInvMul(SkeletonPose& out, const SkeletonPose& a, const SkeletonPose& b);
// The weighted sum of count poses; the weight missing to 1 fills the rotations with identity,
// translations are not renormalized.
void SkeletonPoseBlend(SkeletonPose& out, const SkeletonPose* const* poses, const float* weights, UInt32 count);
// in over out by weight (lane-wise) on the nodes whose flags hold both the in-mask and the
// layer-animated bit; nothing unless weight.x > 0; at weight.x >= 1 a plain copy.
void SkeletonPoseBlendOverride(SkeletonPose& out, const SkeletonPose& in, const math::float4& weight, const UInt32* flags);
// out[i] = out[i] · (in[i] weighted) on the same nodes; nothing unless weight.x > 0.
void SkeletonPoseBlendAdditive(SkeletonPose& out, const SkeletonPose& in, const math::float4& weight, const UInt32* flags);
// The mean global translation of the animated nodes whose depth (parent steps to the root) is below
// maxDepth, or of all animated nodes for maxDepth -1; (0, 0, 0, 0) when no node qualifies.
math::float4 SkeletonPoseMeanPosition(const Skeleton& skeleton, const SkeletonPose& global, const UInt32* flags, SInt32 maxDepth);
} // namespace skeleton
} // namespace vorrant
