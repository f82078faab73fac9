#pragma once
// State machines as a controller's constant keeps them: states with their transitions, per-motion-
// set blend trees and leaf tables, transitions with their conditions, and the any-state
// transitions.

#include "Runtime/Animation/vorrant/statemachine/BlendTree.h"

namespace vorrant
{
namespace statemachine
{
struct ConditionConstant
{
    UInt32 m_ConditionMode = 1;
    UInt32 m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static constexpr size_t kStreamSize = 16;
    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_ConditionMode, "m_ConditionMode", "UInt32");
        transfer.TransferWithTypeString(m_EventID, "m_EventID", "UInt32");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};

struct TransitionConstant
{
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    UInt32 m_DestinationState = 0;
    UInt32 m_ID = 0;
    UInt32 m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_Atomic = true;

    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionConstantArray, "m_ConditionConstantArray");
        transfer.TransferWithTypeString(m_DestinationState, "m_DestinationState", "UInt32");
        transfer.TransferWithTypeString(m_ID, "m_ID", "UInt32");
        transfer.TransferWithTypeString(m_UserID, "m_UserID", "UInt32");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_Atomic, "m_Atomic");
        transfer.Align();
    }
};

struct LeafInfoConstant
{
    BlobArray<UInt32> m_IDArray;
    UInt32 m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_IDArray, "m_IDArray");
        transfer.TransferWithTypeString(m_IndexOffset, "m_IndexOffset", "UInt32");
    }
};

// m_LeafInfoArray shares the count of m_BlendTreeConstantIndexArray: one entry per motion set.
struct StateConstant
{
    BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    BlobArray<SInt32> m_BlendTreeConstantIndexArray;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    BlobArray<OffsetPtr<animation::BlendTreeConstant>> m_BlendTreeConstantArray;
    UInt32 m_ID = 0;
    UInt32 m_TagID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    UInt32 GetMotionSetCount() const { return m_BlendTreeConstantIndexArray.m_Count; }

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_TransitionConstantArray, "m_TransitionConstantArray");
        transfer.Transfer(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TransferBlobArray(transfer, m_BlendTreeConstantIndexArray.m_Count, m_LeafInfoArray, "m_LeafInfoArray", true);
        transfer.Transfer(m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.TransferWithTypeString(m_ID, "m_ID", "UInt32");
        transfer.TransferWithTypeString(m_TagID, "m_TagID", "UInt32");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
    }
};

struct StateMachineConstant
{
    BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    UInt32 m_DefaultState = 0;
    UInt32 m_MotionSetCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateConstantArray, "m_StateConstantArray");
        transfer.Transfer(m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
        transfer.TransferWithTypeString(m_DefaultState, "m_DefaultState", "UInt32");
        transfer.TransferWithTypeString(m_MotionSetCount, "m_MotionSetCount", "UInt32");
    }
};

// Stores the resolved address of every state, of every transition of each state and of every
// condition of those transitions; any-state transitions are not visited. Main thread, after a load.
void StateMachineConstantAfterLoad(StateMachineConstant& constant);

// ---- Evaluation ----
//
// Times are normalized: 1.0 is one length of the state's motion. One step per animator update; a
// machine's records are touched by one thread at a time and the step allocates nothing.

// Any-state transitions are identified by this base plus their index; state transitions by index.
const UInt32 kAnyStateTransitionBase = 20000;

struct StateMemory
{
    float m_PreviousTime = 0.0f;  // the state's normalized time as of its last evaluation
    float m_Duration = 0.0f;      // seconds
};

// What carries over from one step to the next (part of the animator's memory tree).
struct StateMachineMemory
{
    UInt32 m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    UInt32 m_StateMemoryCount = 0;
    OffsetPtr<OffsetPtr<StateMemory>> m_StateMemoryArray;
    OffsetPtr<animation::ValueArrayConstant> m_ValuesConstant;
    UInt32 m_CurrentStateIndex = 0;
    UInt32 m_NextStateIndex = 0;
    UInt32 m_TransitionId = 0;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
};

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;  // seconds
    const animation::ValueArray* m_Values = nullptr;
    bool m_ForceStateTime = false;
    float m_StateTime = 0.0f;
};

// The weighted leaves of one motion set; every array has the output's capacity. A leaf index is the
// leaf's position in the layer's leaf table.
struct MotionSetOutput
{
    UInt32 m_Count;
    SInt32* m_LeafIndexArray;
    float* m_WeightArray;
    bool* m_ReverseArray;
    bool* m_MirrorArray;
    float* m_CycleOffsetArray;
};

