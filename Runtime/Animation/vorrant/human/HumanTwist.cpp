/*
 * Shifts twist along a limb by solving for it instead of adding angles. The lower bone's rotation
 * is recorded in the frame of the upper bone's parent, the upper bone's local rotation is
 * rewritten, and the lower bone's local rotation is then derived so that the recorded one comes
 * out again. The scratch pose carries the rotations between these steps, so the recording has to
 * come before the first write to the local pose.
 */
#include "Runtime/Animation/vorrant/human/HumanTwist.h"

#include "Runtime/Animation/vorrant/human/AxesConversion.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"

namespace vorrant
{
namespace human
{
using math::float4;

namespace
{
// One step of the solve. The factor is a member pointer, so the constant table serves whichever
// human is passed in.
struct TwistPair
{
    UInt32 bone;
    UInt32 child;
    float Human::*factor;
};

// Each arm's forearm hands its twist on before the upper arm hands its own to the forearm, so the
// forearm's share is taken from its own twist alone.
const TwistPair kTwistPairs[] = {
    {15, 17, &Human::m_ForeArmTwist}, {13, 15, &Human::m_ArmTwist},      {16, 18, &Human::m_ForeArmTwist}, {14, 16, &Human::m_ArmTwist},
    {3, 5, &Human::m_LegTwist},       {1, 3, &Human::m_UpperLegTwist}, {4, 6, &Human::m_LegTwist},       {2, 4, &Human::m_UpperLegTwist},
};

SInt32 ParentOf(const skeleton::Skeleton& skeleton, SInt32 node)
{
    return skeleton.m_Node[UInt32(node)].m_ParentId;
}
} // namespace

void HumanTwistBone(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch, UInt32 bone, UInt32 child,
                    const float4& factor)
{
    const skeleton::Skeleton& skeleton = *human.m_Skeleton.Get();
    // Neither index is tested, so both bones must be mapped, and the bone needs a parent node
    // because the parent's scratch rotation is written below.
    const SInt32 n = human.m_HumanBoneIndex[bone];
    const SInt32 c = human.m_HumanBoneIndex[child];
    const float4 reference = local.m_X[UInt32(n)].q;

    // Rotations relative to the bone's parent.
    scratch.m_X[UInt32(ParentOf(skeleton, n))].q = math::QuatIdentity();
    skeleton::SkeletonPoseComputeGlobalQChain(skeleton, local, scratch, c, n);
    const float4 childRotation = scratch.m_X[UInt32(c)].q;

    float4 muscles = AxesToMuscles(skeleton, local, UInt32(n));
    // With a factor of 0.25 a twist muscle of 0.8 becomes 0.2; the other lanes are left as they
    // were.
    muscles.x *= factor.x;
    AxesFromMuscles(skeleton, local, muscles, UInt32(n));
    AxesAlignSwing(skeleton, reference, local.m_X[UInt32(n)].q, UInt32(n));

    skeleton::SkeletonPoseComputeGlobalQChain(skeleton, local, scratch, c, n);
    // The chain was just refreshed with the bone's new rotation; putting the recorded child
    // rotation over it makes the local solve give the child whatever the bone gave up.
    scratch.m_X[UInt32(c)].q = childRotation;
    skeleton::SkeletonPoseComputeLocalQChain(skeleton, scratch, local, c, c);
}

void HumanTwistSolve(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch)
{
    for (const TwistPair& pair : kTwistPairs)
    {
        const float f = human.*pair.factor;
        HumanTwistBone(human, local, scratch, pair.bone, pair.child, float4(f, f, f, f));
    }
}

void HumanGoalTwist(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& scratch, UInt32 middleBone, UInt32 endBone)
{
    const skeleton::Skeleton& skeleton = *human.m_Skeleton.Get();
    const SInt32 m = human.m_HumanBoneIndex[middleBone];
    const SInt32 e = human.m_HumanBoneIndex[endBone];
    const float4 reference = local.m_X[UInt32(m)].q;

    scratch.m_X[UInt32(ParentOf(skeleton, m))].q = math::QuatIdentity();
    skeleton::SkeletonPoseComputeGlobalQChain(skeleton, local, scratch, e, m);
    const float4 endRotation = scratch.m_X[UInt32(e)].q;

    const float4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    AxesFromMuscles(skeleton, local, zero, UInt32(m));
    AxesFromMuscles(skeleton, local, zero, UInt32(e));
    // Both rest rotations come from the same zero-muscle pose, so a correction multiplied on the
    // left of the middle bone turns the end bone by the same amount.
    const float4 middleRest = local.m_X[UInt32(m)].q;
    skeleton::SkeletonPoseComputeGlobalQChain(skeleton, local, scratch, e, m);
    const float4 endRest = scratch.m_X[UInt32(e)].q;

    // The middle bone alone carries what puts the end bone, at zero muscles, into its orientation.
    local.m_X[UInt32(m)].q = math::Normalize(math::QuatMul(math::QuatMul(endRotation, math::QuatConj(endRest)), middleRest));
    // The correction may also have swung the middle bone, so its direction is brought back to the
    // reference; the end bone's local rotation is solved afterwards to absorb the difference.
    AxesAlignSwing(skeleton, reference, local.m_X[UInt32(m)].q, UInt32(m));

    skeleton::SkeletonPoseComputeGlobalQChain(skeleton, local, scratch, e, m);
    scratch.m_X[UInt32(e)].q = endRotation;
    skeleton::SkeletonPoseComputeLocalQChain(skeleton, scratch, local, e, e);
}
} // namespace human
} // namespace vorrant
