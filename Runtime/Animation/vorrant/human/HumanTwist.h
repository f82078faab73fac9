#pragma once
// Moving twist about a limb's long axis between a limb bone and its child without changing where
// the child ends up: the avatar's twist factors spread each arm and leg bone's twist onto its child
// before the human skeleton is written, and after a hand or foot is forced onto a goal rotation the
// twist it needs is handed to the forearm or lower leg. A bone's twist is lane x of its muscles.
// Only the rotations of the two bones named change in the local pose; the scratch pose (same
// skeleton) has its rotations overwritten and is otherwise not read. Bones are human bone numbers
// of limb bones, which every humanoid maps. Pure functions; any thread.

#include "Runtime/Animation/vorrant/human/Human.h"

namespace vorrant
{
namespace human
{
// The bone keeps factor.x of its twist muscle; the child takes over the rest.
void HumanTwistBone(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch, UInt32 bone, UInt32 child,
                    const math::float4& factor);
// Forearm to hand before upper arm to forearm, left arm, right arm, then the legs the same way,
// with the human's four twist factors.
void HumanTwistSolve(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch);
// The whole twist of the end bone moves into the middle bone: the end bone is left at the rotation
// of zero muscles as far as its twist goes, the middle bone keeps pointing where it did.
void HumanGoalTwist(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch, UInt32 middleBone,
                    UInt32 endBone);
} // namespace human
} // namespace vorrant
