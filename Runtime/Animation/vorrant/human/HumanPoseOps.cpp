/*
 * Most operations here are a pair of small rules, one for a muscle float and one for an xform
 * frame, handed to a walker that applies them. Elementwise combines two whole poses, while Masked
 * folds a pose into out only where a mask bit is set. Copying, mirroring and the weighted sum run
 * their own loops because they treat parts unequally or keep running totals. Nothing is stored
 * between calls.
 */
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"

#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include <algorithm>

namespace vorrant
{
namespace human
{
using math::float4;
using math::xform;

namespace
{
// The ranges follow each other: 52 muscles from bit 1 end at 52, four goals from 53 end at 56. All
// twenty finger values of a hand share one bit, so a mask cannot split a hand.
const UInt32 kRootBit = 0;
const UInt32 kFirstMuscleBit = 1;
const UInt32 kFirstGoalBit = 53;
const UInt32 kLeftFingersBit = 57;
const UInt32 kRightFingersBit = 58;

const float4 kOne(1.0f, 1.0f, 1.0f, 1.0f);

xform& Goal(HumanPose& pose, UInt32 g)
{
    return pose.m_GoalArray[g].m_X;
}
const xform& Goal(const HumanPose& pose, UInt32 g)
{
    return pose.m_GoalArray[g].m_X;
}

xform WeightXform(const xform& in, float w)
{
    xform out;
    out.t = in.t * w;
    out.q = math::QuatWeight(in.q, w);
    out.s = math::Pow(in.s, w);
    return out;
}

// Every muscle of the pose: the body values then each hand's fingers.
template<class Pose, class Function>
void ForEachMuscle(Pose& out, Function function)
{
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        function(out.m_DoFArray[i]);
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
        function(out.m_LeftHandPose.m_DoFArray[i]);
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
        function(out.m_RightHandPose.m_DoFArray[i]);
}

// Applies a muscle rule and a frame rule element by element; each output element is computed from
// the inputs' same element before it is stored, so out may be an input.
template<class MuscleRule, class FrameRule>
void Elementwise(HumanPose& out, const HumanPose& a, const HumanPose& b, MuscleRule muscle, FrameRule frame)
{
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        Goal(out, g) = frame(Goal(a, g), Goal(b, g));
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        out.m_DoFArray[i] = muscle(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
    {
        out.m_LeftHandPose.m_DoFArray[i] = muscle(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        out.m_RightHandPose.m_DoFArray[i] = muscle(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    out.m_RootX = frame(a.m_RootX, b.m_RootX);
}

// The parts selected by a mask, in the layer blends' order: muscles, left fingers, right fingers,
// goals, root.
template<class MuscleRule, class FrameRule>
void Masked(HumanPose& out, const HumanPose& in, const HumanPoseMask& mask, MuscleRule muscle, FrameRule frame)
{
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
    {
        if (mask.Test(kFirstMuscleBit + i))
            out.m_DoFArray[i] = muscle(out.m_DoFArray[i], in.m_DoFArray[i]);
    }
    if (mask.Test(kLeftFingersBit))
    {
        for (UInt32 i = 0; i < kHandDoFCount; ++i)
            out.m_LeftHandPose.m_DoFArray[i] = muscle(out.m_LeftHandPose.m_DoFArray[i], in.m_LeftHandPose.m_DoFArray[i]);
    }
    if (mask.Test(kRightFingersBit))
    {
        for (UInt32 i = 0; i < kHandDoFCount; ++i)
            out.m_RightHandPose.m_DoFArray[i] = muscle(out.m_RightHandPose.m_DoFArray[i], in.m_RightHandPose.m_DoFArray[i]);
    }
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        if (mask.Test(kFirstGoalBit + g))
            Goal(out, g) = frame(Goal(out, g), Goal(in, g));
    }
    if (mask.Test(kRootBit))
        out.m_RootX = frame(out.m_RootX, in.m_RootX);
}

// Mirrors across the plane x = 0. Turns about x survive while turns about y and z reverse, so 30
// degrees about y becomes -30. Scale has no side and stays.
void Reflect(xform& x)
{
    x.t.x = -x.t.x;
    x.q.y = -x.q.y;
    x.q.z = -x.q.z;
}
} // namespace

void HumanPoseResetMuscles(HumanPose& pose)
{
    ForEachMuscle(pose, [](float& value) { value = 0.0f; });
}

// With musclesOnly the destination keeps its own root and goals. Note that HandPoseCopy takes the
// source first, the reverse of this function.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (UInt32 g = 0; g < kHumanGoalCount; ++g)
            Goal(destination, g) = Goal(source, g);
    }
    destination.m_DoFArray = source.m_DoFArray;
    HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
    HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
}

void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // The full mask has 32 + 27 = 59 bits set. The match must be exact, so a mask with further
    // bits set takes the bit-by-bit path below.
    if (mask.word1 == kFullHumanPoseMask.word1 && mask.word0 == kFullHumanPoseMask.word0)
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        destination.m_DoFArray[i] = mask.Test(kFirstMuscleBit + i) ? source.m_DoFArray[i] : 0.0f;
    const bool left = mask.Test(kLeftFingersBit);
    const bool right = mask.Test(kRightFingersBit);
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = left ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = right ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
    }
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        Goal(destination, g) = mask.Test(kFirstGoalBit + g) ? Goal(source, g) : xform();
    destination.m_RootX = mask.Test(kRootBit) ? source.m_RootX : xform();
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    Elementwise(
        out, a, b, [](float x, float y) { return x + y; }, [](const xform& x, const xform& y) { return math::XformMul(x, y); });
}

// XformInvMul inverts its first argument, hence the swapped order. Adding the result to b on the
// right, HumanPoseAdd(out, b, difference), leads back to a, up to rounding.
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    Elementwise(
        out, a, b, [](float x, float y) { return x - y; }, [](const xform& x, const xform& y) { return math::XformInvMul(y, x); });
}

