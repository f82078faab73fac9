// The humanoid pass of the animator runtime on the small humanoid of VorrantHumanoidSupport.h: the
// human pose placed as bone transforms of the human skeleton, the look-at, the limb stretch and
// two-bone solve, the goal rotations and the limb twist distribution.

#include "Runtime/Animation/vorrant/human/AxesConversion.h"
#include "Runtime/Animation/vorrant/human/FootGoal.h"
#include "Runtime/Animation/vorrant/human/HumanBody.h"
#include "Runtime/Animation/vorrant/human/HumanIK.h"
#include "Runtime/Animation/vorrant/human/HumanSkeletonPose.h"
#include "Runtime/Animation/vorrant/human/HumanTwist.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Tests/Animation/VorrantHumanoidSupport.h"

#include <cstring>
#include <limits>

using namespace vorrant;
using namespace vorrant::math;
using namespace vorrant::human;
using namespace vorrant::skeleton;
using namespace vorrant_test;

namespace
{
// The rest pose with the pose's muscles, root at the origin, globals consistent.
struct PosedHumanoid : Humanoid
{
    // The solver tests set only the weights they exercise. Their checks that other bones stay put
    // depend on a default pose carrying no look-at or goal weight.
    HumanPose pose;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;

    // The base Humanoid is constructed before the members, so Pose() and rest can already be used
    // in the initializer list. The scratch pose is not filled here, so nothing may be read from it
    // before a solver has written it.
    explicit PosedHumanoid(std::initializer_list<UInt32> unmapped = {}, std::initializer_list<UInt32> zeroLength = {})
        : Humanoid(unmapped, zeroLength), local(Pose()), global(Pose()), scratch(Pose())
    {
        SkeletonPoseCopy(*rest, *local);
        Refresh();
    }
    // Globals are derived data. Run this after each change to local and before reading global. The
    // tests also run it after a solve, so that their checks measure the local pose the solver left
    // and not the globals it worked with.
    void Refresh() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
    float4 LookDirection(UInt32 bone) const
    {
        // A bone looks along the negative y axis of its frame after the post rotation is applied.
        // That is why the tests pass (0, 1, 0, 0) as the axis to LookAtBoneRotation and expect the
        // look point on the opposite side.
        return Normalize(QuatRotate(HumanApplyPostQ(*human, N(bone), global->m_X[N(bone)].q), float4(0, -1, 0, 0)));
    }
};

// Draws from the caller's engine, so two calls in a row give two different poses, which the
// alternate-pose test needs. The order of the draws matters: a draw added in the middle changes
// all later values for a given seed. Weights and look-at stay at their defaults.
HumanPose SomePose(std::mt19937& random)
{
    std::uniform_real_distribution<float> muscle(-0.4f, 0.4f);
    HumanPose pose;
    pose.m_RootX = RandomXform(random);
    // Scales are reset to 1 so that expected positions follow from rotation and translation alone.
    // A test that wants a goal scale sets it on the returned pose.
    pose.m_RootX.s = float4(1, 1, 1, 1);
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X = RandomXform(random);
        pose.m_GoalArray[g].m_X.s = float4(1, 1, 1, 1);
    }
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        pose.m_DoFArray[i] = muscle(random);
    for (UInt32 i = 0; i < kHandDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = muscle(random);
        pose.m_RightHandPose.m_DoFArray[i] = muscle(random);
    }
    return pose;
}
} // namespace

// ---- human pose to human skeleton pose

TEST(VorrantHumanSkeletonPose, IdentityFramePlacesRootGoalsAndBody)
{
    std::mt19937 random(3);
    Humanoid h;
    SkeletonPose* local = h.Pose();
    SkeletonPose* global = h.Pose();
    const HumanPose in = SomePose(random);
    HumanPose out;
    // Marker values: the conversion has to leave the look-at and the goal weights of the output as
    // they were. The weights differ for each goal and between translation and rotation (0.25,
    // 1.25, ... against 0.5, 1.5, ...), so a swapped or copied weight would show.
    out.m_LookAtPosition = float4(1, 2, 3, 4);
    out.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, 0.4f);
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        out.m_GoalArray[g].m_WeightT = 0.25f + float(g);
        out.m_GoalArray[g].m_WeightR = 0.5f + float(g);
    }
    HumanPoseToSkeletonPose(*h.human, in, nullptr, xform(), out, *local, *global);

    EXPECT_TRUE(Near(out.m_RootX, in.m_RootX, 1e-6f));
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        const xform& a = out.m_GoalArray[g].m_X;
        const xform& b = in.m_GoalArray[g].m_X;
        EXPECT_TRUE(SameRotation(a.q, b.q, 1e-6f)) << g;
        // Goals 0 and 1 are shifted by the foot height along their own negative x axis, goals 2
        // and 3 not at all. With an identity frame and unit goal scale, the goal's rotation alone
        // turns the shift into world space.
        const float4 lift = g < 2 ? QuatRotate(b.q, float4(-kFootHeight, 0, 0, 0)) : float4();
        EXPECT_TRUE(Near(a.t, b.t + lift, 1e-6f)) << g;
        EXPECT_EQ(out.m_GoalArray[g].m_WeightT, 0.25f + float(g));
        EXPECT_EQ(out.m_GoalArray[g].m_WeightR, 0.5f + float(g));
    }
    EXPECT_EQ(out.m_LookAtPosition, float4(1, 2, 3, 4));
    EXPECT_EQ(out.m_LookAtWeight, float4(0.1f, 0.2f, 0.3f, 0.4f));
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        EXPECT_EQ(out.m_DoFArray[i], in.m_DoFArray[i]);
    EXPECT_EQ(out.m_LeftHandPose.m_DoFArray[3], in.m_LeftHandPose.m_DoFArray[3]);

    // The muscles became local rotations, and the body frame of the final skeleton is the root.
    SkeletonPose* expected = h.Copy(*h.rest);
    // Starts from a copy of the rest pose so that translations and scales are there to compare as
    // well as the rotations written here. The loop below begins at bone 1 because bone 0, the
    // hips, is placed in a later step and differs.
    HumanPoseToSkeletonRotations(*h.human, in, *expected);
    for (UInt32 b = 1; b < kHumanBoneCount; ++b)
        EXPECT_TRUE(Bitwise(local->m_X[Humanoid::N(b)], expected->m_X[Humanoid::N(b)])) << b;
    // Node 0 carries the root transform itself. The hips below it are then set so that the body
    // frame computed from the finished skeleton coincides with that root.
    EXPECT_TRUE(Bitwise(local->m_X[0], out.m_RootX));
    SkeletonPose* finalGlobal = h.Pose();
    SkeletonPoseComputeGlobal(*h.skeleton, *local, *finalGlobal);
    // A round trip: the body frame is measured from globals rebuilt out of the final local pose.
    // It passes through the whole chain of bones, hence the looser tolerances, 1e-5 for position
    // and 1e-4 for rotation.
    const xform body = HumanComputeBodyX(*h.human, *finalGlobal);
    EXPECT_TRUE(Near(body.t, out.m_RootX.t, 1e-5f));
    EXPECT_TRUE(SameRotation(body.q, out.m_RootX.q, 1e-4f));
    // The global pose is the one of in's muscles before the hips were placed.
    SkeletonPose* before = h.Pose();
    // A caller that needs globals matching the placed hips has to compute them again from the
    // local pose, as finalGlobal does above. The returned ones still have the hips at their
    // earlier place.
    SkeletonPoseComputeGlobal(*h.skeleton, *expected, *before);
    EXPECT_TRUE(Bitwise(global->m_X[Humanoid::N(7)], before->m_X[Humanoid::N(7)]));
}

