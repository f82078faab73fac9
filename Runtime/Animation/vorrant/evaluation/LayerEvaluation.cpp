/*
 * Plays each layer of a controller and folds the results into one output pose, root delta and set
 * of parameter values. A layer first turns the leaves of its current and next states into parallel
 * slot arrays, one index k per leaf, then mixes slots 0 to k-1 by their blend factors into a
 * BlendingState. The layer loop takes layer 0 as the base and applies later layers on top in index
 * order. The workspace's node flags, value weights and scratch poses are shared by the layers and
 * overwritten by each one, so their resets must stay in place. State machine outputs and layer
 * weights are only read here and must be ready beforehand.
 */
#include "Runtime/Animation/vorrant/evaluation/LayerEvaluation.h"

#include "Runtime/Animation/vorrant/animation/GenericLeaf.h"
#include "Runtime/Animation/vorrant/animation/HumanoidLeaf.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorrant
{
namespace animation
{
using math::float4;
using math::xform;

namespace
{
// Bits 0 to 10 of a node flag except bit 3: AddLeaves clears them before binding a leaf, and
// EvaluateLayers tests them on the root motion bone.
const UInt32 kClipBits = 0x7F7u;
const UInt32 kGravityWeightName = 43;

// Bits 0 to 31 live in word0 and the rest in word1, so bit 57 becomes bit 25 of word1.
void SetBit(human::HumanPoseMask& mask, UInt32 bit, bool value)
{
    UInt32& word = bit < 32 ? mask.word0 : mask.word1;
    const UInt32 b = 1u << (bit % 32);
    word = value ? word | b : word & ~b;
}

UInt32 NodeCount(const AvatarConstant& avatar)
{
    // An avatar without a skeleton counts as 0 nodes, which makes the loops over node flags do
    // nothing.
    const skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    return skeleton != nullptr ? skeleton->GetNodeCount() : 0;
}

// The clip's "GravityWeight" curve value, else 1 or 0 by m_LoopBlendPositionY with root motion.
float LeafGravityWeight(const ClipMuscleConstant& clip, const ValueArray* values, bool rootMotion)
{
    const Clip* data = clip.m_Clip.Get();
    const ValueArrayConstant* binding = data != nullptr ? data->m_Binding.Get() : nullptr;
    const SInt32 at = FindValueIndex(binding, GetNameID(kGravityWeightName));
    if (at >= 0 && values != nullptr)
    {
        const ValueConstant& value = binding->m_ValueArray[UInt32(at)];
        // A curve of another type, or one whose index lies past the float array, is ignored and
        // the default below applies.
        if (value.m_Type == kFloatType && value.m_Index < values->m_FloatCount)
            return values->m_FloatValues.Get()[value.m_Index];
    }
    if (rootMotion)
        return clip.m_LoopBlendPositionY ? 1.0f : 0.0f;
    return 0.0f;
}

// The rotation vector's length of q: 2 atan of each lane over w (w 0 read as 1).
float RotationAngle(const float4& q)
{
    // Dividing by w cancels the overall sign, so q and -q give the same angle. For a quarter turn
    // about x, x / w is 1 and 2 atan(1) is about 1.571.
    const float w = q.w != 0.0f ? q.w : 1.0f;
    const float4 v(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f);
    return math::Length(v);
}

// What AddLeaves needs for both of its calls, for the current and for the next state. It holds
// references only and must not outlive the EvaluateLayer call that builds it.
struct LayerContext
{
    const AvatarConstant& avatar;
    const ControllerConstant& controller;
    const HumanLayerConstant& layer;
    AvatarWorkspace& workspace;
    ControllerWorkspace& controllerWorkspace;
    BlendingWorkspace& slots;
    const LeafClipTable& clips;
    const LeafMemoryTable& leafMemories;
    UInt32 layerIndex;
    UInt32 nodes;
    // Chooses humanoid or generic leaf evaluation, and whether the human-only slot arrays are
    // filled.
    bool human;
    // True for a humanoid, or for a generic avatar whose root motion bone index is not -1.
    bool rootMotion;
    SInt32 targetIndex;
    float targetTime;
};

// The leaves of one state's motion set into the slots from k on.
UInt32 AddLeaves(const LayerContext& c, const statemachine::StateOutput& state, float factor, UInt32 k)
{
    // A state without motion output adds no slot: k comes back unchanged, and the caller tells an
    // empty layer by k being 0.
    if (state.m_MotionSetOutputArray == nullptr)
        return k;
    const statemachine::MotionSetOutput& leaves = state.m_MotionSetOutputArray[c.layer.m_StateMachineMotionSetIndex];
    const LeafClipEntry* entries = c.clips.m_LayerEntries != nullptr ? c.clips.m_LayerEntries[c.layerIndex] : nullptr;
    LeafMemory** memories = c.leafMemories.m_LayerEntries != nullptr ? c.leafMemories.m_LayerEntries[c.layerIndex] : nullptr;
    LeafOutput** outputs = c.controllerWorkspace.m_LeafOutputs != nullptr ? c.controllerWorkspace.m_LeafOutputs[c.layerIndex] : nullptr;
    if (entries == nullptr || memories == nullptr || outputs == nullptr)
        return k;
    BlendingWorkspace& slots = c.slots;
    UInt32* flags = c.workspace.m_NodeFlags;
    // Leaves beyond the slot capacity are dropped without a change to the weights already stored.
    for (UInt32 j = 0; j < leaves.m_Count && k < slots.m_Count; ++j)
    {
        const UInt32 leaf = UInt32(leaves.m_LeafIndexArray[j]);
        const ClipMuscleConstant* clip = entries[leaf].m_Clip;
        LeafMemory* memory = memories[leaf];
        LeafOutput* output = outputs[leaf];
        // A skipped leaf takes no slot, so the filled slots stay contiguous from 0 and the mixing
        // loops need no gaps.
        if (clip == nullptr || memory == nullptr || output == nullptr)
            continue;
        LeafInput input;
        input.m_Time = state.m_StateTime;
        input.m_PreviousTime = state.m_PreviousStateTime;
        input.m_TargetIndex = c.targetIndex;
        input.m_TargetTime = c.targetTime;
        input.m_Reverse = leaves.m_ReverseArray[j];
        input.m_Mirror = leaves.m_MirrorArray[j];
        input.m_CycleOffset = leaves.m_CycleOffsetArray[j];
        // A humanoid leaf takes one call; a generic leaf needs its motion and its curves evaluated
        // separately into the same output before it is bound.
        if (c.human)
            EvaluateLeafClip(*clip, input, *output, *memory);
        else
        {
            EvaluateGenericLeafMotion(*clip, input, *output, *memory);
            EvaluateGenericLeafCurves(*clip, input, *output, *memory);
        }

        // The flag array is shared by the leaves, so the bits of the leaf before are cleared
        // first. Otherwise the mask copied into this slot below would also list nodes bound by an
        // earlier clip.
        for (UInt32 i = 0; i < c.nodes; ++i)
            flags[i] &= ~kClipBits;
        skeleton::SkeletonPose& pose = *slots.m_SkeletonPoseArray[k];
        const ClipMemory* clipMemory = memory->m_ClipMemory;
        BindClipToSkeletonPose(c.avatar, pose, *c.workspace.m_AvatarSkeletonPose0, flags, *c.workspace.m_AvatarSkeletonPose1,
                               *c.workspace.m_AvatarSkeletonPose2, *c.avatar.m_SkeletonPose.Get(), *clip, *output,
                               clipMemory != nullptr ? clipMemory->m_GenericBindings : nullptr,
                               clipMemory != nullptr ? clipMemory->m_GenericBindingCount : 0);
        if (c.nodes != 0)
            std::memcpy(slots.m_SkeletonPoseMaskArray[k], flags, c.nodes * sizeof(UInt32));

        const ValueArray* values = output->m_ClipOutput != nullptr ? output->m_ClipOutput->m_Values : nullptr;
        const Clip* data = clip->m_Clip.Get();
        // The state's share times the leaf's weight: in a transition at 0.25, a next-state leaf of
        // weight 0.6 gets 0.15.
        slots.m_BlendFactorArray[k] = factor * leaves.m_WeightArray[j];
        // The slot keeps a pointer into the leaf's output, not a copy, so that output must stay
        // untouched until the slots are mixed.
        slots.m_AdditionalValueArray[k] = const_cast<ValueArray*>(values);
        slots.m_AdditionalValueConstantArray[k] = data != nullptr ? data->m_Binding.Get() : nullptr;
        slots.m_AdditionalValueIndexArrays[k] = clip->m_AdditionalCurveIndexArray.Get();
        slots.m_AdditionalValueCountArray[k] = clip->m_AdditionalCurveIndexArray.m_Count;
        slots.m_DXArray[k] = output->m_X0;
        const bool additive = c.layer.m_LayerBlendingMode == 1;
        // An additive layer carries differences, so the reference pose is taken out here, per
        // leaf, before any blending. Without a reference pose the bound pose is used as it is.
        if (additive && memory->m_ReferenceSkeletonPose != nullptr)
            skeleton::SkeletonPoseInvMul(pose, pose, *memory->m_ReferenceSkeletonPose);
        slots.m_GravityWeightArray[k] = LeafGravityWeight(*clip, values, c.rootMotion);
        if (c.human)
        {
            // Done in place on the leaf's output, so the pointer stored in the slot just below
            // sees the difference.
            if (additive && memory->m_ReferencePose != nullptr)
                human::HumanPoseSub(output->m_Pose, output->m_Pose, *memory->m_ReferencePose);
            slots.m_PoseArray[k] = &output->m_Pose;
            slots.m_TargetXArray[k] = output->m_X6;
            slots.m_PrevLeftFootXArray[k] = output->m_X4;
            slots.m_PrevRightFootXArray[k] = output->m_X5;
        }
        // Reached only once the slot is filled, so k is also the count of valid slots.
        ++k;
    }
    return k;
}
} // namespace

xform XformBlend(const xform& a, const xform& b, float w)
{
    xform out;
    out.t = a.t + (b.t - a.t) * w;
    // q and -q are the same rotation; flipping b when the dot product is negative makes the blend
    // take the shorter way round.
    const float4 bq = math::Dot(a.q, b.q) < 0.0f ? -b.q : b.q;
    out.q = math::Normalize(a.q + (bq - a.q) * w);
    // Scales blend geometrically: from 1 to 16 at w 0.25 the result is 16^0.25 = 2, not 4.75. This
    // presumes positive scales.
    out.s = math::Pow(a.s, 1.0f - w) * math::Pow(b.s, w);
    return out;
}

// Scales a whole transform's effect, for adding a layer's delta in part: a translation of 4 at w
// 0.5 becomes 2, and a scale of 4 becomes 2.
xform XformWeight(const xform& x, float w)
{
    xform out;
    out.t = x.t * w;
    out.q = math::QuatWeight(x.q, w);
    out.s = math::Pow(x.s, w);
    return out;
}

xform XformWeightedSum(const xform* frames, const float* weights, UInt32 count)
{
    xform out;
    // The rotation is a running sum and must start from zero; starting from the identity would
    // count as an extra frame of weight 1.
    out.q = float4();
    float total = 0.0f;
    for (UInt32 k = 0; k < count; ++k)
    {
        const float w = weights[k];
        total += w;
        out.t = out.t + frames[k].t * w;
        // Against the zero sum the dot product is 0, so the first frame keeps its sign and later
        // frames are aligned to it.
        out.q = out.q + (math::Dot(out.q, frames[k].q) < 0.0f ? -frames[k].q : frames[k].q) * w;
        out.s = out.s * math::Pow(frames[k].s, w);
    }
    // With weights 0.3 and 0.5 the total is 0.8, and 0.2 of identity is added to w. Totals of 1 or
    // more add nothing. Translation and scale need no such step, since their missing share is a
    // zero or a factor of 1.
    out.q.w += std::clamp(1.0f - total, 0.0f, 1.0f);
    out.q = math::Normalize(out.q);
    return out;
}

// Works in a fixed order: slots for the current part, slots for the next state, the mix into
// result, the foot speeds, and last the snapshot for a possible interruption. The weight of the
// layer itself is not applied here; the caller does that.
void EvaluateLayer(UInt32 layerIndex, const AvatarConstant& avatar, const AvatarInput& input, BlendingState& result, AvatarMemory& memory,
                   AvatarWorkspace& workspace, const ControllerConstant& controller, const LeafClipTable& clips,
                   const LeafMemoryTable& leafMemories)
{
    const HumanLayerConstant& layer = *controller.m_HumanLayerArray[layerIndex].Get();
    ControllerMemory& controllerMemory = *memory.m_ControllerMemory.Get();
    ControllerWorkspace& controllerWorkspace = *workspace.m_ControllerWorkspace;
    BlendingWorkspace& slots = *controllerWorkspace.m_BlendingWorkspace;
    const UInt32 machineIndex = layer.m_StateMachineIndex;
    const statemachine::StateMachineConstant& machine = *controller.m_StateMachineArray[machineIndex].Get();
    statemachine::StateMachineMemory& machineMemory = *controllerMemory.m_StateMachineMemory.Get()[machineIndex].Get();
    const statemachine::StateMachineOutput& machineOutput = *controllerWorkspace.m_StateMachineOutput[machineIndex];
    const bool human = IsHumanoidAvatar(avatar);
    const LayerContext c{avatar,
                         controller,
                         layer,
                         workspace,
                         controllerWorkspace,
                         slots,
                         clips,
                         leafMemories,
                         layerIndex,
                         NodeCount(avatar),
                         human,
                         human || avatar.m_RootMotionBoneIndex != -1,
                         std::clamp(input.m_TargetIndex, SInt32(0), SInt32(5)),
                         input.m_TargetTime};
    // The next state's share; the current part gets the remaining 1 - blendFactor.
    const float blendFactor = machineOutput.m_BlendFactor;
    // Lives in the controller memory, one per layer, so it carries over from one evaluation to the
    // next.
    BlendingState& frozen = controllerMemory.m_InteruptedTransitionsBlendingStateArray.Get()[layerIndex];

    // The current part: the frozen result of an interrupted transition, or the current state's leaves.
    UInt32 k = 0;
    // The frozen result needs one slot; with no capacity the other branch runs, and AddLeaves then
    // adds nothing.
    if (machineMemory.m_InInterruptedTransition && slots.m_Count != 0)
    {
        slots.m_BlendFactorArray[0] = 1.0f - blendFactor;
        skeleton::SkeletonPoseCopy(*frozen.m_SkeletonPose.Get(), *slots.m_SkeletonPoseArray[0]);
        const UInt32* frozenFlags = frozen.m_SkeletonPoseMask.Get();
        for (UInt32 i = 0; frozenFlags != nullptr && i < c.nodes; ++i)
        {
            slots.m_SkeletonPoseMaskArray[0][i] = frozenFlags[i];
            // The frozen nodes count as animated by this layer.
            workspace.m_NodeFlags[i] |= frozenFlags[i] & (skeleton::kNodeAnimatedMask | skeleton::kNodeLayerAnimatedBit);
        }
        // The frozen values are laid out like the controller's own, so the controller's constant
        // serves as their binding, and the index list names the entries that had a weight when
        // frozen.
        slots.m_AdditionalValueArray[0] = frozen.m_AdditionalValue.Get();
        slots.m_AdditionalValueConstantArray[0] = controller.m_Values.Get();
        slots.m_AdditionalValueIndexArrays[0] = frozen.m_AdditionalValueIndexArray.Get();
        slots.m_AdditionalValueCountArray[0] = frozen.m_AdditionalValueCount;
        // A frozen pose does not advance, so it brings no root motion into the mix.
        slots.m_DXArray[0] = xform();
        slots.m_GravityWeightArray[0] = frozen.m_GravityWeight;
        if (human)
        {
            slots.m_PoseArray[0] = frozen.m_Pose.Get();
            slots.m_TargetXArray[0] = frozen.m_TargetX;
            slots.m_PrevLeftFootXArray[0] = frozen.m_PrevLeftFootX;
            slots.m_PrevRightFootXArray[0] = frozen.m_PrevRightFootX;
        }
        k = 1;
    }
    else
        k = AddLeaves(c, machineOutput.m_Current, 1.0f - blendFactor, 0);

    // The target frame from the current part only.
    if (human && k != 0)
        result.m_TargetX = k == 1 ? slots.m_TargetXArray[0] : XformWeightedSum(slots.m_TargetXArray, slots.m_BlendFactorArray, k);

    // Appended behind the current part, so both parts are mixed in one pass and their factors are
    // weighed together.
    if (machineMemory.m_InTransition)
        k = AddLeaves(c, machineOutput.m_Next, blendFactor, k);

    // The slots into the result.
    skeleton::SkeletonPose& pose = *result.m_SkeletonPose.Get();
    human::HumanPose* humanPose = result.m_Pose.Get();
    // No leaf is playing: the avatar's default pose stands in, and the root delta of result is
    // left as the caller set it.
    if (k == 0)
    {
        skeleton::SkeletonPoseCopy(*avatar.m_SkeletonPose.Get(), pose);
        if (humanPose != nullptr)
            human::HumanPoseResetMuscles(*humanPose);
        result.m_GravityWeight = 0.0f;
        // No clip drives a value: the previous layer's value weights must not carry over.
        const ValueArrayConstant* constant = controller.m_Values.Get();
        for (UInt32 e = 0; constant != nullptr && controllerWorkspace.m_ValueScratch != nullptr && e < constant->m_ValueArray.m_Count; ++e)
            controllerWorkspace.m_ValueScratch[e] = 0.0f;
    }
    else if (k == 1)
    {
        // A single slot is copied whole and its blend factor is not applied, so a lone leaf of
        // factor 0.4 still shows at full strength.
        skeleton::SkeletonPoseCopy(*slots.m_SkeletonPoseArray[0], pose);
        if (slots.m_AdditionalValueArray[0] != nullptr)
            ValueArrayCopyByID(slots.m_AdditionalValueConstantArray[0], *slots.m_AdditionalValueArray[0], slots.m_AdditionalValueIndexArrays[0],
                               slots.m_AdditionalValueCountArray[0], controller.m_Values.Get(), *controllerWorkspace.m_Values,
                               controllerWorkspace.m_ValueScratch);
        result.m_DX = slots.m_DXArray[0];
        result.m_GravityWeight = slots.m_GravityWeightArray[0];
        if (human && humanPose != nullptr && slots.m_PoseArray[0] != nullptr)
        {
            human::HumanPoseCopy(*humanPose, *slots.m_PoseArray[0], false);
            result.m_PrevLeftFootX = slots.m_PrevLeftFootXArray[0];
            result.m_PrevRightFootX = slots.m_PrevRightFootXArray[0];
        }
    }
    else
    {
        const float* weights = slots.m_BlendFactorArray;
        // From two slots on, the factors count. The skeleton poses, values, root deltas and human
        // poses use the same weights over the same k slots.
        skeleton::SkeletonPoseBlend(pose, slots.m_SkeletonPoseArray, weights, k);
        ValueArrayBlend(slots.m_AdditionalValueConstantArray, slots.m_AdditionalValueArray, weights, k, controller.m_Values.Get(),
                        *controller.m_DefaultValues.Get(), *controllerWorkspace.m_Values, controllerWorkspace.m_ValueScratch);
        result.m_DX = XformWeightedSum(slots.m_DXArray, weights, k);
        float sum = 0.0f, weighted = 0.0f;
        for (UInt32 s = 0; s < k; ++s)
        {
            sum += weights[s];
            weighted += weights[s] * slots.m_GravityWeightArray[s];
        }
        // Divided by the weight actually present: factors 0.25 and 0.5 with gravity weights 1 and
        // 0 give 0.25 / 0.75, about 0.33. The test avoids dividing by a zero sum.
        result.m_GravityWeight = sum > 0.0f ? weighted / sum : weighted;
        if (human && humanPose != nullptr)
        {
            human::HumanPoseBlend(*humanPose, slots.m_PoseArray, weights, k);
            result.m_PrevLeftFootX = XformWeightedSum(slots.m_PrevLeftFootXArray, weights, k);
            result.m_PrevRightFootX = XformWeightedSum(slots.m_PrevRightFootXArray, weights, k);
        }
    }

    // The largest foot speeds of the slots.
    if (human && input.m_DeltaTime != 0.0f)
    {
        // x and z hold the linear speeds of the left and right foot, y and w their angular speeds.
        // EvaluateLayers clears them once per call, so the maxima run over the layers too,
        // whatever their weight.
        float4& speeds = workspace.m_FeetSpeeds;
        for (UInt32 s = 0; s < k; ++s)
        {
            // A frozen slot may have no human pose.
            if (slots.m_PoseArray[s] == nullptr)
                continue;
            const xform& delta = slots.m_DXArray[s];
            // The foot's goal is carried along by the slot's root delta and compared with its
            // previous frame. A remaining translation of 0.05 in a step of 0.02 is a speed of 2.5.
            const xform left = math::XformInvMul(slots.m_PrevLeftFootXArray[s], math::XformMul(delta, slots.m_PoseArray[s]->m_GoalArray[0].m_X));
            const xform right = math::XformInvMul(slots.m_PrevRightFootXArray[s], math::XformMul(delta, slots.m_PoseArray[s]->m_GoalArray[1].m_X));
            const float4 t0(left.t.x, left.t.y, left.t.z, 0.0f), t1(right.t.x, right.t.y, right.t.z, 0.0f);
            speeds.x = std::max(speeds.x, math::Length(t0) / input.m_DeltaTime);
            speeds.y = std::max(speeds.y, RotationAngle(left.q) / input.m_DeltaTime);
            speeds.z = std::max(speeds.z, math::Length(t1) / input.m_DeltaTime);
            speeds.w = std::max(speeds.w, RotationAngle(right.q) / input.m_DeltaTime);
        }
    }

    // Frozen while a transition that can be interrupted runs.
    if (machineMemory.m_InTransition && !statemachine::IsTransitionAtomic(machine, machineMemory))
    {
        // Slot 0 may point straight into these frozen buffers, so they may be overwritten only
        // now, after the mix and the foot speeds have read the slots.
        if (frozen.m_SkeletonPose.Get() != nullptr)
            skeleton::SkeletonPoseCopy(pose, *frozen.m_SkeletonPose.Get());
        if (UInt32* mask = frozen.m_SkeletonPoseMask.Get(); mask != nullptr && c.nodes != 0)
            std::memcpy(mask, workspace.m_NodeFlags, c.nodes * sizeof(UInt32));
        if (ValueArray* values = frozen.m_AdditionalValue.Get(); values != nullptr)
            ValueArrayCopy(*controllerWorkspace.m_Values, *values);
        UInt32 count = 0;
        if (SInt32* index = frozen.m_AdditionalValueIndexArray.Get(); index != nullptr)
        {
            const ValueArrayConstant* constant = controller.m_Values.Get();
            const UInt32 values = constant != nullptr ? constant->m_ValueArray.m_Count : 0;
            // The list is rebuilt from scratch: weights 0, 0.5, 0, 1 give the indices 1, 3, -1, -1
            // and a count of 2. Only the first count entries are meaningful.
            for (UInt32 e = 0; e < values; ++e)
                index[e] = -1;
            for (UInt32 e = 0; e < values; ++e)
            {
                if (controllerWorkspace.m_ValueScratch[e] > 0.0f)
                    index[count++] = SInt32(e);
            }
        }
        // Stays 0 without an index array.
        frozen.m_AdditionalValueCount = count;
        frozen.m_GravityWeight = result.m_GravityWeight;
        // The human pose, target and foot frames matter only with root motion; the human pose also
        // needs a buffer on both sides.
        if (c.rootMotion)
        {
            if (frozen.m_Pose.Get() != nullptr && humanPose != nullptr)
                human::HumanPoseCopy(*frozen.m_Pose.Get(), *humanPose, false);
            frozen.m_TargetX = result.m_TargetX;
            frozen.m_PrevLeftFootX = result.m_PrevLeftFootX;
            frozen.m_PrevRightFootX = result.m_PrevRightFootX;
        }
    }
}

// Layer 0 sets the output and each later layer changes what the ones before left there, so the
// index order is part of the result.
void EvaluateLayers(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                    AvatarWorkspace& workspace, const ControllerConstant* controller, const LeafClipTable& clips,
                    const LeafMemoryTable& leafMemories)
{
    // Reset ahead of the early returns, so that a call without a controller still reports no
    // movement.
    output.m_DX = xform();
    output.m_TargetX = xform();
    output.m_GravityWeight = 0.0f;
    workspace.m_FeetSpeeds = float4();
    const UInt32 nodes = NodeCount(avatar);
    UInt32* flags = workspace.m_NodeFlags;
    // Every node starts as inside the mask and with no animated bits from an earlier call.
    for (UInt32 i = 0; i < nodes; ++i)
        flags[i] = (flags[i] & ~skeleton::kNodeAnimatedMask) | skeleton::kNodeInMaskBit;
    ControllerMemory* controllerMemory = memory.m_ControllerMemory.Get();
    if (controller == nullptr || controllerMemory == nullptr)
        return;
    // Must come before the layers write their values, or it would undo this call's curve results.
    if (controllerMemory->m_Values.Get() != nullptr && controller->m_Values.Get() != nullptr && controller->m_DefaultValues.Get() != nullptr)
        RestoreCurveDefaults(*controllerMemory->m_Values.Get(), *controller->m_Values.Get(), *controller->m_DefaultValues.Get(),
                             controllerMemory->m_IsAdditionalArray.Get());
    // Without state machine memory no layer can run, but the parameters have been restored by now.
    if (controllerMemory->m_StateMachineMemory.IsNull())
        return;

    const bool human = IsHumanoidAvatar(avatar);
    const human::Human* humanConstant = avatar.m_Human.Get();
    ControllerWorkspace& controllerWorkspace = *workspace.m_ControllerWorkspace;
    ValueArray& values = *controllerMemory->m_Values.Get();
    const ValueArrayConstant& valueConstant = *controller->m_Values.Get();
    const bool* curveDriven = controllerMemory->m_IsAdditionalArray.Get();
    // Stay the identity unless layer 0's body mask holds the matching foot bit or a later layer
    // blends into them.
    xform leftFoot, rightFoot;
    // One pose serves the layers in turn, and each iteration resets it before use.
    human::HumanPose scratch;
    for (UInt32 i = 0; i < controller->m_HumanLayerArray.m_Count; ++i)
    {
        const HumanLayerConstant& layer = *controller->m_HumanLayerArray[i].Get();
        const skeleton::SkeletonMask* mask = controllerMemory->m_LayerSkeletonMask.Get()[i].Get();
        if (mask == nullptr)
        {
            // The flags still carry the mask of the layer before, so a layer without a mask has to
            // set the bit again on every node.
            for (UInt32 n = 0; n < nodes; ++n)
                flags[n] |= skeleton::kNodeInMaskBit;
        }
        else
        {
            for (UInt32 e = 0; e < mask->m_Data.m_Count; ++e)
            {
                const skeleton::SkeletonMaskElement& element = mask->m_Data[e];
                // Entries past the node count are skipped. The weight is only compared with zero:
                // 0.3 and 1 both put the node in the mask.
                if (element.m_Index < nodes)
                    flags[element.m_Index] = element.m_Weight > 0.0f ? flags[element.m_Index] | skeleton::kNodeInMaskBit
                                                                     : flags[element.m_Index] & ~skeleton::kNodeInMaskBit;
            }
        }

        human::HumanPoseSetDefault(scratch);
        BlendingState result;
        result.m_Pose.Set(&scratch);
        // The same workspace pose is handed to the leaf binding, which works because EvaluateLayer
        // writes its result only after the leaves are bound.
        result.m_SkeletonPose.Set(workspace.m_AvatarSkeletonPose0);
        const statemachine::StateMachineMemory& machineMemory =
            *controllerMemory->m_StateMachineMemory.Get()[layer.m_StateMachineIndex].Get();
        // Layer weight times the weight of the motion set this layer plays: 0.5 and 0.8 give 0.4.
        const float w = controllerMemory->m_LayerWeights.Get()[i] * machineMemory.m_MotionSetAutoWeightArray.Get()[layer.m_StateMachineMotionSetIndex];
        // Cleared before the layer runs, so that afterwards the bit tells about this layer alone.
        for (UInt32 n = 0; n < nodes; ++n)
            flags[n] &= ~skeleton::kNodeLayerAnimatedBit;
        // Runs even when w is 0, so leaf memories, foot speeds and the frozen state keep up while
        // the layer is faded out.
        EvaluateLayer(i, avatar, input, result, memory, workspace, *controller, clips, leafMemories);
        const skeleton::SkeletonPose& pose = *result.m_SkeletonPose.Get();

        // The base layer is taken in full; its weight w is not used.
        if (i == 0)
        {
            skeleton::SkeletonPoseCopyMasked(pose, *output.m_SkeletonPose, flags);
            ValueArrayLerpFloats(valueConstant, values, *controllerWorkspace.m_Values, 1.0f, controllerWorkspace.m_ValueScratch, curveDriven);
            output.m_DX = result.m_DX;
            output.m_GravityWeight = result.m_GravityWeight;
            if (human)
            {
                human::HumanPoseCopy(output.m_HumanPose, scratch, false);
                // The IK pose receives only the parts in the body mask, while the human pose above
                // is copied whole.
                human::HumanPoseMaskedCopy(output.m_IKPose, scratch, layer.m_BodyMask);
                output.m_TargetX = result.m_TargetX;
                if (layer.m_BodyMask.Test(53))
                    leftFoot = result.m_PrevLeftFootX;
                if (layer.m_BodyMask.Test(54))
                    rightFoot = result.m_PrevRightFootX;
            }
            continue;
        }
        if (w <= 0.0f)
            continue;
        ValueArrayAddFloats(valueConstant, values, *controllerWorkspace.m_Values, w, controllerWorkspace.m_ValueScratch, curveDriven);
        const bool additive = layer.m_LayerBlendingMode == 1;
        // The pose kernels take the weight per lane, so it is repeated four times.
        const float4 weight(w, w, w, w);
        if (additive)
            skeleton::SkeletonPoseBlendAdditive(*output.m_SkeletonPose, pose, weight, flags);
        else
            skeleton::SkeletonPoseBlendOverride(*output.m_SkeletonPose, pose, weight, flags);
        // An additive layer appends its delta, scaled down by w, behind the accumulated transform;
        // an override layer moves that transform toward its own by w.
        const auto blend = [additive, w](xform& into, const xform& from) {
            into = additive ? math::XformMul(into, XformWeight(from, w)) : XformBlend(into, from, w);
        };
        if (human)
        {
            // A local copy, because the hand bits may be cleared for this avatar and the layer
            // constant is shared.
            human::HumanPoseMask bodyMask = layer.m_BodyMask;
            // Hand parts stay in the mask only if the avatar has that hand.
            SetBit(bodyMask, 57, bodyMask.Test(57) && humanConstant->m_HasLeftHand);
            SetBit(bodyMask, 58, bodyMask.Test(58) && humanConstant->m_HasRightHand);
            if (additive)
                human::HumanPoseBlendAdditive(output.m_IKPose, scratch, w, bodyMask);
            else
                human::HumanPoseBlendOverride(output.m_IKPose, scratch, w, bodyMask);
            // Bit 0 decides whether the layer touches the human pose, root delta and gravity
            // weight; the IK pose has already been blended without it.
            if (bodyMask.Test(0))
            {
                if (additive)
                    human::HumanPoseBlendAdditive(output.m_HumanPose, scratch, w, bodyMask);
                else
                    human::HumanPoseBlendOverride(output.m_HumanPose, scratch, w, bodyMask);
                blend(output.m_DX, result.m_DX);
                // From 0.8 with a layer value of 0.2 at w 0.5, additive gives 0.9 and override
                // gives 0.5.
                output.m_GravityWeight = additive ? output.m_GravityWeight + w * result.m_GravityWeight
                                                  : output.m_GravityWeight + (result.m_GravityWeight - output.m_GravityWeight) * w;
                if (human::HumanPoseMaskHasLegs(bodyMask))
                {
                    blend(leftFoot, result.m_PrevLeftFootX);
                    blend(rightFoot, result.m_PrevRightFootX);
                }
            }
        }
        else if (avatar.m_RootMotionBoneIndex >= 0 && UInt32(avatar.m_RootMotionBoneIndex) < nodes)
        {
            // A generic layer may move the root only if its flags show the root motion bone as
            // driven and the layer's mask includes that bone.
            const UInt32 bone = flags[avatar.m_RootMotionBoneIndex];
            if ((bone & kClipBits) != 0 && (bone & skeleton::kNodeInMaskBit) != 0)
                blend(output.m_DX, result.m_DX);
        }
    }

    if (human)
    {
        // Needs the foot frames of all layers mixed, and runs before UpdateFeetPivot so that the
        // update sees the corrected output.
        FeetPivotCorrection(input, output, memory, leftFoot, rightFoot);
        UpdateFeetPivot(avatar, output, memory, workspace);
    }
}
} // namespace animation
} // namespace vorrant
