// The human model of the animator runtime: the pose algebra under body masks, muscles to bone
// rotations and back through each bone's axes, the folding of missing bones, the muscle application
// of bodies and hands, and the body frame. Humans are built in a chained allocator over a small
// skeleton: node 0 the root, node 1 + b for human bone b, then 15 finger nodes per hand.

#include "Runtime/Animation/vorrant/human/AxesConversion.h"
#include "Runtime/Animation/vorrant/human/HumanBody.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Tests/Animation/VorrantHumanoidSupport.h"

#include <cstring>
#include <functional>

using namespace vorrant;
using namespace vorrant::math;
using namespace vorrant::human;
using namespace vorrant::skeleton;
using namespace vorrant_test;

namespace
{
// Serves as an upper limit in the half-turn test, where an angle of π has to come back as muscle
// 1.
const float kPi = 3.14159265f;

// Fills both what the pose operations change and what they leave alone (look-at, goal weights), so
// a wrongly copied field shows up. The draws share one generator: an added or moved draw changes
// all values after it. The order of the draws inside one float4(...) is up to the compiler, so
// tests compare against the pose itself and not against fixed numbers.
HumanPose RandomPose(std::mt19937& random)
{
    std::uniform_real_distribution<float> muscle(-1.0f, 1.0f);
    HumanPose pose;
    pose.m_RootX = RandomXform(random);
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X = RandomXform(random);
        pose.m_GoalArray[g].m_WeightT = muscle(random);
        pose.m_GoalArray[g].m_WeightR = muscle(random);
    }
    pose.m_LookAtPosition = float4(muscle(random), muscle(random), muscle(random), 0);
    pose.m_LookAtWeight = float4(muscle(random), muscle(random), muscle(random), muscle(random));
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        pose.m_DoFArray[i] = muscle(random);
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = muscle(random);
        pose.m_RightHandPose.m_DoFArray[i] = muscle(random);
    }
    pose.m_LeftHandPose.m_Grab = 0.5f;
    return pose;
}

// Index 0 is the root and index 1 + g is goal g, so "frame 3" in a failure message means goal 2.
std::vector<xform> Frames(const HumanPose& pose)
{
    std::vector<xform> frames{pose.m_RootX};
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        frames.push_back(pose.m_GoalArray[g].m_X);
    return frames;
}

// Body muscles come first, then the left hand, then the right, so an index in a failure message of
// kHumanDoFCount or more belongs to a hand.
std::vector<float> Muscles(const HumanPose& pose)
{
    std::vector<float> values(pose.m_DoFArray.m_Data, pose.m_DoFArray.m_Data + kHumanDoFCount);
    values.insert(values.end(), pose.m_LeftHandPose.m_DoFArray.m_Data, pose.m_LeftHandPose.m_DoFArray.m_Data + kHandDoFCount);
    values.insert(values.end(), pose.m_RightHandPose.m_DoFArray.m_Data, pose.m_RightHandPose.m_DoFArray.m_Data + kHandDoFCount);
    return values;
}

::testing::AssertionResult SamePose(const HumanPose& actual, const HumanPose& expected, float tolerance)
{
    // Frames and muscles are all that is compared. The look-at, the goal weights and m_Grab are
    // left out, since most pose operations do not write them; tests that care check them on their
    // own.
    const std::vector<xform> a = Frames(actual), e = Frames(expected);
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (!Near(a[i], e[i], tolerance))
            return ::testing::AssertionFailure() << "frame " << i << ": " << Near(a[i], e[i], tolerance).message();
    }
    const std::vector<float> am = Muscles(actual), em = Muscles(expected);
    for (size_t i = 0; i < am.size(); ++i)
    {
        // Written as a negated <= so that a NaN fails: a comparison with NaN is false, and a plain
        // > would let it pass.
        if (!(std::fabs(am[i] - em[i]) <= tolerance))
            return ::testing::AssertionFailure() << "muscle " << i << ": " << am[i] << " is not " << em[i];
    }
    return ::testing::AssertionSuccess();
}

// Starts from the full mask and clears the given bits. As the tests use it, bit 0 is the root, 1 +
// i body muscle i, 53 + g goal g, 57 the left hand and 58 the right. Bits from 32 on live in
// word1: 58 clears its bit 58 % 32 = 26.
HumanPoseMask MaskWithout(std::initializer_list<UInt32> bits)
{
    HumanPoseMask mask = kFullHumanPoseMask;
    for (UInt32 bit : bits)
        (bit < 32 ? mask.word0 : mask.word1) &= ~(1u << (bit % 32));
    return mask;
}

// With the default limits of ±1 a muscle value is the angle in radians, and with identity m_PreQ
// and m_PostQ the axis frame is the bone's own. m_Length is not set here; HumanFixture fills it in
// afterwards.
Axes MakeAxes(UInt32 type, float4 preQ = float4(0, 0, 0, 1), float4 postQ = float4(0, 0, 0, 1), float4 min = float4(-1, -1, -1, 0),
              float4 max = float4(1, 1, 1, 0), float4 sgn = float4(1, 1, 1, 1))
{
    Axes axes;
    axes.m_Type = type;
    axes.m_PreQ = preQ;
    axes.m_PostQ = postQ;
    axes.m_Limit.m_Min = min;
    axes.m_Limit.m_Max = max;
    axes.m_Sgn = sgn;
    return axes;
}

// One node with the given axes, as node 1 below a root.
struct AxesNode
{
    SkeletonFixture fixture;
    // Must stay declared after fixture: members are initialised in declaration order, and this one
    // comes from fixture.Pose().
    SkeletonPose* pose;
    explicit AxesNode(const Axes& axes) : fixture({-1, 0}, {}, {-1, 0}, {axes}), pose(fixture.Pose()) {}
    float4 FromMuscles(const float4& muscles)
    {
        AxesFromMuscles(*fixture.skeleton, *pose, muscles, 1);
        return pose->m_X[1].q;
    }
    // Overwrites the node's rotation before reading the muscles, so the result does not depend on
    // an earlier FromMuscles on the same node.
    float4 ToMuscles(const float4& q)
    {
        pose->m_X[1].q = q;
        return AxesToMuscles(*fixture.skeleton, *pose, 1);
    }
};

