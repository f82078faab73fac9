/*
 * Turns a mixed human pose into avatar skeleton nodes, with room for several IK passes in between.
 * EvaluateHumanPose fills the human skeleton poses and saves the mixed avatar pose; each
 * EvaluateIKPass then changes the human local pose, and WriteHumanSkeletonPose rebuilds the avatar
 * pose from the saved copy. m_HumanSkeletonPose0 carries the local pose from pass to pass, while
 * m_HumanSkeletonPose1 holds globals for the solver and later serves as a working copy for the
 * write. The previous foot frames live in the animator's memory, where stabilization picks them up
 * on the next evaluation.
 */
#include "Runtime/Animation/vorrant/evaluation/HumanPass.h"

#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"
#include "Runtime/Animation/vorrant/human/FootGoal.h"
#include "Runtime/Animation/vorrant/human/HumanIK.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Runtime/Animation/vorrant/human/HumanSkeletonPose.h"
#include "Runtime/Animation/vorrant/human/HumanTwist.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include <algorithm>

namespace vorrant
{
namespace animation
{
using math::float4;
using math::xform;

namespace
{
// The accumulated translation and rotation bits of a node flag word.
const UInt32 kHumanWrittenBits = 0x7000u | 0xF0000u;

// A humanoid whose human skeleton poses exist (they are made with the workspace for such avatars).
bool HasHumanPoses(const AvatarConstant& avatar, const AvatarWorkspace& workspace)
{
    // The functions below dereference the human, its skeleton and these poses without further
    // checks, relying on this test.
    return IsHumanoidAvatar(avatar) && workspace.m_HumanSkeletonPose0 != nullptr && workspace.m_HumanSkeletonPose1 != nullptr &&
           workspace.m_HumanSkeletonPose2 != nullptr;
}

bool HasIKWeights(const human::HumanPose& pose)
{
    // A single weight above 0 is enough; zero and negative weights do not start a solve.
    const float4& look = pose.m_LookAtWeight;
    if (look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f)
        return true;
    for (UInt32 goal = 0; goal < human::kHumanGoalCount; ++goal)
    {
        if (pose.m_GoalArray[goal].m_WeightT > 0.0f || pose.m_GoalArray[goal].m_WeightR > 0.0f)
            return true;
    }
    return false;
}
} // namespace

void EvaluateHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                       AvatarWorkspace& workspace, const ControllerConstant* controller)
{
    if (controller == nullptr || !HasHumanPoses(avatar, workspace))
        return;
    const human::Human& human = *avatar.m_Human.Get();

    const xform frame = memory.m_AvatarX;
    human::HumanPose scratch;
    human::HumanPoseSetDefault(scratch);
    const human::HumanPose* alternate = nullptr;
    if (input.m_LayersAffectMassCenter)
    {
        human::HumanPoseCopy(output.m_HumanPose, output.m_IKPose, false);
    }
    else if (controller->m_HumanLayerArray.m_Count >= 2)
    {
        // The conversion below writes m_IKPose, so its input is first copied to scratch instead of
        // being read from the record being overwritten. With fewer than two layers alternate stays
        // null.
        human::HumanPoseCopy(scratch, output.m_IKPose, false);
        alternate = &scratch;
    }

    human::HumanPoseToSkeletonPose(human, output.m_HumanPose, alternate, frame, output.m_IKPose, *workspace.m_HumanSkeletonPose0,
                                   *workspace.m_HumanSkeletonPose1);

    // Has to follow the conversion, which places the goals in m_IKPose that SetupFootGoal then
    // adjusts.
    if (workspace.m_IKRequested)
    {
        SetupFootGoal(true, avatar, input, memory, workspace, output);
        SetupFootGoal(false, avatar, input, memory, workspace, output);
    }

    // Each write starts again from this copy; without it a second IK pass would build on the
    // avatar pose already altered by the first.
    if (output.m_SkeletonPose != nullptr && workspace.m_AvatarSkeletonPose0 != nullptr)
        skeleton::SkeletonPoseCopy(*output.m_SkeletonPose, *workspace.m_AvatarSkeletonPose0);
}

void SetupFootGoal(bool left, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory, const AvatarWorkspace& workspace,
                   AvatarOutput& output)
{
    const human::Human* human = avatar.m_Human.Get();
    if (human == nullptr)
        return;
    const float deltaTime = input.m_DeltaTime;
    human::HumanGoal& goal = output.m_IKPose.m_GoalArray[left ? 0u : 1u];

    // How far the avatar itself moves this frame; a zero delta time gives speeds that are not
    // finite, which the stabilization reads as "hold".
    const xform motion = math::XformInvMul(memory.m_AvatarX, workspace.m_PredictedAvatarX);
    // The w component is set to 0 to keep it out of the length. A move of 0.05 in a delta time of
    // 0.02 gives a speed of 2.5.
    const float avatarLinearSpeed = math::Length(float4(motion.t.x, motion.t.y, motion.t.z, 0.0f)) / deltaTime;
    const float avatarAngularSpeed = human::RotationVectorLength(motion.q) / deltaTime;

    // Full weights make the next EvaluateIKPass solve unless they are lowered before it. That pass
    // clears them, so a further pass needs weights set anew.
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    // On the first evaluation the memory has no earlier foot frame to hold back toward.
    if (input.m_StabilizeFeet && !memory.m_FirstEval)
    {
        xform& previous = left ? memory.m_LeftFootX : memory.m_RightFootX;
        const float4& feet = workspace.m_FeetSpeeds;
        // m_FeetSpeeds holds the linear and angular speed of the left foot in x and y, and of the
        // right foot in z and w.
        const float footLinearSpeed = left ? feet.x : feet.z;
        const float footAngularSpeed = left ? feet.y : feet.w;
        // The avatar's speed is added to the foot's own, so both kinds of movement count. The
        // memory takes the result now, and EvaluateIKPass replaces it with the final goal when it
        // runs.
        previous = human::StabilizeFootGoal(previous, goal.m_X, footLinearSpeed + avatarLinearSpeed, footAngularSpeed + avatarAngularSpeed,
                                            deltaTime);
        goal.m_X = previous;
    }

    // Comes last, so the sideways offset follows the stabilized rotation; it is applied without
    // stabilization too.
    goal.m_X.t = goal.m_X.t + human::FeetSpacingOffset(goal.m_X.q, left, human->m_Scale, human->m_FeetSpacing);
}

void EvaluateIKPass(const AvatarConstant& avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace,
                    const ControllerConstant* controller)
{
    if (controller == nullptr || !HasHumanPoses(avatar, workspace))
        return;
    const human::Human& human = *avatar.m_Human.Get();
    human::HumanPose& pose = output.m_IKPose;

    // Done even when nothing is solved, so the written pose has the IK pose's current root.
    workspace.m_HumanSkeletonPose0->m_X[0] = pose.m_RootX;
    if (HasIKWeights(pose))
    {
        // The globals must be computed afresh: the root has just been set, and after an earlier
        // pass m_HumanSkeletonPose1 holds the working copy of WriteHumanSkeletonPose.
        skeleton::SkeletonPoseComputeGlobal(*human.m_Skeleton.Get(), *workspace.m_HumanSkeletonPose0, *workspace.m_HumanSkeletonPose1);
        human::HumanIKSolve(human, pose, *workspace.m_HumanSkeletonPose0, *workspace.m_HumanSkeletonPose1, *workspace.m_HumanSkeletonPose2);
    }

    // Stored whether or not the solver ran, so the next evaluation has a previous foot frame
    // either way.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;

    // Goals and look-at hold for one pass: scripts set them again in each IK callback.
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
    // Only the weights are cleared; the goal frames in m_X keep their values.
    for (UInt32 goal = 0; goal < human::kHumanGoalCount; ++goal)
    {
        pose.m_GoalArray[goal].m_WeightT = 0.0f;
        pose.m_GoalArray[goal].m_WeightR = 0.0f;
    }
}

void WriteHumanSkeletonPose(const AvatarConstant& avatar, const AvatarInput&, AvatarOutput& output, const AvatarMemory& memory,
                            AvatarWorkspace& workspace, const ControllerConstant*)
{
    if (!HasHumanPoses(avatar, workspace) || output.m_SkeletonPose == nullptr || workspace.m_AvatarSkeletonPose0 == nullptr)
        return;
    const human::Human& human = *avatar.m_Human.Get();
    const skeleton::Skeleton* avatarSkeleton = avatar.m_Skeleton.Get();
    const SInt32* humanToAvatar = avatar.m_HumanSkeletonIndexArray.Get();
    // Entries 0 and 1 of the index array are both read below, hence the minimum of 2.
    if (avatarSkeleton == nullptr || humanToAvatar == nullptr || avatar.m_HumanSkeletonIndexArray.m_Count < 2)
        return;
    const skeleton::Skeleton& humanSkeleton = *human.m_Skeleton.Get();
    skeleton::SkeletonPose& humanPose = *workspace.m_HumanSkeletonPose1;
    skeleton::SkeletonPose& avatarPose = *output.m_SkeletonPose;

    // The twist is spread on a copy, so m_HumanSkeletonPose0 stays untwisted for the next IK pass
    // and the twist is not applied twice.
    skeleton::SkeletonPoseCopy(*workspace.m_HumanSkeletonPose0, humanPose);
    human::HumanTwistSolve(human, humanPose, *workspace.m_HumanSkeletonPose2);

    skeleton::SkeletonPoseCopy(*workspace.m_AvatarSkeletonPose0, avatarPose);
    avatarPose.m_X[0] = math::XformMul(memory.m_AvatarX, avatarPose.m_X[0]);

    // The hips keep their global placement while their local frame is expressed under the avatar
    // skeleton's own parents of the human root.
    const SInt32 humanRoot = humanToAvatar[0];
    // Both chains become global in place. Human node 0 then takes the global frame of its avatar
    // node, so that node 1's new local frame is relative to the avatar's parents and its global
    // placement does not change. The assignment must sit between the global and the local
    // conversions.
    skeleton::SkeletonPoseComputeGlobalChain(*avatarSkeleton, avatarPose, avatarPose, humanRoot, 0);
    skeleton::SkeletonPoseComputeGlobalChain(humanSkeleton, humanPose, humanPose, 1, 1);
    humanPose.m_X[0] = avatarPose.m_X[UInt32(humanRoot)];
    skeleton::SkeletonPoseComputeLocalChain(*avatarSkeleton, avatarPose, avatarPose, humanRoot, 0);
    skeleton::SkeletonPoseComputeLocalChain(humanSkeleton, humanPose, humanPose, 1, 1);
    // With the avatar chain local again, human node 0 takes that local frame, so the indexed copy
    // below writes back the value the avatar node already has.
    humanPose.m_X[0] = avatarPose.m_X[UInt32(humanRoot)];

    const UInt32 count = std::min(humanPose.m_X.m_Count, avatar.m_HumanSkeletonIndexArray.m_Count);
    skeleton::SkeletonPoseCopyIndexed(humanPose, avatarPose, count, humanToAvatar);

    UInt32* flags = workspace.m_NodeFlags;
    // The pose is complete by now; without flags only the marking is left out.
    if (flags == nullptr)
        return;
    // Marks translation and rotation but not scale, in the upper copy of the component bits; the
    // low clip bits are untouched. The chain starts at human node 1 and runs up past node 0, so
    // the loop begins at 2.
    skeleton::SkeletonMarkChain(*avatarSkeleton, flags, humanToAvatar[1], -1, kHumanWrittenBits);
    for (UInt32 i = 2; i < count; ++i)
        flags[humanToAvatar[i]] |= kHumanWrittenBits;
}
} // namespace animation
} // namespace vorrant
