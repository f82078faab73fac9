// Transform math and skeleton pose kernels of the animator runtime: the quaternion and xform rules,
// local/global conversions of whole skeletons and chains, the N-way and layer blends, the mean
// position, and the pose and mask helpers. Skeletons are built in node order (parents first).

#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Tests/Animation/VorrantMathSupport.h"

#include <cstring>

using namespace vorrant;
using namespace vorrant::math;
using namespace vorrant::skeleton;
using namespace vorrant_test;

namespace
{
// 0 ─ 1 ─ 2 ─ 3 (leaf), 1 ─ 4 ─ 5, 0 ─ 6
const std::vector<SInt32> kBranching = {-1, 0, 1, 2, 1, 4, 0};
} // namespace

TEST(VorrantXformMath, HamiltonProductTable)
{
    // Lanes run x, y, z, w with the real part last, so 1 + 2i + 3j + 4k is written (2, 3, 4, 1).
    const float4 one(0, 0, 0, 1), i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    const struct
    {
        float4 a, b, product;
    } cases[] = {
        {i, j, k},        {j, k, i},        {k, i, j},        {j, i, -k},       {k, j, -i},       {i, k, -j},
        {i, i, -one},     {j, j, -one},     {k, k, -one},     {one, i, i},      {j, one, j},
        // (1 + 2i + 3j + 4k)(5 + 6i + 7j + 8k) = -60 + 12i + 30j + 24k
        {float4(2, 3, 4, 1), float4(6, 7, 8, 5), float4(12, 30, 24, -60)},
    };
    // Small whole numbers multiply and add exactly in float, which allows a tolerance of 0. The
    // real part of the last case is 1·5 - 2·6 - 3·7 - 4·8 = -60. Swapped operands would change the
    // sign of the i, j, k cases.
    for (const auto& c : cases)
        EXPECT_TRUE(Near(QuatMul(c.a, c.b), c.product, 0.0f));
    EXPECT_EQ(QuatConj(float4(1, -2, 3, 4)), float4(-1, 2, -3, 4));
}

TEST(VorrantXformMath, ZeroNormalizesToZeroAndOppositeDirectionsHaveNoTurn)
{
    // A zero vector must come back as zero, not as the NaN that dividing by its length would give.
    EXPECT_EQ(Normalize(float4()), float4());
    EXPECT_TRUE(Near(Normalize(float4(0, 3, 0, 4)), float4(0, 0.6f, 0, 0.8f), 1e-7f));
    // Opposite directions leave the turning axis undefined; the result is the zero quaternion, not
    // the identity, so a caller has to expect a value that is no rotation.
    EXPECT_EQ(QuatFromTo(float4(1, 0, 0, 0), float4(-1, 0, 0, 0)), float4());
    EXPECT_EQ(QuatFromTo(float4(0, 2, 0, 0), float4(0, -3, 0, 0)), float4());
    const float h = std::sqrt(0.5f);
    // A quarter turn about z has a half angle of 45°, so z and w are both sqrt(0.5). The length 2
    // of the target plays no part.
    EXPECT_TRUE(Near(QuatFromTo(float4(1, 0, 0, 0), float4(0, 2, 0, 0)), float4(0, 0, h, h), 1e-6f));
    EXPECT_TRUE(Near(QuatFromTo(float4(0, 0, 1, 0), float4(0, 0, 5, 0)), float4(0, 0, 0, 1), 0.0f));
}

