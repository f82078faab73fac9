/*
 * Allocates and frees the records an animator evaluates with: input, output, workspaces, and the
 * per-layer leaf tables with the clip memories and outputs meant for their slots. Sizes are worked
 * out from the constants first: GetLayerLeafCount sizes the per-layer arrays, and GetBlendingCount
 * sizes the blending slots and is handed to every state machine's output and workspace. Creators
 * make the outer record first and then store each part in it, null or not. Destroyers run the
 * other way, freeing parts before the record that holds their pointers, and need the allocator
 * that the creator was given.
 */
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"

#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"

#include <algorithm>

namespace vorrant
{
namespace animation
{
namespace
{
// Frees the one block and runs no destructors. Whatever the block's elements point to must be
// freed first, or the pointers to it are lost.
void FreeWorkspaceBlock(memory::Allocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

UInt32 ControllerValueCount(const ControllerConstant& controller)
{
    const ValueArrayConstant* values = controller.m_Values.Get();
    return values != nullptr ? values->m_ValueArray.m_Count : 0;
}

// Lets callers pass an optional skeleton straight through: no skeleton means no pose, and the
// field that receives it is simply null.
skeleton::SkeletonPose* MakePose(const skeleton::Skeleton* skeleton, memory::Allocator& allocator)
{
    return skeleton != nullptr ? skeleton::CreateSkeletonPose(*skeleton, allocator) : nullptr;
}

// Gives 0 in the same case where MakePose gives null, so an avatar without a skeleton has neither
// poses nor node flags.
UInt32 NodeCount(const AvatarConstant& avatar)
{
    const skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    return skeleton != nullptr ? skeleton->GetNodeCount() : 0;
}

// The layer index is not checked and must be below the layer count. The machine index is checked:
// with two machines, an index of 2 or more gives null, as do a missing layer constant and an empty
// machine slot. Two layers may name the same machine and differ only in their motion set.
const statemachine::StateMachineConstant* LayerMachine(const ControllerConstant& controller, UInt32 layer)
{
    const HumanLayerConstant* constant = controller.m_HumanLayerArray[layer].Get();
    if (constant == nullptr || constant->m_StateMachineIndex >= controller.m_StateMachineArray.m_Count)
        return nullptr;
    return controller.m_StateMachineArray[constant->m_StateMachineIndex].Get();
}

// One array of the layer's leaf count per layer (null for none), in an array of layer count.
template<class T>
T** MakeLayerArrays(const ControllerConstant& controller, memory::Allocator& allocator)
{
    // If the outer array is refused, the loop does not run and the caller gets null. If only an
    // inner array is refused, that layer's entry is null and the others are still made.
    const UInt32 layerCount = controller.m_HumanLayerArray.m_Count;
    T** layers = CreateBlobArray<T*>(allocator, layerCount, 4);
    for (UInt32 i = 0; layers != nullptr && i < layerCount; ++i)
        layers[i] = CreateBlobArray<T>(allocator, GetLayerLeafCount(controller, i), 4);
    return layers;
}

// layerCount must be the count the arrays were made with, which is why the tables store it. Only
// the arrays are freed: where the entries are themselves pointers, as in the leaf memory table,
// their targets are not touched.
template<class T>
void FreeLayerArrays(T** layers, UInt32 layerCount, memory::Allocator& allocator)
{
    if (layers == nullptr)
        return;
    for (UInt32 i = 0; i < layerCount; ++i)
        FreeWorkspaceBlock(allocator, layers[i]);
    allocator.Deallocate(layers);
}
} // namespace

// Sums the leaf IDs over the states, so a leaf's place in a layer depends on the state order. If
// the layer's motion set is 1 and its states hold 2 and 3 IDs for that set, while a third state
// has only one motion set, the count is 2 + 3 = 5.
UInt32 GetLayerLeafCount(const ControllerConstant& controller, UInt32 layer)
{
    const statemachine::StateMachineConstant* machine = LayerMachine(controller, layer);
    if (machine == nullptr)
        return 0;
    // A non-null machine implies a non-null layer constant, since LayerMachine went through it, so
    // the constant needs no second check.
    const UInt32 motionSet = controller.m_HumanLayerArray[layer].Get()->m_StateMachineMotionSetIndex;
    UInt32 count = 0;
    for (UInt32 s = 0; s < machine->m_StateConstantArray.m_Count; ++s)
    {
        const statemachine::StateConstant& state = *machine->m_StateConstantArray[s].Get();
        // The leaf info array has one entry per motion set, so this test keeps the index inside
        // it. A state with fewer motion sets adds no leaves.
        if (motionSet < state.GetMotionSetCount())
            count += state.m_LeafInfoArray.Get()[motionSet].m_IDArray.m_Count;
    }
    return count;
}

// Looks at machines through the layers, so a machine that no layer names does not count. Within a
// state every blend tree is considered, whatever motion set the layer uses, which can only make
// the result larger. If the largest tree blends 3 leaves the result is 6; with no trees it is 2.
UInt32 GetBlendingCount(const ControllerConstant& controller)
{
    UInt32 most = 0;
    for (UInt32 layer = 0; layer < controller.m_HumanLayerArray.m_Count; ++layer)
    {
        const statemachine::StateMachineConstant* machine = LayerMachine(controller, layer);
        for (UInt32 s = 0; machine != nullptr && s < machine->m_StateConstantArray.m_Count; ++s)
        {
            const statemachine::StateConstant& state = *machine->m_StateConstantArray[s].Get();
            for (UInt32 t = 0; t < state.m_BlendTreeConstantArray.m_Count; ++t)
                most = std::max(most, GetMaxBlendedLeafCount(*state.m_BlendTreeConstantArray[t].Get()));
        }
    }
    // The literal is unsigned so that both arguments of std::max have the same type.
    return std::max(2u, 2 * most);
}

// Applies the same test for a usable human skeleton as CreateAvatarWorkspace, so a leaf gets a
// reference human pose only on avatars whose workspace is also given human skeleton poses. A human
// with an empty skeleton counts as no human.
bool LeafWantsReferencePose(const HumanLayerConstant& layer, const AvatarConstant& avatar)
{
    const human::Human* human = avatar.m_Human.Get();
    const skeleton::Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return layer.m_LayerBlendingMode == 1 && humanSkeleton != nullptr && humanSkeleton->GetNodeCount() != 0;
}

// Null for the other blending modes, which CreateLeafMemory turns into a leaf without a reference
// skeleton pose.
const skeleton::Skeleton* LeafReferenceSkeleton(const HumanLayerConstant& layer, const AvatarConstant& avatar)
{
    return layer.m_LayerBlendingMode == 1 ? avatar.m_Skeleton.Get() : nullptr;
}

// The input holds plain values and no pointers, so one block is all there is and the avatar does
// not affect it.
AvatarInput* CreateAvatarInput(const AvatarConstant*, memory::Allocator& allocator)
{
    return CreateBlobRecord<AvatarInput>(allocator, 4);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    FreeWorkspaceBlock(allocator, input);
}

// An avatar without a skeleton still gets an output; only its m_SkeletonPose is null. The
// alignment matches the record's alignas(16).
AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, memory::Allocator& allocator)
{
    AvatarOutput* output = CreateBlobRecord<AvatarOutput>(allocator, 16);
    if (output != nullptr)
        output->m_SkeletonPose = MakePose(avatar.m_Skeleton.Get(), allocator);
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    skeleton::DestroySkeletonPose(output->m_SkeletonPose, allocator);
    allocator.Deallocate(output);
}

// The controller workspace link is not set here and keeps its null default, so it has to be filled
// in after the controller workspace exists.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = CreateBlobRecord<AvatarWorkspace>(allocator, 16);
    if (workspace == nullptr)
        return nullptr;
    const skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    workspace->m_AvatarSkeletonPose0 = MakePose(skeleton, allocator);
    workspace->m_AvatarSkeletonPose1 = MakePose(skeleton, allocator);
    workspace->m_AvatarSkeletonPose2 = MakePose(skeleton, allocator);
    workspace->m_NodeFlags = CreateBlobArray<UInt32>(allocator, NodeCount(avatar), 4);
    const human::Human* human = avatar.m_Human.Get();
    const skeleton::Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // The three human poses are made under one condition, so their absence for an avatar without a
    // human skeleton is always shared by all three.
    if (humanSkeleton != nullptr && humanSkeleton->GetNodeCount() != 0)
    {
        workspace->m_HumanSkeletonPose0 = MakePose(humanSkeleton, allocator);
        workspace->m_HumanSkeletonPose1 = MakePose(humanSkeleton, allocator);
        workspace->m_HumanSkeletonPose2 = MakePose(humanSkeleton, allocator);
    }
    return workspace;
}

// The human poses are null for avatars without a human, and go through the same calls. The linked
// controller workspace needs its own DestroyControllerWorkspace.
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    skeleton::DestroySkeletonPose(workspace->m_HumanSkeletonPose2, allocator);
    skeleton::DestroySkeletonPose(workspace->m_HumanSkeletonPose1, allocator);
    skeleton::DestroySkeletonPose(workspace->m_HumanSkeletonPose0, allocator);
    skeleton::DestroySkeletonPose(workspace->m_AvatarSkeletonPose2, allocator);
    skeleton::DestroySkeletonPose(workspace->m_AvatarSkeletonPose1, allocator);
    skeleton::DestroySkeletonPose(workspace->m_AvatarSkeletonPose0, allocator);
    FreeWorkspaceBlock(allocator, workspace->m_NodeFlags);
    allocator.Deallocate(workspace);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = CreateBlobRecord<ControllerWorkspace>(allocator, 4);
    if (workspace == nullptr)
        return nullptr;
    const UInt32 machineCount = controller.m_StateMachineArray.m_Count;
    workspace->m_StateMachineWorkspace = CreateBlobArray<statemachine::StateMachineWorkspace*>(allocator, machineCount, 4);
    workspace->m_StateMachineOutput = CreateBlobArray<statemachine::StateMachineOutput*>(allocator, machineCount, 4);
    workspace->m_Values = CreateValueArray(controller.m_Values.Get(), allocator);
    workspace->m_ValueScratch = CreateBlobArray<float>(allocator, ControllerValueCount(controller), 4);
    // Both counts are kept in the record so that the destroy can walk the arrays without the
    // controller constant.
    workspace->m_LayerCount = controller.m_HumanLayerArray.m_Count;
    workspace->m_StateMachineCount = machineCount;
    // Indexed by layer, then by leaf, down to a LeafOutput pointer. Only the two levels of arrays
    // are made here; the outputs come from CreateLeafOutput.
    workspace->m_LeafOutputs = MakeLayerArrays<LeafOutput*>(controller, allocator);