// The input is passed twice only to fit the two-pose walker; both rules ignore the second.
void HumanPoseWeight(HumanPose& out, const HumanPose& in, float weight)
{
    Elementwise(
        out, in, in, [weight](float x, float) { return x * weight; }, [weight](const xform& x, const xform&) { return WeightXform(x, weight); });
}

void HumanPoseMirror(HumanPose& pose)
{
    // The first 18 values have no left or right partner, so mirroring changes only their sign:
    // value 1 at 0.5 becomes -0.5, value 0 stays.
    static const float kSigns[18] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (UInt32 i = 0; i < 18; ++i)
        pose.m_DoFArray[i] *= kSigns[i];
    // Paired values trade places without a sign change: 34-42 with 43-51, then 18-25 with 26-33.
    // With the 18 above, that covers all 52.
    for (UInt32 i = 34; i <= 42; ++i)
        std::swap(pose.m_DoFArray[i], pose.m_DoFArray[i + 9]);
    for (UInt32 i = 18; i <= 25; ++i)
        std::swap(pose.m_DoFArray[i], pose.m_DoFArray[i + 8]);
    std::swap(Goal(pose, 0), Goal(pose, 1));
    std::swap(Goal(pose, 2), Goal(pose, 3));
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        xform& x = Goal(pose, g);
        Reflect(x);
        // The reflected frame's axes turned back onto a foot's or a hand's own axes.
        const float4 turn = g < 2 ? float4(0.0f, 1.0f, 0.0f, 0.0f) : float4(0.0f, 0.0f, 1.0f, 0.0f);
        // The turn is a half turn about y for feet and z for hands, multiplied on the right so it
        // acts in the goal's own frame. Reflect negates it on a second mirroring, and the two then
        // cancel.
        x.q = math::Normalize(math::QuatMul(x.q, turn));
    }
    Reflect(pose.m_RootX);
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
}

