#pragma once
// What one animator carries from frame to frame: the avatar's root and feet frames, and through the
// controller memory its state machines, layer weights and masks, the per-layer blended results
// kept while a transition is interrupted, and the parameter values. Links are offset pointers, so
// that the whole tree can be written as one relocatable blob and used in place after a copy.
// Records live on the animator's runtime allocator; touched by that animator's steps only.

#include "Runtime/Animation/vorrant/animation/AvatarConstant.h"
#include "Runtime/Animation/vorrant/animation/ControllerConstant.h"

class BlobWriter;

namespace vorrant
{
namespace animation
{
struct BlendingState
{
    OffsetPtr<human::HumanPose> m_Pose;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
    OffsetPtr<UInt32> m_SkeletonPoseMask;  // one flag word per node of m_SkeletonPose
    math::xform m_DX;
    math::xform m_TargetX;
    math::xform m_PrevLeftFootX;
    math::xform m_PrevRightFootX;
    float m_GravityWeight = 0.0f;
    float m_BlendFactor = 0.0f;
    OffsetPtr<ValueArrayConstant> m_AdditionalValueConstant;
    OffsetPtr<ValueArray> m_AdditionalValue;
    OffsetPtr<SInt32> m_AdditionalValueIndexArray;
    UInt32 m_AdditionalValueCount = 0;
};

struct ControllerMemory
{
    UInt32 m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<statemachine::StateMachineMemory>> m_StateMachineMemory;
    UInt32 m_HumanLayerCount = 0;
    OffsetPtr<BlendingState> m_InteruptedTransitionsBlendingStateArray;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<OffsetPtr<skeleton::SkeletonMask>> m_LayerSkeletonMask;  // null entry: the layer keeps every node
    UInt32 m_AdditionalCount = 0;
    OffsetPtr<bool> m_IsAdditionalArray;  // per controller value: driven by a bound clip's curve
    OffsetPtr<ValueArray> m_Values;
};

struct alignas(16) AvatarMemory
{
    OffsetPtr<ControllerMemory> m_ControllerMemory;
    math::xform m_AvatarX;
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
};

// One record with its initial values; destroy frees that block only (not the controller memory it
// points to). Null when the allocator refuses.
AvatarMemory* CreateAvatarMemory(const AvatarConstant* avatar, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);

// The tree for the controller: one state machine memory per machine, one blending state per layer
// (its human pose, a pose of the avatar's skeleton and its flag words, its value array), layer
// weights 0, no layer masks yet, the parameters at their defaults. Allocation is taken to succeed
// (the runtime allocator reports exhaustion); a refused part stays null, which the destroy skips.
ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar, memory::Allocator& allocator);
// Frees what the creator made, never the constants nor the layer masks (the animator's).
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);

// The whole tree below the avatar memory as one blob on a host-layout writer (the root "Base"):
// every record and array reached, whole, and the value constants it refers to, each in a block of
// its own. A copy of the blob at a 16-aligned address is an AvatarMemory with its own tree.
void TransferAvatarMemory(BlobWriter& writer, const AvatarMemory& memory);
} // namespace animation
} // namespace vorrant