    // The blending workspace and every machine's output and workspace get this same number.
    // Changing it for one of them alone would let their slot ranges disagree.
    const UInt32 blendingCount = GetBlendingCount(controller);
    workspace->m_BlendingWorkspace = CreateBlendingWorkspace(blendingCount, avatar, allocator);
    for (UInt32 j = 0; j < machineCount; ++j)
    {
        // An empty machine slot leaves both of its entries null, so index j means the same machine
        // in the constant, the workspaces and the outputs.
        const statemachine::StateMachineConstant* machine = controller.m_StateMachineArray[j].Get();
        if (machine == nullptr)
            continue;
        if (workspace->m_StateMachineOutput != nullptr)
            workspace->m_StateMachineOutput[j] = statemachine::CreateStateMachineOutput(*machine, blendingCount, allocator);
        if (workspace->m_StateMachineWorkspace != nullptr)
            workspace->m_StateMachineWorkspace[j] = statemachine::CreateStateMachineWorkspace(*machine, blendingCount, allocator);
    }
    return workspace;
}

// Frees the nested parts while the arrays that lead to them still exist, then the arrays, then the
// record.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    LeafOutput*** leafOutputs = workspace->m_LeafOutputs;
    // Frees each layer's array of pointers but not the leaf outputs they point to. Those must be
    // destroyed before this call, because the only pointers to them kept in this workspace go away
    // here.
    for (UInt32 i = 0; leafOutputs != nullptr && i < workspace->m_LayerCount; ++i)
    {
        FreeWorkspaceBlock(allocator, leafOutputs[i]);
        leafOutputs[i] = nullptr;
    }
    // Must run before the two outer arrays are freed below, since the entries are read from them.
    // Each array is tested separately because either one may have been refused.
    for (UInt32 j = 0; j < workspace->m_StateMachineCount; ++j)
    {
        if (workspace->m_StateMachineOutput != nullptr)
            statemachine::DestroyStateMachineOutput(workspace->m_StateMachineOutput[j], allocator);
        if (workspace->m_StateMachineWorkspace != nullptr)
            statemachine::DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[j], allocator);
    }
    DestroyBlendingWorkspace(workspace->m_BlendingWorkspace, allocator);
    FreeWorkspaceBlock(allocator, leafOutputs);
    workspace->m_LeafOutputs = nullptr;
    FreeWorkspaceBlock(allocator, workspace->m_StateMachineWorkspace);
    FreeWorkspaceBlock(allocator, workspace->m_StateMachineOutput);
    DestroyValueArray(workspace->m_Values, allocator);
    FreeWorkspaceBlock(allocator, workspace->m_ValueScratch);
    allocator.Deallocate(workspace);
}

