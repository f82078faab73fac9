// Layer evaluation and mixing on a generic avatar (and a humanoid of one human node): the small
// controllers of VorrantAnimatorRig.h run through the state machine step and the layer step as the
// animator's state update does.

#include "Runtime/Animation/vorrant/animation/ClipFrameReaders.h"
#include "Runtime/Animation/vorrant/animation/GenericLeaf.h"
#include "Runtime/Animation/vorrant/animation/HumanoidLeaf.h"
#include "Runtime/Animation/vorrant/evaluation/LayerEvaluation.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Animation/VorrantAnimatorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;
using math::float4;
using math::xform;
using vorrant_test::Curve;
using vorrant_test::LayerSpec;
using vorrant_test::RecordSet;
using vorrant_test::Spec;
using vorrant_test::WithSecondState;

namespace
{
// A generic avatar of three nodes in a chain (default node i at x = i).
struct LayerRig : vorrant_test::AnimatorRig
{
    vorrant_test::SkeletonFixture skeleton{{-1, 0, 1}};
    vorrant_test::SkeletonFixture humanSkeleton{{-1}};

    // A humanoid has a human skeleton of one node, a right hand and no left hand.
    explicit LayerRig(const std::vector<LayerSpec>& layers, bool humanoid = false) : AnimatorRig(layers)
    {
        avatar->m_Skeleton.Set(skeleton.skeleton);
        skeleton::SkeletonPose* defaults = skeleton.Pose();
        for (UInt32 i = 0; i < 3; ++i)
            defaults->m_X[i].t = float4(float(i), 0, 0, 0);
        avatar->m_SkeletonPose.Set(defaults);
        human::Human* human = CreateBlobRecord<human::Human>(constants, 16);
        human->m_Skeleton.Set(humanoid ? humanSkeleton.skeleton : CreateBlobRecord<skeleton::Skeleton>(constants, 4));
        human->m_Scale = 1.0f;
        human->m_HasLeftHand = false;
        human->m_HasRightHand = true;
        avatar->m_Human.Set(human);

        MakeRecords(main);
    }
};
} // namespace

TEST(VorrantLayers, LayerZeroSetsThePoseWhateverItsWeight)
{
    LayerRig rig({Spec({{1, 0, 1.0f, 3.0f}, {1, 9, 1.0f, 2.0f}})});
    ASSERT_EQ(rig.controllerMemory->m_LayerWeights.Get()[0], 0.0f);
    rig.Evaluate(0.5f);  // state time 0.5: the curves half way
    EXPECT_FLOAT_EQ(rig.Node(1).t.x, 2.0f);
    EXPECT_FLOAT_EQ(rig.Node(1).s.y, 1.5f);
    // Components no curve sets are the default pose's.
    EXPECT_EQ(rig.Node(1).t.y, 0.0f);
    EXPECT_EQ(rig.Node(1).s.x, 1.0f);
    EXPECT_EQ(rig.Node(2).t.x, 2.0f);
    const UInt32* flags = rig.workspace->m_NodeFlags;
    EXPECT_EQ(flags[1] & skeleton::kNodeAnimatedMask, (1u << 12) | (1u << 21));
    EXPECT_EQ(flags[0] & skeleton::kNodeAnimatedMask, 0u);
    EXPECT_EQ(flags[2] & skeleton::kNodeAnimatedMask, 0u);
    EXPECT_EQ(rig.output->m_DX, xform());
    EXPECT_EQ(rig.output->m_GravityWeight, 0.0f);
}

