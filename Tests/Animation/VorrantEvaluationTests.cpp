// Evaluation steps of the animator runtime: the avatar frame, the feet pivot, curve defaults, a
// generic clip's curves bound to the skeleton pose (with the root-motion bone and the loop pose),
// and the state machine step without a controller.

#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"

#include "Tests/Animation/VorrantLeafSupport.h"
#include "Tests/Animation/VorrantMathSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorrant;
using namespace vorrant::animation;
using math::float4;
using math::xform;
using vorrant_test::Near;

namespace
{
const float kTolerance = 1e-5f;

xform Frame(float x, float y, float z, float4 q = float4(0, 0, 0, 1))
{
    xform frame;
    frame.t = float4(x, y, z, 0);
    frame.q = q;
    return frame;
}

float4 AboutY(float angle)
{
    return float4(0, std::sin(angle * 0.5f), 0, std::cos(angle * 0.5f));
}

// A chain of nodes 0 ← 1 ← 2 ← 3 with a default pose, a human of one node (humanoid) or of none.
struct AvatarFixture
{
    vorrant_test::SkeletonFixture skeleton{{-1, 0, 1, 2}};
    memory::ChainedAllocator constants{1u << 14};
    AvatarConstant* avatar = CreateBlobRecord<AvatarConstant>(constants, 16);
    skeleton::SkeletonPose* defaults = skeleton.Pose();
    human::Human* human = CreateBlobRecord<human::Human>(constants, 16);
    vorrant_test::SkeletonFixture humanSkeleton{{-1}};
    vorrant_test::SkeletonFixture noHumanSkeleton{{}};

    explicit AvatarFixture(bool humanoid, SInt32 rootMotionBone = -1)
    {
        avatar->m_Skeleton.Set(skeleton.skeleton);
        for (UInt32 i = 0; i < 4; ++i)
        {
            xform& x = defaults->m_X[i];
            x.t = float4(0.1f * float(i + 1), 1.0f, 0.0f, 0.0f);
            x.q = AboutY(0.1f * float(i));
            x.s = float4(1.0f, 1.0f + 0.1f * float(i), 1.0f, 1.0f);
        }
        avatar->m_SkeletonPose.Set(defaults);
        human->m_Scale = 2.0f;
        human->m_Skeleton.Set(humanoid ? humanSkeleton.skeleton : noHumanSkeleton.skeleton);
        avatar->m_Human.Set(human);
        avatar->m_RootMotionBoneIndex = rootMotionBone;
    }
};
} // namespace

TEST(VorrantEvaluation, UpdateAvatarX)
{
    const xform start = Frame(1, 0, 0, AboutY(1.5707964f));
    xform delta = Frame(1, 0, 0, AboutY(0.5f));
    delta.s = float4(2, 2, 2, 1);
    // Humanoid: the translation times the human scale, turned by the avatar's rotation (+X → −Z).
    {
        AvatarFixture fixture(true);
        AvatarMemory memory;
        memory.m_AvatarX = start;
        AvatarOutput output;
        output.m_DX = delta;
        AvatarWorkspace workspace;
        UpdateAvatarX(*fixture.avatar, AvatarInput(), output, memory, workspace);
        EXPECT_TRUE(Near(memory.m_AvatarX.t, float4(1, 0, -2, 0), kTolerance));
        EXPECT_TRUE(vorrant_test::SameRotation(memory.m_AvatarX.q, AboutY(1.5707964f + 0.5f), kTolerance));
        EXPECT_TRUE(Near(memory.m_AvatarX.s, float4(2, 2, 2, 1), kTolerance));
    }
    // Generic with a root-motion bone: unscaled.
    {
        AvatarFixture fixture(false, 2);
        AvatarMemory memory;
        memory.m_AvatarX = start;
        AvatarOutput output;
        output.m_DX = delta;
        AvatarWorkspace workspace;
        UpdateAvatarX(*fixture.avatar, AvatarInput(), output, memory, workspace);
        EXPECT_TRUE(Near(memory.m_AvatarX.t, float4(1, 0, -1, 0), kTolerance));
    }
    // Generic without one: the animated root node, else the default root on the first evaluation.
    const struct
    {
        UInt32 rootFlags;
        bool first;
        int source;  // 0 unchanged, 1 the pose's node 0, 2 the default pose's
    } cases[] = {
        {1u << 12, false, 1}, {1u << 22, true, 1}, {1u << 24 | 1u << 25 | 0x7F7u, true, 2}, {0, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.rootFlags << (c.first ? " first" : ""));
        AvatarFixture fixture(false);
        skeleton::SkeletonPose* pose = fixture.skeleton.Pose();
        pose->m_X[0] = Frame(5, 6, 7);
        UInt32 flags[4] = {c.rootFlags, 0, 0, 0};
        AvatarMemory memory;
        memory.m_AvatarX = start;
        memory.m_FirstEval = c.first;
        AvatarOutput output;
        output.m_SkeletonPose = pose;
        output.m_DX = delta;
        AvatarWorkspace workspace;
        workspace.m_NodeFlags = flags;
        UpdateAvatarX(*fixture.avatar, AvatarInput(), output, memory, workspace);
        const xform expected[] = {start, pose->m_X[0], fixture.defaults->m_X[0]};
        EXPECT_EQ(memory.m_AvatarX, expected[c.source]);
    }
}