// Every node has axes of type 0 with identity frames and limits ±1 (muscles are the angles), but
// the human bones listed in noAxes.
struct HumanFixture
{
    // All records, arrays and poses of the fixture come from this allocator, so the pointers below
    // are good for as long as the fixture lives and are not freed one by one.
    memory::ChainedAllocator allocator{0x4000};
    Human* human = nullptr;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    // The two lists take away different things. An unmapped bone loses its entry in
    // m_HumanBoneIndex while its node and axes stay; a bone in noAxes stays mapped, but its node
    // refers to no axes. With hands false the hand records still exist and just the two flags are
    // off.
    explicit HumanFixture(std::initializer_list<UInt32> unmapped = {}, bool hands = true, std::initializer_list<UInt32> noAxes = {})
    {
        human = CreateBlobRecord<Human>(allocator, 16);
        skeleton = CreateBlobRecord<Skeleton>(allocator, 4);
        Node* nodes = CreateBlobArray<Node>(allocator, kHumanNodes, 4);
        UInt32* ids = CreateBlobArray<UInt32>(allocator, kHumanNodes, 4);
        Axes* axes = CreateBlobArray<Axes>(allocator, kHumanNodes, 16);
        for (UInt32 i = 0; i < kHumanNodes; ++i)
        {
            // A flat hierarchy: all nodes but the root hang directly below it, so no parent link
            // follows an arm or a leg.
            nodes[i].m_ParentId = i == 0 ? -1 : 0;
            nodes[i].m_AxesId = SInt32(i);
            ids[i] = i;
            axes[i] = MakeAxes(0);
            // A different length per node lets a test tell which node's axes were read: node 6 has
            // 0.06.
            axes[i].m_Length = 0.01f * float(i);
        }
        for (UInt32 bone : noAxes)
            nodes[1 + bone].m_AxesId = -1;
        skeleton->m_Node.m_Count = kHumanNodes;
        skeleton->m_Node.m_Data.Set(nodes);
        skeleton->m_ID.Set(ids);
        skeleton->m_AxesArray.m_Count = kHumanNodes;
        skeleton->m_AxesArray.m_Data.Set(axes);
        human->m_Skeleton.Set(skeleton);
        for (UInt32 b = 0; b < kHumanBoneCount; ++b)
            human->m_HumanBoneIndex[b] = SInt32(1 + b);
        // Runs after the loop that maps all bones, since it has to overwrite those entries with
        // -1.
        for (UInt32 b : unmapped)
            human->m_HumanBoneIndex[b] = -1;
        Hand* left = CreateBlobRecord<Hand>(allocator, 4);
        Hand* right = CreateBlobRecord<Hand>(allocator, 4);
        for (UInt32 h = 0; h < kFingerNodes; ++h)
        {
            left->m_HandBoneIndex[h] = SInt32(kLeftFingerNode + h);
            right->m_HandBoneIndex[h] = SInt32(kRightFingerNode + h);
        }
        human->m_LeftHand.Set(left);
        human->m_RightHand.Set(right);
        human->m_HasLeftHand = human->m_HasRightHand = hands;
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
    }
    // Goes straight to node 1 + bone and not through m_HumanBoneIndex, so it also places bones
    // that are unmapped. Tests use this to give a missing bone a position that must not count.
    float4& P(UInt32 bone) { return global->m_X[1 + bone].t; }
    // The rotation AxesFromMuscles gives a node for an explicit muscle vector.
    float4 Rotation(UInt32 node, const float4& muscles)
    {
        // A scratch pose per call keeps local and global untouched, so the expected rotation can
        // be computed while local holds the result under test.
        SkeletonPose* scratch = CreateSkeletonPose(*skeleton, allocator);
        AxesFromMuscles(*skeleton, *scratch, muscles, node);
        return scratch->m_X[node].q;
    }
};
} // namespace

TEST(VorrantHumanPose, MaskedCopyAgainstCopy)
{
    std::mt19937 random(1);
    const HumanPose source = RandomPose(random);
    const HumanPose start = RandomPose(random);

    // Both targets begin as the same pose, so the byte comparison also covers fields that neither
    // copy writes.
    HumanPose copied = start, masked = start;
    HumanPoseCopy(copied, source, false);
    HumanPoseMaskedCopy(masked, source, kFullHumanPoseMask);
    EXPECT_EQ(std::memcmp(&copied, &masked, sizeof(HumanPose)), 0);
    EXPECT_TRUE(SamePose(copied, source, 0.0f));
    // The look-at, the goal weights and m_Grab are not part of a copy: the target keeps its own,
    // even with the full mask.
    EXPECT_EQ(copied.m_LookAtWeight, start.m_LookAtWeight);
    EXPECT_EQ(copied.m_GoalArray[2].m_WeightT, start.m_GoalArray[2].m_WeightT);
    EXPECT_EQ(copied.m_LeftHandPose.m_Grab, start.m_LeftHandPose.m_Grab);

    HumanPose musclesOnly = start;
    // With true as the last argument the muscles of body and hands are copied and the frames stay,
    // bit for bit.
    HumanPoseCopy(musclesOnly, source, true);
    EXPECT_TRUE(Bitwise(musclesOnly.m_RootX, start.m_RootX));
    EXPECT_TRUE(Bitwise(musclesOnly.m_GoalArray[1].m_X, start.m_GoalArray[1].m_X));
    EXPECT_EQ(Muscles(musclesOnly), Muscles(source));

    // Without bit 58: right fingers 0, the rest copied.
    masked = start;
    // A masked copy resets a deselected part to its neutral value and does not keep the target's.
    // HumanPoseBlendOverride differs here: it leaves deselected parts as they were.
    HumanPoseMaskedCopy(masked, source, MaskWithout({58}));
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
    {
        EXPECT_EQ(masked.m_RightHandPose.m_DoFArray[i], 0.0f);
        EXPECT_EQ(masked.m_LeftHandPose.m_DoFArray[i], source.m_LeftHandPose.m_DoFArray[i]);
    }
    EXPECT_TRUE(Bitwise(masked.m_RootX, source.m_RootX));
    // Muscle 51 sits on bit 52, right below the first goal bit 53, so this checks the border
    // between the two ranges.
    EXPECT_EQ(masked.m_DoFArray[51], source.m_DoFArray[51]);
    // Without the root, a muscle and a goal: identity frames and a zero muscle.
    masked = start;
    // Bit 21 is muscle 20 and bit 56 is goal 3. Their neighbours, muscle 19 and goal 2, are
    // checked below to catch a shift by one.
    HumanPoseMaskedCopy(masked, source, MaskWithout({0, 1 + 20, 53 + 3}));
    EXPECT_TRUE(Bitwise(masked.m_RootX, xform()));
    EXPECT_TRUE(Bitwise(masked.m_GoalArray[3].m_X, xform()));
    EXPECT_TRUE(Bitwise(masked.m_GoalArray[2].m_X, source.m_GoalArray[2].m_X));
    EXPECT_EQ(masked.m_DoFArray[20], 0.0f);
    EXPECT_EQ(masked.m_DoFArray[19], source.m_DoFArray[19]);
    EXPECT_EQ(masked.m_LookAtPosition, start.m_LookAtPosition);
}

