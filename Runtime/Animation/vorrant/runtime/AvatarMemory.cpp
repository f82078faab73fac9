/*
 * Builds and tears down the working memory an animator needs for one controller. Creation sizes
 * the arrays from the controller's layer, state machine and value counts and the avatar's node
 * count, and links each record through offset pointers. Destruction walks the same tree using the
 * counts stored in the memory itself, so it needs neither constant but must be given the allocator
 * that made the records.
 */
#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"

#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"

namespace vorrant
{
namespace animation
{
namespace
{
void Free(memory::Allocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// A controller without a value description counts as having no values, which makes the arrays
// sized by this null.
UInt32 ValueCount(const ControllerConstant& controller)
{
    const ValueArrayConstant* values = controller.m_Values.Get();
    return values != nullptr ? values->m_ValueArray.m_Count : 0;
}
} // namespace

AvatarMemory* CreateAvatarMemory(const AvatarConstant*, memory::Allocator& allocator)
{
    return CreateBlobRecord<AvatarMemory>(allocator, 16);
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    Free(allocator, memory);
}

ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar, memory::Allocator& allocator)
{
    // The 4 is only a lower bound: the helper raises it to the type's own alignment.
    ControllerMemory* memory = CreateBlobRecord<ControllerMemory>(allocator, 4);
    if (memory == nullptr)
        return nullptr;
    const UInt32 machineCount = controller.m_StateMachineArray.m_Count;
    const UInt32 layerCount = controller.m_HumanLayerArray.m_Count;
    // Destruction loops over these stored counts, so they have to match the lengths of the arrays
    // made below.
    memory->m_StateMachineCount = machineCount;
    memory->m_HumanLayerCount = layerCount;

    // An empty count or a refused allocation gives null, which the offset pointer stores as no
    // target. Only a failure of the outer record makes creation return null; later failures leave
    // single pointers null.
    memory->m_StateMachineMemory.Set(CreateBlobArray<OffsetPtr<statemachine::StateMachineMemory>>(allocator, machineCount, 4));
    BlendingState* states = CreateBlobArray<BlendingState>(allocator, layerCount, 16);
    memory->m_InteruptedTransitionsBlendingStateArray.Set(states);
    float* weights = CreateBlobArray<float>(allocator, layerCount, 4);
    memory->m_LayerWeights.Set(weights);
    // The slots start out null; no mask is made here.
    memory->m_LayerSkeletonMask.Set(CreateBlobArray<OffsetPtr<skeleton::SkeletonMask>>(allocator, layerCount, 4));

    if (ValueArray* values = CreateValueArray(controller.m_Values.Get(), allocator))
    {
        // The live values start from the controller's defaults; the per-layer value arrays made
        // below get no such copy.
        if (const ValueArray* defaults = controller.m_DefaultValues.Get())
            ValueArrayCopy(*defaults, *values);
        memory->m_Values.Set(values);
    }
    const UInt32 valueCount = ValueCount(controller);
    memory->m_AdditionalCount = valueCount;
    bool* additional = CreateBlobArray<bool>(allocator, valueCount, 1);
    for (UInt32 i = 0; additional != nullptr && i < valueCount; ++i)
        additional[i] = false;
    memory->m_IsAdditionalArray.Set(additional);

    const skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    // Without a skeleton the count is 0, so the layers get neither a skeleton pose nor a pose
    // mask.
    const UInt32 nodeCount = skeleton != nullptr ? skeleton->GetNodeCount() : 0;
    for (UInt32 i = 0; i < layerCount; ++i)
    {
        if (weights != nullptr)
            weights[i] = 0.0f;
        // Skips only the blending state: the loop goes on because the remaining layers still need
        // their weights set.
        if (states == nullptr)
            continue;
        BlendingState& state = states[i];
        // Offsets are measured from the pointer field itself, so the state is filled through a
        // reference to its final place in the array and not through a local copy.
        state.m_Pose.Set(CreateBlobRecord<human::HumanPose>(allocator, 16));
        if (skeleton != nullptr)
            state.m_SkeletonPose.Set(skeleton::CreateSkeletonPose(*skeleton, allocator));
        state.m_SkeletonPoseMask.Set(CreateBlobArray<UInt32>(allocator, nodeCount, 4));
        state.m_AdditionalValue.Set(CreateValueArray(controller.m_Values.Get(), allocator));
        state.m_AdditionalValueCount = valueCount;
        state.m_AdditionalValueIndexArray.Set(CreateBlobArray<SInt32>(allocator, valueCount, 4));
    }

    OffsetPtr<statemachine::StateMachineMemory>* machines = memory->m_StateMachineMemory.Get();
    for (UInt32 j = 0; machines != nullptr && j < machineCount; ++j)
    {
        // A missing state machine constant leaves its slot null, so slot j still belongs to
        // machine j of the controller.
        if (const statemachine::StateMachineConstant* machine = controller.m_StateMachineArray[j].Get())
            machines[j].Set(statemachine::CreateStateMachineMemory(*machine, allocator));
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // Children go before the records that point to them, because their addresses can only be
    // worked out from fields inside those records.
    if (BlendingState* states = memory->m_InteruptedTransitionsBlendingStateArray.Get())
    {
        for (UInt32 i = 0; i < memory->m_HumanLayerCount; ++i)
        {
            BlendingState& state = states[i];
            Free(allocator, state.m_Pose.Get());
            skeleton::DestroySkeletonPose(state.m_SkeletonPose.Get(), allocator);
            DestroyValueArray(state.m_AdditionalValue.Get(), allocator);
            Free(allocator, state.m_AdditionalValueIndexArray.Get());
            Free(allocator, state.m_SkeletonPoseMask.Get());
        }
    }
    if (OffsetPtr<statemachine::StateMachineMemory>* machines = memory->m_StateMachineMemory.Get())
    {
        for (UInt32 j = 0; j < memory->m_StateMachineCount; ++j)
            statemachine::DestroyStateMachineMemory(machines[j].Get(), allocator);
    }
    DestroyValueArray(memory->m_Values.Get(), allocator);
    // Frees the array of slots alone, not what a slot may point to.
    Free(allocator, memory->m_LayerSkeletonMask.Get());
    Free(allocator, memory->m_LayerWeights.Get());
    Free(allocator, memory->m_IsAdditionalArray.Get());
    Free(allocator, memory->m_InteruptedTransitionsBlendingStateArray.Get());
    Free(allocator, memory->m_StateMachineMemory.Get());
    // The outer record goes last, as the pointers and counts read above live in it. With a chained
    // allocator these single frees do nothing and the memory returns when the chain is released.
    allocator.Deallocate(memory);
}
} // namespace animation
} // namespace vorrant