// The human scale multiplies the translations of root and goals before the frame is applied. The
// foot shift follows the goal's own scale instead: with human scale 2 and goal scale 1 the goal's
// position doubles, yet the shift stays at one foot height. With 0.5 and 2 it is two foot heights.
TEST(VorrantHumanSkeletonPose, ScaleAndFrameMoveRootAndGoals)
{
    std::mt19937 random(5);
    const struct
    {
        float humanScale;
        float goalScale;
    } cases[] = {{1.0f, 2.0f}, {1.0f, 0.5f}, {2.0f, 1.0f}, {0.5f, 2.0f}};
    for (const auto& c : cases)
    {
        Humanoid h;
        h.human->m_Scale = c.humanScale;
        SkeletonPose* local = h.Pose();
        SkeletonPose* global = h.Pose();
        HumanPose in = SomePose(random);
        for (UInt32 g = 0; g < kHumanGoalCount; ++g)
            in.m_GoalArray[g].m_X.s = float4(c.goalScale, c.goalScale, c.goalScale, 1);
        xform frame = RandomXform(random);
        // A frame scale other than 1 would also stretch the foot shift measured below, and the
        // expected length would no longer be the foot height times the goal scale.
        frame.s = float4(1, 1, 1, 1);
        HumanPose out;
        HumanPoseToSkeletonPose(*h.human, in, nullptr, frame, out, *local, *global);

        const float4 s4(c.humanScale, c.humanScale, c.humanScale, c.humanScale);
        xform root = in.m_RootX;
        root.t = root.t * s4;
        EXPECT_TRUE(Near(out.m_RootX, XformMul(frame, root), 1e-5f));
        for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        {
            xform goal = in.m_GoalArray[g].m_X;
            goal.t = goal.t * s4;
            goal = XformMul(frame, goal);
            // Only the distance from the unshifted goal is measured here, so goals 2 and 3 have to
            // land on the transformed goal itself. The direction is checked separately for the two
            // feet.
            const float moved = Length(out.m_GoalArray[g].m_X.t - goal.t);
            EXPECT_NEAR(moved, g < 2 ? kFootHeight * c.goalScale : 0.0f, 1e-5f) << g;
            // Along the goal's own negative x axis.
            if (g < 2)
            {
                EXPECT_TRUE(Near(out.m_GoalArray[g].m_X.t - goal.t, QuatRotate(goal.q, float4(-kFootHeight * c.goalScale, 0, 0, 0)), 1e-5f));
            }
        }
    }
}

// Three runs are compared bit for bit: in with an alternate, in alone, and the alternate alone.
// Root and hips must match the second run, goals, muscles and the remaining local nodes the third.
// Exact equality works because the same inputs pass through the same arithmetic.
TEST(VorrantHumanSkeletonPose, AlternateGivesMusclesAndGoalsButNotTheHips)
{
    std::mt19937 random(7);
    Humanoid h;
    const HumanPose in = SomePose(random);
    const HumanPose alternate = SomePose(random);
    SkeletonPose* local = h.Pose();
    SkeletonPose* global = h.Pose();
    HumanPose out;
    HumanPoseToSkeletonPose(*h.human, in, &alternate, xform(), out, *local, *global);

    SkeletonPose* plainLocal = h.Pose();
    SkeletonPose* plainGlobal = h.Pose();
    HumanPose plainOut;
    HumanPoseToSkeletonPose(*h.human, in, nullptr, xform(), plainOut, *plainLocal, *plainGlobal);
    SkeletonPose* altLocal = h.Pose();
    SkeletonPose* altGlobal = h.Pose();
    HumanPose altOut;
    HumanPoseToSkeletonPose(*h.human, alternate, nullptr, xform(), altOut, *altLocal, *altGlobal);

    EXPECT_TRUE(Bitwise(out.m_RootX, plainOut.m_RootX));
    EXPECT_TRUE(Bitwise(local->m_X[0], plainLocal->m_X[0]));
    EXPECT_TRUE(Bitwise(local->m_X[Humanoid::N(0)], plainLocal->m_X[Humanoid::N(0)]));
    // Guards the check above it: if both poses put the hips at the same place, matching the plain
    // run would prove nothing about where the hips came from.
    EXPECT_FALSE(Bitwise(local->m_X[Humanoid::N(0)], altLocal->m_X[Humanoid::N(0)]));
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        EXPECT_TRUE(Bitwise(out.m_GoalArray[g].m_X, altOut.m_GoalArray[g].m_X)) << g;
    for (UInt32 i = 0; i < kHumanDoFCount; ++i)
        EXPECT_EQ(out.m_DoFArray[i], alternate.m_DoFArray[i]);
    EXPECT_EQ(out.m_RightHandPose.m_DoFArray[7], alternate.m_RightHandPose.m_DoFArray[7]);
    // Starts at 1 and skips the hips, since node 0 and the hips come from in and were compared
    // above.
    for (UInt32 node = 1; node < kHumanNodes; ++node)
        if (node != Humanoid::N(0))
        {
            EXPECT_TRUE(Bitwise(local->m_X[node], altLocal->m_X[node])) << node;
        }
    // The global output belongs to in's muscles even when an alternate is given, so after such a
    // call it does not describe the local pose returned beside it.
    for (UInt32 node = 0; node < kHumanNodes; ++node)
        EXPECT_TRUE(Bitwise(global->m_X[node], plainGlobal->m_X[node])) << node;
}

// ---- look-at

