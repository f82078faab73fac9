/*
 * The steps of one animator evaluation, which pass results on through the animator's memory,
 * output and workspace records. State machines advance first and leave a request for foot IK in
 * the workspace; a generic clip's curves then go into a skeleton pose by way of per-node flag
 * words, which tell written components from those that need a default. The feet pivot kept in the
 * memory ties one frame to the next: FeetPivotCorrection reads the pivot and weight that
 * UpdateFeetPivot stored before, so it has to run before that function overwrites them. The
 * correction changes m_DX, so it also belongs before UpdateAvatarX, which composes m_DX into
 * m_AvatarX.
 */
#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"

#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"

#include <algorithm>

namespace vorrant
{
namespace animation
{
using math::float4;
using math::xform;

namespace
{
// Bit c stands for component c of Component(): 0-2 translation, 4-7 rotation, 8-10 scale. Bits 3
// and 11 would be the unused w of t and s.
const UInt32 kClipTranslationBits = 0x7u;
const UInt32 kClipRotationBits = 0xF0u;
const UInt32 kClipScaleBits = 0x700u;
const UInt32 kClipBits = kClipTranslationBits | kClipRotationBits | kClipScaleBits;

// Component c of a frame read as 12 floats: t 0-3, q 4-7, s 8-11.
template<class Frame>
auto& Component(Frame& x, UInt32 c)
{
    // For c = 9 the vector is s and 9 & 3 = 1 picks its y. The result is a reference, so callers
    // can assign through it.
    auto& v = c < 4 ? x.t : c < 8 ? x.q : x.s;
    switch (c & 3u)
    {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    default: return v.w;
    }
}

// The components of x without their clip bit from fallback; the rotation normalized.
void Complete(xform& x, const xform& fallback, UInt32 flags)
{
    // Component 3 (t.w) is skipped and the loop ends before 11 (s.w), as neither carries data.
    for (UInt32 c = 0; c < 11; ++c)
    {
        if (c == 3)
            continue;
        if ((flags & (1u << c)) == 0)
            Component(x, c) = Component(fallback, c);
    }
    // A rotation can be part curve values and part fallback, which need not have unit length.
    x.q = math::Normalize(x.q);
}

// Node 0 replaced by frame while node bone keeps its global frame.
void MoveRootKeepingBone(const skeleton::Skeleton& skeleton, skeleton::SkeletonPose& pose, skeleton::SkeletonPose& work, SInt32 bone,
                         const xform& frame)
{
    // Takes the bone's global frame under the old root into work; the later steps must leave that
    // entry alone, so work cannot be the same pose as pose.
    skeleton::SkeletonPoseComputeGlobalChain(skeleton, pose, work, bone, 0);
    pose.m_X[0] = frame;
    // Starts at bone - 1 so that the nodes above get globals under the new root while work still
    // holds the bone's old one. This needs a bone of at least 1.
    skeleton::SkeletonPoseComputeGlobalChain(skeleton, pose, work, bone - 1, 0);
    // The bone's local frame now absorbs the root change: with the bone at x = 5, frame at x = 3
    // and identity nodes between, it becomes x = 2, and node 0 is then reset to identity.
    skeleton::SkeletonPoseComputeLocalChain(skeleton, work, pose, bone, bone);
    pose.m_X[0] = xform();
}

float4 Lerp(const float4& a, const float4& b, float w)
{
    return a + (b - a) * w;
}
} // namespace

bool IsHumanoidAvatar(const AvatarConstant& avatar)
{
    const human::Human* human = avatar.m_Human.Get();
    const skeleton::Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->GetNodeCount() != 0;
}

void EvaluateStateMachines(const AvatarConstant&, const AvatarInput& input, AvatarOutput&, AvatarMemory& memory, AvatarWorkspace& workspace,
                           const ControllerConstant* controller)
{
    if (controller == nullptr)
        return;
    // Cleared before the checks below, so a controller without state machine memory ends with no
    // request. Without a controller the old value stays, but EvaluateHumanPose returns early in
    // that case too.
    workspace.m_IKRequested = false;
    ControllerMemory* controllerMemory = memory.m_ControllerMemory.Get();
    ControllerWorkspace* controllerWorkspace = workspace.m_ControllerWorkspace;
    if (controllerMemory == nullptr || controllerWorkspace == nullptr || controllerMemory->m_StateMachineMemory.IsNull())
        return;
    // The smaller count bounds the controller and memory arrays; the workspace's output and
    // workspace arrays must have at least as many entries.
    const UInt32 count = std::min(controller->m_StateMachineArray.m_Count, controllerMemory->m_StateMachineCount);
    for (UInt32 i = 0; i < count; ++i)
    {
        statemachine::StateMachineMemory& machineMemory = *controllerMemory->m_StateMachineMemory.Get()[i].Get();
        machineMemory.m_ValuesConstant.Set(controller->m_Values.Get());
        statemachine::StateMachineInput machineInput;
        machineInput.m_DeltaTime = input.m_DeltaTime;
        machineInput.m_Values = controllerMemory->m_Values.Get();
        machineInput.m_ForceStateTime = i == 0 && input.m_ForceStateTime;
        machineInput.m_StateTime = i == 0 ? input.m_StateTime : 0.0f;
        statemachine::StateMachineOutput& machineOutput = *controllerWorkspace->m_StateMachineOutput[i];
        statemachine::EvaluateStateMachine(*controller->m_StateMachineArray[i].Get(), machineInput, machineOutput, machineMemory,
                                           *controllerWorkspace->m_StateMachineWorkspace[i]);
        // During a transition either state is enough, and one machine's request is not undone by a
        // later machine.
        workspace.m_IKRequested = workspace.m_IKRequested || machineOutput.m_Current.m_IKOnFeet || machineOutput.m_Next.m_IKOnFeet;
    }
}

void RestoreCurveDefaults(ValueArray& values, const ValueArrayConstant& constant, const ValueArray& defaults, const bool* curveDriven)
{
    if (curveDriven == nullptr)
        return;
    // curveDriven is indexed by element position, the float arrays by m_Index: if element 5 is the
    // second float, curveDriven[5] decides about float slot 1.
    for (UInt32 i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        const ValueConstant& value = constant.m_ValueArray[i];
        if (value.m_Type == kFloatType && curveDriven[i])
            values.m_FloatValues.Get()[value.m_Index] = defaults.m_FloatValues.Get()[value.m_Index];
    }
}

void BindClipToSkeletonPose(const AvatarConstant& avatar, skeleton::SkeletonPose& pose, skeleton::SkeletonPose& work, UInt32* nodeFlags,
                            skeleton::SkeletonPose& startPose, skeleton::SkeletonPose& stopPose, const skeleton::SkeletonPose& defaultPose,
                            const ClipMuscleConstant& clip, const LeafOutput& output, const GenericBinding* bindings, UInt32 bindingCount)
{
    const bool loop = clip.m_LoopBlend;
    const ValueArray* values = output.m_ClipOutput != nullptr ? output.m_ClipOutput->m_Values : nullptr;
    const float* floats = values != nullptr ? values->m_FloatValues.Get() : nullptr;
    // Without clip output no curve is bound, and components whose clip bit is clear fall back to
    // the default pose below.
    const UInt32 curves = floats != nullptr ? std::min(bindingCount, values->m_FloatCount) : 0;
    for (UInt32 c = 0; c < curves; ++c)
    {
        const GenericBinding& binding = bindings[c];
        if (binding.m_NodeIndex < 0)
            continue;
        const UInt32 node = UInt32(binding.m_NodeIndex), component = UInt32(binding.m_Component);
        // Component 5 (q.y) sets bit 5 and bit 17. The low bit steers this function and may be
        // cleared below; the copy 12 bits higher survives as the record that the node was
        // animated. Flags are only added here, so clip bits left over from an earlier bind would
        // keep old pose values from being replaced by defaults.
        nodeFlags[node] |= (1u << component) | (1u << (component + 12)) | skeleton::kNodeLayerAnimatedBit;
        Component(pose.m_X[node], component) = floats[c];
        if (loop && c < clip.m_ValueArrayDelta.m_Count)
        {
            Component(startPose.m_X[node], component) = clip.m_ValueArrayDelta[c].m_Start;
            Component(stopPose.m_X[node], component) = clip.m_ValueArrayDelta[c].m_Stop;
        }
    }

    const SInt32 rootMotionBone = avatar.m_RootMotionBoneIndex;
    const UInt32 nodes = pose.m_X.m_Count;
    for (UInt32 i = 0; i < nodes; ++i)
    {
        // Must precede Complete, which then gives these nodes their default frames; the loop
        // correction at the end skips them as well. A bone index of -1 or 0 clears nothing.
        if (SInt32(i) < rootMotionBone)
            nodeFlags[i] &= ~kClipBits;
        Complete(pose.m_X[i], defaultPose.m_X[i], nodeFlags[i]);
        if (loop)
        {
            Complete(startPose.m_X[i], defaultPose.m_X[i], nodeFlags[i]);
            Complete(stopPose.m_X[i], defaultPose.m_X[i], nodeFlags[i]);
        }
    }

    const skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    // The start and stop poses go through the same change with their own motion frames, so that
    // the loop correction compares frames with the same root treatment.
    if (rootMotionBone > 0 && skeleton != nullptr && !IsHumanoidAvatar(avatar))
    {
        MoveRootKeepingBone(*skeleton, pose, work, rootMotionBone, output.m_X1);
        if (loop)
        {
            MoveRootKeepingBone(*skeleton, startPose, work, rootMotionBone, output.m_X2);
            MoveRootKeepingBone(*skeleton, stopPose, work, rootMotionBone, output.m_X3);
        }
    }

    if (loop)
    {
        // The correction grows with the normalized time: with start 0 and stop 0.2 it is -0.1 at n
        // = 0.5 and -0.2 at n = 1, where a value equal to stop lands on start and meets the next
        // cycle. Scale gets no such correction.
        const float n = output.m_NormalizedTime;
        for (UInt32 i = 0; i < nodes; ++i)
        {
            xform& x = pose.m_X[i];
            const xform& start = startPose.m_X[i];
            const xform& stop = stopPose.m_X[i];
            if (nodeFlags[i] & kClipTranslationBits)
                x.t = x.t + (start.t - stop.t) * n;
            // The turn from stop to start is applied on the right: stop * conj(stop) * start gives
            // start.
            if (nodeFlags[i] & kClipRotationBits)
                x.q = math::QuatMul(x.q, math::QuatWeight(math::QuatMul(math::QuatConj(stop.q), start.q), n));
        }
    }
}

void FeetPivotCorrection(const AvatarInput& input, AvatarOutput& output, const AvatarMemory& memory, const xform& leftFoot,
                         const xform& rightFoot)
{
    // No earlier frame has stored a pivot yet.
    if (memory.m_FirstEval)
        return;
    // Both pivots use the stored weight, so a change of weight alone does not move the root. A
    // stored pivot at x = 1.0 against 0.8 now, with m_FeetPivotActive 1 and an identity delta,
    // adds 0.2 to the delta's x.
    float4 d = memory.m_Pivot - Lerp(leftFoot.t, rightFoot.t, memory.m_PivotWeight);
    d.y = 0.0f;
    d = d * input.m_FeetPivotActive;
    // The offset is measured in the space the delta maps from, so it takes the delta's scale and
    // rotation before joining its translation.
    output.m_DX.t = output.m_DX.t + math::QuatRotate(output.m_DX.q, output.m_DX.s * d);
}

void UpdateFeetPivot(const AvatarConstant& avatar, const AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace)
{
    const float left = workspace.m_FeetSpeeds.x;
    const float right = workspace.m_FeetSpeeds.z;
    // Weight 0 is the left foot, 1 the right. Speeds of 0 and 1.5 give 0.25 / 2 = 0.125, close to
    // the resting left foot; two resting feet give 0.5. The added 0.5 keeps the divisor above zero
    // for speeds that are not negative.
    memory.m_PivotWeight = std::clamp((2.0f * left + 0.5f) * 0.5f / (left + 0.5f + right), 0.0f, 1.0f);
    memory.m_Pivot = Lerp(output.m_IKPose.m_GoalArray[0].m_X.t, output.m_IKPose.m_GoalArray[1].m_X.t, memory.m_PivotWeight);
    xform delta = output.m_DX;
    const human::Human* human = avatar.m_Human.Get();
    if (human != nullptr)
        delta.t = delta.t * human->m_Scale;
    // m_AvatarX itself is not moved here; SetupFootGoal derives the avatar's own speed from the
    // difference between the two frames.
    workspace.m_PredictedAvatarX = math::XformMul(memory.m_AvatarX, delta);
}

void UpdateAvatarX(const AvatarConstant& avatar, const AvatarInput&, const AvatarOutput& output, AvatarMemory& memory,
                   const AvatarWorkspace& workspace)
{
    const bool humanoid = IsHumanoidAvatar(avatar);
    if (humanoid || avatar.m_RootMotionBoneIndex != -1)
    {
        xform delta = output.m_DX;
        if (humanoid)
            delta.t = delta.t * avatar.m_Human.Get()->m_Scale;
        memory.m_AvatarX = math::XformMul(memory.m_AvatarX, delta);
        return;
    }
    const skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    if (skeleton == nullptr || skeleton->GetNodeCount() == 0 || workspace.m_NodeFlags == nullptr)
        return;
    // The root node's frame is taken over as it is, not composed with a delta. If the node is not
    // animated and this is not the first evaluation, m_AvatarX keeps its value.
    if ((workspace.m_NodeFlags[0] & skeleton::kNodeAnimatedMask) != 0 && output.m_SkeletonPose != nullptr)
        memory.m_AvatarX = output.m_SkeletonPose->m_X[0];
    else if (memory.m_FirstEval && !avatar.m_SkeletonPose.IsNull())
        memory.m_AvatarX = avatar.m_SkeletonPose.Get()->m_X[0];
}
} // namespace animation
} // namespace vorrant