TEST(VorrantXformMath, NlerpTakesTheSignFromTheSignBit)
{
    const float4 a(1, 0, 0, 0);
    const float h = std::sqrt(0.5f);
    // Start and factor are fixed at a = (1, 0, 0, 0) and 0.5, so the cases differ only in the sign
    // of dot(a, b). In the second, the three -0 lanes of b are needed: a single +0 product would
    // make the sum +0, and a test for dot < 0 would miss the flip. In the third, b becomes (h, h,
    // 0, 0), 45° from a in quaternion space, and the normalized middle lies at 22.5°, about
    // (0.924, 0.383, 0, 0).
    const struct
    {
        float4 b;
        float4 expected;
    } cases[] = {
        // dot = +0: b taken as it is
        {float4(0, -1, 0, 0), float4(h, -h, 0, 0)},
        // dot = -0 (every product -0): b flipped
        {float4(-0.0f, -1, -0.0f, -0.0f), float4(h, h, 0, 0)},
        // dot < 0
        {float4(-h, -h, 0, 0), Normalize(float4(1 + 0.5f * (h - 1), 0.5f * h, 0, 0))},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(QuatNlerp(a, c.b, 0.5f), c.expected, 1e-6f));
    // Weight 0 gives the identity on the side of the input's w: a negative w ends at (0, 0, 0,
    // -1). Near is used instead of SameRotation so that this sign is checked.
    EXPECT_TRUE(Near(QuatWeight(float4(h, 0, 0, h), 0.0f), float4(0, 0, 0, 1), 1e-7f));
    EXPECT_TRUE(Near(QuatWeight(float4(h, 0, 0, -h), 0.0f), float4(0, 0, 0, -1), 1e-7f));
}

TEST(VorrantXformMath, RotateKeepsTheFourthLaneAndInverseUndoesMul)
{
    const float h = std::sqrt(0.5f);
    // A quarter turn about z takes x to y.
    EXPECT_TRUE(Near(QuatRotate(float4(0, 0, h, h), float4(1, 0, 0, 7)), float4(0, 1, 0, 7), 1e-6f));
    std::mt19937 random(65);
    for (int n = 0; n < 200; ++n)
    {
        // Even cases give a a uniform scale, odd ones three separate scales; the inverse has to
        // undo the product for both.
        const xform a = RandomXform(random, n % 2 == 0);
        const xform b = RandomXform(random);
        const xform ab = XformMul(a, b);
        EXPECT_TRUE(Near(XformInvMul(a, ab), b, 2e-5f)) << "case " << n;
        EXPECT_TRUE(Near(XformInvMul(a, a), xform(), 1e-6f)) << "case " << n;
    }
}

TEST(VorrantPoseKernels, GlobalThenLocalChainGivesBackTheLocals)
{
    SkeletonFixture fixture(kBranching);
    SkeletonPose* local = fixture.Pose();
    SkeletonPose* global = fixture.Pose();
    SkeletonPose* back = fixture.Pose();
    std::mt19937 random(7);
    // Scales are uniform here, since with unequal ones a product of rotated xforms would need
    // shear, which translation, rotation and scale cannot hold.
    for (UInt32 i = 0; i < local->m_X.m_Count; ++i)
        local->m_X[i] = RandomXform(random, true);
    SkeletonPoseComputeGlobal(*fixture.skeleton, *local, *global);
    // The root has no parent, so its local is copied unchanged instead of being multiplied by an
    // identity.
    EXPECT_TRUE(Bitwise(global->m_X[0], local->m_X[0]));
    // The parent stands on the left, so the product runs from the root down to the leaf.
    EXPECT_TRUE(Near(global->m_X[3], XformMul(XformMul(XformMul(local->m_X[0], local->m_X[1]), local->m_X[2]), local->m_X[3]), 1e-5f));
    // Two chains from leaves to the root cover every node.
    SkeletonPoseComputeLocalChain(*fixture.skeleton, *global, *back, 3, 0);
    // The three walks are 3-2-1-0, 5-4-1-0 and 6-0; a stop of -1 matches no node and so means up
    // to the root. Nodes 0 and 1 are written more than once with the same result, because the
    // global pose is only read.
    SkeletonPoseComputeLocalChain(*fixture.skeleton, *global, *back, 5, -1);
    SkeletonPoseComputeLocalChain(*fixture.skeleton, *global, *back, 6, 0);
    for (UInt32 i = 0; i < local->m_X.m_Count; ++i)
        EXPECT_TRUE(Near(back->m_X[i], local->m_X[i], 5e-5f)) << "node " << i;

    // The rotation-only chains agree with the full ones on q and leave t and s alone.
    SkeletonPose* globalQ = fixture.Pose();
    // The target is a new identity pose, so whatever the chain leaves alone still shows zero
    // translation and unit scale.
    SkeletonPoseComputeGlobalQChain(*fixture.skeleton, *local, *globalQ, 5, 0);
    SkeletonPose* localQ = fixture.Pose();
    SkeletonPoseComputeLocalQChain(*fixture.skeleton, *global, *localQ, 5, 0);
    // These are the nodes on the walk from 5 to the root.
    for (UInt32 i : {0u, 1u, 4u, 5u})
    {
        EXPECT_TRUE(SameRotation(globalQ->m_X[i].q, global->m_X[i].q, 1e-6f)) << "node " << i;
        EXPECT_TRUE(SameRotation(localQ->m_X[i].q, local->m_X[i].q, 5e-5f)) << "node " << i;
        EXPECT_EQ(globalQ->m_X[i].t, float4()) << "node " << i;
        EXPECT_EQ(localQ->m_X[i].s, float4(1, 1, 1, 1)) << "node " << i;
    }
    // Node 2 hangs off node 1 but is not on the walk, so it keeps its identity.
    EXPECT_TRUE(Bitwise(globalQ->m_X[2], xform()));
}