TEST(VorrantHumanPose, LayerBlendsUnderAMask)
{
    std::mt19937 random(2);
    const HumanPose in = RandomPose(random);
    const HumanPose start = RandomPose(random);
    // Deselects the root, muscle 7 (bit 8) and the left hand (bit 57).
    const HumanPoseMask noRoot = MaskWithout({0, 1 + 7, 57});

    // A weight of zero or less must leave the pose bit for bit the same. Both blends run on the
    // same pose, so a change by either one fails the comparison.
    for (const float w : {0.0f, -0.5f})
    {
        HumanPose out = start;
        HumanPoseBlendOverride(out, in, w, kFullHumanPoseMask);
        HumanPoseBlendAdditive(out, in, w, kFullHumanPoseMask);
        EXPECT_EQ(std::memcmp(&out, &start, sizeof(HumanPose)), 0) << w;
    }
    // Weight 1: a plain copy of the selected parts; the others and out's root stay.
    HumanPose out = start;
    HumanPoseBlendOverride(out, in, 1.0f, noRoot);
    EXPECT_TRUE(Bitwise(out.m_RootX, start.m_RootX));
    EXPECT_EQ(out.m_DoFArray[7], start.m_DoFArray[7]);
    EXPECT_EQ(out.m_DoFArray[8], in.m_DoFArray[8]);
    EXPECT_EQ(out.m_LeftHandPose.m_DoFArray[3], start.m_LeftHandPose.m_DoFArray[3]);
    EXPECT_EQ(out.m_RightHandPose.m_DoFArray[3], in.m_RightHandPose.m_DoFArray[3]);
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        EXPECT_TRUE(Bitwise(out.m_GoalArray[g].m_X, in.m_GoalArray[g].m_X));
    EXPECT_EQ(out.m_LookAtWeight, start.m_LookAtWeight);
    EXPECT_EQ(out.m_GoalArray[0].m_WeightR, start.m_GoalArray[0].m_WeightR);

    // Half way, against an opposite rotation: the direction stays.
    out = start;
    HumanPose opposite = start;
    // q and -q are the same rotation, yet their plain average is the zero quaternion. The blend
    // has to bring both to the same sign first, and then the result is the start rotation.
    opposite.m_GoalArray[1].m_X.q = -start.m_GoalArray[1].m_X.q;
    // Muscles blend linearly: a target 2 higher at weight 0.5 moves the value up by 1.
    opposite.m_DoFArray[4] = start.m_DoFArray[4] + 2.0f;
    HumanPoseBlendOverride(out, opposite, 0.5f, kFullHumanPoseMask);
    EXPECT_TRUE(Near(out.m_GoalArray[1].m_X.q, start.m_GoalArray[1].m_X.q, 1e-6f));
    EXPECT_NEAR(out.m_DoFArray[4], start.m_DoFArray[4] + 1.0f, 1e-6f);

    out = start;
    HumanPoseBlendOverride(out, in, 0.25f, noRoot);
    EXPECT_TRUE(Bitwise(out.m_RootX, start.m_RootX));
    const xform& g0 = start.m_GoalArray[0].m_X;
    const xform& i0 = in.m_GoalArray[0].m_X;
    // Translation blends linearly, rotation by a normalised lerp and scale geometrically. For
    // example, scales 1 and 16 at weight 0.25 give 1^0.75 · 16^0.25 = 2, where a linear blend
    // would give 4.75.
    EXPECT_TRUE(Near(out.m_GoalArray[0].m_X.t, g0.t + (i0.t - g0.t) * 0.25f, 1e-6f));
    EXPECT_TRUE(Near(out.m_GoalArray[0].m_X.q, QuatNlerp(g0.q, i0.q, 0.25f), 1e-6f));
    EXPECT_TRUE(Near(out.m_GoalArray[0].m_X.s, Pow(g0.s, 0.75f) * Pow(i0.s, 0.25f), 1e-6f));

    // Additive: out · weighted in on the selected frames, muscles summed without a clamp.
    out = start;
    HumanPoseBlendAdditive(out, in, 1.5f, noRoot);
    EXPECT_TRUE(Bitwise(out.m_RootX, start.m_RootX));
    // The weight may exceed 1 and the sum may leave ±1: 0.9 plus 1.5 · 0.8 gives 2.1.
    EXPECT_NEAR(out.m_DoFArray[9], start.m_DoFArray[9] + 1.5f * in.m_DoFArray[9], 1e-6f);
    EXPECT_EQ(out.m_DoFArray[7], start.m_DoFArray[7]);
    // The expected frame weighs its parts separately (translation scaled, rotation through
    // QuatWeight, scale raised to the weight) and is then multiplied on the right of out's frame.
    // Frame products do not commute, so the order matters.
    xform weighted{i0.t * 1.5f, QuatWeight(i0.q, 1.5f), Pow(i0.s, 1.5f)};
    EXPECT_TRUE(Near(out.m_GoalArray[0].m_X, XformMul(g0, weighted), 1e-5f));
}