TEST(VorrantHumanIK, NoWeightChangesNothing)
{
    // A NaN compares false with everything, so a test for a weight above 0 skips it while a test
    // for a weight at or below 0 would let it through. The negative weight checks that the test is
    // not merely for a nonzero value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float w : {0.0f, -1.0f, nan})
    {
        PosedHumanoid h;
        h.pose.m_LookAtPosition = float4(0.5f, 1.6f, 2.0f, 0);
        h.pose.m_LookAtWeight = float4(w, w, w, w);
        for (UInt32 g = 0; g < kHumanGoalCount; ++g)
        {
            // Targets well off the rest pose, for position and rotation alike, so that a step
            // which ran in spite of its weight would leave a visible change.
            h.pose.m_GoalArray[g].m_X.t = float4(0.3f, 0.5f, 0.4f, 0);
            h.pose.m_GoalArray[g].m_X.q = AxisAngle(0, 1, 0, 1.0f);
            h.pose.m_GoalArray[g].m_WeightT = h.pose.m_GoalArray[g].m_WeightR = w;
        }
        // Copies taken before the solve. The global pose is compared bit for bit too, so a pass
        // without weights may not leave even rounding differences in it.
        SkeletonPose* local = h.Copy(*h.local);
        SkeletonPose* global = h.Copy(*h.global);
        HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
        for (UInt32 node = 0; node < kHumanNodes; ++node)
        {
            EXPECT_TRUE(Bitwise(h.local->m_X[node], local->m_X[node])) << w << " " << node;
            EXPECT_TRUE(Bitwise(h.global->m_X[node], global->m_X[node])) << w << " " << node;
        }
    }
}

// The bone turns about its own position, not about the eye. The look point lies on the current
// line of sight at the target's distance, and the rotation carries the direction from bone to look
// point onto the direction from bone to target.
TEST(VorrantHumanIK, LookAtBoneRotationSwingsTheLookPointOntoTheTarget)
{
    xform bone;
    bone.t = float4(0, 1, 0, 0);
    const float4 origin(0, 1.5f, 0.1f, 0);
    const float4 frame = AxisAngle(1, 0, 0, -kHalfPi); // looks along +z
    const float4 axis(0, 1, 0, 0);
    const float4 target(0.8f, 1.7f, 1.0f, 0);
    const float d = Length(target - origin);
    // With these numbers target - origin is (0.8, 0.2, 0.9), so d is about 1.221, u about (0, 0.5,
    // 1.321) and v is (0.8, 0.7, 1). Their lengths differ, about 1.41 against 1.46, so a rotation
    // can only align the directions, and both are normalized before comparing.
    const float4 u = origin + float4(0, 0, d, 0) - bone.t;
    const float4 v = target - bone.t;

    const float4 full = LookAtBoneRotation(bone, origin, frame, axis, target, 1.0f);
    EXPECT_TRUE(Near(Normalize(QuatRotate(full, u)), Normalize(v), 1e-5f));
    // A partial weight is applied to the finished full rotation; the target itself is not moved
    // part of the way.
    EXPECT_TRUE(SameRotation(LookAtBoneRotation(bone, origin, frame, axis, target, 0.5f), QuatWeight(full, 0.5f), 1e-6f));
    EXPECT_TRUE(Near(LookAtBoneRotation(bone, origin, frame, axis, target, 0.0f), QuatIdentity(), 1e-6f));
    // No single shortest turn: a target at the bone, or one straight through it opposite the look
    // point. The bone stays.
    EXPECT_EQ(LookAtBoneRotation(bone, origin, frame, axis, bone.t, 1.0f), QuatIdentity());
    xform at;
    at.t = float4(0, 0, 0, 0);
    EXPECT_EQ(LookAtBoneRotation(at, float4(0, 0, 0, 0), kFlat, axis, float4(0, 2, 0, 0), 1.0f), QuatIdentity());
}

// HumanLookAtTarget returns the point to look at, not a rotation. The first component of the
// look-at weight is the clamp weight: 0 means no limit, and larger values narrow the cone around
// the current line of sight.
TEST(VorrantHumanIK, TargetClampKeepsTheLookInsideTheCone)
{
    PosedHumanoid h;
    // The offset is the midpoint of the eyes in the head's space and has to agree with where the
    // fixture places the eye bones. HeadSteps and the head test use the same numbers.
    const float4 origin = h.global->m_X[Humanoid::N(10)].t +
                          QuatRotate(h.global->m_X[Humanoid::N(10)].q, float4(0, 0.06f, 0.08f, 0)); // eye midpoint
    const float d = 2.0f;
    // Targets lie on a horizontal circle around the eye midpoint, with the angle measured from +z,
    // the direction the head faces at rest. Angle 0 is straight ahead and twice kHalfPi straight
    // behind.
    const auto at = [&](float angle) { return origin + float4(d * std::sin(angle), 0, d * std::cos(angle), 0); };
    const auto target = [&](const float4& position, float clampWeight) {
        h.pose.m_LookAtPosition = position;
        h.pose.m_LookAtWeight = float4(clampWeight, 1, 1, 1);
        return HumanLookAtTarget(*h.human, h.pose, *h.global);
    };

    // No clamp weight: the target as given, even straight behind.
    EXPECT_EQ(target(at(2.0f * kHalfPi), 0.0f), at(2.0f * kHalfPi));
    // Straight behind, at any clamp weight: no turn at all, the current look point.
    for (float wc : {0.25f, 1.0f})
        EXPECT_TRUE(Near(target(at(2.0f * kHalfPi), wc), origin + float4(0, 0, d, 0), 1e-5f)) << wc;
    // Inside the cone (a half weight allows 90 degrees): untouched.
    EXPECT_EQ(target(at(1.0f), 0.5f), at(1.0f));
    // A full clamp weight shrinks every turn q to (q.xyz q.w, 1).
    const float4 q = AxisAngle(0, 1, 0, 1.0f);
    // This quaternion is not of unit length. For a turn of 1 radian q is about (0, 0.479, 0,
    // 0.878), which gives (0, 0.421, 0, 1) with length 1.085, and the expected point is formed
    // from it without normalizing.
    const float4 shrunk(q.x * q.w, q.y * q.w, q.z * q.w, 1.0f);
    EXPECT_TRUE(Near(target(at(1.0f), 1.0f), origin + QuatRotate(shrunk, float4(0, 0, d, 0)), 1e-5f));
    // Outside the cone: pulled in, toward the look direction.
    const float4 clamped = target(at(2.5f), 0.5f);
    const float4 look = Normalize(clamped - origin);
    // cos(2.5) is about -0.801, so the bound is -0.701: the look must end within about 134.5
    // degrees of straight ahead, where the request was about 143. It shows the direction of the
    // pull and does not pin the exact edge of the cone.
    EXPECT_GT(look.z, std::cos(2.5f) + 0.1f);
    EXPECT_NE(clamped, at(2.5f));
}

