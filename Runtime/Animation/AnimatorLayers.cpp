// The animator's layers as scripts see them: count, names and weights, the current and next state
// of each layer's machine, the transition between them, and the clips that contribute with their
// weights. Reads the controller memory the evaluation reads and the controller constant.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// The source line the invalid-layer error is logged with.
const int kInvalidLayerLine = 2354;

// The layer's machine memory in the controller memory; null when the layer names no machine the
// memory holds.
statemachine::StateMachineMemory* LayerMachineMemory(const ControllerConstant& controller, const ControllerMemory& memory, UInt32 layer)
{
    // The layer is not checked here: callers must have passed it through IsValidLayer. The machine
    // index is checked against the constant as well as the memory, so after a non-null result
    // callers may index the constant's machine array without another test.
    const UInt32 machine = controller.m_HumanLayerArray[layer].Get()->m_StateMachineIndex;
    if (machine >= controller.m_StateMachineArray.m_Count || machine >= memory.m_StateMachineCount)
        return nullptr;
    return memory.m_StateMachineMemory.Get()[machine].Get();
}
} // namespace

int Animator::GetLayerCount() const
{
    // An animator that is not initialized reports 0 layers.
    return IsInitialized() && m_ControllerConstant != nullptr ? int(m_ControllerConstant->m_HumanLayerArray.m_Count) : 0;
}

bool Animator::IsValidLayer(int layer) const
{
    // Returns false without an error, since no index could be valid yet; only an index out of
    // range on a ready animator is logged. A true result also guarantees a non-null
    // m_ControllerConstant, which the callers dereference untested.
    if (!IsInitialized() || m_ControllerConstant == nullptr)
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    LogMessage("Invalid Layer Index", 0, __FILE__, kInvalidLayerLine, kError, 0, 0);
    return false;
}

std::string Animator::GetLayerName(int layer) const
{
    if (!IsValidLayer(layer))
        return std::string();
    const RuntimeAnimatorController* controller = m_Controller;
    if (controller == nullptr)
        return std::string();
    // The constant holds only the name's ID, which the controller asset's table turns back into
    // text; an ID missing there gives an empty name.
    return controller->StringFromID(m_ControllerConstant->m_HumanLayerArray[UInt32(layer)].Get()->m_Binding);
}

float Animator::GetLayerWeight(int layer) const
{
    // Without a stored weight the base layer counts in full and the others not at all. An invalid
    // index such as -1 gives 0.
    const float fallback = layer == 0 ? 1.0f : 0.0f;
    if (!IsValidLayer(layer))
        return fallback;
    const ControllerMemory* memory = GetEvaluatedControllerMemory();
    return memory != nullptr && UInt32(layer) < memory->m_HumanLayerCount ? memory->m_LayerWeights.Get()[layer] : fallback;
}

void Animator::SetLayerWeight(int layer, float weight)
{
    if (!IsValidLayer(layer))
        return;
    ControllerMemory* memory = GetEvaluatedControllerMemory();
    // Writes the slot GetLayerWeight reads, unclamped. Without controller memory the value is
    // dropped and not kept for later.
    if (memory != nullptr && UInt32(layer) < memory->m_HumanLayerCount)
        memory->m_LayerWeights.Get()[layer] = weight;
}

bool Animator::IsInTransition(int layer) const
{
    if (!IsValidLayer(layer))
        return false;
    const ControllerMemory* memory = GetEvaluatedControllerMemory();
    const statemachine::StateMachineMemory* machine = memory != nullptr ? LayerMachineMemory(*m_ControllerConstant, *memory, UInt32(layer)) : nullptr;
    // A layer without machine memory counts as not being in transition.
    return machine != nullptr && machine->m_InTransition;
}

bool Animator::GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info) const
{
    // Reset first, so a false result leaves a default info and no values from an earlier call.
    info = AnimatorStateInfo();
    if (!IsValidLayer(layer))
        return false;
    const ControllerMemory* memory = GetEvaluatedControllerMemory();
    const statemachine::StateMachineMemory* machineMemory =
        memory != nullptr ? LayerMachineMemory(*m_ControllerConstant, *memory, UInt32(layer)) : nullptr;
    // The next state means something only during a transition; outside one, asking for it returns
    // false and m_NextStateIndex is not read.
    if (machineMemory == nullptr || (!current && !machineMemory->m_InTransition))
        return false;
    const UInt32 index = current ? machineMemory->m_CurrentStateIndex : machineMemory->m_NextStateIndex;
    const statemachine::StateMachineConstant& machine =
        *m_ControllerConstant->m_StateMachineArray[m_ControllerConstant->m_HumanLayerArray[UInt32(layer)].Get()->m_StateMachineIndex].Get();
    // The same index is used in the constant for IDs and looping and in the memory for times, so
    // it must fit both arrays.
    if (index >= machine.m_StateConstantArray.m_Count || index >= machineMemory->m_StateMemoryCount)
        return false;
    const statemachine::StateConstant& state = *machine.m_StateConstantArray[index].Get();
    const statemachine::StateMemory& stateMemory = *machineMemory->m_StateMemoryArray.Get()[index].Get();
    info.nameHash = int(state.m_ID);
    // The same running time target matching uses, so it can exceed 1: 2.3 is 30 percent into the
    // third pass.
    info.normalizedTime = stateMemory.m_PreviousTime;
    info.length = stateMemory.m_Duration;
    info.tagHash = int(state.m_TagID);
    info.loop = state.m_Loop ? 1 : 0;
    return true;
}

