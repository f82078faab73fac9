/*
 * Converts between a human's muscle values and a skeleton pose. In one direction, muscles of
 * unmapped bones are folded into mapped neighbours and the rest become local rotations; the fold
 * is a separate call and has to come first, because the rotation step ignores unmapped bones. In
 * the other direction, a global pose gives the body's centre and orientation from the positions of
 * its bones. Bone numbers go through m_HumanBoneIndex, where a negative entry means unmapped.
 */
#include "Runtime/Animation/vorrant/human/HumanBody.h"

#include "Runtime/Animation/vorrant/human/AxesConversion.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

namespace vorrant
{
namespace human
{
using math::float4;
using math::xform;

namespace
{
const float kThird = 0.33333334f;

// The guard for P, which casts the index to unsigned without a test: an unmapped bone's -1 would
// read far outside the pose.
bool Mapped(const Human& human, UInt32 bone)
{
    return human.m_HumanBoneIndex[bone] >= 0;
}

// P(b): the translation of bone b's node.
const float4& P(const Human& human, const skeleton::SkeletonPose& global, UInt32 bone)
{
    return global.m_X[UInt32(human.m_HumanBoneIndex[bone])].t;
}

// Adds to the target and leaves the source as it is; the caller clears it.
void Fold(StaticVector<float, kHumanDoFCount>& m, UInt32 into, UInt32 from, float scale)
{
    m[into] += scale * m[from];
}

// The unnormalized quaternion of the rotation matrix whose columns are x, y, z.
float4 MatrixToQuat(const float4& x, const float4& y, const float4& z)
{
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    // Each branch builds the quaternion around a component that is surely large: its main term is
    // at least 1 by the tests that lead to it, so normalizing never divides by something near
    // zero. The identity matrix takes the first branch and gives (0, 0, 0, 4), which normalizes to
    // the identity quaternion.
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            return float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        return float4(1.0f + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12);
    }
    if (m11 - m22 >= 0.0f)
        return float4(m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20);
    return float4(m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01);
}

float4 PostQ(const Human& human, UInt32 node)
{
    const skeleton::Axes* axes = GetNodeAxes(*human.m_Skeleton.Get(), node);
    return axes != nullptr ? axes->m_PostQ : math::QuatIdentity();
}
} // namespace

void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose)
{
    StaticVector<float, kHumanDoFCount>& m = pose.m_DoFArray;
    // The source is cleared after the move, so a second call on the same pose adds nothing more.
    // With the scale 0.15, a source of 0.4 and a target of 0.1 become 0 and 0.16. The sum is not
    // clamped.
    const auto fold = [&m](UInt32 into, UInt32 from, float scale) {
        Fold(m, into, from, scale);
        m[from] = 0.0f;
    };
    // Without bone 9 its three muscles go to bone 10, axis by axis.
    if (!Mapped(human, 9))
    {
        fold(9, 6, 1.0f);
        fold(10, 7, 1.0f);
        fold(11, 8, 1.0f);
    }
    // Without bone 8 its three muscles go to bone 7.
    if (!Mapped(human, 8))
    {
        fold(0, 3, 1.0f);
        fold(1, 4, 1.0f);
        fold(2, 5, 1.0f);
    }
    // A missing shoulder hands part of its swing to the upper arm.
    if (!Mapped(human, 11))
    {
        fold(36, 34, 0.15f);
        fold(37, 35, 0.28125f);
    }
    if (!Mapped(human, 12))
    {
        fold(45, 43, 0.15f);
        fold(46, 44, 0.28125f);
    }
}

void HumanBoneMusclesToRotation(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, UInt32 bone)
{
    const SInt32 node = human.m_HumanBoneIndex[bone];
    if (node < 0)
        return;
    float lanes[3];
    for (UInt32 axis = 0; axis < 3; ++axis)
    {
        // An axis without a muscle gets 0, so the bone's whole local rotation is rewritten and
        // nothing of its earlier one remains about that axis.
        const SInt32 muscle = BodyMuscleFromBoneAxis(bone, axis);
        lanes[axis] = muscle < 0 ? 0.0f : pose.m_DoFArray[UInt32(muscle)];
    }
    AxesFromMuscles(*human.m_Skeleton.Get(), local, float4(lanes[0], lanes[1], lanes[2], 0.0f), UInt32(node));
}