TEST(VorrantPoseKernels, ChainsStopAtTheStopNodeOrTheRoot)
{
    SkeletonFixture fixture(kBranching);
    SkeletonPose* local = fixture.Pose();
    SkeletonPose* global = fixture.Pose();
    std::mt19937 random(11);
    for (UInt32 i = 0; i < local->m_X.m_Count; ++i)
    {
        local->m_X[i] = RandomXform(random, true);
        // The globals are drawn independently of the locals, so a value read from the global pose
        // can be told from one rebuilt out of the locals.
        global->m_X[i] = RandomXform(random, true);
    }
    const auto snapshot = [](const SkeletonPose& pose) { return std::vector<xform>(pose.m_X.Get(), pose.m_X.Get() + pose.m_X.m_Count); };

    // index = stop: one node, from its parent's global as it stands.
    {
        const std::vector<xform> before = snapshot(*global);
        // Only node 2 is computed, from the global of node 1 as stored. The chain does not refresh
        // what lies above its stop, so that global has to be right beforehand.
        SkeletonPoseComputeGlobalChain(*fixture.skeleton, *local, *global, 2, 2);
        for (UInt32 i = 0; i < global->m_X.m_Count; ++i)
        {
            if (i == 2)
                EXPECT_TRUE(Bitwise(global->m_X[2], XformMul(before[1], local->m_X[2])));
            else
                EXPECT_TRUE(Bitwise(global->m_X[i], before[i])) << "node " << i;
        }
        const std::vector<xform> locals = snapshot(*local);
        // The other direction also reads just the stored globals of node 5 and its parent 4, and
        // writes one local.
        SkeletonPoseComputeLocalChain(*fixture.skeleton, *global, *local, 5, 5);
        for (UInt32 i = 0; i < local->m_X.m_Count; ++i)
        {
            if (i == 5)
                EXPECT_TRUE(Bitwise(local->m_X[5], XformInvMul(global->m_X[4], global->m_X[5])));
            else
                EXPECT_TRUE(Bitwise(local->m_X[i], locals[i])) << "node " << i;
        }
    }
    // stop on another branch: the walk reaches the root, copies it and ends there.
    {
        const std::vector<xform> before = snapshot(*global);
        // Node 6 is no ancestor of 3, so the walk 3-2-1-0 never meets it.
        SkeletonPoseComputeGlobalChain(*fixture.skeleton, *local, *global, 3, 6);
        EXPECT_TRUE(Bitwise(global->m_X[0], local->m_X[0]));
        // The parent here is the global just written, not the earlier one: the chain works from
        // the root down, though it finds its nodes from the leaf up.
        EXPECT_TRUE(Bitwise(global->m_X[1], XformMul(global->m_X[0], local->m_X[1])));
        EXPECT_TRUE(Bitwise(global->m_X[3], XformMul(global->m_X[2], local->m_X[3])));
        // Nodes 4, 5 and 6 hang below recomputed nodes yet keep their old globals; a caller that
        // needs them has to run their chains too.
        for (UInt32 i : {4u, 5u, 6u})
            EXPECT_TRUE(Bitwise(global->m_X[i], before[i])) << "node " << i;
        SkeletonPoseComputeLocalChain(*fixture.skeleton, *global, *local, 2, 6);
        EXPECT_TRUE(Bitwise(local->m_X[0], global->m_X[0]));
    }
}

