#pragma once
// A controller's constant: one layer record per layer (its state machine and motion set, body and
// skeleton masks, name ID and blending mode), the state machines, the parameters and their default
// values. One blob in the controller's chained allocator.

#include "Runtime/Animation/vorrant/human/Human.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"

#include <string>

namespace vorrant
{
namespace animation
{
struct HumanLayerConstant
{
    UInt32 m_StateMachineIndex = 0;
    UInt32 m_StateMachineMotionSetIndex = 0;
    human::HumanPoseMask m_BodyMask;
    OffsetPtr<skeleton::SkeletonMask> m_SkeletonMask;
    UInt32 m_Binding = 0;
    SInt32 m_LayerBlendingMode = 0;
    bool m_IKPass = true;

    static const char* GetTypeString() { return "HumanLayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_StateMachineIndex, "m_StateMachineIndex", "UInt32");
        transfer.TransferWithTypeString(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex", "UInt32");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
        transfer.TransferWithTypeString(m_Binding, "m_Binding", "UInt32");
        transfer.TransferWithTypeString(m_LayerBlendingMode, "(int&)m_LayerBlendingMode", "int");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Align();
    }
};

struct ControllerConstant
{
    BlobArray<OffsetPtr<HumanLayerConstant>> m_HumanLayerArray;
    BlobArray<OffsetPtr<statemachine::StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_HumanLayerArray, "m_HumanLayerArray");
        transfer.Transfer(m_StateMachineArray, "m_StateMachineArray");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }
};

// The first field that the runtime could not use safely, as a path
// ("m_StateMachineArray[0].m_DefaultState"); empty when the constant is sound.
std::string CheckControllerConstant(const ControllerConstant& constant);
// Stores the resolved address of every layer and state machine (and the machines' own pass).
// Main thread, after a load.
void ControllerConstantAfterLoad(ControllerConstant& constant);
} // namespace animation
} // namespace vorrant
