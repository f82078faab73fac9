// The humanoid output phase over a small animator: the humanoid of VorrantHumanoidSupport.h as the
// human skeleton of an avatar whose skeleton adds a root, an armature node above the human root and
// a prop held in the right hand; the controller and records of VorrantAnimatorRig.h mix the human
// pose and the avatar pose (the prop animated by a curve) before each test drives the human pass as
// the animator's output phase does: the human pose, then one IK pass and skeleton write per IK layer.

#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"
#include "Runtime/Animation/vorrant/evaluation/HumanPass.h"
#include "Runtime/Animation/vorrant/human/FootGoal.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Runtime/Animation/vorrant/human/HumanSkeletonPose.h"
#include "Runtime/Animation/vorrant/human/HumanTwist.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Tests/Animation/VorrantAnimatorRig.h"
#include "Tests/Animation/VorrantHumanoidSupport.h"

#include <cstring>
#include <vector>

using namespace vorrant_test;
using vorrant::math::float4;
using vorrant::math::xform;
using vorrant::skeleton::SkeletonPose;

namespace
{
const UInt32 kArmature = 1;
const UInt32 kHumanRoot = 2;
// The avatar node of human skeleton node i.
UInt32 A(UInt32 humanNode)
{
    return kHumanRoot + humanNode;
}
const UInt32 kProp = kHumanRoot + kHumanNodes;
const UInt32 kAvatarNodes = kProp + 1;
const UInt32 kWrittenBits = 0x7000u | 0xF0000u;
const UInt32 kLeftHandNode = 1 + 17;
const UInt32 kRightHandNode = 1 + 18;
const UInt32 kHeadNode = 1 + 10;

std::vector<SInt32> AvatarParents(const vorrant::skeleton::Skeleton& human)
{
    std::vector<SInt32> parents = {-1, 0};
    for (UInt32 i = 0; i < human.m_Node.m_Count; ++i)
    {
        const SInt32 parent = human.m_Node[i].m_ParentId;
        parents.push_back(parent < 0 ? SInt32(kArmature) : SInt32(kHumanRoot) + parent);
    }
    parents.push_back(SInt32(A(kRightHandNode)));
    return parents;
}

// A walk: the root at height 0.8 moving forward, a few body muscles, the prop sliding in the hand.
const std::vector<Curve> kWalk = {{-3, 1, 0.8f, 0.8f}, {-3, 2, 0.0f, 0.5f}, {-3, 6, 1.0f, 1.0f}, {-2, 3, 0.0f, 0.4f},
                                  {-2, 10, 0.2f, -0.2f}, {-2, 20, 0.0f, 0.3f}, {SInt32(kProp), 0, 0.1f, 0.3f}};

struct HumanPassRig : AnimatorRig
{
    Humanoid humanoid;
    SkeletonFixture avatarSkeleton;
    SkeletonPose* globals;

    explicit HumanPassRig(const std::vector<LayerSpec>& layers)
        : AnimatorRig(layers), avatarSkeleton(AvatarParents(*humanoid.skeleton)), globals(avatarSkeleton.Pose())
    {
        human::Human* human = humanoid.human;
        human->m_Scale = 1.25f;
        human->m_FeetSpacing = 0.1f;
        avatar->m_Skeleton.Set(avatarSkeleton.skeleton);
        SkeletonPose* defaults = avatarSkeleton.Pose();
        defaults->m_X[kArmature].t = float4(0, 0.2f, 0.1f, 0);
        defaults->m_X[kArmature].q = AxisAngle(0, 1, 0, 0.5f);
        for (UInt32 i = 0; i < kHumanNodes; ++i)
            defaults->m_X[A(i)] = humanoid.rest->m_X[i];
        defaults->m_X[kProp].t = float4(0.1f, 0, 0, 0);
        avatar->m_SkeletonPose.Set(defaults);
        avatar->m_Human.Set(human);
        std::vector<SInt32> map;
        for (UInt32 i = 0; i < kHumanNodes; ++i)
            map.push_back(SInt32(A(i)));
        Array(constants, avatar->m_HumanSkeletonIndexArray, map);
        MakeRecords(main);
        memory->m_AvatarX.t = float4(0.5f, 0, -1.0f, 0);
        memory->m_AvatarX.q = AxisAngle(0, 1, 0, -0.7f);
    }