TEST(VorrantLayers, OverrideLayerReplacesOnlyWhatItAnimatesInsideItsMask)
{
    const struct
    {
        float weight;
        float node1, node2;
    } cases[] = {
        {1.0f, 2.0f, 20.0f},   // node 1 outside the mask keeps layer 0's value
        {0.5f, 2.0f, 11.0f},   // half way from node 2's default (x = 2) to 20
        {0.0f, 2.0f, 2.0f},    // skipped
        {-1.0f, 2.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weight);
        const LayerSpec base = Spec({{1, 0, 1.0f, 3.0f}});
        const LayerSpec over = Spec({{1, 0, 10.0f, 30.0f}, {2, 0, 10.0f, 30.0f}}, 0, {{1, 0.0f}, {2, 1.0f}});
        LayerRig rig({base, over});
        rig.controllerMemory->m_LayerWeights.Get()[1] = c.weight;
        rig.Evaluate(0.5f);
        EXPECT_FLOAT_EQ(rig.Node(1).t.x, c.node1);
        EXPECT_FLOAT_EQ(rig.Node(2).t.x, c.node2);
        EXPECT_EQ(rig.Node(0).t.x, 0.0f);  // animated by neither layer
    }
    // A full mask: the node the override layer does not animate keeps layer 0's value.
    LayerRig rig({Spec({{1, 0, 1.0f, 3.0f}}), Spec({{2, 0, 10.0f, 30.0f}})});
    rig.controllerMemory->m_LayerWeights.Get()[1] = 1.0f;
    rig.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(rig.Node(1).t.x, 2.0f);
    EXPECT_FLOAT_EQ(rig.Node(2).t.x, 20.0f);
    // The layer's weight is its own times its motion set's automatic weight.
    rig.controllerMemory->m_StateMachineMemory.Get()[1].Get()->m_MotionSetAutoWeightArray.Get()[0] = 0.5f;
    rig.Mix();
    EXPECT_FLOAT_EQ(rig.Node(2).t.x, 11.0f);
}

TEST(VorrantLayers, CurveDrivenParameters)
{
    // Layer 1's clip drives the parameter (ID 1, default 0.5) from 10 to 30, added with its weight
    // in both blending modes; layer 0's from 1 to 3 with weight 1, or not at all (the value then
    // starts from the default each evaluation).
    const struct
    {
        bool baseDrives;
        SInt32 mode;
        float weight, value;
    } cases[] = {
        {true, 0, 0.25f, 2.0f + 0.25f * 20.0f},
        {true, 1, 0.25f, 2.0f + 0.25f * 20.0f},
        {true, 0, 0.0f, 2.0f},
        {false, 0, 0.25f, 0.5f + 0.25f * 20.0f},
        {false, 1, 0.5f, 0.5f + 0.5f * 20.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.baseDrives ? "" : "base without the curve, ") << "mode " << c.mode << " weight " << c.weight);
        const LayerSpec base = c.baseDrives ? Spec({{-1, 0, 1.0f, 3.0f, 1}}) : Spec({{1, 0, 1.0f, 3.0f}});
        const LayerSpec second = Spec({{-1, 0, 10.0f, 30.0f, 1}}, c.mode);
        LayerRig rig({base, second});
        rig.controllerMemory->m_LayerWeights.Get()[1] = c.weight;
        rig.Evaluate(0.5f);
        EXPECT_NEAR(rig.Parameter(), c.value, 1e-5f);
        // The next evaluation (same time) starts again from the default, not from the sum.
        rig.Evaluate(0.0f);
        EXPECT_NEAR(rig.Parameter(), c.value, 1e-5f);
    }
}

TEST(VorrantLayers, EvaluationsAllocateNothing)
{
    const LayerSpec base = Spec({{1, 0, 1.0f, 3.0f}, {-1, 0, 1.0f, 3.0f, 1}});
    const LayerSpec over = Spec({{2, 4, 0.0f, 1.0f}}, 0, {{2, 1.0f}});
    LayerRig rig({base, over});
    rig.controllerMemory->m_LayerWeights.Get()[1] = 0.5f;
    rig.Evaluate(0.05f);
    const size_t blocks = rig.records.sizes.size();
    const int live = rig.records.live;
#if !defined(ILVAR_NO_ALLOCATOR_REPLACEMENT)
    // Every operator new of the process goes through the memory manager (and is counted).
    const uint64_t probe = GetMemoryManager().GetAllocateCount();
    int* volatile block = new int(1);
    delete block;
    ASSERT_GT(GetMemoryManager().GetAllocateCount(), probe);
    const uint64_t calls = GetMemoryManager().GetAllocateCount();
#endif
    for (int i = 0; i < 100; ++i)
        rig.Evaluate(0.05f);
#if !defined(ILVAR_NO_ALLOCATOR_REPLACEMENT)
    const uint64_t after = GetMemoryManager().GetAllocateCount();
    EXPECT_EQ(after, calls);
#endif
    EXPECT_EQ(rig.records.sizes.size(), blocks);
    EXPECT_EQ(rig.records.live, live);
}

