#pragma once
// An avatar's constant: its skeleton and default pose, the human description (whose skeleton has no
// node in a generic avatar), the map from human skeleton nodes to avatar nodes and the root-motion
// node. One blob in the avatar's chained allocator.

#include "Runtime/Animation/vorrant/human/Human.h"

#include <string>

namespace vorrant
{
namespace animation
{
struct alignas(16) AvatarConstant
{
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
    OffsetPtr<human::Human> m_Human;
    BlobArray<SInt32> m_HumanSkeletonIndexArray;
    SInt32 m_RootMotionBoneIndex = -1;
    math::xform m_RootMotionBoneX;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(m_Human, "m_Human");
        transfer.Transfer(m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        transfer.TransferWithTypeString(m_RootMotionBoneIndex, "m_RootMotionBoneIndex", "SInt32");
        transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    }
};

// The first field that the runtime could not use safely, as a path ("m_Human.m_HumanBoneIndex[3]");
// empty when the constant is sound. See the asset for the rules.
std::string CheckAvatarConstant(const AvatarConstant& constant);
// The after-load pass: avatar constants keep no resolved addresses the runtime relies on.
void AvatarConstantAfterLoad(AvatarConstant& constant);
} // namespace animation
} // namespace vorrant
