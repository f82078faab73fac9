#pragma once
// A normalized human pose becomes bone transforms of the avatar's human skeleton: the root and the
// goals placed in the caller's frame (the foot goals moved from the sole up to the ankle), the
// muscles turned into local rotations and the hips anchored so that the skeleton's body frame lands
// on the pose's root frame. Pure function over the records given; any thread.

#include "Runtime/Animation/vorrant/human/Human.h"

namespace vorrant
{
namespace human
{
// Writes out's root, goal frames, muscles and hand poses (never its look-at fields or goal weights),
// local (the final local pose) and global (the globals of in's muscles, before the hips and the
// root are placed: callers that need the final globals recompute them). With an alternate pose the
// goals and the muscles of the final skeleton come from it, while the hips placement still comes
// from in. The hips and both feet must be mapped.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& in, const HumanPose* alternate, const math::xform& frame,
                             HumanPose& out, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);
} // namespace human
} // namespace vorrant