TEST(VorrantLayers, WithoutControllerOrStateMachineMemoryOnlyTheResets)
{
    LayerRig rig({Spec({{1, 0, 1.0f, 3.0f}})});
    rig.output->m_DX.t.x = 5.0f;
    rig.output->m_GravityWeight = 3.0f;
    rig.workspace->m_NodeFlags[1] = 0xFFFFFFFFu;
    EvaluateLayers(*rig.avatar, *rig.input, *rig.output, *rig.memory, *rig.workspace, nullptr, *rig.clipTable, *rig.leafMemories);
    EXPECT_EQ(rig.output->m_DX, xform());
    EXPECT_EQ(rig.output->m_GravityWeight, 0.0f);
    EXPECT_EQ(rig.workspace->m_NodeFlags[1], 0xFFFFFFFFu & ~skeleton::kNodeAnimatedMask);
    const float4 before = rig.Node(1).t;
    // A controller memory without state machine memory.
    OffsetPtr<statemachine::StateMachineMemory>* machines = rig.controllerMemory->m_StateMachineMemory.Get();
    rig.controllerMemory->m_StateMachineMemory.Set(nullptr);
    rig.Evaluate(0.5f);
    EXPECT_EQ(rig.Node(1).t, before);
    EXPECT_EQ(rig.output->m_DX, xform());
    EXPECT_EQ(rig.output->m_TargetX, xform());
    rig.controllerMemory->m_StateMachineMemory.Set(machines);
}

namespace
{
// The animator's state update as one job: its own delta reset, the state machines, the layers, its
// delta position and rotation from the root delta and the avatar frame, then the avatar frame.
struct AnimatorJob
{
    LayerRig* rig;
    RecordSet* records;
    float4 deltaPosition;
    float4 deltaRotation;

    static int32_t Run(void* data)
    {
        AnimatorJob& job = *static_cast<AnimatorJob*>(data);
        RecordSet& r = *job.records;
        const AvatarConstant& avatar = *job.rig->avatar;
        job.deltaPosition = float4();
        job.deltaRotation = math::QuatIdentity();
        r.input->m_DeltaTime = 0.05f;
        EvaluateStateMachines(avatar, *r.input, *r.output, *r.memory, *r.workspace, job.rig->controller);
        EvaluateLayers(avatar, *r.input, *r.output, *r.memory, *r.workspace, job.rig->controller, *r.clipTable, *r.leafMemories);
        const float scale = IsHumanoidAvatar(avatar) ? avatar.m_Human.Get()->m_Scale : 1.0f;
        r.output->m_TargetX.t = r.output->m_TargetX.t * scale;
        const float4 q = math::Normalize(r.memory->m_AvatarX.q);
        job.deltaPosition = math::QuatRotate(q, r.output->m_DX.t * scale);
        job.deltaRotation = math::Normalize(r.output->m_DX.q);
        UpdateAvatarX(avatar, *r.input, *r.output, *r.memory, *r.workspace);
        return 0;
    }
};
} // namespace

