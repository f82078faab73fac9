// The humanoid leaf: a muscle clip's pose relative to its motion frame, root motion across loops,
// the previous feet, the target frame and mirroring. Clips are dense (1 Hz, frames at 0 and 1 s)
// with a root, four goals and one body muscle moving linearly, made directly in a chained
// allocator.

#include "Runtime/Animation/vorrant/animation/ClipFrameReaders.h"
#include "Runtime/Animation/vorrant/animation/HumanoidLeaf.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include "Tests/Animation/VorrantLeafSupport.h"
#include "Tests/Animation/VorrantMathSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;
using math::float4;
using math::xform;
using vorrant_test::ClipFixture;
using vorrant_test::Near;

namespace
{
const float kTolerance = 2e-5f;

xform Frame(float x, float y, float z, float4 q = float4(0, 0, 0, 1))
{
    xform frame;
    frame.t = float4(x, y, z, 0);
    frame.q = q;
    return frame;
}

float4 AboutX(float angle)
{
    return float4(std::sin(angle * 0.5f), 0, 0, std::cos(angle * 0.5f));
}

float4 AboutY(float angle)
{
    return float4(0, std::sin(angle * 0.5f), 0, std::cos(angle * 0.5f));
}

// One key of the clip: the root, the four root-relative goals and body muscle 3.
struct Key
{
    xform root;
    std::array<xform, 4> goals;
    float muscle = 0.0f;
};

// Feet below the root, hands beside it.
std::array<xform, 4> StandingGoals()
{
    return {Frame(-0.1f, -1, 0), Frame(0.1f, -1, 0.05f), Frame(-0.3f, 0, 0), Frame(0.3f, 0, 0.2f)};
}

std::vector<float> Row(const Key& key)
{
    std::vector<float> row;
    const auto add = [&row](const xform& x) { row.insert(row.end(), {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w}); };
    add(key.root);
    for (const xform& goal : key.goals)
        add(goal);
    row.push_back(key.muscle);
    return row;
}

// A clip from the key at 0 s to the key at 1 s; its start frames are the first key's and its end
// frame (start times the inverse of the delta root) is stop.
std::unique_ptr<ClipFixture> HumanClip(const Key& first, const Key& last, const xform& stop, bool loop)
{
    auto fixture = std::make_unique<ClipFixture>(std::vector<std::vector<float>>{Row(first), Row(last)});
    fixture->Map(kClipRootX, 7, 0);
    fixture->Map(kClipGoalX, 28, 7);
    fixture->muscle->m_IndexArray[kClipBodyMuscles + 3] = 35;
    ClipMuscleConstant& clip = *fixture->muscle;
    clip.m_LoopBlend = loop;
    clip.m_StartX = first.root;
    clip.m_LeftFootStartX = first.goals[0];
    clip.m_RightFootStartX = first.goals[1];
    clip.m_DeltaPose.m_RootX = math::XformInvMul(stop, first.root);
    return fixture;
}

// The root walks from (0, 1, 0) to (1, 1, 0) over the clip; the end frame is at x = stopX.
std::unique_ptr<ClipFixture> WalkingClip(bool loop, float stopX = 1.0f)
{
    Key first{Frame(0, 1, 0), StandingGoals(), 0.0f};
    Key last{Frame(1, 1, 0), StandingGoals(), 1.0f};
    return HumanClip(first, last, Frame(stopX, 1, 0), loop);
}

LeafOutput& Evaluate(ClipFixture& fixture, float previous, float time, SInt32 targetIndex = 0, float targetTime = 1.0f,
                     bool reverse = false, bool mirror = false)
{
    LeafInput input;
    input.m_PreviousTime = previous;
    input.m_Time = time;
    input.m_TargetIndex = targetIndex;
    input.m_TargetTime = targetTime;
    input.m_Reverse = reverse;
    input.m_Mirror = mirror;
    EvaluateLeafClip(*fixture.muscle, input, *fixture.output, *fixture.memory);
    return *fixture.output;
}

xform Mirrored(xform x, const float4& turn)
{
    x.t.x = -x.t.x;
    x.q.y = -x.q.y;
    x.q.z = -x.q.z;
    x.q = math::QuatMul(x.q, turn);
    return x;
}
} // namespace