TEST(VorrantPoseKernels, BlendOfOnePoseAtAQuarter)
{
    SkeletonFixture fixture({-1, 0, 1});
    SkeletonPose* pose = fixture.Pose();
    SkeletonPose* out = fixture.Pose();
    std::mt19937 random(3);
    // Separate scales are fine here because a blend works node by node and multiplies no parent
    // into a child.
    for (UInt32 i = 0; i < 3; ++i)
        pose->m_X[i] = RandomXform(random);
    const SkeletonPose* poses[] = {pose};
    const float weights[] = {0.25f};
    // The missing weight, 1 - 0.25 = 0.75, goes to the identity. Translation shrinks to a quarter,
    // 0.75 is added to the quaternion's w before normalizing, and scale is raised to the power
    // 0.25, so a scale of 2 becomes about 1.19.
    SkeletonPoseBlend(*out, poses, weights, 1);
    for (UInt32 i = 0; i < 3; ++i)
    {
        const xform& p = pose->m_X[i];
        EXPECT_TRUE(Near(out->m_X[i].t, p.t * 0.25f, 1e-7f));
        EXPECT_TRUE(Near(out->m_X[i].q, Normalize(p.q * 0.25f + float4(0, 0, 0, 0.75f)), 1e-6f));
        EXPECT_TRUE(Near(out->m_X[i].s, Pow(p.s, 0.25f), 1e-6f));
    }
    // Two poses whose rotations are opposite signs of one rotation blend to that rotation.
    SkeletonPose* flipped = fixture.Pose();
    // Only the rotations are set; translation and scale stay at identity, which is why the check
    // below looks at q alone.
    for (UInt32 i = 0; i < 3; ++i)
        flipped->m_X[i].q = -pose->m_X[i].q;
    const SkeletonPose* pair[] = {pose, flipped};
    const float halves[] = {0.5f, 0.5f};
    // A plain sum would be 0.5q - 0.5q = 0. The second rotation has to be flipped to the side of
    // the first, and since Near compares the sign too, the result must keep the first pose's sign.
    SkeletonPoseBlend(*out, pair, halves, 2);
    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(out->m_X[i].q, pose->m_X[i].q, 1e-6f));
    // No pose: identity.
    SkeletonPoseBlend(*out, nullptr, nullptr, 0);
    EXPECT_TRUE(Bitwise(out->m_X[1], xform()));
}

TEST(VorrantPoseKernels, LayerBlendsTouchOnlyNodesInTheMaskAndAnimated)
{
    SkeletonFixture fixture({-1, 0, 0, 0});
    SkeletonPose* out = fixture.Pose();
    SkeletonPose* in = fixture.Pose();
    std::mt19937 random(5);
    for (UInt32 i = 0; i < 4; ++i)
    {
        out->m_X[i] = RandomXform(random);
        in->m_X[i] = RandomXform(random);
        in->m_X[i].q = in->m_X[i].q * 3.0f; // not unit: a copy keeps it so
    }
    // The four nodes run through the combinations of the two bits: none, mask only, animated only,
    // both. Only node 3 may change.
    const UInt32 flags[] = {0, kNodeInMaskBit, kNodeLayerAnimatedBit, kNodeInMaskBit | kNodeLayerAnimatedBit};
    const std::vector<xform> before(out->m_X.Get(), out->m_X.Get() + 4);

    // At full weight node 3 is copied, not blended: the rotation of length 3 arrives unnormalized
    // and bit for bit.
    SkeletonPoseBlendOverride(*out, *in, float4(1, 1, 1, 1), flags);
    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_TRUE(Bitwise(out->m_X[i], before[i])) << "node " << i;
    EXPECT_TRUE(Bitwise(out->m_X[3], in->m_X[3]));

    // A weight of zero or below makes both blends do nothing, so node 3 still holds the copy made
    // above.
    for (const float w : {0.0f, -1.0f})
    {
        SkeletonPoseBlendAdditive(*out, *in, float4(w, w, w, w), flags);
        SkeletonPoseBlendOverride(*out, *in, float4(w, w, w, w), flags);
        EXPECT_TRUE(Bitwise(out->m_X[3], in->m_X[3]));
    }
    // Back to the starting value, so that the additive result can be compared with a product built
    // from it.
    out->m_X[3] = before[3];
    SkeletonPoseBlendAdditive(*out, *in, float4(1, 1, 1, 1), flags);
    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_TRUE(Bitwise(out->m_X[i], before[i])) << "node " << i;
    // A full additive multiplies the input on the right of what is there. Unlike the full override
    // it normalizes the rotation, so the expectation uses a unit copy.
    xform unitIn = in->m_X[3];
    unitIn.q = Normalize(unitIn.q);
    EXPECT_TRUE(Near(out->m_X[3], XformMul(before[3], unitIn), 1e-5f));
    // Half an additive: translation halved, rotation weighted toward identity, scale's square root.
    out->m_X[3] = xform();
    // Node 3 was just set to identity, so the result is the weighted input alone; a scale of 2
    // would give about 1.41.
    SkeletonPoseBlendAdditive(*out, *in, float4(0.5f, 0.5f, 0.5f, 0.5f), flags);
    EXPECT_TRUE(Near(out->m_X[3].t, in->m_X[3].t * 0.5f, 1e-6f));
    EXPECT_TRUE(Near(out->m_X[3].q, QuatWeight(in->m_X[3].q, 0.5f), 1e-6f));
    EXPECT_TRUE(Near(out->m_X[3].s, Pow(in->m_X[3].s, 0.5f), 1e-6f));
}