// Every array gets count entries, and index k means the same blending slot in all of them.
BlendingWorkspace* CreateBlendingWorkspace(UInt32 count, const AvatarConstant& avatar, memory::Allocator& allocator)
{
    BlendingWorkspace* workspace = CreateBlobRecord<BlendingWorkspace>(allocator, 4);
    if (workspace == nullptr)
        return nullptr;
    // Every entry starts identity, null or zero (the arrays are made value-initialized).
    workspace->m_PoseArray = CreateBlobArray<human::HumanPose*>(allocator, count, 4);
    workspace->m_SkeletonPoseArray = CreateBlobArray<skeleton::SkeletonPose*>(allocator, count, 4);
    workspace->m_SkeletonPoseMaskArray = CreateBlobArray<UInt32*>(allocator, count, 4);
    workspace->m_DXArray = CreateBlobArray<math::xform>(allocator, count, 16);
    workspace->m_TargetXArray = CreateBlobArray<math::xform>(allocator, count, 16);
    workspace->m_PrevLeftFootXArray = CreateBlobArray<math::xform>(allocator, count, 16);
    workspace->m_PrevRightFootXArray = CreateBlobArray<math::xform>(allocator, count, 16);
    workspace->m_GravityWeightArray = CreateBlobArray<float>(allocator, count, 4);
    workspace->m_BlendFactorArray = CreateBlobArray<float>(allocator, count, 4);
    workspace->m_AdditionalValueConstantArray = CreateBlobArray<const ValueArrayConstant*>(allocator, count, 4);
    workspace->m_AdditionalValueArray = CreateBlobArray<ValueArray*>(allocator, count, 4);
    workspace->m_AdditionalValueIndexArrays = CreateBlobArray<SInt32*>(allocator, count, 4);
    workspace->m_AdditionalValueCountArray = CreateBlobArray<UInt32>(allocator, count, 4);
    const skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    const UInt32 nodeCount = NodeCount(avatar);
    // Only the skeleton poses and their flag words get storage per slot. For 6 slots and 50 nodes
    // that is 6 poses and 6 arrays of 50 words. The human poses, value constants, value arrays and
    // index arrays stay as empty pointer slots.
    for (UInt32 k = 0; k < count; ++k)
    {
        if (workspace->m_SkeletonPoseArray != nullptr)
            workspace->m_SkeletonPoseArray[k] = MakePose(skeleton, allocator);
        if (workspace->m_SkeletonPoseMaskArray != nullptr)
            workspace->m_SkeletonPoseMaskArray[k] = CreateBlobArray<UInt32>(allocator, nodeCount, 4);
    }
    // Set even when some arrays were refused, so the destroy tests each array before it walks the
    // slots.
    workspace->m_Count = count;
    return workspace;
}