// What the leaf binding's first evaluation sees (all zero, target time 1.0): no root motion, and
// the body target from the end frame, never from the curves; 0.9999999 reads them.
TEST(VorrantHumanoidLeaf, FirstEvaluationAndTheEndTarget)
{
    const struct
    {
        bool loop;
        float targetTime, bodyX;
    } cases[] = {
        {false, 1.0f, 2.0f},
        {true, 1.0f, 2.0f},
        {false, 0.9999999f, 1.0f},
        {true, 0.9999999f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.targetTime << (c.loop ? " looping" : ""));
        auto clip = WalkingClip(c.loop, 2.0f);  // the curves end at x = 1, the end frame at x = 2
        clip->output->m_X2.t.x = 7.0f;
        const LeafOutput& out = Evaluate(*clip, 0.0f, 0.0f, 1, c.targetTime);
        EXPECT_EQ(out.m_X0, xform());
        EXPECT_EQ(out.m_X1, xform());
        EXPECT_EQ(out.m_X2.t.x, 7.0f);
        EXPECT_EQ(out.m_NormalizedTime, 0.0f);
        EXPECT_TRUE(Near(out.m_X6, Frame(c.bodyX, 1, 0), 1e-4f));
        EXPECT_TRUE(Near(out.m_Pose.m_RootX, Frame(0, 1, 0), kTolerance));
    }
}

TEST(VorrantHumanoidLeaf, RootMotionAndItsWraps)
{
    const struct
    {
        bool loop, reverse;
        float previous, time, dx, n;
    } cases[] = {
        {false, false, 1.4f, 0.2f, -0.8f, 0.2f},  // plain: n_p = 1
        {false, false, 1.7f, 1.3f, 0.0f, 1.0f},   // two reads at the stop time
        {false, false, 0.9f, 0.1f, -0.8f, 0.1f},  // never wraps
        {true, false, 0.9f, 0.1f, 0.7f, 0.1f},    // to the end frame (x = 1.5), on from the start
        {true, false, 0.1f, 0.9f, -0.7f, 0.9f},   // back to the start, on from the end frame
        {true, false, 0.3f, 0.6f, 0.3f, 0.6f},
        {true, true, 0.1f, 0.9f, 0.7f, 0.1f},     // reversed before the wrap test: 0.9 → 0.1
        {true, false, 0.4f, 0.4f, 0.0f, 0.4f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.time << (c.loop ? " looping" : "") << (c.reverse ? " reversed" : ""));
        auto clip = WalkingClip(c.loop, 1.5f);
        const LeafOutput& out = Evaluate(*clip, c.previous, c.time, 0, 1.0f, c.reverse);
        EXPECT_TRUE(Near(out.m_X0, Frame(c.dx, 0, 0), kTolerance));
        EXPECT_NEAR(out.m_NormalizedTime, c.n, 1e-6f);
    }
}

TEST(VorrantHumanoidLeaf, HeightFlags)
{
    const struct
    {
        bool loopY, keepY, fromFeet;
        float level, leftFootY, rightFootY, rootY, deltaY;
    } cases[] = {
        {false, true, false, 0.25f, -1, -1, 0.75f, 0.12f},  // the start height taken off, the level added
        {true, true, false, 0.25f, -1, -1, 0.95f, 0.0f},    // every motion frame at the level
        {false, false, true, 0.0f, 0.5f, 0.3f, 0.0f, 0.12f},  // feet above the root: the root's height
        {false, false, true, 0.0f, -0.3f, 0.3f, 0.3f, 0.12f}, // the lower foot's
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " feet " << c.leftFootY << ", " << c.rightFootY);
        std::array<xform, 4> goals = StandingGoals();
        goals[0].t.y = c.leftFootY;
        goals[1].t.y = c.rightFootY;
        auto fixture = HumanClip(Key{Frame(0, 1, 0), goals}, Key{Frame(1, 1.4f, 0), goals}, Frame(1, 1.4f, 0), false);
        ClipMuscleConstant& clip = *fixture->muscle;
        clip.m_LoopBlendPositionY = c.loopY;
        clip.m_KeepOriginalPositionY = c.keepY;
        clip.m_HeightFromFeet = c.fromFeet;
        clip.m_Level = c.level;
        const LeafOutput& out = Evaluate(*fixture, 0.2f, 0.5f);  // the root at height 1.08, then 1.2
        EXPECT_NEAR(out.m_Pose.m_RootX.t.y, c.rootY, kTolerance);
        EXPECT_NEAR(out.m_X0.t.y, c.deltaY, kTolerance);
        EXPECT_NEAR(out.m_X0.t.x, 0.3f, kTolerance);
        if (c.loopY && c.keepY)
        {
            EXPECT_NEAR(out.m_X6.t.y, 0.0f, kTolerance);  // the target's motion frame is at the level too
        }
    }
}

