#pragma once
// Muscle values and bone rotations through a node's axes: a muscle vector (x twist about the bone's
// own axis, y and z swings; w carried and 0 on output) says how far the bone is turned between its
// limits about each axis of its axis frame. The node's Axes record gives that frame (m_PreQ
// relative to the parent at rest, m_PostQ relative to the bone), the axis directions (the sign bits
// of m_Sgn), the limits in radians and the decomposition type (1 twist then swing, 2 swing then
// twist, 3 Euler angles, any other value a plain tangent vector). A node whose m_AxesId is -1 has no
// axes and reads none. Pure functions; any thread.

#include "Runtime/Animation/vorrant/skeleton/Skeleton.h"

namespace vorrant
{
namespace human
{
// The muscle vector of local[node].q.
math::float4 AxesToMuscles(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& local, UInt32 node);
// Writes local[node].q from the muscles (translation and scale untouched).
void AxesFromMuscles(const skeleton::Skeleton& skeleton, skeleton::SkeletonPose& local, const math::float4& muscles, UInt32 node);
// Turns rotation, in place, so that the bone's axis-frame x axis points where it points under the
// reference rotation; its twist about that axis stays. Nothing for a node without axes, or when
// the two directions are opposite (no single shortest turn).
void AxesAlignSwing(const skeleton::Skeleton& skeleton, const math::float4& reference, math::float4& rotation, UInt32 node);

// The node's axes, or null without.
const skeleton::Axes* GetNodeAxes(const skeleton::Skeleton& skeleton, UInt32 node);
} // namespace human
} // namespace vorrant
