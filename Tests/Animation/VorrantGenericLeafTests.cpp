// Clip frame readers and the generic leaf: frames and poses read through a clip's index table, the
// leaf time mapping, the ground projection, the orientation offset and the root motion delta with
// its wraps. Clips are dense, made directly in a chained allocator, with curves that move along +X
// one unit per second over a one-second clip.

#include "Runtime/Animation/vorrant/animation/ClipFrameReaders.h"
#include "Runtime/Animation/vorrant/animation/GenericLeaf.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include "Tests/Animation/VorrantLeafSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;
using math::float4;
using math::xform;
using vorrant_test::ClipFixture;

namespace
{
void ExpectNear(const float4& actual, const float4& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// A motion frame moving from x = 0 to x = 1 over the clip, unrotated; start and stop frames at the
// two ends.
std::unique_ptr<ClipFixture> MovingClip(bool loop)
{
    auto fixture = std::make_unique<ClipFixture>(std::vector<std::vector<float>>{{0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1}});
    fixture->Map(kClipMotionX, 7, 0);
    fixture->muscle->m_LoopBlend = loop;
    fixture->muscle->m_MotionStopX.t = float4(1, 0, 0, 0);
    return fixture;
}

xform MotionDelta(ClipFixture& fixture, float previous, float time, bool reverse = false)
{
    LeafInput input;
    input.m_PreviousTime = previous;
    input.m_Time = time;
    input.m_Reverse = reverse;
    EvaluateGenericLeafMotion(*fixture.muscle, input, *fixture.output, *fixture.memory);
    return fixture.output->m_X0;
}
} // namespace

TEST(VorrantClipFrames, FramesReadTheirSevenCurves)
{
    // Curves 0–6 are a goal's frame; 7 a w curve evaluating to 0.
    ClipFixture fixture({{1, 2, 3, 0, 0, 0, 2, 0}, {1, 2, 3, 0, 0, 0, 2, 0}});
    xform frame;
    frame.t.w = 9.0f;
    EvaluateMotionX(frame, *fixture.muscle, *fixture.memory, 0.5f);
    EXPECT_EQ(frame, xform());  // no motion curves

    fixture.Map(kClipGoalX + 21, 7, 0);  // goal 3: entries 35–41
    EvaluateGoalX(frame, *fixture.muscle, *fixture.memory, 0.5f, 3);
    ExpectNear(frame.t, float4(1, 2, 3, 0));
    ExpectNear(frame.q, float4(0, 0, 0, 1));
    EXPECT_EQ(frame.s, float4(1, 1, 1, 1));
    EvaluateGoalX(frame, *fixture.muscle, *fixture.memory, 0.5f, 2);
    EXPECT_EQ(frame, xform());
    EXPECT_EQ(fixture.muscle->m_IndexArray[kClipBodyMuscles], -1);

    // Rotation curves all 0 give the zero rotation, not a division by zero.
    fixture.Map(kClipRootX, 6, 0);
    fixture.muscle->m_IndexArray[kClipRootX + 6] = 7;
    EvaluateRootX(frame, *fixture.muscle, *fixture.memory, 0.5f);
    EXPECT_EQ(frame.q, float4(0, 0, 0, 0));
    ExpectNear(frame.t, float4(1, 2, 3, 0));
}

TEST(VorrantClipFrames, PoseFromValuesReadsOnlyWhatTheClipAnimates)
{
    ClipFixture fixture({{0.5f, 0.25f, 4, 0, 0, 1, 0}, {0.5f, 0.25f, 4, 0, 0, 1, 0}});
    fixture.muscle->m_IndexArray[kClipBodyMuscles + 3] = 0;
    fixture.muscle->m_IndexArray[kClipLeftHandMuscles + 19] = 1;
    fixture.muscle->m_IndexArray[kClipRootX] = 2;
    fixture.Map(kClipGoalX + 7 + 3, 4, 3);  // goal 1's rotation (0, 0, 1, 0)
    human::HumanPose& pose = fixture.output->m_Pose;
    for (UInt32 i = 0; i < human::kHumanDoFCount; ++i)
        pose.m_DoFArray[i] = 7.0f;
    pose.m_RightHandPose.m_DoFArray[0] = 7.0f;
    pose.m_RootX.t.w = 5.0f;
    pose.m_RootX.s = float4(2, 2, 2, 2);
    pose.m_GoalArray[1].m_WeightT = 0.5f;
    pose.m_LookAtWeight = float4(1, 1, 1, 1);

    EvaluateClip(*fixture.muscle->m_Clip.Get(), ClipInput{0.5f}, *fixture.memory->m_ClipMemory, *fixture.output->m_ClipOutput);
    HumanPoseFromValues(*fixture.muscle, *fixture.output);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[3], 0.5f);
    EXPECT_EQ(pose.m_DoFArray[4], 0.0f);  // never the previous value
    EXPECT_FLOAT_EQ(pose.m_LeftHandPose.m_DoFArray[19], 0.25f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[0], 0.0f);
    ExpectNear(pose.m_RootX.t, float4(4, 0, 0, 0));
    EXPECT_EQ(pose.m_RootX.s, float4(2, 2, 2, 2));  // scales are not read
    ExpectNear(pose.m_GoalArray[1].m_X.q, float4(0, 0, 1, 0));
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.5f);
    EXPECT_EQ(pose.m_LookAtWeight, float4(1, 1, 1, 1));
}

