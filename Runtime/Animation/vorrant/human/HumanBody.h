#pragma once
// A human pose meets a skeleton pose of the human skeleton: the muscles of optional bones the
// avatar lacks folded onto their neighbours, the body muscles and finger muscles turned into local
// bone rotations through each bone's axes, and from a global pose the mass-weighted body frame
// (centre and orientation relative to the human's reference rotation). Also the goal-to-axes
// rotation conversions, a foot's sole height and the fixed orientation offset of each goal. Pure
// functions over the records given; any thread.

#include "Runtime/Animation/vorrant/human/Human.h"

namespace vorrant
{
namespace human
{
// Edits the body muscles in place; nothing when every optional bone (8, 9, 11, 12) is mapped.
void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose);
// The local rotation of one mapped bone (1-23) from its muscles; nothing for an unmapped bone.
void HumanBoneMusclesToRotation(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, UInt32 bone);
// Local rotations of bones 1-23 that are mapped, then of the fingers of each hand the human has.
void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local);

math::float4 HumanBoneMassPoint(const Human& human, const skeleton::SkeletonPose& global, UInt32 bone);
math::float4 HumanComputeBodyOrientation(const Human& human, const skeleton::SkeletonPose& global);
// The mass-weighted centre and the body orientation, unit scale. With a total mass of 0 the centre
// is bone 0's mass point.
math::xform HumanComputeBodyX(const Human& human, const skeleton::SkeletonPose& global);

// normalize(q · m_PostQ) and normalize(q · conj(m_PostQ)) of the node's axes; a node without axes
// counts as having the identity.
math::float4 HumanApplyPostQ(const Human& human, UInt32 node, const math::float4& q);
math::float4 HumanRemovePostQ(const Human& human, UInt32 node, const math::float4& q);
// m_Length of the foot bone's axes (bone 5 left, 6 right; the foot is mapped); 0 without axes.
float HumanGetFootBottomHeight(const Human& human, bool left);
// Goals 0-3; callers reject other indices.
math::float4 GetGoalOrientationOffset(UInt32 goal);
} // namespace human
} // namespace vorrant