// Two humanoid animators sharing the avatar, the controller and the clips run their state updates
// on the scheduler's workers, one job each per frame: they write only their own records (run under
// the thread sanitizer) and end equal, having walked the clip's length.
TEST(VorrantLayers, TwoAnimatorsSharingConstantsOnWorkers)
{
    const std::vector<Curve> walk = {{-3, 0, 0.0f, 1.0f}, {-3, 6, 1.0f, 1.0f}, {-2, 3, 0.0f, 1.0f}, {1, 0, 1.0f, 3.0f}, {-1, 0, 1.0f, 3.0f, 1}};
    human::HumanPoseMask noRoot = human::kFullHumanPoseMask;  // layer 1 leaves the root motion to layer 0
    noRoot.word0 &= ~1u;
    LayerRig rig({Spec(walk), Spec({{2, 4, 0.0f, 1.0f}, {1, 1, 0.0f, 2.0f}}, 0, {{2, 1.0f}}, noRoot)}, true);
    RecordSet second;
    rig.MakeRecords(second);
    for (RecordSet* records : {&rig.main, &second})
        records->controllerMemory->m_LayerWeights.Get()[1] = 0.5f;

    CreateJobScheduler(5);
    JobScheduler& scheduler = GetJobScheduler();
    ASSERT_EQ(scheduler.GetThreadCount(), 4);
    AnimatorJob jobs[] = {{&rig, &rig.main, {}, {}}, {&rig, &second, {}, {}}};
    for (int frame = 0; frame < 50; ++frame)
    {
        const JobScheduler::JobGroupID group = scheduler.BeginGroup(2);
        ASSERT_GE(group, 0);
        for (AnimatorJob& job : jobs)
            ASSERT_TRUE(scheduler.SubmitJob(group, &AnimatorJob::Run, &job, nullptr));
        scheduler.WaitForGroup(group);
        if (frame == 9)
        {
            // Half a second into the walk: 0.05 along +X per frame.
            EXPECT_TRUE(vorrant_test::Near(jobs[0].deltaPosition, float4(0.05f, 0, 0, 0), 1e-5f));
        }
    }
    DestroyJobScheduler();

    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_EQ(rig.main.output->m_SkeletonPose->m_X[i], second.output->m_SkeletonPose->m_X[i]) << "node " << i;
    EXPECT_EQ(rig.main.controllerMemory->m_Values.Get()->m_FloatValues.Get()[0], second.controllerMemory->m_Values.Get()->m_FloatValues.Get()[0]);
    EXPECT_EQ(rig.main.memory->m_AvatarX, second.memory->m_AvatarX);
    EXPECT_EQ(rig.main.output->m_HumanPose.m_DoFArray[3], second.output->m_HumanPose.m_DoFArray[3]);
    // 2.5 s into a one-second state that does not loop: the walk's whole length, the clips at their
    // end; node 1 half way from layer 0's 3 to layer 1's node (x at its default 1, which animates
    // its y).
    EXPECT_TRUE(vorrant_test::Near(rig.main.memory->m_AvatarX.t, float4(1, 0, 0, 0), 1e-4f));
    EXPECT_EQ(jobs[0].deltaPosition, float4());
    EXPECT_FLOAT_EQ(rig.main.output->m_SkeletonPose->m_X[1].t.x, 2.0f);
    EXPECT_FLOAT_EQ(rig.main.output->m_SkeletonPose->m_X[1].t.y, 1.0f);
    rig.DestroyRecords(second);
}

TEST(VorrantLayers, StateMachineStep)
{
    // Only state machine 0 takes the forced time; IK is requested when a played state asks for it.
    const struct
    {
        bool ikFirst, ikSecond, requested;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const auto& c : cases)
    {
        LayerRig rig({Spec({{1, 0, 1.0f, 3.0f}}, 0, {}, human::kFullHumanPoseMask, c.ikFirst),
                      Spec({{2, 0, 1.0f, 3.0f}}, 0, {}, human::kFullHumanPoseMask, c.ikSecond)});
        rig.input->m_ForceStateTime = true;
        rig.input->m_StateTime = 0.3f;
        rig.Evaluate(0.1f);
        const ControllerWorkspace& workspace = *rig.workspace->m_ControllerWorkspace;
        EXPECT_FLOAT_EQ(workspace.m_StateMachineOutput[0]->m_Current.m_StateTime, 0.3f);
        EXPECT_FLOAT_EQ(workspace.m_StateMachineOutput[1]->m_Current.m_StateTime, 0.1f);
        EXPECT_EQ(rig.workspace->m_IKRequested, c.requested);
        // The animator clears its one-shot request after handing it over: the next evaluation
        // advances from the forced time.
        rig.input->m_ForceStateTime = false;
        rig.Evaluate(0.1f);
        EXPECT_FLOAT_EQ(workspace.m_StateMachineOutput[0]->m_Current.m_StateTime, 0.4f);
    }
}