void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local)
{
    // Bone 0 is left out because it has no muscles: its row is all -1, and passing it on would
    // overwrite its local rotation with that of zero muscles.
    for (UInt32 bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneMusclesToRotation(human, pose, local, bone);
    const skeleton::Skeleton& skeleton = *human.m_Skeleton.Get();
    // The flag guards the pointer, so a human with the flag set must also have the hand record.
    if (human.m_HasLeftHand)
        HandPoseToSkeletonPose(human.m_LeftHand.Get()->m_HandBoneIndex, skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand)
        HandPoseToSkeletonPose(human.m_RightHand.Get()->m_HandBoneIndex, skeleton, pose.m_RightHandPose, local);
}

float4 HumanBoneMassPoint(const Human& human, const skeleton::SkeletonPose& global, UInt32 b)
{
    const auto p = [&](UInt32 bone) -> const float4& { return P(human, global, bone); };
    // The point where a bone's mass is taken to sit, usually between its joint and the next one.
    // The bone itself must be mapped; optional neighbours are tested here, while required ones
    // such as 10, 13 and 14 are read directly.
    switch (b)
    {
        case 0:
            return (p(1) + p(2) + p(7)) * kThird;
        case 7:
            if (Mapped(human, 8))
                return (p(7) + p(8)) * 0.5f;
            // Without bone 8 the point moves toward the upper arms, which stand in for the missing
            // bone. The weights 0.1 + 0.45 + 0.45 still add up to 1.
            return p(7) * 0.1f + (p(13) + p(14)) * 0.45f;
        case 8:
            if (Mapped(human, 9) && Mapped(human, 11) && Mapped(human, 12))
                return (p(8) + p(9) + p(11) + p(12)) * 0.25f;
            return (p(8) + p(13) + p(14)) * kThird;
        case 9:
            return (p(9) + p(10)) * 0.5f;
        case 1:
        case 2:
        case 3:
        case 4:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
            // Two numbers further is the next bone of the same limb: 1, 3, 5 in a leg and 11, 13,
            // 15, 17 in an arm.
            return (p(b) + p(b + 2)) * 0.5f;
        default:
            return p(b);
    }
}

float4 HumanComputeBodyOrientation(const Human& human, const skeleton::SkeletonPose& global)
{
    const auto p = [&](UInt32 bone) -> const float4& { return P(human, global, bone); };
    // The sideways direction adds the line across the upper legs to the line across the upper
    // arms, so a twist between the two is averaged and the longer line counts for more.
    const float4 x = math::Normalize((p(2) - p(1)) + (p(14) - p(13)));
    const float4 y = math::Normalize((p(13) + p(14)) * 0.5f - (p(1) + p(2)) * 0.5f);
    const float4 z = math::Cross(x, y);
    // x and y come from separate measurements and need not be perpendicular. y is kept, and x is
    // derived again from y and z.
    const float4 xPrime = math::Cross(y, z);
    const float4 q = math::Normalize(MatrixToQuat(xPrime, y, z));
    // Taking out the reference rotation makes the result the identity when the measured frame
    // equals m_RootX.q.
    return math::Normalize(math::QuatMul(q, math::QuatConj(human.m_RootX.q)));
}

xform HumanComputeBodyX(const Human& human, const skeleton::SkeletonPose& global)
{
    float4 sum;
    float mass = 0.0f;
    for (UInt32 bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        // Only mapped bones count, so the sum must be divided by the mass actually gathered. With
        // default masses and only bone 8 missing, that is 58.5 / 82.5, about 0.71 rather than 1.
        mass += human.m_HumanBoneMass[bone];
        sum = sum + HumanBoneMassPoint(human, global, bone) * human.m_HumanBoneMass[bone];
    }
    xform out;
    // Masses come from the file: with none, the body sits at the hips' mass point.
    out.t = mass != 0.0f ? sum * (1.0f / mass) : HumanBoneMassPoint(human, global, 0);
    out.q = HumanComputeBodyOrientation(human, global);
    out.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return out;
}

float4 HumanApplyPostQ(const Human& human, UInt32 node, const float4& q)
{
    // Moves a bone rotation into its axis frame. HumanRemovePostQ is the way back, and both must
    // use the same node.
    return math::Normalize(math::QuatMul(q, PostQ(human, node)));
}

float4 HumanRemovePostQ(const Human& human, UInt32 node, const float4& q)
{
    return math::Normalize(math::QuatMul(q, math::QuatConj(PostQ(human, node))));
}

float HumanGetFootBottomHeight(const Human& human, bool left)
{
    const SInt32 node = human.m_HumanBoneIndex[left ? 5 : 6];
    const skeleton::Axes* axes = GetNodeAxes(*human.m_Skeleton.Get(), UInt32(node));
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 GetGoalOrientationOffset(UInt32 goal)
{
    // Feet, then the left and right hand (0.707107 as stored, not √½).
    static const float4 kOffsets[kHumanGoalCount] = {float4(0.5f, -0.5f, 0.5f, 0.5f), float4(0.5f, -0.5f, 0.5f, 0.5f),
                                                     float4(0.707107f, 0.0f, 0.707107f, 0.0f), float4(0.0f, 0.707107f, 0.0f, 0.707107f)};
    // Past the table (callers never pass it) the identity rather than a read beyond the array.
    return goal < kHumanGoalCount ? kOffsets[goal] : math::QuatIdentity();
}
} // namespace human
} // namespace vorrant
