#pragma once
// The human IK pass on the human skeleton's local and global poses: the look-at (the target kept
// inside the allowed cone, then spine and chest, neck and head, eyes), then per hand and foot a
// stretch and an analytic two-bone solve toward the goal position, then the goal rotations with
// their twist handed to the forearm or lower leg. A bone looks along the negative y axis of its
// axes frame (its global rotation times the axes' post rotation). Every step updates only the
// chain of nodes it touches; the head is refined in exactly three steps, nothing else iterates.
// Weights are clamped to [0, 1]; a weight of 0 skips its step. The hips, the head and the limb
// bones must be mapped (every humanoid maps them); chest, neck and eyes are optional. Pure
// functions over the records given; any thread.

#include "Runtime/Animation/vorrant/human/Human.h"

namespace vorrant
{
namespace human
{
// Goals 0 left foot, 1 right foot, 2 left hand, 3 right hand.
struct GoalBones
{
    UInt32 end;
    UInt32 top;
    UInt32 middle;
};
GoalBones GetGoalBones(UInt32 goal);

// The whole pass; reads the look-at and goals of pose, writes local and global (scratch is
// overwritten). The global pose must hold the globals of local on entry.
void HumanIKSolve(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global,
                  skeleton::SkeletonPose& scratch);

// The look-at target after the clamp weight (lane 0 of m_LookAtWeight) has kept it inside the cone
// the head may turn through; m_LookAtPosition itself at a clamp weight of 0.
math::float4 HumanLookAtTarget(const Human& human, const HumanPose& pose, const skeleton::SkeletonPose& global);

// The weighted rotation that turns the bone so that the look point (origin plus the look frame's
// -axis direction at the target's distance) swings onto the target's direction from the bone. The
// identity when the two directions have no single shortest turn (a target at the bone, opposite
// directions).
math::float4 LookAtBoneRotation(const math::xform& boneGlobal, const math::float4& origin, const math::float4& lookFrame,
                                const math::float4& axis, const math::float4& target, float weight);

// Lengthens the limb (scales the middle and end translations) toward a target beyond its reach, by
// at most 1 + stretch.x, reached at a target 1 + stretch.x limb lengths away.
void LimbStretch(const skeleton::Skeleton& skeleton, SInt32 top, SInt32 middle, SInt32 end, const math::float4& target,
                 const math::float4& stretch, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);

// Bends the middle joint so that the limb reaches goal.m_X.t, then turns the top bone at it;
// weight blends both back toward the rotations they had (the top bone by (1 - weight)^4). A limb
// with a zero-length bone gets no bend; a goal at the limb's top no final turn. The global pose is
// not refreshed after the top bone's blend.
void LimbSolveTwoBone(const skeleton::Skeleton& skeleton, SInt32 top, SInt32 middle, SInt32 end, const HumanGoal& goal, float weight,
                      skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);

// Gives the goal's end bone the global rotation (without the axes' post rotation), then hands its
// twist to the middle bone.
void HumanSetGoalRotation(const Human& human, const math::float4& rotation, UInt32 goal, skeleton::SkeletonPose& local,
                          skeleton::SkeletonPose& global, skeleton::SkeletonPose& scratch);
} // namespace human
} // namespace vorrant