struct StateOutput
{
    MotionSetOutput* m_MotionSetOutputArray;  // one per motion set of the machine
    float m_StateTime;
    float m_PreviousStateTime;
    bool m_IKOnFeet;
};

struct StateMachineOutput
{
    float m_BlendFactor;  // 0 when not in transition
    StateOutput m_Current;
    StateOutput m_Next;
    UInt32 m_MotionSetCount;
};

// Per transition: its condition count (not read by the step).
struct TransitionWorkspace
{
    UInt32 m_ConditionCount;
};

// Per motion set entries are null where the state has no blend tree for it.
struct StateWorkspace
{
    TransitionWorkspace* m_TransitionWorkspaceArray;
    animation::BlendTreeMemory** m_BlendTreeMemoryArray;
    animation::BlendTreeOutput** m_BlendTreeOutputArray;
    animation::BlendTreeWorkspace** m_BlendTreeWorkspaceArray;
    UInt32 m_TransitionCount;
    UInt32 m_MotionSetCount;
};

struct StateMachineWorkspace
{
    StateWorkspace** m_StateWorkspaceArray;
    UInt32 m_StateCount;
    TransitionWorkspace* m_AnyStateTransitionWorkspaceArray;
    UInt32 m_AnyStateTransitionCount;
};

// A state's evaluation, on the stack during a step.
struct StateResult
{
    float m_Duration;  // seconds
    StateOutput* m_Output;
};

struct TransitionInput
{
    const animation::ValueArray* m_Values;
    float m_StateTime;
    float m_StateDuration;
    float m_CurrentTime;
    float m_PreviousTime;
};

struct TransitionOutput
{
    bool m_DoTransition;
    float m_TransitionStartTime;  // fraction of the transition already elapsed
    float m_NextStateStartTime;
    float m_TransitionDuration;
    float m_TransitionOffset;
};

// Condition codes of ConditionConstant::m_ConditionMode; any other code fails.
enum ConditionMode
{
    kConditionModeIf = 1,
    kConditionModeIfNot = 2,
    kConditionModeGreater = 3,
    kConditionModeLess = 4,
    kConditionModeExitTime = 5,
    kConditionModeEquals = 6,
    kConditionModeNotEqual = 7,
};

// Records on the runtime allocator, zeroed. Each creator returns null and leaves nothing allocated
// when the allocator refuses; destroys accept null and free in the reverse order. The capacity is the
// most leaves one motion set lists at once.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, UInt32 capacity, memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
StateWorkspace* CreateStateWorkspace(const StateConstant& constant, UInt32 capacity, memory::Allocator& allocator);
void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, UInt32 capacity, memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

// One step: the current state's time, the transition search (any-state transitions first), the
// running transition and the next state, the blend factor and the motion sets' automatic weights.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace);
// One state into result.m_Output, advancing the state's time in its memory.
void EvaluateState(const animation::ValueArrayConstant* values, const StateConstant& constant, const StateMachineInput& input,
                   StateResult& result, StateMemory& memory, StateWorkspace& workspace);
// The state's blend trees into its motion sets (weights scaled by weightScale); the duration of
// motion set 0's tree in seconds, 0 without one.
float EvaluateStateBlendTrees(const StateConstant& constant, StateResult& result, StateWorkspace& workspace,
                              const animation::ValueArrayConstant* values, const StateMachineInput& input, float weightScale);
// Whether every condition holds (a transition without conditions never fires), with the times the
// transition starts at. A duration of 0 or less makes the transition complete at once.
void EvaluateTransition(const TransitionConstant& constant, const TransitionInput& input, TransitionOutput& output,
                        const animation::ValueArrayConstant* values);
// The transition of that ID out of the state; null when there is none.
const TransitionConstant* GetTransitionConstant(const StateMachineConstant& machine, const StateConstant& state, UInt32 id);
// Whether the transition being run out of the current state is atomic (false when there is none).
bool IsTransitionAtomic(const StateMachineConstant& machine, const StateMachineMemory& memory);

// The first fault of a machine (missing records or arrays, a default or destination state outside
// the states, per-state motion sets not matching the machine's count, blend-tree indices outside
// the state's trees, leaf offsets past the machine's leaf table, a fault of a tree).
std::string CheckStateMachine(const StateMachineConstant* machine, const std::string& prefix);
} // namespace statemachine
} // namespace vorrant