TEST(VorrantEvaluation, FeetPivot)
{
    // The pivot weight and position from the feet speeds (left linear x, right linear z).
    const struct
    {
        float left, right, weight, pivotX;
    } cases[] = {
        {0, 0, 0.5f, 2},             // standing: midway
        {1, 1, 0.5f, 2},
        {1, 0, 1.25f / 1.5f, 1 + 2 * 1.25f / 1.5f},  // the faster left foot moves the pivot to the right foot
        {0, 1, 0.25f / 1.5f, 1 + 2 * 0.25f / 1.5f},
        {100, 0, 100.25f / 100.5f, 1 + 2 * 100.25f / 100.5f},
    };
    AvatarFixture fixture(true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.right);
        AvatarMemory memory;
        memory.m_AvatarX = Frame(0, 0, 1);
        AvatarWorkspace workspace;
        workspace.m_FeetSpeeds = float4(c.left, 7, c.right, 7);
        AvatarOutput output;
        output.m_IKPose.m_GoalArray[0].m_X = Frame(1, 0.1f, 0);
        output.m_IKPose.m_GoalArray[1].m_X = Frame(3, 0.1f, 0);
        output.m_DX = Frame(0.5f, 0, 0);
        UpdateFeetPivot(*fixture.avatar, output, memory, workspace);
        EXPECT_NEAR(memory.m_PivotWeight, c.weight, 1e-6f);
        EXPECT_TRUE(Near(memory.m_Pivot, float4(c.pivotX, 0.1f, 0, 0), kTolerance));
        EXPECT_TRUE(Near(workspace.m_PredictedAvatarX.t, float4(1, 0, 1, 0), kTolerance));  // the delta times the scale
    }

    // The correction keeps the pivot planted: only its horizontal part, by m_FeetPivotActive, in
    // the delta's frame; none on the first evaluation.
    const struct
    {
        float active;
        bool first;
        float4 t;
    } corrections[] = {
        {1.0f, false, float4(0.5f, 0, 0, 0) + float4(0, 0, 4, 0)},
        {0.5f, false, float4(0.5f, 0, 0, 0) + float4(0, 0, 2, 0)},
        {0.0f, false, float4(0.5f, 0, 0, 0)},
        {1.0f, true, float4(0.5f, 0, 0, 0)},
    };
    for (const auto& c : corrections)
    {
        SCOPED_TRACE(testing::Message() << c.active << (c.first ? " first" : ""));
        AvatarMemory memory;
        memory.m_FirstEval = c.first;
        memory.m_Pivot = float4(0, 5, 0, 0);
        memory.m_PivotWeight = 0.5f;
        AvatarInput input;
        input.m_FeetPivotActive = c.active;
        AvatarOutput output;
        output.m_DX = Frame(0.5f, 0, 0, AboutY(1.5707964f));  // turns +X onto −Z
        output.m_DX.s = float4(2, 2, 2, 1);
        FeetPivotCorrection(input, output, memory, Frame(1, 0, 0), Frame(3, 0, 0));  // pivot 2 behind, 5 below
        EXPECT_TRUE(Near(output.m_DX.t, c.t, kTolerance));
    }
}