TEST(VorrantLayers, HumanoidLayers)
{
    // Layer 0 walks its root along +X and moves muscle 3 and a left finger; layer 1 (override,
    // weight 1) holds other values under a body mask without the root bit.
    const std::vector<Curve> walk = {{-3, 0, 0.0f, 1.0f}, {-3, 6, 1.0f, 1.0f}, {-2, 3, 0.0f, 1.0f}, {-4, 2, 0.2f, 0.2f}, {-6, 2, 0.2f, 0.2f}};
    const std::vector<Curve> hold = {{-3, 0, 5.0f, 5.0f}, {-3, 6, 1.0f, 1.0f}, {-2, 3, 5.0f, 5.0f}, {-4, 2, 0.9f, 0.9f}, {-6, 2, 0.9f, 0.9f}};
    human::HumanPoseMask noRoot = human::kFullHumanPoseMask;
    noRoot.word0 &= ~1u;
    LayerRig rig({Spec(walk), Spec(hold, 0, {}, noRoot)}, true);
    LayerRig single({Spec(walk)}, true);
    rig.controllerMemory->m_LayerWeights.Get()[1] = 1.0f;
    rig.memory->m_FirstEval = false;
    single.memory->m_FirstEval = false;
    for (LayerRig* r : {&rig, &single})
    {
        r->Evaluate(0.25f);
        r->Evaluate(0.25f);
    }
    const AvatarOutput& out = *rig.output;
    EXPECT_FLOAT_EQ(out.m_IKPose.m_DoFArray[3], 5.0f);
    EXPECT_FLOAT_EQ(out.m_HumanPose.m_DoFArray[3], 0.5f);
    EXPECT_TRUE(vorrant_test::Near(out.m_DX, single.output->m_DX, 1e-6f));
    EXPECT_TRUE(vorrant_test::Near(out.m_DX.t, float4(0.25f, 0, 0, 0), 1e-5f));
    EXPECT_EQ(out.m_GravityWeight, single.output->m_GravityWeight);
    EXPECT_TRUE(vorrant_test::Near(out.m_TargetX, single.output->m_TargetX, 1e-6f));  // from layer 0
    // Bit 57 stays set only with a left hand: the finger keeps layer 0's value; the right hand is
    // there, so bit 58 stays and its finger takes layer 1's.
    EXPECT_FLOAT_EQ(out.m_IKPose.m_LeftHandPose.m_DoFArray[2], 0.2f);
    EXPECT_FLOAT_EQ(out.m_IKPose.m_RightHandPose.m_DoFArray[2], 0.9f);

    // A delta time of 0 measures no feet speeds and leaves m_FirstEval as it was.
    rig.memory->m_FirstEval = true;
    rig.Evaluate(0.0f);
    EXPECT_EQ(rig.workspace->m_FeetSpeeds, float4());
    EXPECT_TRUE(rig.memory->m_FirstEval);
}

TEST(VorrantLayers, GravityWeightAndStatesWithoutClips)
{
    const UInt32 gravity = GetNameID(43);
    const struct
    {
        bool humanoid, gravityCurve, loopBlendY;
        float weight;
    } cases[] = {
        {false, true, false, 0.75f},  // the clip's "GravityWeight" curve
        {true, true, true, 0.75f},
        {true, false, true, 1.0f},    // root motion: by m_LoopBlendPositionY
        {true, false, false, 0.0f},
        {false, false, true, 0.0f},   // no root motion
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.humanoid ? "humanoid" : "generic") << (c.gravityCurve ? " curve" : "") << (c.loopBlendY ? " loop-blend y" : ""));
        std::vector<Curve> curves = {{1, 0, 1.0f, 3.0f}};
        if (c.gravityCurve)
            curves.push_back({-1, 0, 0.5f, 1.0f, gravity});
        LayerRig rig({Spec(curves)}, c.humanoid);
        rig.clips[0]->m_LoopBlendPositionY = c.loopBlendY;
        rig.Evaluate(0.5f);
        EXPECT_FLOAT_EQ(rig.output->m_GravityWeight, c.weight);
    }

    // A state whose leaf has no clip: the default pose and gravity weight 0.
    LayerRig rig({Spec({{1, 0, 1.0f, 3.0f}, {-1, 0, 1.0f, 1.0f, gravity}})});
    rig.Evaluate(0.5f);
    ASSERT_EQ(rig.output->m_GravityWeight, 1.0f);
    rig.clipTable->m_LayerEntries[0][0].m_Clip = nullptr;
    rig.Evaluate(0.1f);
    EXPECT_EQ(rig.Node(1), rig.avatar->m_SkeletonPose.Get()->m_X[1]);
    EXPECT_EQ(rig.output->m_GravityWeight, 0.0f);
}