TEST(VorrantHumanoidLeaf, LoopBlendedOrientationKeepsTheStartYaw)
{
    Key first{Frame(0, 1, 0), StandingGoals()};
    Key last{Frame(1, 1, 0, AboutY(0.5f)), StandingGoals()};
    auto fixture = HumanClip(first, last, last.root, false);
    ClipMuscleConstant& clip = *fixture->muscle;
    clip.m_StartX.q = AboutY(0.2f);
    clip.m_LoopBlendOrientation = true;
    const LeafOutput& out = Evaluate(*fixture, 0.2f, 0.6f);
    EXPECT_EQ(out.m_X0.q, float4(0, 0, 0, 1));
    xform root;
    EvaluateRootX(root, clip, *fixture->memory, 0.6f);
    EXPECT_TRUE(vorrant_test::SameRotation(out.m_Pose.m_RootX.q, math::QuatMul(math::QuatConj(AboutY(0.2f)), root.q), kTolerance));

    clip.m_LoopBlendOrientation = false;
    const LeafOutput& turning = Evaluate(*fixture, 0.2f, 0.6f);
    EXPECT_GT(std::fabs(turning.m_X0.q.y), 0.05f);
    EXPECT_GE(turning.m_X0.q.w, 0.0f);
}

TEST(VorrantHumanoidLeaf, LoopCorrection)
{
    // An identity delta pose (the end frame is the start) changes nothing.
    {
        auto looping = WalkingClip(true, 0.0f);
        auto plain = WalkingClip(false, 0.0f);
        const LeafOutput& a = Evaluate(*looping, 0.3f, 0.4f);
        const LeafOutput& b = Evaluate(*plain, 0.3f, 0.4f);
        EXPECT_TRUE(Near(a.m_Pose.m_RootX, b.m_Pose.m_RootX, kTolerance));
        for (UInt32 g = 0; g < human::kHumanGoalCount; ++g)
            EXPECT_TRUE(Near(a.m_Pose.m_GoalArray[g].m_X, b.m_Pose.m_GoalArray[g].m_X, kTolerance)) << "goal " << g;
        EXPECT_EQ(a.m_Pose.m_DoFArray[3], b.m_Pose.m_DoFArray[3]);
        EXPECT_TRUE(Near(a.m_X4, b.m_X4, kTolerance));
        EXPECT_TRUE(Near(a.m_X5, b.m_X5, kTolerance));
    }
    // A clip whose end differs from its start (the root pitched, a foot and a hand moved, the
    // muscle at 1): the corrected pose at the end of the cycle is the pose at its start.
    Key first{Frame(0, 1, 0), StandingGoals(), 0.0f};
    Key last{Frame(1, 1, 0, AboutX(0.3f)), StandingGoals(), 1.0f};
    last.goals[0] = Frame(-0.2f, -0.9f, 0.1f, AboutX(-0.2f));
    last.goals[3] = Frame(0.4f, 0.1f, 0.2f, AboutY(0.4f));
    auto fixture = HumanClip(first, last, last.root, true);
    human::HumanPose& delta = fixture->muscle->m_DeltaPose;
    for (UInt32 g = 0; g < human::kHumanGoalCount; ++g)
        delta.m_GoalArray[g].m_X = math::XformInvMul(last.goals[g], first.goals[g]);
    delta.m_DoFArray[3] = -1.0f;

    const LeafOutput start = Evaluate(*fixture, 0.0f, 0.0f);
    const LeafOutput end = Evaluate(*fixture, 0.99999f, 0.99999f);
    EXPECT_TRUE(Near(end.m_Pose.m_RootX, start.m_Pose.m_RootX, 1e-4f));
    for (UInt32 g = 0; g < human::kHumanGoalCount; ++g)
        EXPECT_TRUE(Near(end.m_Pose.m_GoalArray[g].m_X, start.m_Pose.m_GoalArray[g].m_X, 1e-4f)) << "goal " << g;
    EXPECT_NEAR(end.m_Pose.m_DoFArray[3], start.m_Pose.m_DoFArray[3], 1e-4f);
    EXPECT_TRUE(Near(end.m_X4, start.m_X4, 1e-4f));  // the previous feet the same way
    // Half way the muscle reads 0.5 and takes half of the delta.
    const LeafOutput& half = Evaluate(*fixture, 0.5f, 0.5f);
    EXPECT_NEAR(half.m_Pose.m_DoFArray[3], 0.0f, kTolerance);
}