TEST(VorrantGenericLeaf, TimeMapping)
{
    const struct
    {
        bool loop, reverse;
        float time, clipOffset, leafOffset, n;
    } cases[] = {
        {true, false, -0.45f, 0.1f, 0.05f, -0.3f},  // the fraction keeps the sign of the sum
        {false, false, -0.45f, 0.1f, 0.05f, 0.0f},  // clamped; offsets unused
        {false, false, 1.7f, 0, 0, 1.0f},
        {false, true, -0.2f, 0, 0, 1.0f},
        {true, false, 2.25f, 0, 0, 0.25f},
        {true, true, 0.25f, 0.5f, 0, 0.25f},
    };
    ClipFixture fixture({{0}, {1}});
    fixture.Map(0, 1, 0);
    fixture.muscle->m_StartTime = 2.0f;
    fixture.muscle->m_StopTime = 4.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << (c.loop ? " looping" : "") << (c.reverse ? " reversed" : ""));
        fixture.muscle->m_LoopBlend = c.loop;
        fixture.muscle->m_CycleOffset = c.clipOffset;
        LeafInput input;
        input.m_Time = c.time;
        input.m_Reverse = c.reverse;
        input.m_CycleOffset = c.leafOffset;
        EXPECT_NEAR(LeafNormalizedTime(*fixture.muscle, input, c.time), c.n, 1e-6f);
        EvaluateGenericLeafCurves(*fixture.muscle, input, *fixture.output, *fixture.memory);
        EXPECT_NEAR(fixture.output->m_NormalizedTime, c.n, 1e-6f);
        EXPECT_NEAR(LeafClipTime(*fixture.muscle, c.n), 2.0f + 2.0f * c.n, 1e-6f);
    }
    // The curves are read at the clip time: 3 s of a 2–4 s clip whose curve runs 0 → 1 over 1 s.
    LeafInput input;
    input.m_Time = 0.5f;
    fixture.muscle->m_LoopBlend = false;
    EvaluateGenericLeafCurves(*fixture.muscle, input, *fixture.output, *fixture.memory);
    EXPECT_FLOAT_EQ(fixture.output->m_ClipOutput->m_Values->m_FloatValues.Get()[0], 1.0f);
}

TEST(VorrantGenericLeaf, MotionDeltaAndItsWraps)
{
    const struct
    {
        bool loop, reverse;
        float previous, time, dx;
    } cases[] = {
        {true, false, 0.9f, 0.1f, 0.2f},    // through the stop frame, on from the start frame
        {true, false, 0.1f, 0.9f, -0.2f},   // backward through the start frame
        {true, false, 0.3f, 0.6f, 0.3f},
        {false, false, 0.9f, 0.1f, -0.8f},  // never wraps
        {true, true, 0.1f, 0.9f, 0.2f},     // reversed before the wrap test: 0.9 → 0.1
        {true, false, 0.4f, 0.4f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.time << (c.loop ? " looping" : "") << (c.reverse ? " reversed" : ""));
        auto moving = MovingClip(c.loop);
        ClipFixture& fixture = *moving;
        const xform delta = MotionDelta(fixture, c.previous, c.time, c.reverse);
        ExpectNear(delta.t, float4(c.dx, 0, 0, 0));
        ExpectNear(delta.q, float4(0, 0, 0, 1));
        const float now = c.reverse ? 1.0f - c.time : c.time;
        ExpectNear(fixture.output->m_X1.t, float4(now, 0, 0, 0));
        ExpectNear(fixture.output->m_X2.t, float4(0, 0, 0, 0));
        ExpectNear(fixture.output->m_X3.t, float4(1, 0, 0, 0));
    }
}

