/*
 * Relates human bones, their axes and muscle numbers through constant tables, and puts human
 * descriptions and poses into their default state. The lookups are plain array reads without a
 * range check. Bone-to-muscle and muscle-to-bone tables are inverses, so a change in one needs the
 * matching change in the other. HandPoseToSkeletonPose applies the same finger numbering itself
 * and leaves the turning of muscle values into local rotations to AxesFromMuscles.
 */
#include "Runtime/Animation/vorrant/human/Human.h"

#include "Runtime/Animation/vorrant/human/AxesConversion.h"

namespace vorrant
{
namespace human
{
namespace
{
// Body muscle of (bone, axis 0, 1, 2); -1 where the axis has none.
const SInt8 kBodyMuscle[kHumanBoneCount][3] = {
    {-1, -1, -1}, {20, 19, 18}, {28, 27, 26}, {22, -1, 21}, {30, -1, 29}, {-1, 24, 23}, {-1, 32, 31}, {2, 1, 0},
    {5, 4, 3},    {8, 7, 6},    {11, 10, 9},  {-1, 35, 34}, {-1, 44, 43}, {38, 37, 36}, {47, 46, 45}, {40, -1, 39},
    {49, -1, 48}, {-1, 42, 41}, {-1, 51, 50}, {-1, -1, 25}, {-1, -1, 33}, {-1, 13, 12}, {-1, 15, 14}, {-1, 17, 16},
};
// The inverse of kBodyMuscle: entries 18, 19 and 20 hold bone 1, whose row above is {20, 19, 18}.
const SInt8 kBodyBone[kHumanMuscleCount] = {7,  7,  7,  8,  8,  8,  9,  9,  9,  10, 10, 10, 21, 21, 22, 22, 23, 23,
                                            1,  1,  1,  3,  3,  5,  5,  19, 2,  2,  2,  4,  4,  6,  6,  20, 11, 11,
                                            13, 13, 13, 15, 15, 17, 17, 12, 12, 14, 14, 14, 16, 16, 18, 18};
// Finger muscle within a finger of (phalanx, axis 2, 1, 0).
const SInt8 kPhalanxMuscle[3][3] = {{0, 1, -1}, {2, -1, -1}, {3, -1, -1}};
// The inverse of kPhalanxMuscle over a whole hand. A finger takes four entries, its first bone
// twice because that bone has both a bend and a spread.
const SInt8 kHandBone[kHandMuscleCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};
// Relative weights, not fractions; DefaultHumanBoneMass divides them by their sum. Bones 21 to 23
// weigh 0 and so do not shift a centre computed with the defaults.
const float kRawBoneMass[kHumanBoneCount] = {12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 24.0f, 1.0f, 4.0f, 0.5f,
                                             0.5f,  2.0f,  2.0f,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f,  0.0f, 0.0f, 0.0f};

float RawMassSum()
{
    float sum = 0.0f;
    for (float mass : kRawBoneMass)
        sum += mass;
    return sum;
}

const math::xform kIdentity;
} // namespace

SInt32 BodyMuscleFromBoneAxis(UInt32 bone, UInt32 axis)
{
    return kBodyMuscle[bone][axis];
}

SInt32 BodyBoneFromMuscle(UInt32 muscle)
{
    return kBodyBone[muscle];
}

SInt32 HandMuscleFromBoneAxis(UInt32 fingerBone, UInt32 axis)
{
    // The columns run from axis 2 down to axis 0, hence 2 - axis. Finger bone 7 about axis 2 is
    // phalanx 1 of finger 2: entry 2, plus 4 * 2, gives muscle 10.
    const SInt32 muscle = kPhalanxMuscle[fingerBone % 3][2 - axis];
    // The test comes before the finger's offset is added; otherwise a -1 on finger 1 would turn
    // into muscle 3.
    return muscle < 0 ? -1 : muscle + SInt32(4 * (fingerBone / 3));
}

SInt32 HandBoneFromMuscle(UInt32 fingerMuscle)
{
    return kHandBone[fingerMuscle];
}

float DefaultHumanBoneMass(UInt32 bone)
{
    // Summed on the first call and kept; the language makes that initialization thread-safe. Bone
    // 0 gets 12 / 82.5, about 0.145.
    static const float sum = RawMassSum();
    return kRawBoneMass[bone] / sum;
}

void HandSetDefault(Hand& hand)
{
    // 0 is a valid node index, so an unmapped finger bone is marked by -1, which
    // HandPoseToSkeletonPose skips.
    for (SInt32& index : hand.m_HandBoneIndex.m_Data)
        index = -1;
}

Hand::Hand()
{
    HandSetDefault(*this);
}

void HumanSetDefault(Human& human)
{
    human.m_RootX = kIdentity;
    human.m_Skeleton.Set(nullptr);
    human.m_SkeletonPose.Set(nullptr);
    human.m_LeftHand.Set(nullptr);
    human.m_RightHand.Set(nullptr);
    // Count and data are reset together, so a loop over the count never reaches the null data.
    human.m_Handles.m_Count = 0;
    human.m_Handles.m_Data.Set(nullptr);
    human.m_ColliderArray.m_Count = 0;
    human.m_ColliderArray.m_Data.Set(nullptr);
    for (UInt32 bone = 0; bone < kHumanBoneCount; ++bone)
    {
        human.m_HumanBoneIndex[bone] = -1;
        human.m_ColliderIndex[bone] = -1;
        human.m_HumanBoneMass[bone] = DefaultHumanBoneMass(bone);
    }
    human.m_Scale = 1.0f;
    human.m_ArmTwist = 0.5f;
    human.m_ForeArmTwist = 0.5f;
    human.m_UpperLegTwist = 0.5f;
    human.m_LegTwist = 0.5f;
    human.m_ArmStretch = 0.05f;
    human.m_LegStretch = 0.05f;
    human.m_FeetSpacing = 0.0f;
    human.m_HasLeftHand = false;
    human.m_HasRightHand = false;
}

Human::Human()
{
    HumanSetDefault(*this);
}

void HandPoseSetDefault(HandPose& pose)
{
    pose.m_GrabX = kIdentity;
    for (float& value : pose.m_DoFArray.m_Data)
        value = 0.0f;
    pose.m_Override = 0.0f;
    pose.m_CloseOpen = 0.0f;
    pose.m_InOut = 0.0f;
    pose.m_Grab = 0.0f;
}

void HumanPoseSetDefault(HumanPose& pose)
{
    pose.m_RootX = kIdentity;
    pose.m_LookAtPosition = math::float4();
    pose.m_LookAtWeight = math::float4();
    // With these weights at 0, HumanIKSolve skips the goals, and the zero look-at weights switch
    // off its look-at stages too.
    for (HumanGoal& goal : pose.m_GoalArray.m_Data)
    {
        goal.m_X = kIdentity;
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
    }
    HandPoseSetDefault(pose.m_LeftHandPose);
    HandPoseSetDefault(pose.m_RightHandPose);
    for (float& value : pose.m_DoFArray.m_Data)
        value = 0.0f;
}

void HandPoseCopy(const HandPose& source, HandPose& destination)
{
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

void HandPoseToSkeletonPose(const StaticVector<SInt32, kHandBoneCount>& handBoneIndex, const skeleton::Skeleton& skeleton,
                            const HandPose& pose, skeleton::SkeletonPose& local)
{
    // The muscle within a finger bending each phalanx (about its z axis).
    static const UInt32 kBend[3] = {0, 2, 3};
    for (UInt32 finger = 0; finger < 5; ++finger)
    {
        for (UInt32 phalanx = 0; phalanx < 3; ++phalanx)
        {
            // Bones go by three per finger and muscles by four: finger 1, phalanx 1 reads bone 3 +
            // 1 = 4 and bend muscle 4 + 2 = 6.
            const SInt32 node = handBoneIndex[3 * finger + phalanx];
            if (node < 0)
                continue;
            const float spread = phalanx == 0 ? pose.m_DoFArray[4 * finger + 1] : 0.0f;
            const math::float4 muscles(0.0f, spread, pose.m_DoFArray[4 * finger + kBend[phalanx]], 0.0f);
            AxesFromMuscles(skeleton, local, muscles, UInt32(node));
        }
    }
}

bool HumanPoseMaskHasLegs(const HumanPoseMask& mask)
{
    // Body muscle i has bit i + 1, so bits 19 to 26 are the muscles of bones 1, 3, 5 and 19, and
    // bits 27 to 34 those of bones 2, 4, 6 and 20.
    for (UInt32 i = 0; i < 8; ++i)
    {
        if (!mask.Test(19 + i) || !mask.Test(27 + i))
            return false;
    }
    return true;
}

bool IsRequiredHumanBone(UInt32 bone)
{
    // A bone that is not listed here must be tested for -1 before its index is used, as LookOrigin
    // does for bones 21 and 22.
    return bone <= 7 || bone == 10 || (bone >= 13 && bone <= 18);
}
} // namespace human
} // namespace vorrant