    // The state update's mix, then the output phase's human pose.
    void Frame(float deltaTime)
    {
        Evaluate(deltaTime);
        EvaluateHumanPose(*avatar, *input, *output, *memory, *workspace, controller);
    }
    void Pass()
    {
        EvaluateIKPass(*avatar, *input, *output, *memory, *workspace, controller);
        WriteHumanSkeletonPose(*avatar, *input, *output, *memory, *workspace, controller);
    }
    const human::Human& Human() const { return *humanoid.human; }
    SkeletonPose& AvatarPose() { return *output->m_SkeletonPose; }
    const xform& AvatarGlobal(UInt32 node)
    {
        vorrant::skeleton::SkeletonPoseComputeGlobal(*avatarSkeleton.skeleton, AvatarPose(), *globals);
        return globals->m_X[node];
    }
    // The globals of a human skeleton local pose (node 0 as it holds).
    SkeletonPose* HumanGlobals(const SkeletonPose& local)
    {
        SkeletonPose* pose = humanoid.Pose();
        vorrant::skeleton::SkeletonPoseComputeGlobal(*humanoid.skeleton, local, *pose);
        return pose;
    }
    human::HumanGoal& Goal(UInt32 goal) { return output->m_IKPose.m_GoalArray[goal]; }
};

// A point the hand reaches with the arm bent: a quarter of the way from the hand toward its upper
// arm's top, a little forward.
float4 Reachable(const SkeletonPose& globals, UInt32 hand)
{
    const float4 top = globals.m_X[hand - 4].t;
    const float4 at = globals.m_X[hand].t;
    return at + (top - at) * 0.25f + float4(0, 0.02f, 0.03f, 0);
}

bool SameBytes(const SkeletonPose& a, const SkeletonPose& b)
{
    return a.m_X.m_Count == b.m_X.m_Count && std::memcmp(a.m_X.Get(), b.m_X.Get(), sizeof(xform) * a.m_X.m_Count) == 0;
}

bool SameBytes(const human::HumanPose& a, const human::HumanPose& b)
{
    return std::memcmp(&a, &b, sizeof(human::HumanPose)) == 0;
}

::testing::AssertionResult WeightsCleared(const human::HumanPose& pose)
{
    if (!(pose.m_LookAtWeight == float4()))
        return ::testing::AssertionFailure() << "look-at weight";
    for (UInt32 g = 0; g < human::kHumanGoalCount; ++g)
        if (pose.m_GoalArray[g].m_WeightT != 0.0f || pose.m_GoalArray[g].m_WeightR != 0.0f)
            return ::testing::AssertionFailure() << "goal " << g;
    return ::testing::AssertionSuccess();
}

// A record-by-record snapshot of everything the pass may write.
struct Snapshot
{
    human::HumanPose humanPose, ikPose;
    std::vector<xform> avatar, saved, human0, human1, human2;
    std::vector<UInt32> flags;
    xform leftFoot, rightFoot;

    static std::vector<xform> Of(const SkeletonPose& pose) { return std::vector<xform>(pose.m_X.Get(), pose.m_X.Get() + pose.m_X.m_Count); }
    explicit Snapshot(HumanPassRig& rig)
        : humanPose(rig.output->m_HumanPose), ikPose(rig.output->m_IKPose), avatar(Of(rig.AvatarPose())),
          saved(Of(*rig.workspace->m_AvatarSkeletonPose0)), human0(Of(*rig.workspace->m_HumanSkeletonPose0)),
          human1(Of(*rig.workspace->m_HumanSkeletonPose1)), human2(Of(*rig.workspace->m_HumanSkeletonPose2)),
          flags(rig.workspace->m_NodeFlags, rig.workspace->m_NodeFlags + kAvatarNodes), leftFoot(rig.memory->m_LeftFootX),
          rightFoot(rig.memory->m_RightFootX)
    {
    }
    bool operator==(const Snapshot& o) const
    {
        return SameBytes(humanPose, o.humanPose) && SameBytes(ikPose, o.ikPose) && avatar == o.avatar && saved == o.saved &&
               human0 == o.human0 && human1 == o.human1 && human2 == o.human2 && flags == o.flags && leftFoot == o.leftFoot &&
               rightFoot == o.rightFoot;
    }
};
} // namespace