namespace
{
// Layer 0's machine output set by hand: the current state (leaf 0) at time `current`, the next
// state (leaf 1) at `next`, and the transition's blend factor.
void PlayTransition(LayerRig& rig, float current, float next, float blendFactor, bool inTransition, bool interrupted)
{
    statemachine::StateMachineOutput& output = *rig.workspace->m_ControllerWorkspace->m_StateMachineOutput[0];
    statemachine::StateMachineMemory& memory = *rig.controllerMemory->m_StateMachineMemory.Get()[0].Get();
    const auto play = [](statemachine::StateOutput& state, SInt32 leaf, float time) {
        statemachine::MotionSetOutput& set = state.m_MotionSetOutputArray[0];
        set.m_Count = 1;
        set.m_LeafIndexArray[0] = leaf;
        set.m_WeightArray[0] = 1.0f;
        set.m_ReverseArray[0] = false;
        set.m_MirrorArray[0] = false;
        set.m_CycleOffsetArray[0] = 0.0f;
        state.m_StateTime = time;
        state.m_PreviousStateTime = time;
    };
    play(output.m_Current, 0, current);
    play(output.m_Next, 1, next);
    output.m_BlendFactor = blendFactor;
    memory.m_MotionSetAutoWeightArray.Get()[0] = 1.0f;
    memory.m_InTransition = inTransition;
    memory.m_InInterruptedTransition = interrupted;
}
} // namespace

TEST(VorrantLayers, TransitionsAndInterruptions)
{
    // State A moves node 1 from 1 to 3, state B from 10 to 30.
    LayerRig rig({WithSecondState(Spec({{1, 0, 1.0f, 3.0f}}), {{1, 0, 10.0f, 30.0f}})});
    PlayTransition(rig, 0.5f, 0.25f, 0.3f, true, false);
    rig.Mix();
    const float blended = 0.7f * 2.0f + 0.3f * 15.0f;
    EXPECT_NEAR(rig.Node(1).t.x, blended, 1e-5f);
    // The transition can be interrupted: the result is frozen.
    const BlendingState& frozen = rig.controllerMemory->m_InteruptedTransitionsBlendingStateArray.Get()[0];
    EXPECT_NEAR(frozen.m_SkeletonPose.Get()->m_X[1].t.x, blended, 1e-5f);
    EXPECT_NE(frozen.m_SkeletonPoseMask.Get()[1] & 0x1000u, 0u);

    // Interrupted: the frozen result continues as the current part, toward B at 0.5.
    PlayTransition(rig, 0.9f, 0.5f, 0.5f, true, true);
    rig.Mix();
    EXPECT_NEAR(rig.Node(1).t.x, 0.5f * blended + 0.5f * 20.0f, 1e-4f);
    EXPECT_EQ(rig.output->m_DX, xform());

    // Out of transition: only the current state.
    PlayTransition(rig, 0.5f, 0.25f, 0.0f, false, false);
    rig.Mix();
    EXPECT_FLOAT_EQ(rig.Node(1).t.x, 2.0f);
}