// When both bones are mapped the spine takes half of the body weight and the chest then takes all
// of it. With the chest unmapped, bone 8 here, the spine is the last bone to turn and takes the
// full weight.
TEST(VorrantHumanIK, BodyTurnsSpineByHalfAndChestFully)
{
    for (bool chest : {true, false})
    {
        PosedHumanoid h(chest ? std::initializer_list<UInt32>{} : std::initializer_list<UInt32>{8});
        const float4 target(1.5f, 1.2f, 1.0f, 0);
        h.pose.m_LookAtPosition = target;
        h.pose.m_LookAtWeight = float4(0, 1, 0, 0);
        const UInt32 spine = Humanoid::N(7), chestNode = Humanoid::N(8), head = Humanoid::N(10);

        // The expected turns, one bone at a time on a copy.
        SkeletonPose* local = h.Copy(*h.local);
        SkeletonPose* global = h.Copy(*h.global);
        // Mirrors one step of the solver. The line of sight starts at the head and not at the
        // eyes, while the turn pivots on the given node. The new global rotation is brought back
        // into the parent's space, node - 1 in this chain, and globals are recomputed so that the
        // next bone sees the head where this turn left it.
        const auto turn = [&](UInt32 node, float weight) {
            const float4 frame = HumanApplyPostQ(*h.human, head, global->m_X[head].q);
            const float4 r = LookAtBoneRotation(global->m_X[node], global->m_X[head].t, frame, float4(0, 1, 0, 0), target, weight);
            const float4 q = Normalize(QuatMul(r, global->m_X[node].q));
            local->m_X[node].q = Normalize(QuatMul(QuatConj(global->m_X[node - 1].q), q));
            SkeletonPoseComputeGlobal(*h.skeleton, *local, *global);
            return q;
        };
        // The spine has to be turned before the chest: both calls change the same working pose,
        // and the chest's turn is measured from the head position the spine produced.
        const float4 spineQ = turn(spine, chest ? 0.5f : 1.0f);
        const float4 chestQ = chest ? turn(chestNode, 1.0f) : float4();

        HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
        h.Refresh();
        EXPECT_TRUE(SameRotation(h.global->m_X[spine].q, spineQ, 1e-5f)) << chest;
        if (chest)
        {
            EXPECT_TRUE(SameRotation(h.global->m_X[chestNode].q, chestQ, 1e-5f));
        }
        else
        {
            EXPECT_TRUE(Bitwise(h.local->m_X[chestNode], h.rest->m_X[chestNode]));
        }
        // Nothing below the spine moved; neck and head follow without turning themselves.
        EXPECT_TRUE(Bitwise(h.local->m_X[Humanoid::N(0)], h.rest->m_X[Humanoid::N(0)]));
        EXPECT_TRUE(SameRotation(h.local->m_X[head].q, h.rest->m_X[head].q, 1e-6f));
    }
}

// The head steps of the pass, n times, without a neck turn (the neck is not mapped).
SkeletonPose* HeadSteps(PosedHumanoid& h, UInt32 n, float weight, const float4& target)
{
    // Works on copies, so the fixture keeps its starting pose and can be run with several step
    // counts before the real solve.
    SkeletonPose* local = h.Copy(*h.local);
    SkeletonPose* global = h.Copy(*h.global);
    const UInt32 head = Humanoid::N(10);
    for (UInt32 i = 0; i < n; ++i)
    {
        const xform& g = global->m_X[head];
        // Turning the head also carries the eyes to a new place, so origin and line of sight are
        // taken afresh in each step. That is why one full turn does not land on the target and the
        // step is repeated.
        const float4 origin = g.t + QuatRotate(g.q, float4(0, 0.06f, 0.08f, 0));
        const float4 frame = HumanApplyPostQ(*h.human, head, g.q);
        // The head weight enters squared: 0.7 gives each step a weight of 0.49, while 1 stays 1.
        const float4 r = LookAtBoneRotation(g, origin, frame, float4(0, 1, 0, 0), target, weight * weight);
        // The turn is found in global space. The conjugate of the parent's global rotation, node
        // head - 1, brings it back to the local rotation the skeleton stores.
        local->m_X[head].q = Normalize(QuatMul(QuatConj(global->m_X[head - 1].q), Normalize(QuatMul(r, g.q))));
        SkeletonPoseComputeGlobal(*h.skeleton, *local, *global);
    }
    return local;
}

// The solver's result must match three steps and, for the partial weight, differ from both two and
// four. Changing the step count therefore changes visible results and fails here.
TEST(VorrantHumanIK, HeadRefinesInExactlyThreeSteps)
{
    const float4 target(0.4f, 1.9f, 0.3f, 0);
    for (float wh : {1.0f, 0.7f})
    {
        // Bone 9, the neck, is left out so that the head weight turns the head alone and HeadSteps
        // can reproduce the result.
        PosedHumanoid h({9});
        h.pose.m_LookAtPosition = target;
        h.pose.m_LookAtWeight = float4(0, 0, wh, 0);
        // Only entries 2 to 4 are filled, so entries 0 and 1 must not be read.
        SkeletonPose* steps[5];
        for (UInt32 n = 2; n <= 4; ++n)
            steps[n] = HeadSteps(h, n, wh, target);
        HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
        const float4 q = h.local->m_X[Humanoid::N(10)].q;
        EXPECT_TRUE(SameRotation(q, steps[3]->m_X[Humanoid::N(10)].q, 2e-6f)) << wh;
        if (wh < 1.0f)
        {
            // A partial weight converges slowly enough to tell the step counts apart.
            EXPECT_FALSE(SameRotation(q, steps[2]->m_X[Humanoid::N(10)].q, 1e-3f)) << wh;
            EXPECT_FALSE(SameRotation(q, steps[4]->m_X[Humanoid::N(10)].q, 1e-3f)) << wh;
        }
    }
    // With a full weight the eyes' midpoint ends looking close to the target.
    PosedHumanoid h;
    h.pose.m_LookAtPosition = target;
    h.pose.m_LookAtWeight = float4(0, 0, 1, 0);
    HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
    h.Refresh();
    const xform& head = h.global->m_X[Humanoid::N(10)];
    const float4 origin = head.t + QuatRotate(head.q, float4(0, 0.06f, 0.08f, 0));
    // A dot product above 0.999 means the look direction is within about 2.6 degrees of the
    // target, measured from where the eyes are after the turn.
    EXPECT_GT(Dot(h.LookDirection(10), Normalize(target - origin)), 0.999f);
}

