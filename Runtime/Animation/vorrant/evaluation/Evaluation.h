#pragma once
// The steps of one animator evaluation over its records: the state machines advance, curve-driven
// parameters return to their defaults, a generic clip's curves reach the skeleton pose, the feet
// pivot corrects a humanoid's root delta, and the avatar frame moves by the root delta. Free
// functions over records made once per animator; they allocate nothing and report nothing. One
// animator's steps run on one thread at a time; the constants are only read.

#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"

namespace vorrant
{
namespace animation
{
// A human whose skeleton has at least one node.
bool IsHumanoidAvatar(const AvatarConstant& avatar);

// Every state machine of the controller in index order; only the first one sees the force-time
// request. m_IKRequested becomes whether a played state (current or next) asks for IK on feet.
// Nothing without a controller.
void EvaluateStateMachines(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                           AvatarWorkspace& workspace, const ControllerConstant* controller);

// The float parameters that a clip's curve drives take their defaults again.
void RestoreCurveDefaults(ValueArray& values, const ValueArrayConstant& constant, const ValueArray& defaults, const bool* curveDriven);

// A leaf's curves through its clip memory's binding table into pose (the flags of the bound
// components set in nodeFlags); every component no curve sets takes the default pose's value;
// nodes above the root-motion bone lose their clip bits; the root-motion bone of a generic avatar
// keeps its place in the world while the clip's motion leaves node 0; a looping clip spreads the
// difference of its start and stop values over the cycle. work is scratch of the pose's size;
// startPose and stopPose are filled only for looping clips.
void BindClipToSkeletonPose(const AvatarConstant& avatar, skeleton::SkeletonPose& pose, skeleton::SkeletonPose& work,
                            UInt32* nodeFlags, skeleton::SkeletonPose& startPose, skeleton::SkeletonPose& stopPose,
                            const skeleton::SkeletonPose& defaultPose, const ClipMuscleConstant& clip, const LeafOutput& output,
                            const GenericBinding* bindings, UInt32 bindingCount);

// The root delta moved so that the pivot between the feet (by the previous frame's weight) stays
// where it was; the horizontal part only, scaled by m_FeetPivotActive. Nothing on the first
// evaluation.
void FeetPivotCorrection(const AvatarInput& input, AvatarOutput& output, const AvatarMemory& memory, const math::xform& leftFoot,
                         const math::xform& rightFoot);
// The pivot weight from the feet speeds ((L + 0.25) / (L + R + 0.5): the slower foot carries the
// weight), the pivot between the IK pose's feet, and the predicted avatar frame.
void UpdateFeetPivot(const AvatarConstant& avatar, const AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace);

// m_AvatarX composed with the root delta (its translation times the human scale on a humanoid);
// a generic avatar without root-motion bone follows its animated root node, or takes the default
// pose's root on the first evaluation.
void UpdateAvatarX(const AvatarConstant& avatar, const AvatarInput& input, const AvatarOutput& output, AvatarMemory& memory,
                   const AvatarWorkspace& workspace);
} // namespace animation
} // namespace vorrant