TEST(VorrantHumanPose, BlendOfPoses)
{
    std::mt19937 random(3);
    const HumanPose pose = RandomPose(random);
    const HumanPose start = RandomPose(random);
    HumanPose out = start;
    const HumanPose* poses[] = {&pose};
    const float weights[] = {0.25f};
    // The weights add up to 0.25 and are not normalised. The missing 0.75 goes to the identity: it
    // is added to w of the rotation, the translation and muscles shrink to a quarter, and the
    // scale is pulled towards 1. What out held before does not enter its frames or muscles.
    HumanPoseBlend(out, poses, weights, 1);
    const std::vector<xform> frames = Frames(out), source = Frames(pose);
    for (size_t f = 0; f < frames.size(); ++f)
    {
        EXPECT_TRUE(Near(frames[f].t, source[f].t * 0.25f, 1e-7f)) << f;
        EXPECT_TRUE(Near(frames[f].q, Normalize(source[f].q * 0.25f + float4(0, 0, 0, 0.75f)), 1e-6f)) << f;
        EXPECT_TRUE(Near(frames[f].s, Pow(source[f].s, 0.25f), 1e-6f)) << f;
    }
    const std::vector<float> muscles = Muscles(out), expected = Muscles(pose);
    for (size_t i = 0; i < muscles.size(); ++i)
        EXPECT_FLOAT_EQ(muscles[i], expected[i] * 0.25f) << i;
    EXPECT_EQ(out.m_LookAtPosition, start.m_LookAtPosition);
    EXPECT_EQ(out.m_GoalArray[3].m_WeightT, start.m_GoalArray[3].m_WeightT);

    // Opposite signs of one rotation blend to that rotation; no pose at all is the identity.
    HumanPose flipped = pose;
    // Weights of one half each leave no share for the identity, so without a sign match the two
    // rotations would cancel to zero.
    flipped.m_RootX.q = -pose.m_RootX.q;
    const HumanPose* pair[] = {&pose, &flipped};
    const float halves[] = {0.5f, 0.5f};
    HumanPoseBlend(out, pair, halves, 2);
    EXPECT_TRUE(Near(out.m_RootX.q, pose.m_RootX.q, 1e-6f));
    // A count of 0 goes with null arrays, so neither may be read.
    HumanPoseBlend(out, nullptr, nullptr, 0);
    EXPECT_TRUE(SamePose(out, HumanPose(), 0.0f));
}

TEST(VorrantHumanPose, MirrorSubAddAndWeight)
{
    std::mt19937 random(4);
    for (int n = 0; n < 20; ++n)
    {
        const HumanPose a = RandomPose(random);
        const HumanPose b = RandomPose(random);

        HumanPose mirrored = a;
        HumanPoseMirror(mirrored);
        // Muscle 1 changes sign under the mirror while muscle 0 stays. Paired muscles swap sides
        // instead: 34 with 43 in the arms, 18 with 26 in the legs.
        EXPECT_EQ(mirrored.m_DoFArray[1], -a.m_DoFArray[1]);
        EXPECT_EQ(mirrored.m_DoFArray[0], a.m_DoFArray[0]);
        EXPECT_EQ(mirrored.m_DoFArray[43], a.m_DoFArray[34]);
        EXPECT_EQ(mirrored.m_DoFArray[18], a.m_DoFArray[26]);
        EXPECT_EQ(mirrored.m_RightHandPose.m_DoFArray[5], a.m_LeftHandPose.m_DoFArray[5]);
        // Goals 0 and 1 swap their frames, with x negated, but the goal weights stay in their
        // slots and do not move along.
        EXPECT_EQ(mirrored.m_GoalArray[0].m_X.t.x, -a.m_GoalArray[1].m_X.t.x);
        EXPECT_EQ(mirrored.m_GoalArray[0].m_WeightT, a.m_GoalArray[0].m_WeightT);
        EXPECT_EQ(mirrored.m_RootX.q.y, -a.m_RootX.q.y);
        // Mirroring is its own inverse, so a second pass must bring the pose back.
        HumanPoseMirror(mirrored);
        EXPECT_TRUE(SamePose(mirrored, a, 1e-6f)) << n;

        HumanPose zero = a;
        HumanPoseSub(zero, a, a); // out aliasing both inputs
        EXPECT_TRUE(SamePose(zero, HumanPose(), 2e-6f)) << n;

        HumanPose delta, restored;
        // The base pose goes last in HumanPoseSub and first in HumanPoseAdd. Swapping the
        // arguments of either one would not restore a, as frames are combined by products whose
        // order counts.
        HumanPoseSub(delta, a, b);
        HumanPoseAdd(restored, b, delta);
        EXPECT_TRUE(SamePose(restored, a, 2e-5f)) << n;
        // Zero tolerance against restored: writing into the delta while it is still an input must
        // not change a single frame or muscle.
        HumanPoseAdd(delta, b, delta); // out aliasing an input
        EXPECT_TRUE(SamePose(delta, restored, 0.0f)) << n;
    }
    std::mt19937 more(5);
    HumanPose in = RandomPose(more);
    // One rotation with a negative w and one with a positive w. Weight 0 has to keep that sign,
    // giving (0, 0, 0, -1) for the root and (0, 0, 0, 1) for goal 0.
    in.m_RootX.q = float4(0.6f, 0, 0, -0.8f);
    in.m_GoalArray[0].m_X.q = float4(0, 0.6f, 0, 0.8f);
    HumanPose out = RandomPose(more);
    const HumanPose before = out;
    HumanPoseWeight(out, in, 0.0f);
    EXPECT_TRUE(Near(out.m_RootX.t, float4(), 0.0f));
    EXPECT_TRUE(Near(out.m_RootX.q, float4(0, 0, 0, -1), 0.0f));
    EXPECT_TRUE(Near(out.m_RootX.s, float4(1, 1, 1, 1), 0.0f));
    EXPECT_TRUE(Near(out.m_GoalArray[0].m_X.q, float4(0, 0, 0, 1), 0.0f));
    EXPECT_TRUE(Near(out.m_GoalArray[0].m_X.s, float4(1, 1, 1, 1), 0.0f));
    for (float m : Muscles(out))
        EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(out.m_LookAtPosition, before.m_LookAtPosition);
    // In place: x, y and z are scaled by the weight, w is kept and the result normalised. Here
    // (0.6, 0, 0, -0.8) becomes (0.3, 0, 0, -0.8), about (0.351, 0, 0, -0.936) at unit length.
    HumanPoseWeight(in, in, 0.5f);
    EXPECT_TRUE(Near(in.m_RootX.q, Normalize(float4(0.3f, 0, 0, -0.8f)), 1e-6f));
    HumanPoseResetMuscles(in);
    EXPECT_EQ(Muscles(in), Muscles(HumanPose()));
}

