#pragma once
// The human model of the animation runtime: 24 human bones, 52 body muscles and, per hand, 15
// finger bones and 20 finger muscles; the tables that relate bones, axes and muscles, the records
// of an avatar's human description (Human, Hand, Handle, Collider) with their defaults, and the
// body mask of a controller layer.

#include "Runtime/Animation/vorrant/skeleton/Skeleton.h"

#include <string>

namespace vorrant
{
namespace human
{
const UInt32 kHumanBoneCount = 24;
const UInt32 kHumanMuscleCount = 52;
const UInt32 kHandBoneCount = 15;
const UInt32 kHandMuscleCount = 20;

// Two words of a bit mask over the human pose; body muscle i has bit i + 1.
struct HumanPoseMask
{
    UInt32 word0 = 0;
    UInt32 word1 = 0;

    bool Test(UInt32 bit) const
    {
        if (bit > 58)
            return false;
        return (((bit < 32) ? word0 : word1) >> (bit % 32) & 1u) != 0;
    }

    static constexpr size_t kStreamSize = 8;
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(word0, "word0", "UInt32");
        transfer.TransferWithTypeString(word1, "word1", "UInt32");
    }
};

struct Hand
{
    Hand();
    StaticVector<SInt32, kHandBoneCount> m_HandBoneIndex;

    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_HandBoneIndex, "m_HandBoneIndex");
    }
};

struct Handle
{
    math::xform m_X;
    UInt32 m_ParentHumanIndex = ~0u;
    UInt32 m_ID = ~0u;

    static constexpr size_t kStreamSize = 56;
    static const char* GetTypeString() { return "Handle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.TransferWithTypeString(m_ParentHumanIndex, "m_ParentHumanIndex", "UInt32");
        transfer.TransferWithTypeString(m_ID, "m_ID", "UInt32");
    }
};

struct Collider
{
    math::xform m_X;
    UInt32 m_Type = 1;
    UInt32 m_XMotionType = 0;
    UInt32 m_YMotionType = 0;
    UInt32 m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static constexpr size_t kStreamSize = 80;
    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.TransferWithTypeString(m_Type, "m_Type", "UInt32");
        transfer.TransferWithTypeString(m_XMotionType, "m_XMotionType", "UInt32");
        transfer.TransferWithTypeString(m_YMotionType, "m_YMotionType", "UInt32");
        transfer.TransferWithTypeString(m_ZMotionType, "m_ZMotionType", "UInt32");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};

// Constructed as HumanSetDefault leaves it.
struct Human
{
    Human();

    math::xform m_RootX;
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    BlobArray<Handle> m_Handles;
    BlobArray<Collider> m_ColliderArray;
    StaticVector<SInt32, kHumanBoneCount> m_HumanBoneIndex;
    StaticVector<float, kHumanBoneCount> m_HumanBoneMass;
    StaticVector<SInt32, kHumanBoneCount> m_ColliderIndex;
    float m_Scale;
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
    bool m_HasLeftHand;
    bool m_HasRightHand;

    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(m_LeftHand, "m_LeftHand");
        transfer.Transfer(m_RightHand, "m_RightHand");
        transfer.Transfer(m_Handles, "m_Handles");
        transfer.Transfer(m_ColliderArray, "m_ColliderArray");
        transfer.Transfer(m_HumanBoneIndex, "m_HumanBoneIndex");
        transfer.Transfer(m_HumanBoneMass, "m_HumanBoneMass");
        transfer.Transfer(m_ColliderIndex, "m_ColliderIndex");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Align();
    }
};

// The four table lookups take numbers in range (callers check).
SInt32 BodyMuscleFromBoneAxis(UInt32 bone, UInt32 axis);
SInt32 BodyBoneFromMuscle(UInt32 muscle);
SInt32 HandMuscleFromBoneAxis(UInt32 fingerBone, UInt32 axis);
SInt32 HandBoneFromMuscle(UInt32 fingerMuscle);
// The default mass of a human bone: its raw weight over the sum of all 24 (82.5).
float DefaultHumanBoneMass(UInt32 bone);

void HandSetDefault(Hand& hand);
void HumanSetDefault(Human& human);
void HandPoseSetDefault(HandPose& pose);
void HumanPoseSetDefault(HumanPose& pose);
// The 20 finger values only; the grab frame and the four trailing floats stay.
void HandPoseCopy(const HandPose& source, HandPose& destination);
// The finger muscles as local rotations of the hand's mapped finger nodes, through each node's axes:
// per finger the proximal phalanx takes the spread (muscle 1) and its bend (0), the middle and
// distal phalanges their bends (2, 3). Nodes at -1 are skipped.
void HandPoseToSkeletonPose(const StaticVector<SInt32, kHandBoneCount>& handBoneIndex, const skeleton::Skeleton& skeleton,
                            const HandPose& pose, skeleton::SkeletonPose& local);
// Every leg muscle bit (19 to 34) set.
bool HumanPoseMaskHasLegs(const HumanPoseMask& mask);

// The bones that the human passes index without a check: 0-7, 10 and 13-18.
bool IsRequiredHumanBone(UInt32 bone);
} // namespace human
} // namespace vorrant
