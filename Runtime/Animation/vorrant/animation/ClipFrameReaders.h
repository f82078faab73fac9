#pragma once
// Reading a muscle clip's quantities out of its curves through the clip's index table: the motion,
// root and goal frames at a clip time, and a human pose from curves already evaluated into a leaf's
// clip output. A quantity without a curve reads its default (0, or 1 for a rotation's w). Rotations
// are normalized, a zero one staying zero. The readers trust the index table, which the leaf binding
// checks against the clip's curves. Any thread, on the leaf's own records.

#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"

namespace vorrant
{
namespace animation
{
// Entries of ClipMuscleConstant::m_IndexArray: seven per frame (translation x, y, z, rotation x, y,
// z, w), then the muscles.
enum ClipIndex
{
    kClipMotionX = 0,
    kClipRootX = 7,
    kClipGoalX = 14,  // + 7 × goal
    kClipBodyMuscles = 42,
    kClipLeftHandMuscles = 94,
    kClipRightHandMuscles = 114,
};

// Time in seconds; the leaf memory's clip memory keeps the streamed clip's key cache.
void EvaluateMotionX(math::xform& out, const ClipMuscleConstant& clip, LeafMemory& leaf, float time);
void EvaluateRootX(math::xform& out, const ClipMuscleConstant& clip, LeafMemory& leaf, float time);
void EvaluateGoalX(math::xform& out, const ClipMuscleConstant& clip, LeafMemory& leaf, float time, UInt32 goal);
// The root and goal frames (not their scales or weights), body and finger muscles of the leaf
// output's pose from its clip output's float values.
void HumanPoseFromValues(const ClipMuscleConstant& clip, LeafOutput& output);
} // namespace animation
} // namespace vorrant
