#pragma once
// The arithmetic of a humanoid's foot goals between frames: how fast a relative motion turns (the
// rotation vector's length), a foot goal held back toward its previous frame so that it moves no
// faster than the foot and the avatar allow (small speeds hold it, large ones are given twice the
// room), and the sideways offset of the avatar's feet spacing. Pure functions; any thread.

#include "Runtime/Animation/vorrant/human/HumanPose.h"

namespace vorrant
{
namespace human
{
// Length of (2 atan(x / w), 2 atan(y / w), 2 atan(z / w)) of the normalized q (a w of 0 read as 1;
// lengths below 1e-6 normalize to zero), in radians; q and -q give the same value.
float RotationVectorLength(const math::float4& q);

// Linear speeds in units per second, angular speeds in radians per second, deltaTime in seconds.
// The goal moved from previous no faster than linearSpeed (0 at or below 0.1, doubled above 1.0)
// and turned no faster than angularSpeed (0 at or below 10 degrees per second, doubled above 100).
// A speed that is not a number, or a zero delta time, holds the foot at previous.
math::xform StabilizeFootGoal(const math::xform& previous, const math::xform& goal, float linearSpeed, float angularSpeed,
                              float deltaTime);

// rotate(goal.q, (0, 0, side · scale · feetSpacing)) with its y set to 0; side -1 for the left foot
// and +1 for the right.
math::float4 FeetSpacingOffset(const math::float4& goalRotation, bool left, float scale, float feetSpacing);
} // namespace human
} // namespace vorrant