// The human pose is placed in the avatar's frame; which pose shapes the skeleton depends on the
// layer count and on m_LayersAffectMassCenter.
TEST(VorrantHumanPass, HumanPoseWiring)
{
    human::HumanPoseMask noRoot = human::kFullHumanPoseMask;
    noRoot.word0 &= ~1u;
    const struct
    {
        UInt32 layers;
        bool massCenter;
        bool alternate;  // the IK pose's muscles and goals shape the skeleton
        bool fromIK;     // the IK pose is also the pose in (m_HumanPose becomes it)
    } cases[] = {
        {1, false, false, false},
        {2, false, true, false},
        {2, true, false, true},
        {1, true, false, true},
    };
    std::vector<std::vector<xform>> locals;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.layers << " layers, mass center " << c.massCenter);
        std::vector<LayerSpec> layers = {Spec(kWalk)};
        if (c.layers == 2)
            layers.push_back(Spec({{-2, 3, 0.3f, 0.3f}}, 0, {}, noRoot));
        HumanPassRig rig(layers);
        rig.input->m_LayersAffectMassCenter = c.massCenter;
        if (c.layers == 2)
            rig.controllerMemory->m_LayerWeights.Get()[1] = 1.0f;
        rig.Evaluate(0.5f);
        // What scripts and the layers leave in the IK pose: other muscles and goals than the human
        // pose's, a look-at and weights.
        human::HumanPose& ik = rig.output->m_IKPose;
        ik.m_DoFArray[10] += 0.25f;
        ik.m_GoalArray[2].m_X.t = float4(0.3f, 1.1f, 0.2f, 0);
        ik.m_LookAtPosition = float4(1, 2, 3, 0);
        ik.m_LookAtWeight = float4(0.5f, 0.25f, 0.75f, 1.0f);
        ik.m_GoalArray[3].m_WeightT = 0.5f;
        const human::HumanPose humanBefore = rig.output->m_HumanPose;
        const human::HumanPose ikBefore = ik;
        const xform frame = rig.memory->m_AvatarX;
        if (c.layers == 2)
        {
            ASSERT_NE(humanBefore.m_DoFArray[3], ikBefore.m_DoFArray[3]);  // the second layer fed the IK pose only
        }

        EvaluateHumanPose(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, rig.controller);

        // With the mass center flag the human pose takes the IK pose's root, goals and muscles.
        human::HumanPose expectedHuman = humanBefore;
        if (c.fromIK)
            human::HumanPoseCopy(expectedHuman, ikBefore, false);
        human::HumanPose expected = ikBefore;
        SkeletonPose* local = rig.humanoid.Pose();
        SkeletonPose* global = rig.humanoid.Pose();
        human::HumanPoseToSkeletonPose(rig.Human(), expectedHuman, c.alternate ? &ikBefore : nullptr, frame, expected, *local, *global);
        EXPECT_TRUE(SameBytes(*rig.workspace->m_HumanSkeletonPose0, *local));
        EXPECT_TRUE(SameBytes(*rig.workspace->m_HumanSkeletonPose1, *global));
        EXPECT_TRUE(SameBytes(rig.output->m_IKPose, expected));  // look-at and weights kept
        EXPECT_TRUE(SameBytes(rig.output->m_HumanPose, expectedHuman));
        EXPECT_TRUE(SameBytes(*rig.workspace->m_AvatarSkeletonPose0, rig.AvatarPose()));
        EXPECT_FALSE(rig.workspace->m_IKRequested);
        locals.push_back(Snapshot::Of(*local));
    }
    // The three wirings give three different skeletons.
    EXPECT_NE(locals[0], locals[1]);
    EXPECT_NE(locals[0], locals[2]);
    EXPECT_NE(locals[1], locals[2]);
}

