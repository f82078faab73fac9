/*
 * Checks a loaded avatar constant in dependency order and returns the path of the first field that
 * breaks a rule, or an empty string. The avatar skeleton comes first because its node count bounds
 * the pose, the root-motion bone and the values of the index map. The human skeleton's count then
 * bounds its own pose, the map's length and the body and hand bone indices. Later steps
 * dereference pointers that earlier steps have found non-null, so the order matters.
 */
#include "Runtime/Animation/vorrant/animation/AvatarConstant.h"

namespace vorrant
{
namespace animation
{
namespace
{
std::string Index(const char* name, UInt32 index)
{
    return std::string(name) + "[" + std::to_string(index) + "]";
}

// A bone index of the human skeleton: -1 or a node.
bool IsNodeOrNone(SInt32 index, UInt32 nodeCount)
{
    // With 20 nodes, -1 and 19 pass while -2 and 20 fail.
    return index == -1 || (index >= 0 && UInt32(index) < nodeCount);
}

std::string CheckHand(const human::Hand* hand, UInt32 nodeCount, const std::string& at)
{
    // The hand record must exist even if it has no bones; a null one is reported by the hand's own
    // path.
    if (hand == nullptr)
        return at;
    for (UInt32 i = 0; i < human::kHandBoneCount; ++i)
    {
        if (!IsNodeOrNone(hand->m_HandBoneIndex[i], nodeCount))
            return at + "." + Index("m_HandBoneIndex", i);
    }
    return std::string();
}
} // namespace

std::string CheckAvatarConstant(const AvatarConstant& constant)
{
    const skeleton::Skeleton* avatarSkeleton = constant.m_Skeleton.Get();
    if (avatarSkeleton == nullptr)
        return "m_Skeleton";
    std::string fault = skeleton::CheckSkeleton(*avatarSkeleton, "m_Skeleton");
    if (!fault.empty())
        return fault;
    const UInt32 nodeCount = avatarSkeleton->GetNodeCount();
    const skeleton::SkeletonPose* pose = constant.m_SkeletonPose.Get();
    // An empty skeleton may have a null pose array, but the pose record must still exist and count
    // 0.
    if (pose == nullptr || pose->m_X.m_Count != nodeCount || (nodeCount != 0 && pose->m_X.Get() == nullptr))
        return "m_SkeletonPose.m_X";
    if (constant.m_RootMotionBoneIndex < -1 || (constant.m_RootMotionBoneIndex >= 0 && UInt32(constant.m_RootMotionBoneIndex) >= nodeCount))
        return "m_RootMotionBoneIndex";

    const human::Human* human = constant.m_Human.Get();
    if (human == nullptr)
        return "m_Human";
    const skeleton::Skeleton* humanSkeleton = human->m_Skeleton.Get();
    if (humanSkeleton == nullptr)
        return "m_Human.m_Skeleton";
    fault = skeleton::CheckSkeleton(*humanSkeleton, "m_Human.m_Skeleton");
    if (!fault.empty())
        return fault;
    const UInt32 humanCount = humanSkeleton->GetNodeCount();
    const skeleton::SkeletonPose* humanPose = human->m_SkeletonPose.Get();
    if (humanPose == nullptr || humanPose->m_X.m_Count != humanCount || (humanCount != 0 && humanPose->m_X.Get() == nullptr))
        return "m_Human.m_SkeletonPose.m_X";

    const BlobArray<SInt32>& map = constant.m_HumanSkeletonIndexArray;
    if (map.m_Count != humanCount || (humanCount != 0 && map.Get() == nullptr))
        return "m_HumanSkeletonIndexArray";
    for (UInt32 i = 0; i < humanCount; ++i)
    {
        // Unlike a bone index, -1 is refused here: each human node needs an avatar node.
        if (map[i] < 0 || UInt32(map[i]) >= nodeCount)
            return Index("m_HumanSkeletonIndexArray", i);
    }

    if (human->m_Handles.m_Count != 0 && human->m_Handles.Get() == nullptr)
        return "m_Human.m_Handles";
    if (human->m_ColliderArray.m_Count != 0 && human->m_ColliderArray.Get() == nullptr)
        return "m_Human.m_ColliderArray";
    for (UInt32 bone = 0; bone < human::kHumanBoneCount; ++bone)
    {
        const SInt32 index = human->m_HumanBoneIndex[bone];
        // Without human nodes no bone is required, and the range test then lets only -1 through.
        const bool required = humanCount != 0 && human::IsRequiredHumanBone(bone);
        if (!IsNodeOrNone(index, humanCount) || (required && index == -1))
            return "m_Human." + Index("m_HumanBoneIndex", bone);
    }
    fault = CheckHand(human->m_LeftHand.Get(), humanCount, "m_Human.m_LeftHand");
    // The right hand is checked only if the left one passed, so a left-hand fault is not
    // overwritten.
    if (fault.empty())
        fault = CheckHand(human->m_RightHand.Get(), humanCount, "m_Human.m_RightHand");
    return fault;
}

void AvatarConstantAfterLoad(AvatarConstant&)
{
}
} // namespace animation
} // namespace vorrant