// Each eye is aimed from its own position and not from their midpoint, so the two directions meet
// at the target. The fourth look-at component weights this step alone, and no other bone may move
// with it.
TEST(VorrantHumanIK, EyesLookStraightAtTheTarget)
{
    PosedHumanoid h;
    const float4 target(-0.6f, 1.4f, 1.2f, 0);
    h.pose.m_LookAtPosition = target;
    h.pose.m_LookAtWeight = float4(0, 0, 0, 1);
    HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
    h.Refresh();
    for (UInt32 eye : {21u, 22u})
        EXPECT_TRUE(Near(h.LookDirection(eye), Normalize(target - h.global->m_X[Humanoid::N(eye)].t), 1e-5f)) << eye;
    // Only the eyes turned.
    for (UInt32 b = 0; b < kHumanBoneCount; ++b)
        if (b != 21 && b != 22)
        {
            EXPECT_TRUE(Bitwise(h.local->m_X[Humanoid::N(b)], h.rest->m_X[Humanoid::N(b)])) << b;
        }
}

// ---- limbs

TEST(VorrantHumanIK, ReachableGoalsPutTheEndBoneOnThem)
{
    const struct
    {
        UInt32 goal;
        float4 position;
    } cases[] = {
        {0, float4(0.2f, 0.3f, 0.25f, 0)},
        {1, float4(-0.15f, 0.2f, -0.1f, 0)},
        {2, float4(0.45f, 1.6f, 0.3f, 0)},
        {3, float4(-0.4f, 1.1f, 0.2f, 0)},
    };
    for (const auto& c : cases)
    {
        PosedHumanoid h;
        // Only the translation weight is set, so the end bone's rotation is not driven by the
        // goal. The position is compared directly with the bone's global position, without any
        // human scale applied in the solve.
        h.pose.m_GoalArray[c.goal].m_X.t = c.position;
        h.pose.m_GoalArray[c.goal].m_WeightT = 1.0f;
        HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
        h.Refresh();
        // Stops this test at once on a value that is not finite, since the comparisons after it
        // would only repeat the same failure.
        ASSERT_TRUE(AllFinite(*h.local));
        EXPECT_TRUE(Near(h.global->m_X[Humanoid::N(GetGoalBones(c.goal).end)].t, c.position, 1e-4f)) << c.goal;
        // The other limbs stay.
        for (UInt32 other = 0; other < kHumanGoalCount; ++other)
            if (other != c.goal)
            {
                EXPECT_TRUE(Bitwise(h.local->m_X[Humanoid::N(GetGoalBones(other).top)], h.rest->m_X[Humanoid::N(GetGoalBones(other).top)]));
            }
    }
}

TEST(VorrantHumanIK, UnreachableGoalStraightensTheArmTowardIt)
{
    PosedHumanoid h;
    // With stretch at 0 the bones must keep their length. The arm cannot reach the goal, and the
    // best it can do is point at it.
    h.human->m_ArmStretch = 0.0f;
    const float4 goal(1.5f, 2.0f, 1.0f, 0);
    h.pose.m_GoalArray[2].m_X.t = goal;
    h.pose.m_GoalArray[2].m_WeightT = 1.0f;
    SkeletonPose* before = h.Copy(*h.local);
    HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
    h.Refresh();
    // The arm is straight when both the middle and the end bone lie in the goal's direction as
    // seen from the top bone. Checking the end alone would let a bent elbow pass.
    const float4 a = h.global->m_X[Humanoid::N(13)].t, m = h.global->m_X[Humanoid::N(15)].t, e = h.global->m_X[Humanoid::N(17)].t;
    EXPECT_TRUE(Near(Normalize(m - a), Normalize(goal - a), 1e-4f));
    EXPECT_TRUE(Near(Normalize(e - a), Normalize(goal - a), 1e-4f));
    // No stretch: the bone translations are as they were (up to the rounding of the local chain).
    EXPECT_TRUE(Near(h.local->m_X[Humanoid::N(15)].t, before->m_X[Humanoid::N(15)].t, 1e-6f));
    EXPECT_TRUE(Near(h.local->m_X[Humanoid::N(17)].t, before->m_X[Humanoid::N(17)].t, 1e-6f));
}

// Growth is reached by scaling the local translations of the middle and end bones by one common
// factor. With s = 0.2 a target at 0.7 of the limb length changes nothing, one at exactly the limb
// length already gives 1.05, and from 1.2 on the factor stays at 1.2, however far the target is.
TEST(VorrantHumanIK, StretchGrowsALimbByAtMostOnePlusS)
{
    const float s = 0.2f;
    const struct
    {
        float ratio; // target distance over the limb length
        float factor;
    } cases[] = {{0.7f, 1.0f}, {1.0f, 1.0f + s * 0.25f}, {1.0f + s, 1.0f + s}, {10.0f, 1.0f + s}};
    for (const auto& c : cases)
    {
        PosedHumanoid h;
        const UInt32 top = Humanoid::N(13), middle = Humanoid::N(15), end = Humanoid::N(17);
        const float4 a = h.global->m_X[top].t;
        // The limb length is the sum of both segments, not the straight distance from top to end,
        // which is shorter while the limb is bent.
        const float length = Length(h.global->m_X[middle].t - a) + Length(h.global->m_X[end].t - h.global->m_X[middle].t);
        const float4 target = a + Normalize(float4(1, 0.3f, 0.2f, 0)) * (c.ratio * length);
        const float4 m0 = h.local->m_X[middle].t, e0 = h.local->m_X[end].t;
        LimbStretch(*h.skeleton, SInt32(top), SInt32(middle), SInt32(end), target, float4(s, s, s, s), *h.local, *h.global);
        EXPECT_TRUE(Near(h.local->m_X[middle].t, m0 * c.factor, 1e-5f)) << c.ratio;
        EXPECT_TRUE(Near(h.local->m_X[end].t, e0 * c.factor, 1e-5f)) << c.ratio;
        // The top bone's translation attaches the limb to the body, so stretching must leave it
        // alone.
        EXPECT_EQ(h.local->m_X[top].t, h.rest->m_X[top].t);
    }
}

