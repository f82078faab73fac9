#include "Runtime/Animation/vorrant/human/HumanSkeletonPose.h"

#include "Runtime/Animation/vorrant/human/HumanBody.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"

namespace vorrant
{
namespace human
{
using math::float4;
using math::xform;

namespace
{
void MusclesToLocal(const Human& human, HumanPose& pose, skeleton::SkeletonPose& local)
{
    HumanPoseFoldMissingBones(human, pose);
    HumanPoseToSkeletonRotations(human, pose, local);
}
} // namespace

void HumanPoseToSkeletonPose(const Human& human, const HumanPose& in, const HumanPose* alternate, const xform& frame, HumanPose& out,
                             skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    const float4 scale(human.m_Scale, human.m_Scale, human.m_Scale, human.m_Scale);
    const HumanPose& source = alternate != nullptr ? *alternate : in;

    // Read the goal source before out is written: out's records are the caller's and stay apart
    // from in's, but nothing is lost if the alternate happens to be out itself.
    xform goals[kHumanGoalCount];
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        goals[g] = source.m_GoalArray[g].m_X;

    out.m_RootX = in.m_RootX;
    out.m_DoFArray = in.m_DoFArray;
    HandPoseCopy(in.m_LeftHandPose, out.m_LeftHandPose);
    HandPoseCopy(in.m_RightHandPose, out.m_RightHandPose);

    out.m_RootX.t = out.m_RootX.t * scale;
    out.m_RootX = math::XformMul(frame, out.m_RootX);

    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        xform x = goals[g];
        x.t = x.t * scale;
        x = math::XformMul(frame, x);
        if (g < 2)
        {
            // The foot goal names the sole; the foot bone sits its bottom height above it, along
            // the goal's own negative x axis.
            const float height = HumanGetFootBottomHeight(human, g == 0);
            x.t = x.t + math::QuatRotate(x.q, float4(-height * x.s.x, 0.0f, 0.0f, 0.0f));
        }
        out.m_GoalArray[g].m_X = x;
    }

    const skeleton::Skeleton& skeleton = *human.m_Skeleton.Get();
    skeleton::SkeletonPoseCopy(*human.m_SkeletonPose.Get(), local);
    MusclesToLocal(human, out, local);
    skeleton::SkeletonPoseComputeGlobal(skeleton, local, global);

    const xform body = HumanComputeBodyX(human, global);
    const UInt32 hips = UInt32(human.m_HumanBoneIndex[0]);
    local.m_X[hips] = math::XformInvMul(body, global.m_X[hips]);

    if (alternate != nullptr)
    {
        out.m_DoFArray = alternate->m_DoFArray;
        HandPoseCopy(alternate->m_LeftHandPose, out.m_LeftHandPose);
        HandPoseCopy(alternate->m_RightHandPose, out.m_RightHandPose);
        MusclesToLocal(human, out, local);
    }

    local.m_X[0] = out.m_RootX;
}
} // namespace human
} // namespace vorrant