TEST(VorrantEvaluation, RestoreCurveDefaults)
{
    memory::ChainedAllocator allocator{1u << 12};
    ValueArrayConstant* constant = CreateBlobRecord<ValueArrayConstant>(allocator, 4);
    ValueConstant* list = CreateBlobArray<ValueConstant>(allocator, 4, 4);
    list[0] = ValueConstant{1, 0, kFloatType, 1};
    list[1] = ValueConstant{2, 0, kInt32Type, 0};
    list[2] = ValueConstant{3, 0, kFloatType, 0};
    list[3] = ValueConstant{4, 0, kFloatType, 2};
    constant->m_ValueArray.m_Count = 4;
    constant->m_ValueArray.m_Data.Set(list);
    ValueArray* values = CreateValueArray(constant, allocator);
    ValueArray* defaults = CreateValueArray(constant, allocator);
    for (UInt32 i = 0; i < 3; ++i)
    {
        values->m_FloatValues.Get()[i] = 10.0f + float(i);
        defaults->m_FloatValues.Get()[i] = float(i);
    }
    values->m_IntValues.Get()[0] = 5;
    const bool driven[] = {true, true, false, true};
    RestoreCurveDefaults(*values, *constant, *defaults, driven);
    EXPECT_EQ(values->m_FloatValues.Get()[0], 10.0f);  // not driven
    EXPECT_EQ(values->m_FloatValues.Get()[1], 1.0f);
    EXPECT_EQ(values->m_FloatValues.Get()[2], 2.0f);
    EXPECT_EQ(values->m_IntValues.Get()[0], 5);  // only floats
}

namespace
{
// A generic avatar's leaf whose clip output holds the given float values.
struct BindingFixture
{
    AvatarFixture avatar;
    vorrant_test::ClipFixture clip;
    skeleton::SkeletonPose* pose;
    skeleton::SkeletonPose* work;
    skeleton::SkeletonPose* start;
    skeleton::SkeletonPose* stop;
    UInt32 flags[4] = {0, 0, 0, 0};
    std::vector<GenericBinding> bindings;

    BindingFixture(SInt32 rootMotionBone, const std::vector<float>& values, const std::vector<GenericBinding>& table)
        : avatar(false, rootMotionBone), clip({values, values}), bindings(table)
    {
        pose = avatar.skeleton.Pose();
        work = avatar.skeleton.Pose();
        start = avatar.skeleton.Pose();
        stop = avatar.skeleton.Pose();
        for (skeleton::SkeletonPose* p : {pose, start, stop})
        {
            for (UInt32 i = 0; i < 4; ++i)
                p->m_X[i] = xform{float4(9, 9, 9, 0), float4(9, 9, 9, 9), float4(9, 9, 9, 1)};  // fourth lanes as made
        }
        for (UInt32 c = 0; c < values.size(); ++c)
            clip.output->m_ClipOutput->m_Values->m_FloatValues.Get()[c] = values[c];
    }
    void Bind()
    {
        BindClipToSkeletonPose(*avatar.avatar, *pose, *work, flags, *start, *stop, *avatar.defaults, *clip.muscle, *clip.output,
                               bindings.data(), UInt32(bindings.size()));
    }
};

xform Global(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose, UInt32 node)
{
    xform x = pose.m_X[node];
    for (SInt32 parent = skeleton.m_Node[node].m_ParentId; parent >= 0; parent = skeleton.m_Node[UInt32(parent)].m_ParentId)
        x = math::XformMul(pose.m_X[UInt32(parent)], x);
    return x;
}
} // namespace

TEST(VorrantEvaluation, BindClipToSkeletonPose)
{
    // Curve 0 is unbound, 1 sets node 2's t.y, 2 its q.y; everything else is the default pose.
    BindingFixture fixture(-1, {4.0f, 0.5f, 0.6f}, {{-1, 0}, {2, 1}, {2, 5}});
    fixture.Bind();
    const xform* defaults = fixture.avatar.defaults->m_X.Get();
    for (UInt32 i : {0u, 1u, 3u})
    {
        EXPECT_EQ(fixture.pose->m_X[i], defaults[i]) << "node " << i;
        EXPECT_EQ(fixture.flags[i], 0u) << "node " << i;
    }
    const xform& node = fixture.pose->m_X[2];
    EXPECT_EQ(node.t, float4(defaults[2].t.x, 0.5f, defaults[2].t.z, 0));
    EXPECT_TRUE(Near(node.q, math::Normalize(float4(defaults[2].q.x, 0.6f, defaults[2].q.z, defaults[2].q.w)), kTolerance));
    EXPECT_EQ(node.s, defaults[2].s);
    EXPECT_EQ(fixture.flags[2], (1u << 1) | (1u << 13) | (1u << 5) | (1u << 17) | skeleton::kNodeLayerAnimatedBit);
    EXPECT_EQ(fixture.start->m_X[2].t.x, 9.0f);  // not a looping clip
}

