#pragma once
// The output phase of a humanoid animator: the mixed human pose becomes the human skeleton's pose,
// the foot goals are placed (and held back toward last frame's feet when stabilized), each IK pass
// solves the goals and look-at that scripts set in their IK callback, and the human bones are
// written back into the avatar skeleton pose. EvaluateHumanPose runs once per output phase, then
// EvaluateIKPass followed by WriteHumanSkeletonPose once per IK pass (one per IK layer). Free
// functions over one animator's records; they allocate nothing, report nothing, and run on the
// animator's own job. A generic avatar is left alone.

#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"

namespace vorrant
{
namespace animation
{
// The human skeleton's local (m_HumanSkeletonPose0) and global (m_HumanSkeletonPose1) poses from
// m_HumanPose in the avatar's frame; the IK pose gets the placed root and goals. With
// m_LayersAffectMassCenter the human pose becomes a copy of the IK pose; otherwise, with two
// layers or more, the IK pose's muscles and goals are the ones placed. When a played state asks for
// IK on feet the foot goals are set up. m_SkeletonPose is saved into m_AvatarSkeletonPose0 for
// the IK passes. Nothing without a controller.
void EvaluateHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                       AvatarWorkspace& workspace, const ControllerConstant* controller);

// The left (goal 0) or right (goal 1) foot goal of m_IKPose at full weight; with m_StabilizeFeet
// (and not on the first evaluation) held back toward the previous foot frame of the memory, which
// takes the result; then moved sideways by the human's feet spacing.
void SetupFootGoal(bool left, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                   const AvatarWorkspace& workspace, AvatarOutput& output);

// One IK pass: the goals and look-at of m_IKPose solved on the human skeleton's local pose (node 0
// set again from the IK pose's root), skipped when no weight is above 0; the final foot goals kept
// in the memory; every goal and look-at weight cleared afterwards, solved or not. Nothing without a
// controller.
void EvaluateIKPass(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                    AvatarWorkspace& workspace, const ControllerConstant* controller);

// The human skeleton's local pose, with the limb twist spread, written into m_SkeletonPose rebuilt
// from the saved mixed pose: the avatar frame on node 0, the hips keeping their global placement
// under the avatar skeleton's own parents, the chain from the hips to the root and every other
// human node marked as animated in m_NodeFlags.
void WriteHumanSkeletonPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, const AvatarMemory& memory,
                            AvatarWorkspace& workspace, const ControllerConstant* controller);
} // namespace animation
} // namespace vorrant
