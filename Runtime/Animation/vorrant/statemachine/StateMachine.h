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

// The after-load pass of a machine's resolved addresses. Nothing yet: the state machine
// evaluation brings its walk.
void StateMachineConstantAfterLoad(StateMachineConstant& constant);

// The first fault of a machine (missing records or arrays, a default or destination state outside
// the states, per-state motion sets not matching the machine's count, blend-tree indices outside
// the state's trees, leaf offsets past the machine's leaf table, a fault of a tree).
std::string CheckStateMachine(const StateMachineConstant* machine, const std::string& prefix);
} // namespace statemachine
} // namespace vorrant