TEST(VorrantAxes, ZeroMusclesGiveTheRestRotationOfEveryType)
{
    const float4 preQ = Normalize(float4(0.2f, -0.4f, 0.1f, 0.9f));
    const float4 postQ = Normalize(float4(-0.3f, 0.1f, 0.5f, 0.7f));
    // Type 7 lies outside the types 0 to 3 used elsewhere in these tests and must follow the same
    // rest rule.
    for (const UInt32 type : {0u, 1u, 2u, 3u, 7u})
    {
        // Lopsided limits and reversed axes on purpose: a zero muscle is a zero angle whatever
        // they are, which leaves preQ · conj(postQ).
        AxesNode node(MakeAxes(type, preQ, postQ, float4(-0.5f, -1, -2, 0), float4(2, 1, 0.5f, 0), float4(-1, 1, -1, 1)));
        EXPECT_TRUE(Near(node.FromMuscles(float4()), Normalize(QuatMul(preQ, QuatConj(postQ))), 1e-6f)) << type;
    }
    // Without axes the muscles are the tangent vector itself.
    SkeletonFixture bare({-1, 0});
    SkeletonPose* pose = bare.Pose();
    // The input w of 9 must be ignored. The vector (0.5, 0, 0) gets a w of 1 and is normalised to
    // about (0.447, 0, 0, 0.894).
    AxesFromMuscles(*bare.skeleton, *pose, float4(0.5f, 0, 0, 9), 1);
    EXPECT_TRUE(Near(pose->m_X[1].q, Normalize(float4(0.5f, 0, 0, 1)), 1e-7f));
    // The way back divides by w, and a w of 0 is replaced by 1e-6, so 1 and -2 become 1e6 and
    // -2e6. The tolerance of 1 allows for rounding at that size.
    pose->m_X[1].q = float4(1, -2, 0, 0);
    EXPECT_TRUE(Near(AxesToMuscles(*bare.skeleton, *pose, 1), float4(1e6f, -2e6f, 0, 0), 1.0f));
}

TEST(VorrantAxes, MusclesToAnglesThroughTheLimits)
{
    // Type 1, full twist muscle at m_Max.x = π/2: a quarter turn about the axis-frame x axis.
    AxesNode twist(MakeAxes(1, float4(0, 0, 0, 1), float4(0, 0, 0, 1), float4(-1, -1, -1, 0), float4(kHalfPi, 1, 1, 0)));
    EXPECT_TRUE(Near(twist.FromMuscles(float4(1, 0, 0, 0)), AxisAngle(1, 0, 0, kHalfPi), 2e-4f));
    // With frames: the same twist expressed through m_PreQ and m_PostQ.
    const float4 preQ = AxisAngle(0, 0, 1, 0.7f), postQ = AxisAngle(0, 1, 0, -0.4f);
    AxesNode framed(MakeAxes(1, preQ, postQ, float4(-1, -1, -1, 0), float4(kHalfPi, 1, 1, 0)));
    // The turn sits between the two frames, preQ · turn · conj(postQ); without it this is the rest
    // rotation.
    EXPECT_TRUE(Near(framed.FromMuscles(float4(1, 0, 0, 0)), Normalize(QuatMul(QuatMul(preQ, AxisAngle(1, 0, 0, kHalfPi)), QuatConj(postQ))), 2e-4f));

    // A positive muscle is multiplied by the upper limit, a negative one by minus the lower: 0.5
    // with max 2 gives 1, and -1 with min -0.5 gives -0.5. A limit of 0 blocks that direction. A
    // limit on the wrong side of zero is passed over and the muscle is the angle: 0.5 with max
    // -0.25 stays 0.5.
    const struct
    {
        float muscle, min, max;
        float angle;
    } lanes[] = {
        {-1, -0.5f, 1, -0.5f}, {-1, 0, 1, 0}, {-0.5f, 0.25f, 1, -0.5f}, {0.5f, -1, 2, 1}, {0.5f, -1, 0, 0}, {0.5f, -1, -0.25f, 0.5f},
    };
    for (const auto& l : lanes)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // The two other axes keep limits of ±1 and a muscle of 0, so they add no turn and each
            // row tests a single axis.
            float4 min(-1, -1, -1, 0), max(1, 1, 1, 0), m;
            float4 axisVector;
            (&min.x)[axis] = l.min;
            (&max.x)[axis] = l.max;
            (&m.x)[axis] = l.muscle;
            (&axisVector.x)[axis] = 1.0f;
            AxesNode node(MakeAxes(0, float4(0, 0, 0, 1), float4(0, 0, 0, 1), min, max));
            EXPECT_TRUE(Near(node.FromMuscles(m), AxisAngle(axisVector.x, axisVector.y, axisVector.z, l.angle), 2e-4f))
                << l.muscle << " in [" << l.min << ", " << l.max << "] axis " << axis;
        }
    }
    // A reversed axis turns the other way.
    AxesNode reversed(MakeAxes(0, float4(0, 0, 0, 1), float4(0, 0, 0, 1), float4(-1, -1, -1, 0), float4(1, 1, 1, 0), float4(1, -0.0f, 1, 1)));
    EXPECT_TRUE(Near(reversed.FromMuscles(float4(0, 0.5f, 0, 0)), AxisAngle(0, 1, 0, -0.5f), 2e-4f));
    // Huge muscles saturate at a half turn instead of overflowing.
    const float4 huge = reversed.FromMuscles(float4(1e30f, 0, 0, 0));
    EXPECT_TRUE(std::isfinite(huge.x) && std::isfinite(huge.w));
    // The absolute value, because a half turn about +x and one about -x are the same rotation.
    EXPECT_NEAR(std::fabs(huge.x), 1.0f, 1e-3f);
}

TEST(VorrantAxes, HalfTurnsAndTheEulerPole)
{
    // An axis-space w of 0 divides by 1e-6: ±π before the limits (here m_Max π, m_Min -π/2).
    AxesNode plain(MakeAxes(0, float4(0, 0, 0, 1), float4(0, 0, 0, 1), float4(-kHalfPi, -kHalfPi, -kHalfPi, 0), float4(kPi, kPi, kPi, 0)));
    EXPECT_TRUE(Near(plain.ToMuscles(float4(1, 0, 0, 0)), float4(1, 0, 0, 0), 1e-5f));
    // The lower limit is -π/2, so an angle of -π gives muscle -2: muscles beyond ±1 are returned
    // without a clamp.
    EXPECT_TRUE(Near(plain.ToMuscles(float4(0, -1, 0, 0)), float4(0, -2, 0, 0), 1e-5f));

    // Type 3 at t = z·x − w·y = 0.5 exactly: y = −π/2, z = 0 and x carries the combined angle.
    AxesNode euler(MakeAxes(3));
    // All four values are exact in binary, so t comes out as exactly 0.5 and the pole case is
    // reached without rounding.
    const float4 pole(0.5f, -0.5f, 0.5f, 0.5f);
    const float4 muscles = euler.ToMuscles(pole);
    EXPECT_TRUE(Near(muscles, float4(kHalfPi, -kHalfPi, 0, 0), 1e-6f));
    EXPECT_TRUE(SameRotation(euler.FromMuscles(muscles), pole, 1e-6f));
    // Near the other pole (turned +π/2 about y) the angles fold into x the same way.
    const float4 other = euler.FromMuscles(float4(0.3f, kHalfPi, 0.2f, 0));
    const float4 folded = euler.ToMuscles(other);
    EXPECT_NEAR(folded.y, kHalfPi, 1e-6f);
    EXPECT_EQ(folded.z, 0.0f);
    EXPECT_TRUE(SameRotation(euler.FromMuscles(folded), other, 1e-5f));
}