void DestroyBlendingWorkspace(BlendingWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Frees just what the creator made per slot. What the other pointer arrays refer to by then is
    // not owned here and is left alone.
    for (UInt32 k = 0; k < workspace->m_Count; ++k)
    {
        if (workspace->m_SkeletonPoseArray != nullptr)
            skeleton::DestroySkeletonPose(workspace->m_SkeletonPoseArray[k], allocator);
        if (workspace->m_SkeletonPoseMaskArray != nullptr)
            FreeWorkspaceBlock(allocator, workspace->m_SkeletonPoseMaskArray[k]);
    }
    FreeWorkspaceBlock(allocator, workspace->m_PoseArray);
    FreeWorkspaceBlock(allocator, workspace->m_SkeletonPoseArray);
    FreeWorkspaceBlock(allocator, workspace->m_SkeletonPoseMaskArray);
    FreeWorkspaceBlock(allocator, workspace->m_DXArray);
    FreeWorkspaceBlock(allocator, workspace->m_TargetXArray);
    FreeWorkspaceBlock(allocator, workspace->m_PrevLeftFootXArray);
    FreeWorkspaceBlock(allocator, workspace->m_PrevRightFootXArray);
    FreeWorkspaceBlock(allocator, workspace->m_GravityWeightArray);
    FreeWorkspaceBlock(allocator, workspace->m_BlendFactorArray);
    FreeWorkspaceBlock(allocator, workspace->m_AdditionalValueConstantArray);
    FreeWorkspaceBlock(allocator, workspace->m_AdditionalValueArray);
    FreeWorkspaceBlock(allocator, workspace->m_AdditionalValueIndexArrays);
    FreeWorkspaceBlock(allocator, workspace->m_AdditionalValueCountArray);
    allocator.Deallocate(workspace);
}