TEST(VorrantPoseKernels, OverrideAtHalfWithAnOppositeRotationKeepsItsDirection)
{
    SkeletonFixture fixture({-1});
    SkeletonPose* out = fixture.Pose();
    SkeletonPose* in = fixture.Pose();
    const float h = std::sqrt(0.5f);
    // The two rotations are negatives of each other. Without a flip their halves would cancel to
    // zero; with it the result keeps the sign of the pose being written to. Scales blend as
    // powers: 1 and 4 give sqrt(1·4) = 2, not the average 2.5.
    out->m_X[0] = xform{float4(2, 0, 0, 0), float4(0, h, 0, h), float4(1, 4, 1, 1)};
    in->m_X[0] = xform{float4(4, 2, 0, 0), float4(0, -h, 0, -h), float4(4, 1, 1, 1)};
    // The extra bit shows that the kernel tests the two bits it needs and does not compare the
    // whole word.
    const UInt32 flags[] = {kNodeInMaskBit | kNodeLayerAnimatedBit | 0x1000u};
    SkeletonPoseBlendOverride(*out, *in, float4(0.5f, 0.5f, 0.5f, 0.5f), flags);
    EXPECT_TRUE(Near(out->m_X[0].t, float4(3, 1, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(out->m_X[0].q, float4(0, h, 0, h), 1e-6f));
    EXPECT_TRUE(Near(out->m_X[0].s, float4(2, 2, 1, 1), 1e-6f));
}

TEST(VorrantPoseKernels, InvMulIntoItsFirstOperand)
{
    SkeletonFixture fixture({-1, 0});
    SkeletonPose* a = fixture.Pose();
    SkeletonPose* b = fixture.Pose();
    std::mt19937 random(9);
    xform original[2];
    for (UInt32 i = 0; i < 2; ++i)
    {
        // The pose is about to be overwritten by its own result, so the operand is kept apart for
        // the comparison.
        original[i] = a->m_X[i] = RandomXform(random);
        b->m_X[i] = RandomXform(random, true);
    }
    // The third argument is the one inverted: each node becomes the inverse of b times a. Output
    // and first operand are the same pose, so a node has to be read in full before it is written.
    SkeletonPoseInvMul(*a, *a, *b);
    for (UInt32 i = 0; i < 2; ++i)
        EXPECT_TRUE(Bitwise(a->m_X[i], XformInvMul(b->m_X[i], original[i])));
}

TEST(VorrantPoseKernels, MeanPositionOfAnimatedNodesBelowADepth)
{
    // depths 0, 1, 2, 3, 1
    SkeletonFixture fixture({-1, 0, 1, 2, 0});
    SkeletonPose* global = fixture.Pose();
    // Node i sits at (i, 10i), so the mean tells which nodes were counted.
    for (UInt32 i = 0; i < 5; ++i)
        global->m_X[i].t = float4(float(i), 10.0f * float(i), 0, 0);
    // Nodes 0, 1 and 3 count as animated. The mask bit alone on node 2 and the low bit on node 4
    // do not.
    const UInt32 animated[] = {0x1000, 0x400000, 0x1000000 /* mask bit only */, 0x7F7000, 0x0010};
    const struct
    {
        SInt32 maxDepth;
        float4 mean;
    } cases[] = {
        {-1, float4(4.0f / 3, 40.0f / 3, 0, 0)}, {3, float4(0.5f, 5, 0, 0)}, {1, float4(0, 0, 0, 0)}, {8, float4(4.0f / 3, 40.0f / 3, 0, 0)},
        {0, float4()},
    };
    // The limit is exclusive and -1 means none. A limit of 3 keeps nodes 0 and 1, mean x (0 + 1) /
    // 2 = 0.5, and drops node 3 at depth 3; without a limit x is (0 + 1 + 3) / 3 = 4/3. A limit of
    // 0 leaves no node at all.
    for (const auto& c : cases)
        EXPECT_TRUE(Near(SkeletonPoseMeanPosition(*fixture.skeleton, *global, animated, c.maxDepth), c.mean, 1e-5f)) << c.maxDepth;
    const UInt32 none[5] = {};
    // With nothing to count the mean is zero, so no division by a zero count shows through.
    const float4 mean = SkeletonPoseMeanPosition(*fixture.skeleton, *global, none, -1);
    EXPECT_EQ(mean, float4());
}

TEST(VorrantSkeletonHelpers, PosesAndMasksOnAnAllocator)
{
    CountingAllocator allocator;
    // The fixture brings its own allocator, so the counter sees only what the pose and mask
    // helpers request.
    SkeletonFixture empty({});
    SkeletonPose* pose = CreateSkeletonPose(*empty.skeleton, allocator);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->m_X.m_Count, 0u);
    EXPECT_EQ(pose->m_X.Get(), nullptr);
    // An empty skeleton costs one allocation, the pose record; its array pointer stays null.
    EXPECT_EQ(allocator.live, 1);
    DestroySkeletonPose(pose, allocator);
    EXPECT_EQ(allocator.live, 0);
    DestroySkeletonPose(nullptr, allocator);

    SkeletonFixture three({-1, 0, 0});
    pose = CreateSkeletonPose(*three.skeleton, allocator);
    // Record and xform array are separate allocations, and destroying the pose has to return both.
    EXPECT_EQ(allocator.live, 2);
    EXPECT_EQ(pose->m_X.m_Count, 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16, 0u);
    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_TRUE(Bitwise(pose->m_X[i], xform()));
    DestroySkeletonPose(pose, allocator);
    EXPECT_EQ(allocator.live, 0);

    const SkeletonMaskElement elements[] = {{4, 0.5f}, {9, 1.0f}};
    SkeletonMask* mask = CreateSkeletonMask(2, elements, allocator);
    ASSERT_EQ(mask->m_Data.m_Count, 2u);
    EXPECT_EQ(mask->m_Data[1].m_Index, 9u);
    EXPECT_EQ(mask->m_Data[0].m_Weight, 0.5f);
    DestroySkeletonMask(mask, allocator);
    // A mask without elements accepts a null source and keeps a null array, as the empty pose
    // does.
    mask = CreateSkeletonMask(0, nullptr, allocator);
    EXPECT_EQ(mask->m_Data.Get(), nullptr);
    DestroySkeletonMask(mask, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(allocator.live, 0);
}

TEST(VorrantSkeletonHelpers, CopiesUpToTheSmallerCount)
{
    std::vector<SInt32> parents30(30, 0), parents20(20, 0);
    // The remaining parents are 0 from the vector's fill, so each skeleton is a root with its
    // children directly below.
    parents30[0] = parents20[0] = -1;
    SkeletonFixture big(parents30), small(parents20);
    SkeletonPose* pose30 = big.Pose();
    SkeletonPose* pose20 = small.Pose();
    for (UInt32 i = 0; i < 30; ++i)
        pose30->m_X[i].t = float4(float(i), 0, 0, 0);
    // The source comes first. Ten nodes of the larger pose have no counterpart and must not be
    // written past the end of the smaller one.
    SkeletonPoseCopy(*pose30, *pose20);
    for (UInt32 i = 0; i < 20; ++i)
        EXPECT_EQ(pose20->m_X[i].t.x, float(i));
    for (UInt32 i = 0; i < 20; ++i)
        pose20->m_X[i].t = float4(-1, 0, 0, 0);
    // Copying from the smaller pose changes nodes 0 to 19 only: node 19 turns to -1 while node 20
    // keeps its 20.
    SkeletonPoseCopy(*pose20, *pose30);
    EXPECT_EQ(pose30->m_X[19].t.x, -1.0f);
    EXPECT_EQ(pose30->m_X[20].t.x, 20.0f);

    // Masked: only bit 24 copies.
    std::vector<UInt32> flags(30, 0);
    SkeletonPoseCopyMasked(*pose30, *pose20, flags.data());
    for (UInt32 i = 0; i < 20; ++i)
        EXPECT_EQ(pose20->m_X[i].t.x, -1.0f);
    flags.assign(30, kNodeLayerAnimatedBit | kNodeAnimatedMask);
    SkeletonPoseCopyMasked(*pose30, *pose20, flags.data());
    EXPECT_EQ(pose20->m_X[5].t.x, -1.0f);
    // The assignment replaces the animated bits, leaving node 5 with the mask bit alone, which is
    // enough for the copy.
    flags[5] = kNodeInMaskBit;
    // New source values let a copied node be told from one left at -1: node 5 becomes 105, its
    // neighbours stay.
    for (UInt32 i = 0; i < 30; ++i)
        pose30->m_X[i].t.x = float(100 + i);
    SkeletonPoseCopyMasked(*pose30, *pose20, flags.data());
    for (UInt32 i = 0; i < 20; ++i)
        EXPECT_EQ(pose20->m_X[i].t.x, i == 5 ? 105.0f : -1.0f);

    // Indexed: source i lands at index[i].
    const SInt32 map[] = {19, 0, 7};
    // Source nodes 0, 1 and 2 hold 100, 101 and 102 and land at 19, 0 and 7. Targets missing from
    // the map keep their value, as node 1 shows.
    SkeletonPoseCopyIndexed(*pose30, *pose20, 3, map);
    EXPECT_EQ(pose20->m_X[19].t.x, 100.0f);
    EXPECT_EQ(pose20->m_X[0].t.x, 101.0f);
    EXPECT_EQ(pose20->m_X[7].t.x, 102.0f);
    EXPECT_EQ(pose20->m_X[1].t.x, -1.0f);
}

TEST(VorrantSkeletonHelpers, FindNodeAndMarkChain)
{
    // Id 12 is given to nodes 2 and 4 on purpose: the search must return the first, 2. An unknown
    // id gives -1.
    SkeletonFixture fixture(kBranching, {10, 11, 12, 13, 12, 15, 16});
    const struct
    {
        UInt32 id;
        SInt32 node;
    } finds[] = {{10, 0}, {12, 2}, {15, 5}, {99, -1}};
    for (const auto& f : finds)
        EXPECT_EQ(SkeletonFindNode(*fixture.skeleton, f.id), f.node) << f.id;

    // Both ends are marked. Node 2 is not above node 5, so that walk runs on through 4 and 1 to
    // the root, just as with a stop of -1.
    const struct
    {
        SInt32 node, stop;
        std::vector<UInt32> marked;
    } chains[] = {
        {3, 3, {3}}, {3, -1, {0, 1, 2, 3}}, {3, 1, {1, 2, 3}}, {5, 2, {0, 1, 4, 5}}, {0, -1, {0}},
    };
    for (const auto& c : chains)
    {
        // The flags start at 0x100 to show that marking adds bits: 0x100 | 0x3 = 0x103 on the
        // chain, and 0x100 untouched elsewhere.
        std::vector<UInt32> flags(7, 0x100);
        SkeletonMarkChain(*fixture.skeleton, flags.data(), c.node, c.stop, 0x3);
        for (UInt32 i = 0; i < 7; ++i)
        {
            const bool expected = std::find(c.marked.begin(), c.marked.end(), i) != c.marked.end();
            EXPECT_EQ(flags[i], expected ? 0x103u : 0x100u) << "chain " << c.node << "→" << c.stop << " node " << i;
        }
    }
}