namespace
{
// What the leaf binding gives an additive layer's leaf: its clip at time 0 as the reference
// skeleton pose, and on a humanoid as the reference human pose.
void TakeReferencePoses(LayerRig& rig, UInt32 layer)
{
    LeafMemory& memory = *rig.leafMemories->m_LayerEntries[layer][0];
    LeafOutput& output = *rig.workspace->m_ControllerWorkspace->m_LeafOutputs[layer][0];
    const ClipMuscleConstant& clip = *rig.clips[layer];
    LeafInput input;
    if (IsHumanoidAvatar(*rig.avatar))
    {
        EvaluateLeafClip(clip, input, output, memory);
        *memory.m_ReferencePose = output.m_Pose;
    }
    else
    {
        EvaluateGenericLeafMotion(clip, input, output, memory);
        EvaluateGenericLeafCurves(clip, input, output, memory);
    }
    UInt32 flags[3] = {};
    BindClipToSkeletonPose(*rig.avatar, *memory.m_ReferenceSkeletonPose, *rig.workspace->m_AvatarSkeletonPose0, flags,
                           *rig.workspace->m_AvatarSkeletonPose1, *rig.workspace->m_AvatarSkeletonPose2, *rig.avatar->m_SkeletonPose.Get(),
                           clip, output, memory.m_ClipMemory->m_GenericBindings, memory.m_ClipMemory->m_GenericBindingCount);
}
} // namespace

TEST(VorrantLayers, AdditiveLayerAtItsReferenceChangesNothing)
{
    for (bool humanoid : {false, true})
    {
        SCOPED_TRACE(humanoid ? "humanoid" : "generic");
        // Layer 0 moves node 1 and muscle 3; the additive layer holds node 2 and muscle 3 where
        // they are at its time 0, or (second case) moves them away from there.
        for (bool moving : {false, true})
        {
            SCOPED_TRACE(moving ? "moving" : "still");
            const float to = moving ? 9.0f : 7.0f;
            std::vector<Curve> base = {{1, 0, 1.0f, 3.0f}};
            std::vector<Curve> added = {{2, 0, 7.0f, to}};
            if (humanoid)
            {
                base.push_back({-2, 3, 0.0f, 1.0f});
                added.push_back({-2, 3, 7.0f, to});
            }
            LayerRig rig({Spec(base), Spec(added, 1)}, humanoid);
            rig.controllerMemory->m_LayerWeights.Get()[1] = 1.0f;
            TakeReferencePoses(rig, 1);
            rig.Evaluate(0.5f);
            const float change = moving ? 1.0f : 0.0f;  // half way to 9 from the reference 7
            EXPECT_FLOAT_EQ(rig.Node(1).t.x, 2.0f);
            EXPECT_NEAR(rig.Node(2).t.x, 2.0f + change, 1e-5f);  // the default plus the change
            if (humanoid)
            {
                EXPECT_NEAR(rig.output->m_HumanPose.m_DoFArray[3], 0.5f + change, 1e-5f);
            }
        }
    }
}

TEST(VorrantLayers, ValueMissingFromOneSlotBlendsWithTheDefault)
{
    // State A drives the parameter (default 0.5) from 1 to 3, state B has no such curve.
    LayerRig rig({WithSecondState(Spec({{-1, 0, 1.0f, 3.0f, 1}, {1, 0, 1.0f, 3.0f}}), {{1, 0, 10.0f, 30.0f}})});
    PlayTransition(rig, 0.5f, 0.25f, 0.3f, true, false);
    rig.Mix();
    EXPECT_NEAR(rig.Parameter(), 0.7f * 2.0f + 0.3f * 0.5f, 1e-5f);
}