// The poses are summed into out, which is cleared before any is read, so out must not be one of
// them. Weights are not normalized: two poses with a muscle at 0.5 and weights of 1 give 1.0.
void HumanPoseBlend(HumanPose& out, const HumanPose* const* poses, const float* weights, UInt32 count)
{
    // The rotation starts at zero, not identity, so that it adds nothing to the sum; scale starts
    // at 1 because it accumulates as a product.
    const xform cleared{float4(), float4(), kOne};
    ForEachMuscle(out, [](float& value) { value = 0.0f; });
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        Goal(out, g) = cleared;
    out.m_RootX = cleared;

    const auto accumulate = [](xform& x, const xform& p, float w) {
        x.t = x.t + p.t * w;
        // The accumulated rotation decides the sign (zero for the first pose: added).
        x.q = math::Dot(x.q, p.q) < 0.0f ? x.q + p.q * -w : x.q + p.q * w;
        x.s = x.s * math::Pow(p.s, w);
    };
    float total = 0.0f;
    for (UInt32 k = 0; k < count; ++k)
    {
        const HumanPose& pose = *poses[k];
        const float w = weights[k];
        total += w;
        for (UInt32 i = 0; i < kHumanDoFCount; ++i)
            out.m_DoFArray[i] += pose.m_DoFArray[i] * w;
        for (UInt32 i = 0; i < kHandDoFCount; ++i)
        {
            out.m_LeftHandPose.m_DoFArray[i] += pose.m_LeftHandPose.m_DoFArray[i] * w;
            out.m_RightHandPose.m_DoFArray[i] += pose.m_RightHandPose.m_DoFArray[i] * w;
        }
        for (UInt32 g = 0; g < kHumanGoalCount; ++g)
            accumulate(Goal(out, g), Goal(pose, g), w);
        accumulate(out.m_RootX, pose.m_RootX, w);
    }
    // Missing weight counts as identity rotation: a total of 0.75 adds 0.25 to w. With no poses
    // the fill is 1, which leaves identity frames instead of normalizing a zero quaternion.
    const float fill = std::clamp(1.0f - total, 0.0f, 1.0f);
    const auto finish = [fill](xform& x) {
        x.q.w += fill;
        x.q = math::Normalize(x.q);
    };
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        finish(Goal(out, g));
    finish(out.m_RootX);
}

void HumanPoseBlendOverride(HumanPose& out, const HumanPose& in, float weight, const HumanPoseMask& mask)
{
    // Written as a negation so that a NaN weight also returns early.
    if (!(weight > 0.0f))
        return;
    // Weights above 1 act as 1 and never extrapolate; the selected parts are copied exactly,
    // without rounding from the blend.
    if (weight >= 1.0f)
    {
        Masked(
            out, in, mask, [](float, float y) { return y; }, [](const xform&, const xform& y) { return y; });
        return;
    }
    Masked(
        out, in, mask, [weight](float x, float y) { return (1.0f - weight) * x + weight * y; },
        [weight](const xform& x, const xform& y) {
            xform blended;
            blended.t = x.t + (y.t - x.t) * weight;
            blended.q = math::QuatNlerp(x.q, y.q, weight);
            // A geometric blend: scales 1 and 4 at weight 0.5 give 2, not 2.5.
            blended.s = math::Pow(x.s, 1.0f - weight) * math::Pow(y.s, weight);
            return blended;
        });
}

// Treats in as a difference, such as HumanPoseSub yields, and applies it on the right of out's
// frames. Unlike the override blend, weight has no upper limit: at 2 a muscle offset of 0.1 adds
// 0.2.
void HumanPoseBlendAdditive(HumanPose& out, const HumanPose& in, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    Masked(
        out, in, mask, [weight](float x, float y) { return x + y * weight; },
        [weight](const xform& x, const xform& y) { return math::XformMul(x, WeightXform(y, weight)); });
}
} // namespace human
} // namespace vorrant