bool Animator::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const
{
    info = AnimatorTransitionInfo();
    if (!IsValidLayer(layer))
        return false;
    const ControllerMemory* memory = GetEvaluatedControllerMemory();
    const statemachine::StateMachineMemory* machineMemory =
        memory != nullptr ? LayerMachineMemory(*m_ControllerConstant, *memory, UInt32(layer)) : nullptr;
    if (machineMemory == nullptr || !machineMemory->m_InTransition)
        return false;
    const statemachine::StateMachineConstant& machine =
        *m_ControllerConstant->m_StateMachineArray[m_ControllerConstant->m_HumanLayerArray[UInt32(layer)].Get()->m_StateMachineIndex].Get();
    // The transition is looked up from the state being left, so that state's index must be valid
    // before its constant is read.
    if (machineMemory->m_CurrentStateIndex >= machine.m_StateConstantArray.m_Count)
        return false;
    const statemachine::TransitionConstant* transition =
        statemachine::GetTransitionConstant(machine, *machine.m_StateConstantArray[machineMemory->m_CurrentStateIndex].Get(), machineMemory->m_TransitionId);
    // An ID that leads to no transition gives false, with info still at its defaults.
    if (transition == nullptr)
        return false;
    info.nameHash = int(transition->m_ID);
    info.userNameHash = int(transition->m_UserID);
    info.normalizedTime = machineMemory->m_TransitionTime;
    return true;
}

bool Animator::GetAnimationClipState(int layer, bool current, std::vector<AnimationClipWeight>& clips) const
{
    // Emptied before the checks, so the caller's old entries are gone even on failure. False means
    // an invalid layer only; when there is nothing to report, the result is true with an empty
    // list.
    clips.clear();
    if (!IsValidLayer(layer))
        return false;
    const ControllerMemory* memory = GetEvaluatedControllerMemory();
    const HumanLayerConstant& layerConstant = *m_ControllerConstant->m_HumanLayerArray[UInt32(layer)].Get();
    const statemachine::StateMachineMemory* machineMemory =
        memory != nullptr ? LayerMachineMemory(*m_ControllerConstant, *memory, UInt32(layer)) : nullptr;
    // The clip weights come from the workspace's outputs and not from the memory, so the machine
    // index needs a check against the workspace's count too.
    const ControllerWorkspace* workspace = m_AvatarWorkspace != nullptr ? m_AvatarWorkspace->m_ControllerWorkspace : nullptr;
    if (machineMemory == nullptr || workspace == nullptr || layerConstant.m_StateMachineIndex >= workspace->m_StateMachineCount)
        return true;
    if (!current && !machineMemory->m_InTransition)
        return true;

    const statemachine::StateMachineOutput& output = *workspace->m_StateMachineOutput[layerConstant.m_StateMachineIndex];
    // Selects this layer's own set of leaves within the machine's output; an index past the sets
    // there gives an empty list.
    const UInt32 motionSet = layerConstant.m_StateMachineMotionSetIndex;
    if (motionSet >= output.m_MotionSetCount)
        return true;
    const statemachine::StateOutput& state = current ? output.m_Current : output.m_Next;
    const statemachine::MotionSetOutput& leaves = state.m_MotionSetOutputArray[motionSet];
    // Splits the weight between the two states of a transition: a blend factor of 0.25 scales the
    // current state's leaves by 0.75 and the next state's by 0.25.
    const float factor = current ? 1.0f - output.m_BlendFactor : output.m_BlendFactor;

    // The controller's clip list runs layer by layer, each layer's leaves in its leaf-table order.
    size_t leafBase = 0;
    // Skips the leaves of the layers before this one. If layers 0 and 1 have 3 and 2 leaves, layer
    // 2 starts at entry 5 and its leaf 1 is entry 6.
    for (UInt32 l = 0; l < UInt32(layer); ++l)
        leafBase += vorrant::animation::GetLayerLeafCount(*m_ControllerConstant, l);
    const RuntimeAnimatorController* controller = m_Controller;
    const size_t clipCount = controller != nullptr ? controller->GetAnimationClips().size() : 0;
    for (UInt32 i = 0; i < leaves.m_Count; ++i)
    {
        AnimationClipWeight entry;
        entry.weight = leaves.m_WeightArray[i] * factor;
        // A negative leaf has no clip either. It must be caught before the cast: with a base of 5,
        // -1 would wrap round to entry 4, a clip of the layer before.
        const SInt32 leaf = leaves.m_LeafIndexArray[i];
        // An entry past the end of a shorter list has no clip and keeps its weight.
        if (leaf >= 0 && leafBase + size_t(leaf) < clipCount)
            entry.clipInstanceID = controller->GetAnimationClips()[leafBase + size_t(leaf)].GetInstanceID();
        // One entry per leaf, with no merging: a clip used by two leaves appears twice, and leaves
        // of weight 0 are listed too.
        clips.push_back(entry);
    }
    return true;
}

void Animator::ForceStateNormalizedTime(float normalizedTime)
{
    // Only notes the request; no state memory changes here. The separate flag is needed because
    // any time, 0 included, can be asked for, and a second call before the first is used replaces
    // its time.
    m_ForceStateTime = true;
    m_ForcedStateTime = normalizedTime;
}