TEST(VorrantHumanoidLeaf, TargetGoalsAndMirroring)
{
    const float4 noTurn(0, 0, 0, 1), turnY(0, 1, 0, 0), turnZ(0, 0, 1, 0);
    const struct
    {
        bool clipMirror, leafMirror;
        SInt32 index;
        UInt32 goal;
        float4 turn;
    } cases[] = {
        {false, false, 2, 0, noTurn}, {false, false, 5, 3, noTurn}, {false, true, 3, 0, turnY}, {true, false, 2, 1, turnY},
        {true, true, 3, 1, noTurn},   {false, true, 4, 3, turnZ},   {false, true, 5, 2, turnZ},
    };
    std::array<xform, 4> goals;
    for (UInt32 g = 0; g < 4; ++g)
        goals[g] = Frame(0.1f * float(g + 1), -0.5f, 0.2f * float(g), AboutX(0.1f * float(g + 1)));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << (c.clipMirror ? " clip mirrored" : "") << (c.leafMirror ? " leaf mirrored" : ""));
        auto fixture = HumanClip(Key{Frame(0, 1, 0), goals}, Key{Frame(0, 1, 0), goals}, Frame(0, 1, 0), false);
        fixture->muscle->m_Mirror = c.clipMirror;
        const LeafOutput& out = Evaluate(*fixture, 0.5f, 0.5f, c.index, 0.5f, false, c.leafMirror);
        // The motion frame is the identity: the body frame is the root at (0, 1, 0).
        xform expected = math::XformMul(Frame(0, 1, 0), goals[c.goal]);
        if (c.clipMirror != c.leafMirror)
            expected = Mirrored(expected, c.turn);
        EXPECT_TRUE(Near(out.m_X6, expected, kTolerance));
    }
}

TEST(VorrantHumanoidLeaf, TargetCycles)
{
    const struct
    {
        float time, targetTime, x;
    } cases[] = {
        {0.25f, 2.5f, 2.25f},  // two cycles ahead: the cycle step twice
        {0.25f, 1.5f, 1.25f},
        {1.25f, 1.5f, 0.25f},
        {1.25f, 0.5f, 0.25f},  // an earlier cycle adds no step
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << " to " << c.targetTime);
        auto clip = WalkingClip(true);
        const LeafOutput& out = Evaluate(*clip, c.time, c.time, 0, c.targetTime);
        EXPECT_TRUE(Near(out.m_X6, Frame(c.x, 0, 0), kTolerance));
    }
}

TEST(VorrantHumanoidLeaf, MirroredLeaf)
{
    Key first{Frame(0, 1, 0), StandingGoals()};
    Key last{Frame(1, 1, 0.5f), StandingGoals()};
    last.goals[0].q = AboutY(0.3f);
    auto plainClip = HumanClip(first, last, last.root, false);
    auto mirroredClip = HumanClip(first, last, last.root, false);
    const LeafOutput plain = Evaluate(*plainClip, 0.2f, 0.4f);
    const LeafOutput& mirrored = Evaluate(*mirroredClip, 0.2f, 0.4f, 0, 1.0f, false, true);

    // Unmirrored, the previous feet are relative to the previous motion frame (the root at
    // (0.2, 1, 0.1) over the ground).
    xform left;
    EvaluateGoalX(left, *plainClip->muscle, *plainClip->memory, 0.2f, 0);
    EXPECT_TRUE(Near(plain.m_X4, math::XformMul(Frame(0, 1, 0), left), kTolerance));
    EXPECT_TRUE(Near(plain.m_X0, Frame(0.2f, 0, 0.1f), kTolerance));

    const float4 turnY(0, 1, 0, 0);
    EXPECT_TRUE(Near(mirrored.m_X0, Frame(-0.2f, 0, 0.1f), kTolerance));
    EXPECT_TRUE(Near(mirrored.m_X4, Mirrored(plain.m_X5, turnY), kTolerance));
    EXPECT_TRUE(Near(mirrored.m_X5, Mirrored(plain.m_X4, turnY), kTolerance));
    human::HumanPose expected = plain.m_Pose;
    human::HumanPoseMirror(expected);
    EXPECT_TRUE(Near(mirrored.m_Pose.m_RootX, expected.m_RootX, kTolerance));
    EXPECT_TRUE(Near(mirrored.m_Pose.m_GoalArray[0].m_X, expected.m_GoalArray[0].m_X, kTolerance));
}
