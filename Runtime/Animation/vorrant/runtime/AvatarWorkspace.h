#pragma once
// The records of one animator that carry no state between frames: the input the animator writes
// before each evaluation, the output the evaluation fills, the scratch workspaces, and the
// per-layer, per-leaf tables tying every leaf clip to its clip data, clip memory and clip output.
// All sized once from the constants, so that an evaluation allocates nothing. Plain pointers; on
// the animator's runtime allocator; touched by that animator's steps only.
//
// Allocation is taken to succeed (the runtime allocator reports exhaustion): a refused part stays
// null, every destroy skips null parts and accepts a null record, and frees exactly what its
// creator made (never the constants, nor records that a field merely points to).

#include "Runtime/Animation/vorrant/animation/ClipEvaluation.h"
#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"

namespace vorrant
{
namespace animation
{
struct AvatarInput
{
    float m_DeltaTime = 0.0f;  // seconds, times the animator's speed
    SInt32 m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_ForceStateTime = false;
    float m_StateTime = 0.0f;
    bool m_LayersAffectMassCenter = false;
};

struct alignas(16) AvatarOutput
{
    human::HumanPose m_HumanPose;
    human::HumanPose m_IKPose;
    skeleton::SkeletonPose* m_SkeletonPose = nullptr;
    math::xform m_DX;
    math::xform m_TargetX;
    float m_GravityWeight = 0.0f;
};

struct ControllerWorkspace;

struct alignas(16) AvatarWorkspace
{
    skeleton::SkeletonPose* m_AvatarSkeletonPose0 = nullptr;
    skeleton::SkeletonPose* m_AvatarSkeletonPose1 = nullptr;
    skeleton::SkeletonPose* m_AvatarSkeletonPose2 = nullptr;
    UInt32* m_NodeFlags = nullptr;  // one word per avatar skeleton node
    // Null unless the avatar has a human whose skeleton has a node.
    skeleton::SkeletonPose* m_HumanSkeletonPose0 = nullptr;
    skeleton::SkeletonPose* m_HumanSkeletonPose1 = nullptr;
    skeleton::SkeletonPose* m_HumanSkeletonPose2 = nullptr;
    ControllerWorkspace* m_ControllerWorkspace = nullptr;  // not owned
    math::xform m_PredictedAvatarX;
    math::float4 m_FeetSpeeds;
    bool m_IKRequested = false;
};

// One blending slot per entry of every array (the fields of a BlendingState side by side).
struct BlendingWorkspace
{
    human::HumanPose** m_PoseArray;
    skeleton::SkeletonPose** m_SkeletonPoseArray;
    UInt32** m_SkeletonPoseMaskArray;
    math::xform* m_DXArray;
    math::xform* m_TargetXArray;
    math::xform* m_PrevLeftFootXArray;
    math::xform* m_PrevRightFootXArray;
    float* m_GravityWeightArray;
    float* m_BlendFactorArray;
    const ValueArrayConstant** m_AdditionalValueConstantArray;
    ValueArray** m_AdditionalValueArray;
    SInt32** m_AdditionalValueIndexArrays;
    UInt32* m_AdditionalValueCountArray;
    UInt32 m_Count;
};

struct alignas(16) LeafOutput
{
    ClipOutput* m_ClipOutput = nullptr;
    human::HumanPose m_Pose;
    math::xform m_X0;
    math::xform m_X1;
    math::xform m_X2;
    math::xform m_X3;
    math::xform m_X4;
    math::xform m_X5;
    math::xform m_X6;
    float m_NormalizedTime = 0.0f;
};

struct LeafMemory
{
    ClipMemory* m_ClipMemory;
    human::HumanPose* m_ReferencePose;              // additive layers on a human avatar only
    skeleton::SkeletonPose* m_ReferenceSkeletonPose;  // additive layers only
};

struct ControllerWorkspace
{
    statemachine::StateMachineWorkspace** m_StateMachineWorkspace;
    statemachine::StateMachineOutput** m_StateMachineOutput;
    ValueArray* m_Values;
    float* m_ValueScratch;  // one factor per controller value
    UInt32 m_StateMachineCount;
    UInt32 m_LayerCount;
    LeafOutput*** m_LeafOutputs;  // per layer, one entry per leaf (filled by the leaf binding; not owned)
    BlendingWorkspace* m_BlendingWorkspace;
    bool m_IKPassFlag;
    bool m_WriteTransformsFlag;
};

struct LeafClipEntry
{
    const ClipMuscleConstant* m_Clip;  // null when the clip is missing or has no curves
    UInt32 m_ClipSize;
};

struct LeafClipTable
{
    LeafClipEntry** m_LayerEntries;  // per layer, one entry per leaf
    UInt32 m_LayerCount;
};

struct LeafMemoryTable
{
    LeafMemory*** m_LayerEntries;  // per layer, one entry per leaf (null for a missing clip; not owned)
    UInt32 m_LayerCount;
};

// The number of leaves of a layer: over the states of its machine, the leaf IDs of the layer's
// motion set; 0 without state machines.
UInt32 GetLayerLeafCount(const ControllerConstant& controller, UInt32 layer);
// Twice the most leaves any blend tree of any layer's machine blends at once, at least 2: the most
// leaves one layer weights, current and next state together.
UInt32 GetBlendingCount(const ControllerConstant& controller);

AvatarInput* CreateAvatarInput(const AvatarConstant* avatar, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);
// Destroy leaves m_ControllerWorkspace alone.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
// With the state machine workspaces and outputs and the blending workspace, all sized by the
// blending count; destroy leaves the leaf outputs alone (the leaf unbinding frees them).
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
BlendingWorkspace* CreateBlendingWorkspace(UInt32 count, const AvatarConstant& avatar, memory::Allocator& allocator);
void DestroyBlendingWorkspace(BlendingWorkspace* workspace, memory::Allocator& allocator);
LeafClipTable* CreateLeafClipTable(const ControllerConstant& controller, memory::Allocator& allocator);
void DestroyLeafClipTable(LeafClipTable* table, memory::Allocator& allocator);
// Destroy leaves the leaf memories alone.
LeafMemoryTable* CreateLeafMemoryTable(const ControllerConstant& controller, memory::Allocator& allocator);
void DestroyLeafMemoryTable(LeafMemoryTable* table, memory::Allocator& allocator);
// What the leaf binding asks of a leaf's memory: additive layers (blending mode 1) keep a reference
// pose of the avatar skeleton, and on an avatar with a human (a human skeleton with a node) a
// reference human pose.
bool LeafWantsReferencePose(const HumanLayerConstant& layer, const AvatarConstant& avatar);
const skeleton::Skeleton* LeafReferenceSkeleton(const HumanLayerConstant& layer, const AvatarConstant& avatar);
// A reference human pose when asked, a reference pose of the skeleton when one is given.
LeafMemory* CreateLeafMemory(const ClipMuscleConstant& clip, bool referencePose, const skeleton::Skeleton* referenceSkeleton,
                             memory::Allocator& allocator);
void DestroyLeafMemory(LeafMemory* memory, memory::Allocator& allocator);
LeafOutput* CreateLeafOutput(const ClipMuscleConstant& clip, memory::Allocator& allocator);
void DestroyLeafOutput(LeafOutput* output, memory::Allocator& allocator);
} // namespace animation
} // namespace vorrant
