/*
 * Checks a state machine's constant and refreshes the pointers in it after a load.
 * CheckStateMachine goes through the machine, its any-state transitions, then each state with its
 * transitions, motion-set tables and blend trees, and stops at the first fault. The result is a
 * path such as root.m_StateConstantArray[2].m_TransitionConstantArray[0].m_DestinationState, or an
 * empty string when no fault was found. Later tests read through pointers that earlier ones found
 * present, so their order matters.
 */
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"

#include <vector>

namespace vorrant
{
namespace statemachine
{
namespace
{
std::string Field(const std::string& prefix, const char* name, UInt32 index)
{
    return prefix + "." + name + "[" + std::to_string(index) + "]";
}

template<class T>
bool Missing(const BlobArray<T>& array)
{
    return array.m_Count != 0 && array.Get() == nullptr;
}

// Serves any-state and per-state transitions alike; name tells the path which array it is. A null
// transition or condition is a fault, an empty condition list is not.
std::string CheckTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& transitions, UInt32 stateCount, const std::string& prefix,
                             const char* name)
{
    if (Missing(transitions))
        return prefix + "." + name;
    for (UInt32 t = 0; t < transitions.m_Count; ++t)
    {
        const std::string at = Field(prefix, name, t);
        const TransitionConstant* transition = transitions[t].Get();
        if (transition == nullptr)
            return at;
        if (Missing(transition->m_ConditionConstantArray))
            return at + ".m_ConditionConstantArray";
        for (UInt32 c = 0; c < transition->m_ConditionConstantArray.m_Count; ++c)
        {
            if (transition->m_ConditionConstantArray[c].Get() == nullptr)
                return Field(at, "m_ConditionConstantArray", c);
        }
        if (transition->m_DestinationState >= stateCount)
            return at + ".m_DestinationState";
    }
    return std::string();
}
} // namespace

// The array's own pointer is refreshed before the elements are reached through it; an empty array
// is left alone.
template<class T>
void RefreshArray(BlobArray<OffsetPtr<T>>& array)
{
    if (array.m_Count == 0)
        return;
    array.m_Data.RefreshResolved();
    for (UInt32 i = 0; i < array.m_Count; ++i)
        array[i].RefreshResolved();
}

// Walks from states to transitions to conditions, refreshing each level before the next is read
// through it. Null states and transitions are skipped, not reported.
void StateMachineConstantAfterLoad(StateMachineConstant& constant)
{
    RefreshArray(constant.m_StateConstantArray);
    for (UInt32 s = 0; s < constant.m_StateConstantArray.m_Count; ++s)
    {
        StateConstant* state = constant.m_StateConstantArray[s].Get();
        if (state == nullptr)
            continue;
        RefreshArray(state->m_TransitionConstantArray);
        for (UInt32 t = 0; t < state->m_TransitionConstantArray.m_Count; ++t)
        {
            if (TransitionConstant* transition = state->m_TransitionConstantArray[t].Get())
                RefreshArray(transition->m_ConditionConstantArray);
        }
    }
}

std::string CheckStateMachine(const StateMachineConstant* machine, const std::string& prefix)
{
    if (machine == nullptr)
        return prefix;
    if (Missing(machine->m_StateConstantArray))
        return prefix + ".m_StateConstantArray";
    const UInt32 stateCount = machine->m_StateConstantArray.m_Count;
    // A machine without states has no index that could be valid, so the default is tested only
    // when there are some.
    if (stateCount != 0 && machine->m_DefaultState >= stateCount)
        return prefix + ".m_DefaultState";
    std::string fault = CheckTransitions(machine->m_AnyStateTransitionConstantArray, stateCount, prefix, "m_AnyStateTransitionConstantArray");
    if (!fault.empty())
        return fault;

    const UInt32 motionSets = machine->m_MotionSetCount;
    for (UInt32 s = 0; s < stateCount; ++s)
    {
        const std::string at = Field(prefix, "m_StateConstantArray", s);
        const StateConstant* state = machine->m_StateConstantArray[s].Get();
        if (state == nullptr)
            return at;
        fault = CheckTransitions(state->m_TransitionConstantArray, stateCount, at, "m_TransitionConstantArray");
        if (!fault.empty())
            return fault;
        if (state->m_BlendTreeConstantIndexArray.m_Count != motionSets || Missing(state->m_BlendTreeConstantIndexArray))
            return at + ".m_BlendTreeConstantIndexArray";
        // This pointer carries no count of its own, and the loop below reads motionSets entries
        // through it.
        if (motionSets != 0 && state->m_LeafInfoArray.Get() == nullptr)
            return at + ".m_LeafInfoArray";
        if (Missing(state->m_BlendTreeConstantArray))
            return at + ".m_BlendTreeConstantArray";
        const UInt32 treeCount = state->m_BlendTreeConstantArray.m_Count;
        for (UInt32 m = 0; m < motionSets; ++m)
        {
            const SInt32 tree = state->m_BlendTreeConstantIndexArray[m];
            // -1 stands for no tree in this motion set. Negative values are sorted out before the
            // cast, which would turn them into large unsigned numbers.
            if (tree < -1 || (tree >= 0 && UInt32(tree) >= treeCount))
                return Field(at, "m_BlendTreeConstantIndexArray", m);
            if (Missing(state->m_LeafInfoArray.Get()[m].m_IDArray))
                return Field(at, "m_LeafInfoArray", m) + ".m_IDArray";
        }
        for (UInt32 t = 0; t < treeCount; ++t)
        {
            fault = animation::CheckBlendTree(state->m_BlendTreeConstantArray[t].Get(), Field(at, "m_BlendTreeConstantArray", t));
            if (!fault.empty())
                return fault;
        }
    }

    // Each motion set's leaf table holds every state's leaves; a state's leaves start at its offset.
    for (UInt32 m = 0; m < motionSets && stateCount != 0; ++m)
    {
        // Summed in 64 bits so that neither the total nor an offset plus a count can wrap. The
        // loop above has already found these states and leaf arrays present, so they are read
        // without null tests.
        UInt64 leafCount = 0;
        for (UInt32 s = 0; s < stateCount; ++s)
            leafCount += machine->m_StateConstantArray[s].Get()->m_LeafInfoArray.Get()[m].m_IDArray.m_Count;
        for (UInt32 s = 0; s < stateCount; ++s)
        {
            const LeafInfoConstant& leaves = machine->m_StateConstantArray[s].Get()->m_LeafInfoArray.Get()[m];
            // With two states of 3 and 2 leaves the total is 5, so the second state's offset may
            // be at most 3.
            if (UInt64(leaves.m_IndexOffset) + leaves.m_IDArray.m_Count > leafCount)
                return Field(Field(prefix, "m_StateConstantArray", s), "m_LeafInfoArray", m) + ".m_IndexOffset";
        }
    }
    return std::string();
}
} // namespace statemachine
} // namespace vorrant