// Foot goals when a played state asks for IK on feet: full weights, held back toward the previous
// foot frames when stabilized, then moved sideways by the feet spacing.
TEST(VorrantHumanPass, FootGoals)
{
    const float kGap = 0.2f;  // the previous feet 0.2 beside (or turned 0.2 radians from) the animated ones
    const struct
    {
        const char* name;
        bool stabilize, firstEval;
        float deltaTime;
        float4 feetSpeeds;  // left linear, left angular, right linear, right angular
        float avatarMove, avatarTurn;  // over the frame
        bool turned;  // the previous feet turned rather than moved
        float left, right;  // how much of the way to the animated goal each foot goes
    } cases[] = {
        {"not stabilized", false, false, 0.1f, float4(), 0, 0, false, 1, 1},
        {"first evaluation", true, true, 0.1f, float4(), 0, 0, false, 1, 1},
        {"slow feet, still avatar", true, false, 0.1f, float4(0.05f, 0, 0.1f, 0), 0, 0, false, 0, 0},
        {"left foot 0.5", true, false, 0.1f, float4(0.5f, 0, 0.05f, 0), 0, 0, false, 0.25f, 0},
        {"right foot 0.8", true, false, 0.1f, float4(0.05f, 0, 0.8f, 0), 0, 0, false, 0, 0.4f},
        {"doubled past 1", true, false, 0.1f, float4(0.6f, 0, 1.5f, 0), 0, 0, false, 0.3f, 1},
        {"avatar moving 0.4", true, false, 0.1f, float4(0.05f, 0, 0.05f, 0), 0.04f, 0, false, 0.225f, 0.225f},
        {"zero delta time", true, false, 0.0f, float4(5, 5, 5, 5), 0, 0, false, 0, 0},
        {"turning feet", true, false, 0.1f, float4(0, 0.5f, 0, 2.0f), 0, 0, true, 0.25f, 1},
        {"turning avatar", true, false, 0.1f, float4(), 0, 0.03f, true, 0.15f, 0.15f},
        {"slow turns held", true, false, 0.1f, float4(0, 0.15f, 0, 0.17f), 0, 0, true, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanPassRig rig({Spec(kWalk, 0, {}, human::kFullHumanPoseMask, true)});
        rig.Evaluate(c.deltaTime);
        ASSERT_TRUE(rig.workspace->m_IKRequested);
        rig.input->m_StabilizeFeet = c.stabilize;
        rig.memory->m_FirstEval = c.firstEval;
        rig.workspace->m_FeetSpeeds = c.feetSpeeds;
        xform predicted = rig.memory->m_AvatarX;
        predicted.t = predicted.t + vorrant::math::QuatRotate(predicted.q, float4(c.avatarMove, 0, 0, 0));
        predicted.q = vorrant::math::QuatMul(predicted.q, AxisAngle(0, 1, 0, c.avatarTurn));
        rig.workspace->m_PredictedAvatarX = predicted;

        // The animated goals, as placed without IK on feet.
        rig.workspace->m_IKRequested = false;
        EvaluateHumanPose(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, rig.controller);
        EXPECT_EQ(rig.Goal(0).m_WeightT, 0.0f);
        const xform animated[2] = {rig.Goal(0).m_X, rig.Goal(1).m_X};
        xform previous[2] = {animated[0], animated[1]};
        for (xform& p : previous)
        {
            if (c.turned)
                p.q = vorrant::math::QuatMul(p.q, AxisAngle(0, 1, 0, kGap));
            else
                p.t = p.t + float4(kGap, 0, 0, 0);
        }
        rig.memory->m_LeftFootX = previous[0];
        rig.memory->m_RightFootX = previous[1];

        rig.workspace->m_IKRequested = true;
        EvaluateHumanPose(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, rig.controller);
        const bool held = c.stabilize && !c.firstEval;
        for (UInt32 side = 0; side < 2; ++side)
        {
            SCOPED_TRACE(side == 0 ? "left" : "right");
            const float k = side == 0 ? c.left : c.right;
            xform placed = animated[side];
            if (held)
            {
                placed = previous[side];
                if (c.turned)
                    placed.q = vorrant::math::QuatMul(previous[side].q, AxisAngle(0, 1, 0, -kGap * k));
                else
                    placed.t = previous[side].t + (animated[side].t - previous[side].t) * k;
            }
            const xform& foot = side == 0 ? rig.memory->m_LeftFootX : rig.memory->m_RightFootX;
            EXPECT_TRUE(Near(foot, held ? placed : previous[side], 2e-5f));
            const human::HumanGoal& goal = rig.Goal(side);
            EXPECT_EQ(goal.m_WeightT, 1.0f);
            EXPECT_EQ(goal.m_WeightR, 1.0f);
            const float4 offset = human::FeetSpacingOffset(goal.m_X.q, side == 0, 1.25f, 0.1f);
            EXPECT_NEAR(vorrant::math::Length(offset), 0.125f, 0.02f);  // sideways, flattened
            xform expected = placed;
            expected.t = placed.t + offset;
            EXPECT_TRUE(Near(goal.m_X, expected, 2e-5f));
        }
        EXPECT_EQ(rig.Goal(2).m_WeightT, 0.0f);
        EXPECT_EQ(rig.Goal(3).m_WeightR, 0.0f);
    }
}

// Each IK pass keeps the final foot goals and clears every goal and look-at weight; without
// weights the solver is skipped and the skeleton write still runs.
TEST(VorrantHumanPass, IKPassConsumesGoalsAndLookAt)
{
    const struct
    {
        const char* name;
        float4 lookAt;
        UInt32 goal;
        float weightT, weightR;
        bool solves;
    } cases[] = {
        {"no weights", float4(), 2, 0, 0, false},
        {"negative weights", float4(-1, -1, 0, 0), 2, -1, 0, false},
        {"look-at", float4(0, 0, 1, 0), 2, 0, 0, true},
        {"hand position", float4(), 2, 1, 0, true},
        {"foot rotation", float4(), 1, 0, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanPassRig rig({Spec(kWalk)});
        rig.Frame(0.5f);
        human::HumanPose& ik = rig.output->m_IKPose;
        ik.m_RootX.t.y += 0.05f;  // a script moved the body
        ik.m_LookAtPosition = rig.AvatarGlobal(A(kHeadNode)).t + float4(1, 0.5f, 1, 0);
        ik.m_LookAtWeight = c.lookAt;
        rig.Goal(c.goal).m_X.t = rig.Goal(c.goal).m_X.t + float4(-0.1f, 0.05f, 0.1f, 0);
        rig.Goal(c.goal).m_X.q = vorrant::math::QuatMul(AxisAngle(1, 0, 0, 0.3f), rig.Goal(c.goal).m_X.q);
        rig.Goal(c.goal).m_WeightT = c.weightT;
        rig.Goal(c.goal).m_WeightR = c.weightR;
        const std::vector<xform> before = Snapshot::Of(*rig.workspace->m_HumanSkeletonPose0);
        const std::vector<xform> globalsBefore = Snapshot::Of(*rig.workspace->m_HumanSkeletonPose1);
        rig.AvatarPose().m_X[kProp].t.x = 9.0f;

        EvaluateIKPass(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, rig.controller);
        const std::vector<xform> after = Snapshot::Of(*rig.workspace->m_HumanSkeletonPose0);
        EXPECT_EQ(after[0], ik.m_RootX);
        EXPECT_EQ(std::vector<xform>(after.begin() + 1, after.end()) != std::vector<xform>(before.begin() + 1, before.end()), c.solves);
        if (!c.solves)
        {
            EXPECT_EQ(Snapshot::Of(*rig.workspace->m_HumanSkeletonPose1), globalsBefore);
        }
        EXPECT_EQ(rig.memory->m_LeftFootX, rig.Goal(0).m_X);
        EXPECT_EQ(rig.memory->m_RightFootX, rig.Goal(1).m_X);
        EXPECT_TRUE(WeightsCleared(ik));

        WriteHumanSkeletonPose(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, rig.controller);
        EXPECT_EQ(rig.AvatarPose().m_X[kProp], rig.workspace->m_AvatarSkeletonPose0->m_X[kProp]);
        // The body follows the IK pose's root: the avatar's hips where the human skeleton puts them.
        const SkeletonPose* human = rig.HumanGlobals(*rig.workspace->m_HumanSkeletonPose0);
        EXPECT_TRUE(Near(rig.AvatarGlobal(A(1)), human->m_X[1], 1e-5f));
    }
}

// The write: the twisted human skeleton in the avatar pose rebuilt from the saved mix, the hips at
// their global place under the avatar's own parents, and the human nodes marked.
TEST(VorrantHumanPass, WriteOntoTheAvatarSkeleton)
{
    HumanPassRig rig({Spec(kWalk)});
    rig.Frame(0.5f);
    const float4 reach = Reachable(*rig.HumanGlobals(*rig.workspace->m_HumanSkeletonPose0), kLeftHandNode);
    rig.Goal(2).m_X.t = reach;
    rig.Goal(2).m_WeightT = 1.0f;
    // A twist of the left hand about its length, for the distribution to spread into the forearm.
    rig.workspace->m_HumanSkeletonPose0->m_X[kLeftHandNode].q =
        vorrant::math::QuatMul(rig.workspace->m_HumanSkeletonPose0->m_X[kLeftHandNode].q, AxisAngle(1, 0, 0, 0.6f));
    const std::vector<xform> mixed = Snapshot::Of(*rig.workspace->m_AvatarSkeletonPose0);
    const std::vector<UInt32> flagsBefore(rig.workspace->m_NodeFlags, rig.workspace->m_NodeFlags + kAvatarNodes);
    EXPECT_EQ(flagsBefore[kProp] & skeleton::kNodeAnimatedMask, 1u << 12);  // the prop's curve
    // Whatever the transforms left in the avatar pose is replaced by the mix.
    for (UInt32 node : {0u, kArmature, kProp})
        rig.AvatarPose().m_X[node].t.z = 7.0f;
    rig.Pass();

    const SkeletonPose& human0 = *rig.workspace->m_HumanSkeletonPose0;
    EXPECT_TRUE(Near(rig.HumanGlobals(human0)->m_X[kLeftHandNode].t, reach, 1e-4f));
    SkeletonPose* twisted = rig.humanoid.Pose();
    vorrant::skeleton::SkeletonPoseCopy(human0, *twisted);
    human::HumanTwistSolve(rig.Human(), *twisted, *rig.humanoid.Pose());
    ASSERT_NE(Snapshot::Of(*twisted), Snapshot::Of(human0));
    const SkeletonPose* expected = rig.HumanGlobals(*twisted);
    for (UInt32 i = 1; i < kHumanNodes; ++i)
        EXPECT_TRUE(Near(rig.AvatarGlobal(A(i)), expected->m_X[i], 1e-4f)) << "human node " << i;

    // Nodes above the human root: the avatar frame on node 0, the rest as mixed.
    const SkeletonPose& avatar = rig.AvatarPose();
    EXPECT_TRUE(Near(avatar.m_X[0], vorrant::math::XformMul(rig.memory->m_AvatarX, mixed[0]), 1e-6f));
    EXPECT_TRUE(Near(avatar.m_X[kArmature], mixed[kArmature], 1e-5f));
    EXPECT_TRUE(Near(avatar.m_X[kHumanRoot], mixed[kHumanRoot], 1e-5f));
    EXPECT_EQ(avatar.m_X[kProp], mixed[kProp]);

    const UInt32* flags = rig.workspace->m_NodeFlags;
    for (UInt32 node = 0; node < kAvatarNodes; ++node)
    {
        EXPECT_EQ(flags[node] & flagsBefore[node], flagsBefore[node]) << node;
        const UInt32 added = flags[node] & ~flagsBefore[node];
        EXPECT_EQ(added & ~kWrittenBits, 0u) << node;
        EXPECT_EQ(flags[node] & kWrittenBits, node == kProp ? flagsBefore[node] & kWrittenBits : kWrittenBits) << node;
    }
}

// Two IK layers: each pass solves only its own callback's goals, on top of the human skeleton the
// previous pass left; every write starts again from the saved mix.
TEST(VorrantHumanPass, TwoIKLayers)
{
    HumanPassRig rig({Spec(kWalk)});
    rig.Frame(0.5f);
    const SkeletonPose& human0 = *rig.workspace->m_HumanSkeletonPose0;
    const SkeletonPose* start = rig.HumanGlobals(human0);
    const float4 left = Reachable(*start, kLeftHandNode);
    const float4 right = Reachable(*start, kRightHandNode);
    const xform mixedRoot = rig.workspace->m_AvatarSkeletonPose0->m_X[0];

    // First layer's callback: the left hand.
    rig.Goal(2).m_X.t = left;
    rig.Goal(2).m_WeightT = 1.0f;
    rig.Pass();
    EXPECT_TRUE(WeightsCleared(rig.output->m_IKPose));
    const SkeletonPose* first = rig.HumanGlobals(human0);
    EXPECT_TRUE(Near(first->m_X[kLeftHandNode].t, left, 1e-4f));
    EXPECT_FALSE(Near(first->m_X[kRightHandNode].t, right, 1e-2f));
    const xform leftHandInAvatar = rig.AvatarGlobal(A(kLeftHandNode));
    rig.AvatarPose().m_X[kProp].t.y = 5.0f;  // the transforms were written and read back in between

    // Second layer's callback: the right hand; the left hand goal moves without weight.
    rig.Goal(3).m_X.t = right;
    rig.Goal(3).m_WeightT = 1.0f;
    rig.Goal(2).m_X.t = left + float4(0, 0.2f, 0, 0);
    rig.Pass();
    EXPECT_TRUE(WeightsCleared(rig.output->m_IKPose));
    const SkeletonPose* second = rig.HumanGlobals(human0);
    EXPECT_TRUE(Near(second->m_X[kRightHandNode].t, right, 1e-4f));
    EXPECT_TRUE(Near(second->m_X[kLeftHandNode].t, left, 1e-4f));  // kept from the first pass
    EXPECT_TRUE(Near(rig.AvatarGlobal(A(kLeftHandNode)), leftHandInAvatar, 1e-5f));
    EXPECT_TRUE(Near(rig.AvatarPose().m_X[0], vorrant::math::XformMul(rig.memory->m_AvatarX, mixedRoot), 1e-6f));
    EXPECT_EQ(rig.AvatarPose().m_X[kProp], rig.workspace->m_AvatarSkeletonPose0->m_X[kProp]);
    EXPECT_EQ(rig.memory->m_LeftFootX, rig.Goal(0).m_X);
}

// A generic avatar is left alone, and so is everything without a controller (but the write, which
// needs none).
TEST(VorrantHumanPass, NothingForGenericAvatarsOrWithoutController)
{
    HumanPassRig rig({Spec(kWalk, 0, {}, human::kFullHumanPoseMask, true)});
    rig.Frame(0.5f);
    rig.Goal(2).m_WeightT = 1.0f;
    rig.output->m_IKPose.m_LookAtWeight = float4(1, 0, 0, 0);
    rig.AvatarPose().m_X[kProp].t.y = 5.0f;
    const Snapshot before(rig);

    human::Human& human = *rig.humanoid.human;
    vorrant::skeleton::Skeleton* empty = CreateBlobRecord<vorrant::skeleton::Skeleton>(rig.constants, 4);
    human.m_Skeleton.Set(empty);
    ASSERT_FALSE(IsHumanoidAvatar(*rig.avatar));
    EvaluateHumanPose(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, rig.controller);
    rig.Pass();
    EXPECT_TRUE(Snapshot(rig) == before);

    human.m_Skeleton.Set(rig.humanoid.skeleton);
    EvaluateHumanPose(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, nullptr);
    EvaluateIKPass(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, nullptr);
    EXPECT_TRUE(Snapshot(rig) == before);
}
