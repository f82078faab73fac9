#pragma once
// One leaf clip of a humanoid avatar evaluated into its leaf output: every curve at the current
// time and the clip's human pose expressed relative to the leaf's motion frame (the root frame
// flattened onto the ground, levelled and turned as the clip's flags ask), the root motion since
// the previous time with the wrap through the clip's end or start, the feet at the previous time,
// the frame that target matching aims at, the loop correction that joins a looping clip's end to
// its start, and mirroring. The time mapping, the ground projection and the orientation offset are
// the generic leaf's. Keeps nothing; any thread, on the leaf's own records; the clip is only read.

#include "Runtime/Animation/vorrant/animation/GenericLeaf.h"

namespace vorrant
{
namespace animation
{
// m_ClipOutput and m_Pose (loop-corrected, frames relative to the current motion frame), m_X0 the
// root motion, m_X1 the identity, m_X4 and m_X5 the left and right foot at the previous time
// relative to the previous motion frame, m_X6 the target of input.m_TargetIndex (0 … 5, as the
// caller keeps it) relative to the current motion frame, m_NormalizedTime. m_X2 and m_X3 stay.
void EvaluateLeafClip(const ClipMuscleConstant& clip, const LeafInput& input, LeafOutput& output, LeafMemory& memory);
} // namespace animation
} // namespace vorrant