TEST(VorrantEvaluation, RootMotionBoneKeepsItsPlace)
{
    // Node 1 (above the bone) loses its clip bits and keeps the default; bone 2 keeps its global
    // frame while node 0 takes the motion frame, then becomes the identity.
    BindingFixture fixture(2, {3.0f, 0.7f, 0.2f}, {{1, 0}, {2, 0}, {0, 2}});
    fixture.clip.output->m_X1 = Frame(0.5f, 0, 0.25f, AboutY(0.4f));
    BindingFixture reference(-1, {3.0f, 0.7f, 0.2f}, {{1, 0}, {2, 0}, {0, 2}});
    reference.Bind();
    fixture.Bind();
    const xform* defaults = fixture.avatar.defaults->m_X.Get();
    EXPECT_EQ(fixture.pose->m_X[1], defaults[1]);
    EXPECT_EQ(fixture.flags[1], 1u << 12 | skeleton::kNodeLayerAnimatedBit);
    EXPECT_EQ(fixture.flags[0], 1u << 14 | skeleton::kNodeLayerAnimatedBit);
    EXPECT_EQ(fixture.pose->m_X[0], xform());
    // Without a bone, node 1 takes its curve and node 0 keeps what the clip gives.
    EXPECT_EQ(reference.pose->m_X[1].t.x, 3.0f);
    EXPECT_EQ(reference.pose->m_X[0].t.z, 0.2f);
    // The bone's world frame: the motion frame times its global frame now is its global frame as
    // the clip set it (nodes 0 and 1 at their defaults there too).
    reference.pose->m_X[0] = defaults[0];
    reference.pose->m_X[1] = defaults[1];
    const skeleton::Skeleton& skeleton = *fixture.avatar.skeleton.skeleton;
    EXPECT_TRUE(Near(math::XformMul(fixture.clip.output->m_X1, Global(skeleton, *fixture.pose, 2)), Global(skeleton, *reference.pose, 2), 1e-5f));
    EXPECT_TRUE(Near(fixture.pose->m_X[3], defaults[3], 0));
}

TEST(VorrantEvaluation, LoopPoseJoinsTheCycle)
{
    // Node 1's t.x from 0 at the start to 1 at the stop and its q.y curve: half way the pose
    // carries half of the start-to-stop difference back.
    const struct
    {
        float n, tx;
    } cases[] = {{0.0f, 0.8f}, {0.5f, 0.3f}, {1.0f, -0.2f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        BindingFixture fixture(-1, {0.8f, 0.3f}, {{1, 0}, {1, 5}});
        ClipMuscleConstant& muscle = *fixture.clip.muscle;
        muscle.m_LoopBlend = true;
        ValueDelta* deltas = CreateBlobArray<ValueDelta>(fixture.clip.constants, 2, 4);
        deltas[0] = ValueDelta{0.0f, 1.0f};
        deltas[1] = ValueDelta{0.0f, 0.3f};
        muscle.m_ValueArrayDelta.m_Count = 2;
        muscle.m_ValueArrayDelta.m_Data.Set(deltas);
        fixture.clip.output->m_NormalizedTime = c.n;
        fixture.Bind();
        const xform* defaults = fixture.avatar.defaults->m_X.Get();
        EXPECT_NEAR(fixture.pose->m_X[1].t.x, c.tx, kTolerance);
        EXPECT_EQ(fixture.start->m_X[1].t.x, 0.0f);
        EXPECT_EQ(fixture.stop->m_X[1].t.x, 1.0f);
        EXPECT_EQ(fixture.start->m_X[3], defaults[3]);  // completed like the pose
        const float4 q = math::Normalize(float4(defaults[1].q.x, 0.3f, defaults[1].q.z, defaults[1].q.w));
        const float4 stopQ = math::Normalize(float4(defaults[1].q.x, 0.3f, defaults[1].q.z, defaults[1].q.w));
        const float4 startQ = math::Normalize(float4(defaults[1].q.x, 0.0f, defaults[1].q.z, defaults[1].q.w));
        const float4 expected = math::QuatMul(q, math::QuatWeight(math::QuatMul(math::QuatConj(stopQ), startQ), c.n));
        EXPECT_TRUE(Near(fixture.pose->m_X[1].q, expected, kTolerance));
        if (c.n == 1.0f)
        {
            EXPECT_TRUE(vorrant_test::SameRotation(fixture.pose->m_X[1].q, startQ, 1e-5f));  // the stop pose turned back onto the start
        }
    }
}

TEST(VorrantEvaluation, StateMachinesWithoutAController)
{
    AvatarFixture fixture(true);
    AvatarMemory memory;
    AvatarWorkspace workspace;
    workspace.m_IKRequested = true;
    AvatarOutput output;
    EvaluateStateMachines(*fixture.avatar, AvatarInput(), output, memory, workspace, nullptr);
    EXPECT_TRUE(workspace.m_IKRequested);
}