TEST(VorrantGenericLeaf, FlagsLevelAndOrientationOffset)
{
    // Without motion curves: identity m_X0 and m_X1 whatever the flags; m_X2, m_X3 stay.
    {
        ClipFixture fixture({{0}, {1}});
        fixture.muscle->m_LoopBlend = true;
        fixture.muscle->m_Level = 3.0f;
        fixture.output->m_X0.t.x = 5.0f;
        fixture.output->m_X2.t.x = 6.0f;
        MotionDelta(fixture, 0.2f, 0.4f);
        EXPECT_EQ(fixture.output->m_X0, xform());
        EXPECT_EQ(fixture.output->m_X1, xform());
        EXPECT_EQ(fixture.output->m_X2.t.x, 6.0f);
    }
    // m_Level lifts the frames, not the delta.
    {
        auto moving = MovingClip(false);
        ClipFixture& fixture = *moving;
        fixture.muscle->m_Level = 0.5f;
        const xform delta = MotionDelta(fixture, 0.2f, 0.4f);
        ExpectNear(delta.t, float4(0.2f, 0, 0, 0));
        EXPECT_FLOAT_EQ(fixture.output->m_X1.t.y, 0.5f);
        EXPECT_FLOAT_EQ(fixture.output->m_X2.t.y, 0.5f);
        EXPECT_FLOAT_EQ(fixture.output->m_X3.t.y, 0.5f);
    }
    // 90° of orientation offset turns the frames by +90° about +Y and the delta's move by −90°.
    {
        auto moving = MovingClip(false);
        ClipFixture& fixture = *moving;
        fixture.muscle->m_OrientationOffsetY = 90.0f;
        const float half = std::sqrt(0.5f);
        ExpectNear(OrientationOffset(*fixture.muscle), float4(0, half, 0, half));
        const xform delta = MotionDelta(fixture, 0.2f, 0.5f);
        ExpectNear(fixture.output->m_X1.q, float4(0, half, 0, half));
        ExpectNear(delta.t, float4(0, 0, 0.3f, 0));
        ExpectNear(delta.q, float4(0, 0, 0, 1));
    }
    // The loop-blended orientation gives every frame the start frame's yaw: no turn in the delta.
    {
        const float s = std::sin(0.25f), co = std::cos(0.25f);
        ClipFixture fixture({{0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, s, 0, co}});
        fixture.Map(kClipMotionX, 7, 0);
        fixture.muscle->m_MotionStartX.q = float4(0, std::sin(0.1f), 0, std::cos(0.1f));
        fixture.muscle->m_LoopBlendOrientation = true;
        const xform delta = MotionDelta(fixture, 0.0f, 1.0f);
        ExpectNear(fixture.output->m_X1.q, fixture.muscle->m_MotionStartX.q);
        EXPECT_EQ(delta.q, float4(0, 0, 0, 1));
        // The move expressed in the start frame's yaw.
        ExpectNear(delta.t, math::QuatRotate(math::QuatConj(fixture.muscle->m_MotionStartX.q), float4(1, 0, 0, 0)));

        fixture.muscle->m_LoopBlendOrientation = false;
        const xform turning = MotionDelta(fixture, 0.0f, 1.0f);
        ExpectNear(turning.q, float4(0, s, 0, co));
    }
}

TEST(VorrantGenericLeaf, GroundProjection)
{
    const float s = std::sin(0.3f), c = std::cos(0.3f);
    const struct
    {
        float4 q, yaw;
    } cases[] = {
        {float4(0, s, 0, c), float4(0, s, 0, c)},  // a pure yaw stays
        {float4(0, 0, 0, 1), float4(0, 0, 0, 1)},
        {float4(s, 0, 0, c), float4(0, 0, 0, 1)},  // a pure tilt leaves no yaw
        {float4(1, 0, 0, 0), float4(0, 0, 0, 0)},  // upside down: zero
        {math::Normalize(math::QuatMul(float4(0, s, 0, c), float4(0, 0, std::sin(0.2f), std::cos(0.2f)))), float4(0, s, 0, c)},
    };
    for (const auto& test : cases)
        ExpectNear(Yaw(test.q), test.yaw);
}