TEST(VorrantLayers, HumanoidTransitionTargetAndStandingPivot)
{
    // Two states whose clips end at different frames: the layer's target frame (the end, target
    // time 1.0) is the current state's alone. Both feet move alike: the pivot weight stays 0.5.
    const std::vector<Curve> feet = {{-3, 6, 1.0f, 1.0f}, {-3, 0, 0.0f, 1.0f}};
    LayerRig rig({WithSecondState(Spec(feet), feet)}, true);
    rig.clips[0]->m_DeltaPose.m_RootX.t.x = -1.0f;
    rig.secondClips[0]->m_DeltaPose.m_RootX.t.x = -5.0f;
    for (ClipMuscleConstant* clip : {rig.clips[0], rig.secondClips[0]})
    {
        // Goals 0 and 1 (entries 14 and 21 on) read no curve: the feet sit at the root.
        clip->m_KeepOriginalPositionY = false;
    }
    rig.memory->m_FirstEval = false;
    rig.memory->m_Pivot = float4(0.3f, 0, 0, 0);
    rig.input->m_DeltaTime = 0.1f;
    PlayTransition(rig, 0.5f, 0.25f, 0.3f, true, false);
    rig.Mix();
    const LeafOutput& current = *rig.workspace->m_ControllerWorkspace->m_LeafOutputs[0][0];
    const LeafOutput& next = *rig.workspace->m_ControllerWorkspace->m_LeafOutputs[0][1];
    EXPECT_TRUE(vorrant_test::Near(rig.output->m_TargetX, current.m_X6, 1e-6f));
    EXPECT_FALSE(vorrant_test::Near(next.m_X6, current.m_X6, 1e-3f));
    EXPECT_FLOAT_EQ(rig.memory->m_PivotWeight, 0.5f);
    const human::HumanPose& ik = rig.output->m_IKPose;
    EXPECT_TRUE(vorrant_test::Near(rig.memory->m_Pivot, (ik.m_GoalArray[0].m_X.t + ik.m_GoalArray[1].m_X.t) * 0.5f, 1e-6f));
}

TEST(VorrantLayers, GenericRootMotionBoneDelta)
{
    // Layer 0's motion frame walks along +X; layer 1 (override, w 0.5) has no motion. The root
    // delta is blended half way only when layer 1 animates the root-motion bone inside its mask.
    const std::vector<Curve> walk = {{-5, 0, 0.0f, 1.0f}, {-5, 6, 1.0f, 1.0f}, {2, 0, 1.0f, 3.0f}};
    const struct
    {
        SInt32 node;
        float mask, dx;
    } cases[] = {{2, 1.0f, 0.05f}, {2, 0.0f, 0.1f}, {1, 1.0f, 0.1f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layer 1 animates node " << c.node << " mask " << c.mask);
        LayerRig rig({Spec(walk), Spec({{c.node, 1, 0.0f, 1.0f}}, 0, {{2, c.mask}})});
        rig.avatar->m_RootMotionBoneIndex = 2;
        rig.controllerMemory->m_LayerWeights.Get()[1] = 0.5f;
        rig.Evaluate(0.4f);
        rig.Evaluate(0.1f);
        EXPECT_TRUE(vorrant_test::Near(rig.output->m_DX.t, float4(c.dx, 0, 0, 0), 1e-5f));
    }
}

TEST(VorrantLayers, TargetOfTwoCurrentLeaves)
{
    // The current state weighs both leaves (0.6 and 0.4, as a blend tree would): the layer's target
    // frame is their weighted sum.
    const std::vector<Curve> feet = {{-3, 6, 1.0f, 1.0f}, {-3, 0, 0.0f, 1.0f}};
    LayerRig rig({WithSecondState(Spec(feet), feet)}, true);
    rig.clips[0]->m_DeltaPose.m_RootX.t.x = -1.0f;
    rig.secondClips[0]->m_DeltaPose.m_RootX.t.x = -5.0f;
    PlayTransition(rig, 0.5f, 0.5f, 0.0f, false, false);
    statemachine::MotionSetOutput& set = rig.workspace->m_ControllerWorkspace->m_StateMachineOutput[0]->m_Current.m_MotionSetOutputArray[0];
    set.m_Count = 2;
    set.m_LeafIndexArray[1] = 1;
    set.m_WeightArray[0] = 0.6f;
    set.m_WeightArray[1] = 0.4f;
    set.m_ReverseArray[1] = false;
    set.m_MirrorArray[1] = false;
    set.m_CycleOffsetArray[1] = 0.0f;
    rig.Mix();
    const xform& a = rig.workspace->m_ControllerWorkspace->m_LeafOutputs[0][0]->m_X6;
    const xform& b = rig.workspace->m_ControllerWorkspace->m_LeafOutputs[0][1]->m_X6;
    EXPECT_TRUE(vorrant_test::Near(rig.output->m_TargetX.t, a.t * 0.6f + b.t * 0.4f, 1e-5f));
    EXPECT_GT(std::fabs(a.t.x - b.t.x), 1.0f);
}
