// The state machine step and the per-machine records it runs on.

#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"

#include <algorithm>
#include <cmath>

namespace vorrant
{
namespace statemachine
{
using animation::ValueArray;
using animation::ValueArrayConstant;
using animation::ValueConstant;

namespace
{
// Takes a null pointer too, so the destroy functions and failure paths can run over a half-built
// record without knowing how far creation got.
void Free(memory::Allocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// An array of count elements; false only when a non-empty array cannot be had.
template<class T>
bool MakeArray(memory::Allocator& allocator, UInt32 count, size_t alignment, T*& elements)
{
    // The result goes straight into the caller's field, so the record owns the array at once and
    // its destroy function can release it. With a count of 0 the pointer may be null and the call
    // still succeeds, so null alone does not mean failure to the callers.
    elements = CreateBlobArray<T>(allocator, count, alignment);
    return count == 0 || elements != nullptr;
}

// The parameter of that ID when it has the type, else null.
const ValueConstant* FindParameter(const ValueArrayConstant* constant, UInt32 id)
{
    // The search goes by ID alone and a negative index means not found. Each reader below checks
    // the type itself, because the ID may belong to a parameter of another type.
    const SInt32 index = animation::FindValueIndex(constant, id);
    return index < 0 ? nullptr : &constant->m_ValueArray[UInt32(index)];
}

// False means the parameter could not be read, not that it is false: the setting itself comes back
// in value, which is left alone on failure. EvaluateTransition relies on the difference for its
// "if not" conditions.
bool ReadBool(const ValueArrayConstant* constant, const ValueArray* values, UInt32 id, bool& value)
{
    const ValueConstant* parameter = FindParameter(constant, id);
    // The constant's m_Index is a position within the values of its own type, so it is checked
    // against the bool count and not against the total number of parameters.
    if (parameter == nullptr || values == nullptr || parameter->m_Type != animation::kBoolType || parameter->m_Index >= values->m_BoolCount)
        return false;
    value = values->m_BoolValues.Get()[parameter->m_Index];
    return true;
}

// Accepts int parameters only, unlike ReadNumber. The value is handed over as a float because
// condition thresholds are floats.
bool ReadInt(const ValueArrayConstant* constant, const ValueArray* values, UInt32 id, float& value)
{
    const ValueConstant* parameter = FindParameter(constant, id);
    if (parameter == nullptr || values == nullptr || parameter->m_Type != animation::kInt32Type || parameter->m_Index >= values->m_IntCount)
        return false;
    value = float(values->m_IntValues.Get()[parameter->m_Index]);
    return true;
}

// An int (as a float) or a float parameter.
bool ReadNumber(const ValueArrayConstant* constant, const ValueArray* values, UInt32 id, float& value)
{
    const ValueConstant* parameter = FindParameter(constant, id);
    if (parameter == nullptr || values == nullptr)
        return false;
    // The type picks which array m_Index counts into: index 2 of an int parameter and index 2 of a
    // float parameter are different values. A type matching neither branch, or an index past its
    // array, falls through to false.
    if (parameter->m_Type == animation::kInt32Type && parameter->m_Index < values->m_IntCount)
    {
        value = float(values->m_IntValues.Get()[parameter->m_Index]);
        return true;
    }
    if (parameter->m_Type == animation::kFloatType && parameter->m_Index < values->m_FloatCount)
    {
        value = values->m_FloatValues.Get()[parameter->m_Index];
        return true;
    }
    return false;
}

// Yields 0 instead of reporting failure, since its caller fills a blend tree input and has to
// write something there. An int parameter also reads as 0, with no conversion.
float ReadFloat(const ValueArrayConstant* constant, const ValueArray* values, UInt32 id)
{
    const ValueConstant* parameter = FindParameter(constant, id);
    if (parameter == nullptr || values == nullptr || parameter->m_Type != animation::kFloatType || parameter->m_Index >= values->m_FloatCount)
        return 0.0f;
    return values->m_FloatValues.Get()[parameter->m_Index];
}

// A part of a transition elapsed over a span: a transition lasting 0 or less is over at once, where
// the quotient would be infinite, or NaN for an empty span, which never reaches 1.
float TransitionFraction(float span, float duration, float length = 1.0f)
{
    // With a span of 0.1 s, a duration of 0.25 and a source state 2 s long, the fraction is 0.1 /
    // (0.25 * 2) = 0.2. Callers whose span is already a part of the state's length leave length at
    // 1.
    return duration > 0.0f ? span / (duration * length) : 1.0f;
}

// Whether the exit time is passed between the previous and the current time this step, and by how
// much (k). A wrap past a whole cycle is tested on both sides of the wrap.
bool ExitTimePassed(float exitTime, float previousTime, float currentTime, float& k)
{
    // State times keep growing over the cycles, so 3.9 and 4.1 are first cut down to 0.9 and 0.1
    // to compare with an exit time inside one cycle.
    const float p = std::fmod(previousTime, 1.0f);
    const float c = std::fmod(currentTime, 1.0f);
    float pw = p;
    float cw = c;
    // The smaller current time shows that the cycle wrapped. From 0.9 to 0.1 the step is seen as
    // -0.1 to 0.1 on the new cycle and as 0.9 to 1.1 on the old one.
    if (p > c)
    {
        pw = p - 1.0f;
        cw = c + 1.0f;
    }
    // The start is excluded and the end included, so an exit time that one step lands on exactly
    // does not fire again in the next. After the wrap from 0.9 to 0.1, exit time 0.05 passes here
    // with k = 0.05.
    if (pw < exitTime && exitTime <= c)
    {
        k = c - exitTime;
        return true;
    }
    // The old cycle's side: with the same wrap, exit time 0.95 lies between 0.9 and 1.1, giving k
    // = 1.1 - 0.95 = 0.15. Without a wrap both tests are the same and the first one decides.
    if (p < exitTime && exitTime <= cw)
    {
        k = cw - exitTime;
        return true;
    }
    return false;
}

// The state index must be below m_StateMemoryCount; it is not tested here.
StateMemory& StateMemoryAt(StateMachineMemory& memory, UInt32 state)
{
    return *memory.m_StateMemoryArray.Get()[state].Get();
}

// Only the counts are reset. The entries beyond a count are stale and must not be read. The output
// needs at least motionSets sets.
void ClearCounts(StateOutput& output, UInt32 motionSets)
{
    for (UInt32 m = 0; m < motionSets; ++m)
        output.m_MotionSetOutputArray[m].m_Count = 0;
}

bool HasLeaves(const StateOutput& output, UInt32 motionSet)
{
    return output.m_MotionSetOutputArray[motionSet].m_Count != 0;
}

// Gives one record per motion set, each with five parallel arrays of capacity entries, or null
// with nothing left allocated.
MotionSetOutput* CreateMotionSetOutputs(UInt32 motionSets, UInt32 capacity, memory::Allocator& allocator)
{
    MotionSetOutput* sets = CreateBlobArray<MotionSetOutput>(allocator, motionSets, 4);
    if (sets == nullptr)
        return nullptr;
    bool made = true;
    // Stops at the first set that cannot be completed; within a set, the chain of && likewise
    // leaves the arrays after the failed one unmade.
    for (UInt32 m = 0; m < motionSets && made; ++m)
    {
        MotionSetOutput& set = sets[m];
        made = MakeArray(allocator, capacity, 4, set.m_LeafIndexArray) && MakeArray(allocator, capacity, 4, set.m_WeightArray) &&
               MakeArray(allocator, capacity, 1, set.m_ReverseArray) && MakeArray(allocator, capacity, 1, set.m_MirrorArray) &&
               MakeArray(allocator, capacity, 4, set.m_CycleOffsetArray);
    }
    if (made)
        return sets;
    // Goes over all the sets, including those the loop above never reached, so it depends on
    // CreateBlobArray giving records whose pointers start out null.
    for (UInt32 m = motionSets; m-- > 0;)
    {
        Free(allocator, sets[m].m_CycleOffsetArray);
        Free(allocator, sets[m].m_MirrorArray);
        Free(allocator, sets[m].m_ReverseArray);
        Free(allocator, sets[m].m_WeightArray);
        Free(allocator, sets[m].m_LeafIndexArray);
    }
    allocator.Deallocate(sets);
    return nullptr;
}

// Must be given the same set count as at creation, because the array does not carry its own. The
// arrays go before the records that point to them.
void DestroyMotionSetOutputs(MotionSetOutput* sets, UInt32 motionSets, memory::Allocator& allocator)
{
    if (sets == nullptr)
        return;
    for (UInt32 m = motionSets; m-- > 0;)
    {
        Free(allocator, sets[m].m_CycleOffsetArray);
        Free(allocator, sets[m].m_MirrorArray);
        Free(allocator, sets[m].m_ReverseArray);
        Free(allocator, sets[m].m_WeightArray);
        Free(allocator, sets[m].m_LeafIndexArray);
    }
    allocator.Deallocate(sets);
}

// One workspace per transition, in the same order as the constants, so an index is good for both.
// The array is handed out through workspaces, and the caller frees it.
bool MakeTransitionWorkspaces(const BlobArray<OffsetPtr<TransitionConstant>>& transitions, memory::Allocator& allocator,
                              TransitionWorkspace*& workspaces)
{
    if (!MakeArray(allocator, transitions.m_Count, 4, workspaces))
        return false;
    for (UInt32 t = 0; t < transitions.m_Count; ++t)
        workspaces[t].m_ConditionCount = transitions[t].Get()->m_ConditionConstantArray.m_Count;
    return true;
}
} // namespace

// ---- Records ----

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    StateMachineMemory* memory = CreateBlobRecord<StateMachineMemory>(allocator, 4);
    if (memory == nullptr)
        return nullptr;
    // The machine starts in its default state, with no transition set up here.
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    const UInt32 stateCount = constant.m_StateConstantArray.m_Count;
    OffsetPtr<StateMemory>* states = nullptr;
    float* weights = nullptr;
    // Until the array is stored in the record there is nothing else to release, so this path frees
    // the record alone. The later failures go through DestroyStateMachineMemory, which needs the
    // count and the array set together.
    if (!MakeArray(allocator, stateCount, 4, states))
    {
        allocator.Deallocate(memory);
        return nullptr;
    }
    memory->m_StateMemoryCount = stateCount;
    memory->m_StateMemoryArray.Set(states);
    if (!MakeArray(allocator, constant.m_MotionSetCount, 4, weights))
    {
        DestroyStateMachineMemory(memory, allocator);
        return nullptr;
    }
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    memory->m_MotionSetAutoWeightArray.Set(weights);
    // A failure partway leaves the remaining entries unset, and DestroyStateMachineMemory passes
    // over those that are null, so the full stateCount can already stand in the record.
    for (UInt32 s = 0; s < stateCount; ++s)
    {
        StateMemory* state = CreateBlobRecord<StateMemory>(allocator, 4);
        if (state == nullptr)
        {
            DestroyStateMachineMemory(memory, allocator);
            return nullptr;
        }
        states[s].Set(state);
    }
    return memory;
}

// Releases the state records before the array that holds their offsets, and the machine record
// last. It serves both finished records and those CreateStateMachineMemory gives up on.
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (OffsetPtr<StateMemory>* states = memory->m_StateMemoryArray.Get())
    {
        for (UInt32 s = memory->m_StateMemoryCount; s-- > 0;)
            Free(allocator, states[s].Get());
    }
    Free(allocator, memory->m_MotionSetAutoWeightArray.Get());
    Free(allocator, memory->m_StateMemoryArray.Get());
    allocator.Deallocate(memory);
}

StateWorkspace* CreateStateWorkspace(const StateConstant& constant, UInt32 capacity, memory::Allocator& allocator)
{
    StateWorkspace* workspace = CreateBlobRecord<StateWorkspace>(allocator, 4);
    if (workspace == nullptr)
        return nullptr;
    const UInt32 motionSets = constant.GetMotionSetCount();
    // The motion set count is stored before any array is made, because DestroyStateWorkspace takes
    // it from the record when creation fails further down.
    workspace->m_TransitionCount = constant.m_TransitionConstantArray.m_Count;
    workspace->m_MotionSetCount = motionSets;
    bool made = MakeTransitionWorkspaces(constant.m_TransitionConstantArray, allocator, workspace->m_TransitionWorkspaceArray) &&
                MakeArray(allocator, motionSets, 4, workspace->m_BlendTreeMemoryArray) &&
                MakeArray(allocator, motionSets, 4, workspace->m_BlendTreeOutputArray) &&
                MakeArray(allocator, motionSets, 4, workspace->m_BlendTreeWorkspaceArray);
    for (UInt32 m = 0; m < motionSets && made; ++m)
    {
        // A negative index marks a motion set for which this state has no blend tree. Its three
        // entries stay as the new array had them, and EvaluateStateBlendTrees skips the same sets,
        // so it never dereferences them.
        const SInt32 index = constant.m_BlendTreeConstantIndexArray[m];
        if (index < 0)
            continue;
        const animation::BlendTreeConstant& tree = *constant.m_BlendTreeConstantArray[UInt32(index)].Get();
        // Each pointer is stored in the workspace before it is tested, so whatever was made before
        // a failure can be found and destroyed.
        made = (workspace->m_BlendTreeMemoryArray[m] = animation::CreateBlendTreeMemory(tree, allocator)) != nullptr &&
               (workspace->m_BlendTreeOutputArray[m] = animation::CreateBlendTreeOutput(tree, capacity, allocator)) != nullptr &&
               (workspace->m_BlendTreeWorkspaceArray[m] = animation::CreateBlendTreeWorkspace(tree, allocator)) != nullptr;
    }
    if (!made)
    {
        DestroyStateWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (UInt32 m = workspace->m_MotionSetCount; m-- > 0;)
    {
        // The arrays are tested separately since creation may have stopped between them. The
        // entries are passed on untested, so the blend tree destroy functions must take the ones
        // of sets without a tree.
        if (workspace->m_BlendTreeWorkspaceArray != nullptr)
            animation::DestroyBlendTreeWorkspace(workspace->m_BlendTreeWorkspaceArray[m], allocator);
        if (workspace->m_BlendTreeOutputArray != nullptr)
            animation::DestroyBlendTreeOutput(workspace->m_BlendTreeOutputArray[m], allocator);
        if (workspace->m_BlendTreeMemoryArray != nullptr)
            animation::DestroyBlendTreeMemory(workspace->m_BlendTreeMemoryArray[m], allocator);
    }
    Free(allocator, workspace->m_BlendTreeWorkspaceArray);
    Free(allocator, workspace->m_BlendTreeOutputArray);
    Free(allocator, workspace->m_BlendTreeMemoryArray);
    Free(allocator, workspace->m_TransitionWorkspaceArray);
    allocator.Deallocate(workspace);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, UInt32 capacity, memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = CreateBlobRecord<StateMachineWorkspace>(allocator, 4);
    if (workspace == nullptr)
        return nullptr;
    const UInt32 stateCount = constant.m_StateConstantArray.m_Count;
    workspace->m_StateCount = stateCount;
    workspace->m_AnyStateTransitionCount = constant.m_AnyStateTransitionConstantArray.m_Count;
    // The state array comes first, as zero or more state workspaces are then put in it. If either
    // array fails, the loop below does not run at all.
    bool made = MakeArray(allocator, stateCount, 4, workspace->m_StateWorkspaceArray) &&
                MakeTransitionWorkspaces(constant.m_AnyStateTransitionConstantArray, allocator, workspace->m_AnyStateTransitionWorkspaceArray);
    for (UInt32 s = 0; s < stateCount && made; ++s)
        made = (workspace->m_StateWorkspaceArray[s] = CreateStateWorkspace(*constant.m_StateConstantArray[s].Get(), capacity, allocator)) != nullptr;
    if (!made)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The array may be missing although m_StateCount is already set, because the count is stored
    // before the array is asked for.
    if (workspace->m_StateWorkspaceArray != nullptr)
    {
        for (UInt32 s = workspace->m_StateCount; s-- > 0;)
            DestroyStateWorkspace(workspace->m_StateWorkspaceArray[s], allocator);
    }
    Free(allocator, workspace->m_AnyStateTransitionWorkspaceArray);
    Free(allocator, workspace->m_StateWorkspaceArray);
    allocator.Deallocate(workspace);
}

// Makes two sets of leaf arrays, one for the current state and one for the state being blended in.
// EvaluateStateMachine exchanges them when a transition ends, so both have the same size.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, UInt32 capacity, memory::Allocator& allocator)
{
    StateMachineOutput* output = CreateBlobRecord<StateMachineOutput>(allocator, 4);
    if (output == nullptr)
        return nullptr;
    const UInt32 motionSets = constant.m_MotionSetCount;
    output->m_MotionSetCount = motionSets;
    // A machine without motion sets is finished here; further down, a null array would be taken
    // for a failed allocation.
    if (motionSets == 0)
        return output;
    output->m_Current.m_MotionSetOutputArray = CreateMotionSetOutputs(motionSets, capacity, allocator);
    if (output->m_Current.m_MotionSetOutputArray != nullptr)
        output->m_Next.m_MotionSetOutputArray = CreateMotionSetOutputs(motionSets, capacity, allocator);
    // Covers both failures: if the first block was not made, the second was never tried and is
    // null as well.
    if (output->m_Next.m_MotionSetOutputArray == nullptr)
    {
        DestroyStateMachineOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyMotionSetOutputs(output->m_Next.m_MotionSetOutputArray, output->m_MotionSetCount, allocator);
    DestroyMotionSetOutputs(output->m_Current.m_MotionSetOutputArray, output->m_MotionSetCount, allocator);
    allocator.Deallocate(output);
}

// ---- Evaluation ----

const TransitionConstant* GetTransitionConstant(const StateMachineConstant& machine, const StateConstant& state, UInt32 id)
{
    // One ID names a transition from either list. IDs below kAnyStateTransitionBase are positions
    // in the state's own list; from the base on, they are positions in the machine's any-state
    // list, so base + 2 is its third entry. An ID past the end of its list gives null.
    const BlobArray<OffsetPtr<TransitionConstant>>& transitions =
        id >= kAnyStateTransitionBase ? machine.m_AnyStateTransitionConstantArray : state.m_TransitionConstantArray;
    const UInt32 index = id >= kAnyStateTransitionBase ? id - kAnyStateTransitionBase : id;
    return index < transitions.m_Count ? transitions[index].Get() : nullptr;
}

// Meaningful only while memory.m_InTransition is set, because m_TransitionId keeps its last value
// after a transition has ended.
bool IsTransitionAtomic(const StateMachineConstant& machine, const StateMachineMemory& memory)
{
    if (memory.m_CurrentStateIndex >= machine.m_StateConstantArray.m_Count)
        return false;
    const StateConstant& state = *machine.m_StateConstantArray[memory.m_CurrentStateIndex].Get();
    const TransitionConstant* transition = GetTransitionConstant(machine, state, memory.m_TransitionId);
    return transition != nullptr && transition->m_Atomic;
}

// Appends to the counts already in the output, so EvaluateState clears them first. Returns the
// duration of motion set 0 alone, or 0 if that set has no tree; this one length drives the time of
// the whole state.
float EvaluateStateBlendTrees(const StateConstant& constant, StateResult& result, StateWorkspace& workspace, const ValueArrayConstant* values,
                              const StateMachineInput& input, float weightScale)
{
    float duration = 0.0f;
    const bool reverse = constant.m_Speed < 0.0f;
    for (UInt32 m = 0; m < constant.GetMotionSetCount(); ++m)
    {
        const SInt32 index = constant.m_BlendTreeConstantIndexArray[m];
        if (index < 0)
            continue;
        const animation::BlendTreeConstant& tree = *constant.m_BlendTreeConstantArray[UInt32(index)].Get();
        animation::BlendTreeMemory& treeMemory = *workspace.m_BlendTreeMemoryArray[m];
        animation::BlendTreeOutput& treeOutput = *workspace.m_BlendTreeOutputArray[m];

        // The tree's parameters from the machine's (0 for those the machine lacks).
        const ValueArrayConstant* events = tree.m_BlendEventArrayConstant.Get();
        ValueArray* treeValues = treeMemory.m_ValueArray.Get();
        for (UInt32 e = 0; events != nullptr && treeValues != nullptr && e < events->m_ValueArray.m_Count; ++e)
        {
            const ValueConstant& event = events->m_ValueArray[e];
            // Only float inputs are filled. They must be in place before EvaluateBlendTree, which
            // runs on treeMemory.
            if (event.m_Type == animation::kFloatType && event.m_Index < treeValues->m_FloatCount)
                treeValues->m_FloatValues.Get()[event.m_Index] = ReadFloat(values, input.m_Values, event.m_ID);
        }
        animation::EvaluateBlendTree(tree, treeMemory, treeOutput, *workspace.m_BlendTreeWorkspaceArray[m]);

        // The weighted leaves in tree order, matched forward through the state's leaf IDs: a clip not
        // found there drops its entry and, the search having reached the end, every later one.
        MotionSetOutput& set = result.m_Output->m_MotionSetOutputArray[m];
        const LeafInfoConstant& leaves = constant.m_LeafInfoArray.Get()[m];
        UInt32 search = 0;
        // The leaf list ends at the first clip ID of ~0u or, when it is full, at the capacity.
        for (UInt32 i = 0; i < treeOutput.m_Capacity && treeOutput.m_Leaves[i].m_ClipID != ~0u; ++i)
        {
            const animation::WeightedLeaf& leaf = treeOutput.m_Leaves[i];
            // The entry is written before its clip is looked up and counts only once m_Count moves
            // on. A dropped leaf is thus simply overwritten by the next one, and c never runs
            // ahead of i.
            const UInt32 c = set.m_Count;
            set.m_WeightArray[c] = leaf.m_Weight * weightScale;
            // Two reversals cancel out: a reversed leaf in a state of negative speed plays
            // forward. Mirroring on the next line works the same way.
            set.m_ReverseArray[c] = leaf.m_Reverse != reverse;
            set.m_MirrorArray[c] = leaf.m_Mirror != constant.m_Mirror;
            set.m_CycleOffsetArray[c] = constant.m_CycleOffset + leaf.m_CycleOffset;
            // With IDs 4, 9, 12 and leaves 4, 12, the leaf indices are m_IndexOffset + 0 and + 2.
            // Stepping past each match lets a clip listed twice match its second place the second
            // time.
            while (search < leaves.m_IDArray.m_Count && leaves.m_IDArray[search] != leaf.m_ClipID)
                ++search;
            if (search < leaves.m_IDArray.m_Count)
            {
                set.m_LeafIndexArray[c] = SInt32(leaves.m_IndexOffset + search);
                set.m_Count = c + 1;
                ++search;
            }
        }
        if (m == 0)
            duration = treeOutput.m_Duration;
    }
    return duration;
}

void EvaluateState(const ValueArrayConstant* values, const StateConstant& constant, const StateMachineInput& input, StateResult& result,
                   StateMemory& memory, StateWorkspace& workspace)
{
    StateOutput& output = *result.m_Output;
    ClearCounts(output, constant.GetMotionSetCount());
    output.m_IKOnFeet = constant.m_IKOnFeet;
    const float duration = EvaluateStateBlendTrees(constant, result, workspace, values, input, 1.0f);
    result.m_Duration = duration;
    // State time counts in cycles, not seconds: 0.1 s of a 2 s state is a step of 0.05. Where the
    // duration is 0 there is nothing to divide by, and the seconds are used as they are.
    const float step = duration != 0.0f ? input.m_DeltaTime / duration : input.m_DeltaTime;
    // A negative speed reverses the leaves, not the time.
    if (input.m_ForceStateTime)
    {
        output.m_StateTime = input.m_StateTime;
        output.m_PreviousStateTime = input.m_StateTime - step;
    }
    else
    {
        output.m_StateTime = memory.m_PreviousTime + step * std::fabs(constant.m_Speed);
        output.m_PreviousStateTime = memory.m_PreviousTime;
    }
    // The next step continues from here, also after a forced time, so the state does not jump back
    // once forcing stops.
    memory.m_PreviousTime = output.m_StateTime;
    memory.m_Duration = duration;
}

// All conditions must hold. The times in the output are of use only if m_DoTransition is true,
// since they are filled in even when a later condition fails.
void EvaluateTransition(const TransitionConstant& constant, const TransitionInput& input, TransitionOutput& output, const ValueArrayConstant* values)
{
    const BlobArray<OffsetPtr<ConditionConstant>>& conditions = constant.m_ConditionConstantArray;
    // A transition with no conditions never starts.
    output.m_DoTransition = conditions.m_Count != 0;
    output.m_TransitionDuration = constant.m_TransitionDuration;
    output.m_TransitionOffset = constant.m_TransitionOffset;
    output.m_TransitionStartTime = 0.0f;
    output.m_NextStateStartTime = constant.m_TransitionOffset;
    for (UInt32 i = 0; i < conditions.m_Count && output.m_DoTransition; ++i)
    {
        const ConditionConstant& condition = *conditions[i].Get();
        bool holds = false;
        bool flag = false;
        float value = 0.0f;
        switch (condition.m_ConditionMode)
        {
            case kConditionModeIf: holds = ReadBool(values, input.m_Values, condition.m_EventID, flag) && flag; break;
            // A parameter that is missing or not a bool fails this condition too, so it does not
            // count as false.
            case kConditionModeIfNot: holds = ReadBool(values, input.m_Values, condition.m_EventID, flag) && !flag; break;
            case kConditionModeGreater:
                holds = ReadNumber(values, input.m_Values, condition.m_EventID, value) && value > condition.m_EventThreshold;
                break;
            case kConditionModeLess:
                holds = ReadNumber(values, input.m_Values, condition.m_EventID, value) && value < condition.m_EventThreshold;
                break;
            // Equality is for int parameters only; a float parameter makes both this and the "not
            // equal" condition fail.
            case kConditionModeEquals:
                holds = ReadInt(values, input.m_Values, condition.m_EventID, value) && value == condition.m_EventThreshold;
                break;
            case kConditionModeNotEqual:
                holds = ReadInt(values, input.m_Values, condition.m_EventID, value) && value != condition.m_EventThreshold;
                break;
            case kConditionModeExitTime:
            {
                float k = 0.0f;
                holds = ExitTimePassed(condition.m_ExitTime, input.m_PreviousTime, input.m_CurrentTime, k);
                if (holds)
                {
                    // The overshoot counts as transition time already spent. From 0.85 to 0.95
                    // with exit time 0.9, k is 0.05; a duration of 0.25 then starts at 0.05 / 0.25
                    // = 0.2, and an offset of 0.1 starts the next state at 0.15.
                    output.m_TransitionStartTime = TransitionFraction(k, output.m_TransitionDuration);
                    output.m_NextStateStartTime = k + output.m_TransitionOffset;
                }
                break;
            }
            default: break;
        }
        output.m_DoTransition = holds;
    }
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    output.m_BlendFactor = 0.0f;
    ClearCounts(output.m_Current, output.m_MotionSetCount);
    ClearCounts(output.m_Next, output.m_MotionSetCount);
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    const UInt32 motionSets = std::min(memory.m_MotionSetCount, output.m_MotionSetCount);
    if (constant.m_StateConstantArray.m_Count == 0)
    {
        for (UInt32 m = 0; m < memory.m_MotionSetCount; ++m)
            autoWeights[m] = 0.0f;
        return;
    }

    const ValueArrayConstant* values = memory.m_ValuesConstant.Get();
    // Must be below the state count, as the state's constant, memory and workspace are all taken
    // by this index.
    const UInt32 currentIndex = memory.m_CurrentStateIndex;
    const StateConstant& current = *constant.m_StateConstantArray[currentIndex].Get();
    StateResult currentResult{0.0f, &output.m_Current};
    // The current state goes first: exit time conditions compare its new and previous times, and
    // its duration later scales the transition.
    EvaluateState(values, current, input, currentResult, StateMemoryAt(memory, currentIndex), *workspace.m_StateWorkspaceArray[currentIndex]);
    const float duration = currentResult.m_Duration;
    const TransitionInput transitionInput{input.m_Values, output.m_Current.m_StateTime, duration, output.m_Current.m_StateTime,
                                          output.m_Current.m_PreviousStateTime};
    for (UInt32 m = 0; m < motionSets; ++m)
        autoWeights[m] = HasLeaves(output.m_Current, m) ? 1.0f : 0.0f;

    // Which transitions may start: all of them when idle; none while an atomic one runs; else only
    // those before the running one (any-state transitions coming before the state's own).
    const bool wasInTransition = memory.m_InTransition;
    const BlobArray<OffsetPtr<TransitionConstant>>& anyState = constant.m_AnyStateTransitionConstantArray;
    const BlobArray<OffsetPtr<TransitionConstant>>& own = current.m_TransitionConstantArray;
    UInt32 anyStateLimit = anyState.m_Count;
    UInt32 ownLimit = own.m_Count;
    if (wasInTransition)
    {
        const UInt32 id = memory.m_TransitionId;
        const TransitionConstant* running = GetTransitionConstant(constant, current, id);
        // The limits leave out the running transition itself, so it cannot restart while its
        // conditions still hold. With the state's own transition 2 running, every any-state
        // transition and own transitions 0 and 1 may cut in; with any-state transition 2 running,
        // only any-state 0 and 1 may.
        if (running != nullptr && running->m_Atomic)
            anyStateLimit = ownLimit = 0;
        else if (id >= kAnyStateTransitionBase)
        {
            anyStateLimit = std::min(anyStateLimit, id - kAnyStateTransitionBase);
            ownLimit = 0;
        }
        else
            ownLimit = std::min(ownLimit, id);
    }
    // Takes the first transition that fires and looks no further, so list order is priority. The
    // ID it stores is the one GetTransitionConstant resolves.
    const auto tryTransitions = [&](const BlobArray<OffsetPtr<TransitionConstant>>& transitions, UInt32 limit, UInt32 idBase) {
        for (UInt32 t = 0; t < limit; ++t)
        {
            const TransitionConstant& transition = *transitions[t].Get();
            TransitionOutput result{};
            EvaluateTransition(transition, transitionInput, result, values);
            if (!result.m_DoTransition)
                continue;
            memory.m_InTransition = true;
            memory.m_NextStateIndex = transition.m_DestinationState;
            memory.m_TransitionId = idBase + t;
            memory.m_TransitionDuration = result.m_TransitionDuration;
            memory.m_TransitionOffset = result.m_TransitionOffset;
            memory.m_TransitionTime = result.m_TransitionStartTime;
            // Sets where the destination state begins. It has to come before that state's
            // EvaluateState call below, which advances from m_PreviousTime.
            StateMemoryAt(memory, transition.m_DestinationState).m_PreviousTime = result.m_NextStateStartTime;
            memory.m_InInterruptedTransition = wasInTransition;
            return true;
        }
        return false;
    };
    // The state's own transitions are tried only if no any-state transition fired; otherwise a
    // second one would overwrite the first in memory.
    if (!tryTransitions(anyState, anyStateLimit, kAnyStateTransitionBase))
        tryTransitions(own, ownLimit, 0);
    // Idle: the blend factor of 0 and the empty next output set at the top stand as the result.
    if (!memory.m_InTransition)
        return;

    // The transition's duration is a part of the source state's length.
    if (wasInTransition)
        memory.m_TransitionTime += TransitionFraction(input.m_DeltaTime, memory.m_TransitionDuration, duration != 0.0f ? duration : 1.0f);
    // Only the output is clamped. m_TransitionTime may pass 1, which the end test below looks for.
    output.m_BlendFactor = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);

    const UInt32 nextIndex = memory.m_NextStateIndex;
    StateResult nextResult{0.0f, &output.m_Next};
    EvaluateState(values, *constant.m_StateConstantArray[nextIndex].Get(), input, nextResult, StateMemoryAt(memory, nextIndex),
                  *workspace.m_StateWorkspaceArray[nextIndex]);
    for (UInt32 m = 0; m < motionSets; ++m)
    {
        const bool inCurrent = HasLeaves(output.m_Current, m);
        const bool inNext = HasLeaves(output.m_Next, m);
        // A motion set with leaves on one side only fades as a whole: at a blend factor of 0.3 it
        // gets 0.3 if only the next state has leaves, 0.7 if only the current one does. With
        // leaves on both sides it keeps the 1 set earlier, and with none the 0.
        if (!inCurrent && inNext)
            autoWeights[m] = output.m_BlendFactor;
        else if (inCurrent && !inNext)
            autoWeights[m] = 1.0f - output.m_BlendFactor;
    }

    // Runs after the weights are set, so they are taken at a blend factor of 1: a set found only
    // in the next state ends at 1, one found only in the old state at 0. That fits the next state
    // as the new current one.
    if (memory.m_TransitionTime >= 1.0f)
    {
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionDuration = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        // The new current state carries on from its own StateMemory, which EvaluateState has just
        // advanced, so its time does not restart.
        memory.m_CurrentStateIndex = nextIndex;
        memory.m_InInterruptedTransition = false;
        // The next state's results become the current output within this same step. The old array
        // is kept aside and given to m_Next; if both outputs held one array, it would be freed
        // twice and the other lost.
        MotionSetOutput* former = output.m_Current.m_MotionSetOutputArray;
        output.m_Current = output.m_Next;
        output.m_Next.m_MotionSetOutputArray = former;
        if (output.m_MotionSetCount != 0)
            former[0].m_Count = 0;
        // The finished state now stands alone in m_Current, so nothing of m_Next may be blended
        // in.
        output.m_BlendFactor = 0.0f;
    }
}
} // namespace statemachine
} // namespace vorrant