// The partial result is rebuilt in the solver's own order: the middle bone is blended first, then
// the top bone is aimed with that half bend in place, and only then is the top blended toward its
// old rotation.
TEST(VorrantHumanIK, PartialWeightBlendsTheSolveBack)
{
    const SInt32 top = SInt32(Humanoid::N(13)), middle = SInt32(Humanoid::N(15)), end = SInt32(Humanoid::N(17));
    HumanGoal goal;
    goal.m_X.t = float4(0.45f, 1.55f, 0.35f, 0);

    PosedHumanoid full;
    // The full solve serves as reference for the middle bone below. It also shows that at weight 1
    // nothing of the saved rotation may remain in the top bone, or the end would miss the goal.
    LimbSolveTwoBone(*full.skeleton, top, middle, end, goal, 1.0f, *full.local, *full.global);
    full.Refresh();
    EXPECT_TRUE(Near(full.global->m_X[UInt32(end)].t, goal.m_X.t, 1e-4f));

    PosedHumanoid half;
    const float4 savedTop = half.local->m_X[UInt32(top)].q, savedMiddle = half.local->m_X[UInt32(middle)].q;
    LimbSolveTwoBone(*half.skeleton, top, middle, end, goal, 0.5f, *half.local, *half.global);
    // The middle keeps half of the solved bend.
    EXPECT_TRUE(SameRotation(half.local->m_X[UInt32(middle)].q, QuatNlerp(savedMiddle, full.local->m_X[UInt32(middle)].q, 0.5f), 1e-6f));
    // The top bone: aimed at the goal with that half bend, then blended back by 0.5^4.
    SkeletonPose* aimed = half.Copy(*half.local);
    // Undoes only the top bone's change, which leaves the state just before the final aim: the old
    // top rotation with the half bend already in the middle.
    aimed->m_X[UInt32(top)].q = savedTop;
    SkeletonPose* g = half.Pose();
    SkeletonPoseComputeGlobal(*half.skeleton, *aimed, *g);
    const float4 a = g->m_X[UInt32(top)].t;
    const float4 r = QuatFromTo(g->m_X[UInt32(end)].t - a, goal.m_X.t - a);
    // The parent of the top bone is two nodes earlier, because left and right arm bones alternate
    // in the node order. Using top - 1 would take the bone of the other side.
    const float4 aimedTop = Normalize(QuatMul(QuatConj(g->m_X[UInt32(top) - 2].q), Normalize(QuatMul(r, g->m_X[UInt32(top)].q))));
    // 0.5^4 is 0.0625, so at half weight the top bone keeps about 94 percent of its aim. The check
    // after it makes sure the small remainder is really blended in.
    EXPECT_TRUE(SameRotation(half.local->m_X[UInt32(top)].q, QuatNlerp(aimedTop, savedTop, 0.0625f), 1e-5f));
    EXPECT_FALSE(SameRotation(half.local->m_X[UInt32(top)].q, aimedTop, 1e-3f));
}

// With a segment of length 0 there is no triangle to solve for a bend angle, so only the reset of
// the middle bone's muscles may happen, and no division by the length may leak NaN into the pose.
TEST(VorrantHumanIK, ZeroLengthBoneGetsThePlaneResetButNoBend)
{
    for (float w : {0.5f, 1.0f})
    {
        PosedHumanoid h({}, {17}); // the forearm has length 0: the hand sits on the elbow
        const SInt32 top = SInt32(Humanoid::N(13)), middle = SInt32(Humanoid::N(15)), end = SInt32(Humanoid::N(17));
        // An arbitrary turn that starts the middle bone away from its rest rotation, so that the
        // reset has something to change.
        h.local->m_X[UInt32(middle)].q = Normalize(float4(0.1f, 0.2f, 0.3f, 1.0f));
        h.Refresh();
        const float4 saved = h.local->m_X[UInt32(middle)].q;
        SkeletonPose* reset = h.Copy(*h.local);
        // The expected reset, written in muscles: x is kept, y is cleared and z shrinks to 90
        // percent. The weight then blends between the saved rotation and this one.
        const float4 m = AxesToMuscles(*h.skeleton, *reset, UInt32(middle));
        AxesFromMuscles(*h.skeleton, *reset, float4(m.x, 0, 0.9f * m.z, 0), UInt32(middle));

        HumanGoal goal;
        goal.m_X.t = float4(0.4f, 1.7f, 0.2f, 0);
        LimbSolveTwoBone(*h.skeleton, top, middle, end, goal, w, *h.local, *h.global);
        EXPECT_TRUE(AllFinite(*h.local)) << w;
        EXPECT_TRUE(AllFinite(*h.global)) << w;
        EXPECT_TRUE(SameRotation(h.local->m_X[UInt32(middle)].q, QuatNlerp(saved, reset->m_X[UInt32(middle)].q, w), 1e-5f)) << w;
    }
    // A goal at the limb's top: no final turn, the top bone keeps its rotation.
    PosedHumanoid h;
    const SInt32 top = SInt32(Humanoid::N(13)), middle = SInt32(Humanoid::N(15)), end = SInt32(Humanoid::N(17));
    const float4 saved = h.local->m_X[UInt32(top)].q;
    HumanGoal goal;
    // The goal sits on the pivot of the limb, so the direction from top bone to goal is the zero
    // vector and no rotation can be derived from it.
    goal.m_X.t = h.global->m_X[UInt32(top)].t;
    LimbSolveTwoBone(*h.skeleton, top, middle, end, goal, 1.0f, *h.local, *h.global);
    EXPECT_TRUE(AllFinite(*h.local));
    EXPECT_TRUE(SameRotation(h.local->m_X[UInt32(top)].q, saved, 1e-6f));
}

// The goal's rotation is compared with the end bone's global rotation after the post rotation, not
// with the raw node rotation. A partial weight blends from the rotation the bone had before the
// solve.
TEST(VorrantHumanIK, GoalRotationIsTheEndBoneRotationInGoalSpace)
{
    std::mt19937 random(11);
    for (UInt32 g = 0; g < kHumanGoalCount; ++g)
    {
        for (float w : {1.0f, 0.5f})
        {
            PosedHumanoid h;
            const UInt32 end = Humanoid::N(GetGoalBones(g).end);
            // Has to be read before the solve, since it is the starting point of the blend and the
            // solve overwrites the pose.
            const float4 current = HumanApplyPostQ(*h.human, end, h.global->m_X[end].q);
            HumanGoal& goal = h.pose.m_GoalArray[g];
            goal.m_X.q = RandomUnitQuat(random);
            goal.m_WeightR = w;
            HumanIKSolve(*h.human, h.pose, *h.local, *h.global, *h.scratch);
            h.Refresh();
            EXPECT_TRUE(SameRotation(HumanApplyPostQ(*h.human, end, h.global->m_X[end].q), QuatNlerp(current, goal.m_X.q, w), 1e-5f))
                << g << " " << w;
            // The end bone's twist went to the middle bone.
            EXPECT_NEAR(AxesToMuscles(*h.skeleton, *h.local, end).x, 0.0f, 1e-4f) << g << " " << w;
        }
    }
}