// The entries are held by value, so each layer's array is the last level and FreeLayerArrays frees
// everything the table owns.
LeafClipTable* CreateLeafClipTable(const ControllerConstant& controller, memory::Allocator& allocator)
{
    LeafClipTable* table = CreateBlobRecord<LeafClipTable>(allocator, 4);
    if (table == nullptr)
        return nullptr;
    table->m_LayerCount = controller.m_HumanLayerArray.m_Count;
    table->m_LayerEntries = MakeLayerArrays<LeafClipEntry>(controller, allocator);
    return table;
}

void DestroyLeafClipTable(LeafClipTable* table, memory::Allocator& allocator)
{
    if (table == nullptr)
        return;
    FreeLayerArrays(table->m_LayerEntries, table->m_LayerCount, allocator);
    allocator.Deallocate(table);
}

// One level deeper than the clip table: the entries are pointers, to be filled with records from
// CreateLeafMemory. Both tables take their sizes from GetLayerLeafCount, so the same layer and
// leaf index fits either one.
LeafMemoryTable* CreateLeafMemoryTable(const ControllerConstant& controller, memory::Allocator& allocator)
{
    LeafMemoryTable* table = CreateBlobRecord<LeafMemoryTable>(allocator, 4);
    if (table == nullptr)
        return nullptr;
    table->m_LayerCount = controller.m_HumanLayerArray.m_Count;
    table->m_LayerEntries = MakeLayerArrays<LeafMemory*>(controller, allocator);
    return table;
}

// Destroy the leaf memories first, as the table's pointers to them are gone afterwards.
void DestroyLeafMemoryTable(LeafMemoryTable* table, memory::Allocator& allocator)
{
    if (table == nullptr)
        return;
    FreeLayerArrays(table->m_LayerEntries, table->m_LayerCount, allocator);
    allocator.Deallocate(table);
}

// The last two choices are meant to come from LeafWantsReferencePose and LeafReferenceSkeleton.
// They are independent: an additive layer on an avatar with a skeleton but no human gets the
// skeleton pose and no human pose.
LeafMemory* CreateLeafMemory(const ClipMuscleConstant& clip, bool referencePose, const skeleton::Skeleton* referenceSkeleton,
                             memory::Allocator& allocator)
{
    LeafMemory* memory = CreateBlobRecord<LeafMemory>(allocator, 4);
    if (memory == nullptr)
        return nullptr;
    // A muscle clip without clip data still gets a leaf memory, with no clip memory in it.
    if (const Clip* data = clip.m_Clip.Get())
        memory->m_ClipMemory = CreateClipMemory(*data, allocator);
    memory->m_ReferenceSkeletonPose = MakePose(referenceSkeleton, allocator);
    if (referencePose)
        memory->m_ReferencePose = CreateBlobRecord<human::HumanPose>(allocator, 16);
    return memory;
}

// All three parts belong to this record, and each may be null, depending on the clip and the
// layer.
void DestroyLeafMemory(LeafMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    skeleton::DestroySkeletonPose(memory->m_ReferenceSkeletonPose, allocator);
    FreeWorkspaceBlock(allocator, memory->m_ReferencePose);
    DestroyClipMemory(memory->m_ClipMemory, allocator);
    allocator.Deallocate(memory);
}

// Takes the same path as CreateLeafMemory for a clip without data: the record exists and
// m_ClipOutput stays null. The block is 16-aligned for the pose and transforms stored inside the
// record.
LeafOutput* CreateLeafOutput(const ClipMuscleConstant& clip, memory::Allocator& allocator)
{
    LeafOutput* output = CreateBlobRecord<LeafOutput>(allocator, 16);
    if (output == nullptr)
        return nullptr;
    if (const Clip* data = clip.m_Clip.Get())
        output->m_ClipOutput = CreateClipOutput(*data, allocator);
    return output;
}

// The human pose and transforms are part of the record, so the clip output is the only separate
// piece to free.
void DestroyLeafOutput(LeafOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyClipOutput(output->m_ClipOutput, allocator);
    allocator.Deallocate(output);
}
} // namespace animation
} // namespace vorrant