TEST(VorrantAxes, MusclesRoundTripToTheRotation)
{
    std::mt19937 random(6);
    // Muscles up to 0.9 and limits up to 1.4 keep the angles within 1.26, short of a quarter turn,
    // and type 3 with its ±1 limits stays within 0.9 and so clear of its pole.
    std::uniform_real_distribution<float> muscle(-0.9f, 0.9f);
    std::uniform_real_distribution<float> limit(0.3f, 1.4f);
    for (const UInt32 type : {0u, 1u, 2u, 3u})
    {
        for (int n = 0; n < 50; ++n)
        {
            const float4 preQ = RandomUnitQuat(random), postQ = RandomUnitQuat(random);
            // Type 3 reproduces only with limits ±1 (its angles skip the limits on the way back).
            const float4 min = type == 3 ? float4(-1, -1, -1, 0) : float4(-limit(random), -limit(random), -limit(random), 0);
            const float4 max = type == 3 ? float4(1, 1, 1, 0) : float4(limit(random), limit(random), limit(random), 0);
            // The first four cases already cover the four sign pairs of x and y: (+, +), (-, -),
            // (+, -) and (-, +). z is not reversed here.
            const float4 sgn(n % 2 ? -1.0f : 1.0f, n % 3 ? -1.0f : 1.0f, 1.0f, 1.0f);
            AxesNode node(MakeAxes(type, preQ, postQ, min, max, sgn));
            const float4 q = node.FromMuscles(float4(muscle(random), muscle(random), muscle(random), 0));
            const float4 back = node.ToMuscles(q);
            EXPECT_EQ(back.w, 0.0f);
            // The recovered muscles are turned into a rotation again and compared there, since
            // muscles themselves need not come back unchanged.
            EXPECT_TRUE(SameRotation(node.FromMuscles(back), q, 2e-4f)) << "type " << type << " case " << n;
        }
    }
}

TEST(VorrantAxes, AlignSwingRestoresThePointingDirectionOnly)
{
    std::mt19937 random(8);
    for (int n = 0; n < 30; ++n)
    {
        const float4 postQ = RandomUnitQuat(random);
        AxesNode node(MakeAxes(0, RandomUnitQuat(random), postQ));
        const Skeleton& skeleton = *node.fixture.skeleton;
        const float4 q1 = RandomUnitQuat(random);
        float4 same = q1;
        AxesAlignSwing(skeleton, q1, same, 1);
        EXPECT_TRUE(Near(same, q1, 1e-6f));
        // q1 turned about the bone's x axis (postQ's x in q1's frame) already points the same way.
        const float4 axis = QuatRotate(Normalize(QuatMul(q1, postQ)), float4(1, 0, 0, 0));
        // Multiplied on the left by a turn about that very direction, the bone keeps pointing the
        // same way and just rolls by 0.8. The alignment must leave this roll alone and not copy q1
        // whole.
        const float4 twisted = Normalize(QuatMul(AxisAngle(axis.x, axis.y, axis.z, 0.8f), q1));
        float4 rotation = twisted;
        AxesAlignSwing(skeleton, q1, rotation, 1);
        EXPECT_TRUE(Near(rotation, twisted, 1e-5f)) << n;
        // Any other rotation ends up pointing along q1's bone axis.
        float4 other = RandomUnitQuat(random);
        AxesAlignSwing(skeleton, q1, other, 1);
        EXPECT_TRUE(Near(QuatRotate(Normalize(QuatMul(other, postQ)), float4(1, 0, 0, 0)), axis, 1e-5f)) << n;
    }
    // Opposite directions: left as it was (no zero rotation); without axes: nothing.
    AxesNode node(MakeAxes(0));
    // A half turn about z takes x to -x, straight against the identity's bone axis, where no
    // single shortest swing exists.
    float4 opposite(0, 0, 1, 0);
    AxesAlignSwing(*node.fixture.skeleton, float4(0, 0, 0, 1), opposite, 1);
    EXPECT_EQ(opposite, float4(0, 0, 1, 0));
    SkeletonFixture bare({-1});
    float4 untouched(0.6f, 0, 0, 0.8f);
    AxesAlignSwing(*bare.skeleton, float4(0, 0, 0, 1), untouched, 0);
    EXPECT_EQ(untouched, float4(0.6f, 0, 0, 0.8f));
}

TEST(VorrantHumanBody, MissingBonesFoldIntoTheirNeighbours)
{
    HumanPose pose;
    // Muscle i holds i + 1, so the sums below show their sources: muscle 9 ends as 10 + 7 = 17,
    // its own value plus that of muscle 6.
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        pose.m_DoFArray[i] = float(i + 1);
    HumanFixture complete;
    HumanPose untouched = pose;
    HumanPoseFoldMissingBones(*complete.human, untouched);
    EXPECT_EQ(Muscles(untouched), Muscles(pose));

    // Bones 8 and 9 are missing together, so this also shows that bone 9 folds into 10 and not
    // into its missing neighbour 8.
    HumanFixture lacking({8, 9, 11, 12});
    HumanPoseFoldMissingBones(*lacking.human, pose);
    const struct
    {
        UInt32 muscle;
        float value;
    } expected[] = {
        {9, 17}, {10, 19}, {11, 21}, {6, 0}, {7, 0}, {8, 0},          // bone 9 into 10
        {0, 5},  {1, 7},   {2, 9},   {3, 0}, {4, 0}, {5, 0},          // bone 8 into 7
        {36, 37 + 0.15f * 35}, {37, 38 + 0.28125f * 36}, {34, 0}, {35, 0}, // left shoulder into the arm
        {45, 46 + 0.15f * 44}, {46, 47 + 0.28125f * 45}, {43, 0}, {44, 0}, // right shoulder
        {12, 13}, {38, 39},
    };
    for (const auto& e : expected)
        EXPECT_FLOAT_EQ(pose.m_DoFArray[e.muscle], e.value) << "muscle " << e.muscle;
}