// ---- twist

TEST(VorrantHumanTwist, FactorKeepsItsShareAndTheChildKeepsItsPlace)
{
    // The factor is the share of the twist the bone keeps, and the rest goes to its child. With
    // 0.5 the bone's 0.4 becomes 0.2 and the child's 0.1 becomes 0.3.
    for (float factor : {1.0f, 0.0f, 0.5f})
    {
        PosedHumanoid h;
        const UInt32 bone = Humanoid::N(15), child = Humanoid::N(17);
        AxesFromMuscles(*h.skeleton, *h.local, float4(0.4f, 0.2f, -0.3f, 0), bone);
        // The child gets twist only. With other muscles set, the handed-over twist would not
        // simply add to its x value and the expected sum below would not hold.
        AxesFromMuscles(*h.skeleton, *h.local, float4(0.1f, 0, 0, 0), child);
        SkeletonPose* before = h.Copy(*h.local);
        // The product of both local rotations is the child's orientation relative to the bone's
        // parent. If it stays the same, the child keeps its global orientation however the twist
        // is shared out.
        const float4 composed = QuatMul(h.local->m_X[bone].q, h.local->m_X[child].q);

        // The two bones are given as human bone indices, 15 and 17, while the muscle functions
        // around this call take skeleton node indices.
        HumanTwistBone(*h.human, *h.local, *h.scratch, 15, 17, float4(factor, factor, factor, factor));
        const float4 m = AxesToMuscles(*h.skeleton, *h.local, bone);
        EXPECT_TRUE(Near(m, float4(0.4f * factor, 0.2f, -0.3f, 0), 1e-5f)) << factor;
        EXPECT_TRUE(Near(AxesToMuscles(*h.skeleton, *h.local, child), float4(0.1f + 0.4f * (1.0f - factor), 0, 0, 0), 1e-5f)) << factor;
        EXPECT_TRUE(SameRotation(QuatMul(h.local->m_X[bone].q, h.local->m_X[child].q), composed, 1e-6f)) << factor;
        for (UInt32 node = 0; node < kHumanNodes; ++node)
        {
            EXPECT_EQ(h.local->m_X[node].t, before->m_X[node].t);
            EXPECT_EQ(h.local->m_X[node].s, before->m_X[node].s);
            if (node != bone && node != child)
            {
                EXPECT_TRUE(Bitwise(h.local->m_X[node], before->m_X[node])) << node;
            }
        }
    }
}

// Within each limb the lower pair is handled before the upper one, and the order is part of the
// result because the middle bone belongs to both pairs.
TEST(VorrantHumanTwist, SolveRunsTheTableInOrder)
{
    PosedHumanoid h;
    // Four different factors, so that a factor applied to the wrong pair changes the result.
    h.human->m_ForeArmTwist = 0.25f;
    h.human->m_ArmTwist = 0.5f;
    h.human->m_LegTwist = 0.75f;
    h.human->m_UpperLegTwist = 0.0f;
    std::mt19937 random(13);
    std::uniform_real_distribution<float> muscle(-0.5f, 0.5f);
    for (UInt32 b : {1u, 2u, 3u, 4u, 5u, 6u, 13u, 14u, 15u, 16u, 17u, 18u})
        AxesFromMuscles(*h.skeleton, *h.local, float4(muscle(random), muscle(random), muscle(random), 0), Humanoid::N(b));
    h.Refresh();
    SkeletonPose* inOrder = h.Copy(*h.local);
    SkeletonPose* armsReversed = h.Copy(*h.local);
    SkeletonPose* globalBefore = h.Copy(*h.global);

    HumanTwistSolve(*h.human, *h.local, *h.scratch);

    const auto pair = [&](SkeletonPose* pose, UInt32 bone, UInt32 child, float f) {
        HumanTwistBone(*h.human, *pose, *h.scratch, bone, child, float4(f, f, f, f));
    };
    // Leaving the other muscles aside, bone 15 ends with 0.25 of its own twist plus 0.5 of bone
    // 13's. In the reversed order bone 13's share would arrive first and be cut again to 0.125.
    pair(inOrder, 15, 17, 0.25f), pair(inOrder, 13, 15, 0.5f), pair(inOrder, 16, 18, 0.25f), pair(inOrder, 14, 16, 0.5f);
    pair(inOrder, 3, 5, 0.75f), pair(inOrder, 1, 3, 0.0f), pair(inOrder, 4, 6, 0.75f), pair(inOrder, 2, 4, 0.0f);
    pair(armsReversed, 13, 15, 0.5f), pair(armsReversed, 15, 17, 0.25f);
    for (UInt32 node = 0; node < kHumanNodes; ++node)
        EXPECT_TRUE(Bitwise(h.local->m_X[node], inOrder->m_X[node])) << node;
    // Shows that the order can be observed with these muscles; otherwise the exact comparison
    // above would accept either order.
    EXPECT_FALSE(SameRotation(armsReversed->m_X[Humanoid::N(15)].q, inOrder->m_X[Humanoid::N(15)].q, 1e-3f));

    // Hands and feet keep their orientation (their places move only as far as a child's offset
    // lies off its parent's twist axis).
    h.Refresh();
    for (UInt32 b : {5u, 6u, 17u, 18u})
        EXPECT_TRUE(SameRotation(h.global->m_X[Humanoid::N(b)].q, globalBefore->m_X[Humanoid::N(b)].q, 1e-5f)) << b;
}

// Unlike the shared twist above, this hands the whole twist of the end bone to the middle bone.
// The combined rotation of the two must not change, so the end bone's orientation reached for a
// goal survives it.
TEST(VorrantHumanTwist, GoalTwistMovesTheEndBonesTwistIntoTheMiddle)
{
    const struct
    {
        UInt32 middle;
        UInt32 end;
        float4 endMuscles;
    } cases[] = {
        {15, 17, float4(0, 0, 0, 0)}, {3, 5, float4(0, 0, 0, 0)}, {15, 17, float4(0.3f, 0, 0, 0)}, {4, 6, float4(-0.2f, 0.1f, 0.2f, 0)},
    };
    for (const auto& c : cases)
    {
        PosedHumanoid h;
        const UInt32 middle = Humanoid::N(c.middle), end = Humanoid::N(c.end);
        AxesFromMuscles(*h.skeleton, *h.local, float4(0.2f, -0.1f, 0.3f, 0), middle);
        AxesFromMuscles(*h.skeleton, *h.local, c.endMuscles, end);
        SkeletonPose* before = h.Copy(*h.local);
        const float4 composed = QuatMul(h.local->m_X[middle].q, h.local->m_X[end].q);

        HumanGoalTwist(*h.human, *h.local, *h.scratch, c.middle, c.end);
        EXPECT_TRUE(SameRotation(QuatMul(h.local->m_X[middle].q, h.local->m_X[end].q), composed, 1e-6f));
        EXPECT_NEAR(AxesToMuscles(*h.skeleton, *h.local, end).x, 0.0f, 1e-5f);
        if (c.endMuscles == float4())
        {
            // Already at zero muscles: only rounding changes.
            EXPECT_TRUE(SameRotation(h.local->m_X[middle].q, before->m_X[middle].q, 1e-6f));
            EXPECT_TRUE(SameRotation(h.local->m_X[end].q, before->m_X[end].q, 1e-6f));
        }
        else if (c.endMuscles.y == 0.0f)
        {
            // When the end bone has twist only, the two values add up: 0.2 and 0.3 give 0.5. With
            // other muscles set, as in the last case, the sum is not exact, so only the combined
            // rotation and the zero twist are checked there.
            EXPECT_NEAR(AxesToMuscles(*h.skeleton, *h.local, middle).x, 0.2f + c.endMuscles.x, 1e-5f);
        }
        for (UInt32 node = 0; node < kHumanNodes; ++node)
            if (node != middle && node != end)
            {
                EXPECT_TRUE(Bitwise(h.local->m_X[node], before->m_X[node])) << node;
            }
    }
}

// ---- foot goals between frames

TEST(VorrantFootGoal, StabilizationLimitsTheFootToTheAllowedSpeed)
{
    xform previous;
    previous.t = float4(0.1f, 0.0f, 0.3f, 0);
    previous.q = AxisAngle(0, 1, 0, 0.4f);
    xform goal = previous;
    // Because the way to the goal is exactly 0.5 long, the cases can be computed by hand: speed
    // times time is the allowed distance, doubled past speed 1 and cut at 0.5. Speed 2 over 0.1 s
    // gives 0.4, and speed 20 would give 4 and so stops at the goal.
    goal.t = previous.t + QuatRotate(previous.q, float4(0.5f, 0, 0, 0)); // 0.5 away in the foot's frame
    // Besides the plain NaN speed, the last case reaches NaN by calculation, as an infinite speed
    // times a time of 0. Both must hold the foot and not spread into the pose.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float speed;
        float deltaTime;
        float moved; // distance from previous afterwards
    } cases[] = {
        {0.05f, 0.1f, 0.0f},  // slow: held
        {0.1f, 0.1f, 0.0f},   // at the threshold: held
        {0.5f, 0.1f, 0.05f},  // at most 0.5 per second
        {2.0f, 0.1f, 0.4f},   // past 1.0 the allowed speed doubles
        {20.0f, 0.1f, 0.5f},  // fast enough: the goal itself
        {0.5f, 0.0f, 0.0f},   // no time: held
        {nan, 0.1f, 0.0f},    // a speed that is not a number: held
        {std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        const xform out = StabilizeFootGoal(previous, goal, c.speed, 0.0f, c.deltaTime);
        EXPECT_NEAR(Length(out.t - previous.t), c.moved, 1e-5f) << c.speed << " " << c.deltaTime;
        // Along the way to the goal.
        if (c.moved > 0.0f)
        {
            EXPECT_TRUE(Near(Normalize(out.t - previous.t), Normalize(goal.t - previous.t), 1e-5f));
        }
        EXPECT_TRUE(SameRotation(out.q, previous.q, 1e-6f));
    }

    // Turning: 0.6 radians about the foot's y axis in 0.1 s.
    xform turned = previous;
    // Multiplied on the right, so the turn is about the foot's own axis. The same rule applies as
    // for distance: speed 1 allows 0.1 radians in 0.1 s, speed 2 allows 0.4, and speed 10 is cut
    // at the full 0.6.
    turned.q = QuatMul(previous.q, AxisAngle(0, 1, 0, 0.6f));
    const struct
    {
        float speed;
        float deltaTime;
        float angle;
    } turns[] = {{0.1f, 0.1f, 0.0f}, {1.0f, 0.1f, 0.1f}, {2.0f, 0.1f, 0.4f}, {10.0f, 0.1f, 0.6f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& c : turns)
    {
        const xform out = StabilizeFootGoal(previous, turned, 0.0f, c.speed, c.deltaTime);
        EXPECT_TRUE(SameRotation(out.q, QuatMul(previous.q, AxisAngle(0, 1, 0, c.angle)), 1e-5f)) << c.speed;
        EXPECT_TRUE(Near(out.t, previous.t, 1e-6f));
    }
    EXPECT_NEAR(RotationVectorLength(AxisAngle(0, 0, 1, 0.6f)), 0.6f, 1e-6f);
    // A quaternion and its negative are the same rotation, so both must give the short angle 0.6
    // and not the long way round.
    EXPECT_NEAR(RotationVectorLength(-AxisAngle(0, 0, 1, 0.6f)), 0.6f, 1e-6f);
    // A quaternion this close to zero has no usable rotation, and the length must come out as
    // exactly 0.
    EXPECT_EQ(RotationVectorLength(float4(0, 0, 0, 1e-7f)), 0.0f);
}

// Each foot is shifted along its own z axis, to the negative side when the flag is true and to the
// positive side otherwise. The distance is the product of the last two arguments, here 2 times
// 0.1.
TEST(VorrantFootGoal, FeetSpacingMovesTheFeetApartOnTheGround)
{
    const float4 q = AxisAngle(0, 1, 0, kHalfPi); // local z onto world x
    EXPECT_TRUE(Near(FeetSpacingOffset(q, true, 2.0f, 0.1f), float4(-0.2f, 0, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(FeetSpacingOffset(q, false, 2.0f, 0.1f), float4(0.2f, 0, 0, 0), 1e-6f));
    // Tilted: the vertical part is dropped.
    const float4 tilted = AxisAngle(1, 0, 0, 0.5f);
    const float4 offset = FeetSpacingOffset(tilted, false, 1.0f, 0.1f);
    EXPECT_EQ(offset.y, 0.0f);
    // The horizontal part is not stretched back to full length after the vertical part is dropped:
    // a tilt of 0.5 radians leaves about 0.088 of the 0.1.
    EXPECT_NEAR(offset.z, 0.1f * std::cos(0.5f), 1e-6f);
}