TEST(VorrantHumanBody, MusclesBecomeRotationsOfMappedBonesOnly)
{
    HumanPose pose;
    // Small and distinct values, so a muscle read from the wrong index or put in the wrong lane
    // gives another rotation.
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        pose.m_DoFArray[i] = 0.01f * float(i + 1);
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = -0.02f * float(i + 1);
    // Not a unit quaternion (its squared length is 0.30), so a rotation written by the code cannot
    // equal it by chance.
    const float4 sentinel(0.1f, 0.2f, 0.3f, 0.4f);

    for (const bool hands : {false, true})
    {
        HumanFixture fixture({9}, hands);
        for (UInt32 n = 0; n < kHumanNodes; ++n)
            fixture.local->m_X[n].q = sentinel;
        HumanPoseToSkeletonRotations(*fixture.human, pose, *fixture.local);
        EXPECT_EQ(fixture.local->m_X[0].q, sentinel);
        // No body muscle drives bone 0, so it keeps its rotation although it is mapped.
        EXPECT_EQ(fixture.local->m_X[1 + 0].q, sentinel); // bone 0
        EXPECT_EQ(fixture.local->m_X[1 + 9].q, sentinel); // unmapped
        const auto m = [&](UInt32 i) { return pose.m_DoFArray[i]; };
        // A bone's muscles fill the lanes from z down to x: bone 1 takes 18 in z, 19 in y and 20
        // in x. A lane without a muscle is 0 and skipped in the count, as for bone 3 with 21 in z
        // and 22 in x.
        const struct
        {
            UInt32 bone;
            float4 muscles;
        } bones[] = {
            {1, float4(m(20), m(19), m(18), 0)}, {3, float4(m(22), 0, m(21), 0)}, {5, float4(0, m(24), m(23), 0)},
            {7, float4(m(2), m(1), m(0), 0)},    {12, float4(0, m(44), m(43), 0)}, {16, float4(m(49), 0, m(48), 0)},
            {19, float4(0, 0, m(25), 0)},        {23, float4(0, m(17), m(16), 0)},
        };
        for (const auto& b : bones)
            EXPECT_TRUE(Near(fixture.local->m_X[1 + b.bone].q, fixture.Rotation(1 + b.bone, b.muscles), 0.0f)) << "bone " << b.bone;
        for (UInt32 h = 0; h < kFingerNodes; ++h)
        {
            // The hand records are complete in both rounds, so the flags alone decide whether the
            // fingers turn.
            const bool rotated = fixture.local->m_X[kLeftFingerNode + h].q != sentinel;
            EXPECT_EQ(rotated, hands) << "finger " << h;
            EXPECT_EQ(fixture.local->m_X[kRightFingerNode + h].q != sentinel, hands) << "finger " << h;
        }
        // Rotations are all that is written; the translation of a turned bone (node 5 is bone 4)
        // stays zero.
        EXPECT_EQ(fixture.local->m_X[5].t, float4());
    }
}

TEST(VorrantHumanBody, HandPoseTurnsTheMappedPhalanges)
{
    HumanFixture fixture;
    HandPose hand;
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
        hand.m_DoFArray[i] = 0.05f * float(i + 1);
    const float4 sentinel(0.1f, 0.2f, 0.3f, 0.4f);
    for (UInt32 n = 0; n < kHumanNodes; ++n)
        fixture.local->m_X[n].q = sentinel;

    // A default Hand maps no bone, so the call must not write anywhere.
    Hand none;
    HandPoseToSkeletonPose(none.m_HandBoneIndex, *fixture.skeleton, hand, *fixture.local);
    for (UInt32 n = 0; n < kHumanNodes; ++n)
        EXPECT_EQ(fixture.local->m_X[n].q, sentinel) << n;

    // The index finger (finger 1: bones 3-5, muscles 4-7) and the little finger's tip only.
    Hand some;
    // Bone h belongs to finger h / 3 and is phalanx h % 3 of it. Bone 14 is thus finger 4, phalanx
    // 2.
    for (UInt32 h : {3u, 4u, 5u, 14u})
        some.m_HandBoneIndex[h] = SInt32(kLeftFingerNode + h);
    HandPoseToSkeletonPose(some.m_HandBoneIndex, *fixture.skeleton, hand, *fixture.local);
    const auto d = [&](UInt32 i) { return hand.m_DoFArray[i]; };
    // Finger f owns muscles 4f to 4f + 3. The first phalanx takes two of them, in z and y, and the
    // next two take one each in z: bone 14 reads muscle 4 · 4 + 3 = 19.
    const struct
    {
        UInt32 bone;
        float4 muscles;
    } phalanges[] = {
        {3, float4(0, d(5), d(4), 0)}, {4, float4(0, 0, d(6), 0)}, {5, float4(0, 0, d(7), 0)}, {14, float4(0, 0, d(19), 0)},
    };
    for (const auto& p : phalanges)
        EXPECT_TRUE(Near(fixture.local->m_X[kLeftFingerNode + p.bone].q, fixture.Rotation(kLeftFingerNode + p.bone, p.muscles), 0.0f))
            << "finger bone " << p.bone;
    EXPECT_EQ(fixture.local->m_X[kLeftFingerNode + 0].q, sentinel);
    // Bone 13 comes right before bone 14 in the little finger: an unmapped phalanx is skipped
    // without stopping the one after it.
    EXPECT_EQ(fixture.local->m_X[kLeftFingerNode + 13].q, sentinel);
}

TEST(VorrantHumanBody, BodyOrientationFromHipsAndShoulders)
{
    HumanFixture fixture;
    // x along +X (left to right), y along +Y (hips to shoulders).
    fixture.P(1) = float4(-1, 0, 0, 0);
    fixture.P(2) = float4(1, 0, 0, 0);
    fixture.P(13) = float4(-1, 2, 0, 0);
    fixture.P(14) = float4(1, 2, 0, 0);
    EXPECT_TRUE(Near(HumanComputeBodyOrientation(*fixture.human, *fixture.global), float4(0, 0, 0, 1), 1e-7f));
    // The rest orientation in m_RootX is taken out of the result, so an unturned body gives its
    // conjugate.
    fixture.human->m_RootX.q = AxisAngle(0, 1, 0, 0.6f);
    EXPECT_TRUE(Near(HumanComputeBodyOrientation(*fixture.human, *fixture.global), QuatConj(fixture.human->m_RootX.q), 1e-6f));
    // Back to identity, or the turns below would come out with the rest rotation mixed in.
    fixture.human->m_RootX.q = float4(0, 0, 0, 1);

    // The same body turned: each branch of the matrix conversion.
    const float4 turns[] = {AxisAngle(0, 1, 0, 3.0f), AxisAngle(1, 0, 0, 3.1f), AxisAngle(0, 0, 1, 2.9f), AxisAngle(0, 1, 0, -1.2f),
                            Normalize(float4(0.3f, -0.7f, 0.2f, 0.1f))};
    const float4 rest[] = {float4(-1, 0, 0, 0), float4(1, 0, 0, 0), float4(-1, 2, 0, 0), float4(1, 2, 0, 0)};
    for (const float4& turn : turns)
    {
        const UInt32 bones[] = {1, 2, 13, 14};
        for (int i = 0; i < 4; ++i)
            fixture.P(bones[i]) = QuatRotate(turn, rest[i]);
        EXPECT_TRUE(SameRotation(HumanComputeBodyOrientation(*fixture.human, *fixture.global), turn, 1e-5f));
    }
}

TEST(VorrantHumanBody, MassPointsAndTheBodyCentre)
{
    HumanFixture complete;
    HumanFixture noChest({8});
    for (HumanFixture* f : {&complete, &noChest})
        for (UInt32 b = 0; b < kHumanBoneCount; ++b)
            f->P(b) = float4(float(b), float(b * b) * 0.1f, 1.0f, 0.0f);
    const auto p = [&](UInt32 b) { return complete.P(b); };
    const struct
    {
        HumanFixture* fixture;
        UInt32 bone;
        float4 point;
    } cases[] = {
        {&complete, 0, (p(1) + p(2) + p(7)) * 0.33333334f},
        {&complete, 3, (p(3) + p(5)) * 0.5f},
        {&complete, 7, (p(7) + p(8)) * 0.5f},
        {&noChest, 7, p(7) * 0.1f + (p(13) + p(14)) * 0.45f},
        {&complete, 8, (p(8) + p(9) + p(11) + p(12)) * 0.25f},
        {&complete, 9, (p(9) + p(10)) * 0.5f},
        {&complete, 16, (p(16) + p(18)) * 0.5f},
        {&complete, 17, p(17)},
        {&complete, 23, p(23)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(HumanBoneMassPoint(*c.fixture->human, *c.fixture->global, c.bone), c.point, 1e-5f)) << "bone " << c.bone;
    // Bone 8 also falls back when bone 9, 11 or 12 is missing.
    HumanFixture noNeck({9});
    for (UInt32 b = 0; b < kHumanBoneCount; ++b)
        noNeck.P(b) = p(b);
    // The fallback averages bone 8 with the upper arms 13 and 14, so x is 35 / 3, about 11.67.
    EXPECT_TRUE(Near(HumanBoneMassPoint(*noNeck.human, *noNeck.global, 8), (p(8) + p(13) + p(14)) * 0.33333334f, 1e-5f));

    // The centre weighs the mapped bones by mass: here only bones 0 and 19 (optional) weigh.
    Human& human = *complete.human;
    for (UInt32 b = 0; b < kHumanBoneCount; ++b)
        human.m_HumanBoneMass[b] = 0.0f;
    // Masses 3 and 1 add up to 4, hence the factor 0.25 below. In x that is (3 · 10/3 + 19) / 4 =
    // 7.25.
    human.m_HumanBoneMass[0] = 3.0f;
    human.m_HumanBoneMass[19] = 1.0f;
    const float4 hips = HumanBoneMassPoint(human, *complete.global, 0);
    xform body = HumanComputeBodyX(human, *complete.global);
    EXPECT_TRUE(Near(body.t, (hips * 3.0f + p(19)) * 0.25f, 1e-5f));
    EXPECT_EQ(body.s, float4(1, 1, 1, 1));
    EXPECT_EQ(body.q, HumanComputeBodyOrientation(human, *complete.global));
    // An unmapped bone's mass does not count; with no mass at all the body sits at the hips point.
    human.m_HumanBoneIndex[19] = -1;
    human.m_HumanBoneMass[0] = 0.0f;
    body = HumanComputeBodyX(human, *complete.global);
    EXPECT_TRUE(Near(body.t, hips, 0.0f));
}

TEST(VorrantHumanBody, PostRotationsFootHeightAndGoalOffsets)
{
    HumanFixture fixture({}, true, {6});
    // A reference into the skeleton's own array, so the new m_PostQ is what the calls below read.
    Axes& axes = fixture.skeleton->m_AxesArray[1 + 2];
    axes.m_PostQ = AxisAngle(0, 0, 1, 0.5f);
    const float4 q = AxisAngle(1, 0, 0, 0.3f);
    // The second argument is a skeleton node index, not a human bone number, hence the 1 + 2 for
    // bone 2.
    const float4 applied = HumanApplyPostQ(*fixture.human, 1 + 2, q);
    EXPECT_TRUE(Near(applied, Normalize(QuatMul(q, axes.m_PostQ)), 1e-7f));
    EXPECT_TRUE(Near(HumanRemovePostQ(*fixture.human, 1 + 2, applied), q, 1e-6f));
    // Bone 6's node has no axes: an identity post rotation.
    EXPECT_TRUE(Near(HumanApplyPostQ(*fixture.human, 1 + 6, q * 2.0f), q, 1e-6f));
    EXPECT_TRUE(Near(HumanRemovePostQ(*fixture.human, 1 + 6, q), q, 1e-6f));

    // The height is the axes length of the foot's node: the left foot, bone 5, has 0.06. The right
    // foot, bone 6, has no axes in this fixture and gives 0.
    EXPECT_FLOAT_EQ(HumanGetFootBottomHeight(*fixture.human, true), 0.01f * float(1 + 5));
    EXPECT_EQ(HumanGetFootBottomHeight(*fixture.human, false), 0.0f);

    const float4 offsets[] = {float4(0.5f, -0.5f, 0.5f, 0.5f), float4(0.5f, -0.5f, 0.5f, 0.5f), float4(0.707107f, 0, 0.707107f, 0),
                              float4(0, 0.707107f, 0, 0.707107f), float4(0, 0, 0, 1)};
    // Index 4 lies past the four goals and gives the identity.
    for (UInt32 goal = 0; goal < 5; ++goal)
        EXPECT_EQ(GetGoalOrientationOffset(goal), offsets[goal]) << goal;
    // The offsets hold the rounded constant 0.707107, which differs as a float from the square
    // root of one half. Replacing it with the computed root would break the exact comparisons
    // above.
    EXPECT_NE(GetGoalOrientationOffset(2).x, std::sqrt(0.5f));
}
