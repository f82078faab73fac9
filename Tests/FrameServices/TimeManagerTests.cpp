/*
 * Feeds the engine clock frames of chosen real length and checks the deltas, fixed steps and frame
 * counts that come out. Each test gets a fresh frame loop from the fixture, passes real seconds in
 * and reads the clock afterwards. Tests that need a measured frame run two others first, because
 * the first two after a reset ignore real time. One test bypasses the loop and calls Update and
 * StepFixedTime itself, moving the manual clock by hand. The last tests cover the setters' limits
 * and the stored form of the settings.
 */
#include "Tests/FrameServices/FrameServicesTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Serialize/LogRecorder.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

using namespace frameservicestest;

namespace
{
// One third as a float. The long-frame cases rely on the clock starting out with this as its
// maximum step.
const float kThird = 0.33333334f;

class TimeManagerTest : public ::testing::Test
{
protected:
    TimeManager& Time() { return m_Loop.Time(); }

    // Frames since a reset that do not measure real time: the first only counts, the second
    // advances a nominal 0.02 scaled.
    void WarmUp()
    {
        m_Loop.RunFrame(0.5);
        m_Loop.RunFrame(0.5);
    }
    // Returns the number of fixed steps the frame ran.
    int Frame(double realSeconds) { return m_Loop.RunFrame(realSeconds); }

    FrameLoopHarness m_Loop;
};
} // namespace

TEST_F(TimeManagerTest, FrameDeltaFollowsRealTimeScaledAndClamped)
{
    const struct
    {
        float scale;
        double realSeconds;
        // The limits apply to real time before the scale does: 2 s at scale 0.5 is cut to 1/3 and
        // then halved to about 0.167, where scaling first would give 1 s and end at 1/3. A
        // negative scale runs the clock backwards.
        float delta;
    } cases[] = {
        {1.0f, 1.0 / 30.0, 1.0f / 30.0f},
        {0.5f, 1.0 / 30.0, 1.0f / 60.0f},
        {2.0f, 1.0 / 30.0, 1.0f / 15.0f},
        {0.0f, 1.0 / 30.0, 0.0f},
        {-1.0f, 1.0 / 30.0, -1.0f / 30.0f},
        // Too close: a minimum step, scaled.
        {1.0f, 0.000005, 0.00001f},
        {0.5f, 0.000005, 0.000005f},
        // Too long: the maximum allowed step, scaled.
        {1.0f, 2.0, kThird},
        {0.5f, 2.0, kThird * 0.5f},
    };
    for (const auto& c : cases)
    {
        Time().ResetTime();
        // The scale in force during the warm-up does not matter, since the starting time is read
        // after it.
        WarmUp();
        Time().SetTimeScale(c.scale);
        const double before = Time().GetCurTime();
        Frame(c.realSeconds);
        // The tolerance has to stay well below 0.000005, or the two minimum-step cases could no
        // longer be told apart.
        EXPECT_NEAR(Time().GetDeltaTime(), c.delta, 1e-7) << c.scale << " " << c.realSeconds;
        EXPECT_NEAR(Time().GetCurTime() - before, c.delta, 1e-7) << c.scale << " " << c.realSeconds;
    }
}

TEST_F(TimeManagerTest, MatchingRatesRunFiveFixedStepsEveryThreeFrames)
{
    WarmUp();
    std::vector<int> steps;
    // A frame of 1/30 s holds 1.67 steps of 0.02 s, so a single frame runs one or two. Three
    // frames make 0.1 s, which is exactly five.
    for (int frame = 0; frame < 30; ++frame)
    {
        steps.push_back(Frame(1.0 / 30.0));
        EXPECT_NEAR(Time().GetDeltaTime(), 1.0 / 30.0, 1e-6);
    }
    // The window slides by one frame, so the sum of five must hold from any starting frame and not
    // just for every third.
    for (size_t first = 0; first + 3 <= steps.size(); ++first)
    {
        EXPECT_TRUE(steps[first] == 1 || steps[first] == 2) << first;
        EXPECT_EQ(steps[first] + steps[first + 1] + steps[first + 2], 5) << first;
    }
}

TEST_F(TimeManagerTest, FixedStepMakesTheFixedTimeActiveUntilTheClockHasCaughtUp)
{
    // The first fixed step after a reset runs at time 0 without advancing the fixed clock.
    Time().Update();
    ASSERT_TRUE(Time().StepFixedTime());
    EXPECT_EQ(Time().GetCurTime(), 0.0);
    // The clock still stands at 0 and the next step would be at 0.02, so nothing more is due.
    EXPECT_FALSE(Time().StepFixedTime());

    // This second update takes the nominal 0.02, and the one after the clock moves measures 0.05.
    // The frame time is then 0.07, which makes steps due at 0.02, 0.04 and 0.06 and leaves 0.01
    // over.
    Time().Update();
    ManualClock() += 0.05;
    Time().Update();
    const double frameTime = Time().GetCurTime();
    const float frameDelta = Time().GetDeltaTime();
    double last = 0.0;
    // The loop has to run until the call returns false, because that last call also puts the
    // frame's own time and delta back.
    while (Time().StepFixedTime())
    {
        EXPECT_TRUE(Time().IsInFixedStep());
        EXPECT_EQ(Time().GetCurTime(), Time().GetFixedTime());
        EXPECT_FLOAT_EQ(Time().GetDeltaTime(), 0.02f);
        EXPECT_GT(Time().GetCurTime(), last);
        EXPECT_LE(Time().GetCurTime(), frameTime);
        last = Time().GetCurTime();
    }
    EXPECT_FALSE(Time().IsInFixedStep());
    EXPECT_EQ(Time().GetCurTime(), frameTime);
    EXPECT_EQ(Time().GetDeltaTime(), frameDelta);
    // What is left is less than one step and carries over.
    EXPECT_LT(frameTime - Time().GetFixedTime(), 0.02);
}

TEST_F(TimeManagerTest, LongFrameAdvancesOnlyTheMaximumStepAndTheRestIsLost)
{
    WarmUp();
    Frame(1.0 / 30.0);
    const double before = Time().GetCurTime();
    const double realBefore = Time().GetRealtime();
    const int steps = Frame(2.0);
    EXPECT_FLOAT_EQ(Time().GetDeltaTime(), kThird);
    EXPECT_NEAR(Time().GetCurTime() - before, kThird, 1e-7);
    // 0.3333 / 0.02 is 16.67 steps; what earlier frames left over decides between 16 and 17.
    EXPECT_TRUE(steps == 16 || steps == 17) << steps;
    // Real time keeps the full 2 s although game time moved by only a third of a second.
    EXPECT_DOUBLE_EQ(Time().GetRealtime() - realBefore, 2.0);
    // The next frame measures only the real time after the long one.
    Frame(1.0 / 30.0);
    EXPECT_NEAR(Time().GetDeltaTime(), 1.0 / 30.0, 1e-6);
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsGameTimeAndFixedSteps)
{
    WarmUp();
    Frame(1.0 / 30.0);
    Time().SetTimeScale(0.0f);
    const double stopped = Time().GetCurTime();
    const int frames = Time().GetFrameCount();
    // An ordinary, a too long and a too short frame: both limits come before the scale, so even
    // the minimum step is multiplied to exactly zero.
    for (double realSeconds : {1.0 / 30.0, 2.0, 0.000001})
    {
        EXPECT_EQ(Frame(realSeconds), 0);
        EXPECT_EQ(Time().GetDeltaTime(), 0.0f);
        EXPECT_EQ(Time().GetCurTime(), stopped);
    }
    // Frames go on being counted while game time stands still.
    EXPECT_EQ(Time().GetFrameCount(), frames + 3);
    EXPECT_EQ(Time().GetRenderedFrameCount(), frames + 3);
}

TEST_F(TimeManagerTest, CaptureFramerateAdvancesAFixedStepWhateverTheRealTime)
{
    // 25 frames a second make a step of 1 / 25 = 0.04 s. No warm-up is needed, as this step
    // applies from the very first frame.
    Time().SetCaptureFramerate(25);
    int frame = 0;
    for (double realSeconds : {0.5, 0.001, 3.0, 1.0 / 30.0})
    {
        Frame(realSeconds);
        ++frame;
        EXPECT_FLOAT_EQ(Time().GetDeltaTime(), 0.04f);
        EXPECT_NEAR(Time().GetCurTime(), 0.04 * frame, 1e-12);
    }
    // The scale still applies to the capture step: 0.04 * 0.5 = 0.02.
    Time().SetTimeScale(0.5f);
    Frame(1.0);
    EXPECT_FLOAT_EQ(Time().GetDeltaTime(), 0.02f);
    // Set before the reset that follows the first scene's load.
    Time().SetTimeScale(1.0f);
    Time().ResetTime();
    // The reset keeps the capture rate, so even the first frame after it advances by 0.04.
    Frame(0.5);
    EXPECT_EQ(Time().GetCaptureFramerate(), 25);
    EXPECT_FLOAT_EQ(Time().GetDeltaTime(), 0.04f);
}

TEST_F(TimeManagerTest, LoadingAndPausingNeverShowUpAsAFrameStep)
{
    WarmUp();
    Frame(1.0 / 30.0);
    Time().SetTimeScale(0.5f);
    m_Loop.FinishLevelLoad();
    EXPECT_EQ(Time().GetTimeSinceLevelLoad(), 0.0);
    const double loaded = Time().GetCurTime();
    // The first frame after a load only counts, so its 5 s leave the clock where it was.
    Frame(5.0);
    EXPECT_EQ(Time().GetCurTime(), loaded);
    // The second takes the nominal step at the current scale, 0.02 * 0.5 = 0.01, again whatever
    // the real time.
    Frame(5.0);
    EXPECT_NEAR(Time().GetCurTime() - loaded, 0.01, 1e-9);
    EXPECT_NEAR(Time().GetTimeSinceLevelLoad(), 0.01, 1e-9);

    Time().DidResume();
    const double resumed = Time().GetCurTime();
    // After a resume there is no counting-only frame: the nominal step comes at once, and the
    // frame after it is measured again.
    Frame(60.0);
    EXPECT_NEAR(Time().GetCurTime() - resumed, 0.01, 1e-9);
    Frame(1.0 / 30.0);
    EXPECT_NEAR(Time().GetDeltaTime(), 1.0 / 60.0, 1e-6);
}

TEST_F(TimeManagerTest, SmoothedDeltaStartsAtTheFirstDeltaAndThenLags)
{
    Frame(0.5);
    Frame(0.5);
    EXPECT_EQ(Time().GetSmoothDeltaTime(), Time().GetDeltaTime());
    Frame(0.05);
    // Smoothing restarts after the nominal step: the first measured frame is taken whole.
    EXPECT_EQ(Time().GetSmoothDeltaTime(), Time().GetDeltaTime());
    Frame(0.05);
    // 0.25 lies below the maximum step, so the delta itself is the full 0.25 and the smoothed
    // value must land strictly between the old and the new one.
    Frame(0.25);
    EXPECT_GT(Time().GetSmoothDeltaTime(), 0.05f);
    EXPECT_LT(Time().GetSmoothDeltaTime(), 0.25f);
}

TEST_F(TimeManagerTest, StepSettersClampSilently)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        bool fixed;
        float value;
        // The fixed step is held between 0.0001 and 10, and the maximum step is never below the
        // fixed one. Setting 50 therefore gives 10 for both, and a maximum of 0.01 is raised to
        // the fixed 0.02.
        float fixedStep;
        float maximumStep;
    } cases[] = {
        {true, 0.0f, 0.0001f, kThird},
        {true, 50.0f, 10.0f, 10.0f},
        {true, 0.5f, 0.5f, 0.5f},
        {true, -1.0f, 0.0001f, kThird},
        // A step that is not a number would make every fixed step due forever.
        {true, nan, 0.0001f, kThird},
        {false, 0.01f, 0.02f, 0.02f},
        {false, 1.0f, 0.02f, 1.0f},
        {false, nan, 0.02f, 0.02f},
    };
    for (const auto& c : cases)
    {
        // The fixed step goes first. With 10 left over from an earlier case, a maximum of 1/3 set
        // before it would be raised to 10 and stay there.
        Time().SetFixedDeltaTime(0.02f);
        Time().SetMaximumDeltaTime(kThird);
        if (c.fixed)
            Time().SetFixedDeltaTime(c.value);
        else
            Time().SetMaximumDeltaTime(c.value);
        EXPECT_EQ(Time().GetFixedDeltaTime(), c.fixedStep) << c.fixed << " " << c.value;
        EXPECT_EQ(Time().GetMaximumDeltaTime(), c.maximumStep) << c.fixed << " " << c.value;
    }

    // Deltas up to and including 0.00001 give 1 instead of a huge, infinite or negative inverse;
    // above that the result is 1 / delta.
    const struct
    {
        float delta;
        float inverse;
    } inverses[] = {{0.5f, 2.0f}, {0.00002f, 50000.0f}, {0.00001f, 1.0f}, {0.0f, 1.0f}, {-0.5f, 1.0f}};
    for (const auto& c : inverses)
        EXPECT_FLOAT_EQ(CalcInvDeltaSafe(c.delta), c.inverse) << c.delta;
}

TEST_F(TimeManagerTest, TimeScaleFromOneHundredUpIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const char* const refusal = "Time.timeScale is out of range. Needs to be between 0.01 and 100.";
    const struct
    {
        float value;
        bool accepted;
    } cases[] = {{99.9f, true}, {100.0f, false}, {1000.0f, false}, {0.0f, true}, {-3.0f, true}, {0.001f, true}, {nan, false}};
    for (const auto& c : cases)
    {
        // Starting from 2 makes a refused value visible as the old one kept. It is set before the
        // recorder exists, so that only the tested call is recorded.
        Time().SetTimeScale(2.0f);
        LogRecorder log;
        Time().SetTimeScale(c.value);
        if (c.accepted)
        {
            EXPECT_EQ(Time().GetTimeScale(), c.value);
            EXPECT_TRUE(log.Messages().empty()) << c.value;
        }
        else
        {
            EXPECT_EQ(Time().GetTimeScale(), 2.0f) << c.value;
            EXPECT_EQ(log.Messages(), std::vector<std::string>{refusal}) << c.value;
        }
    }
}

TEST_F(TimeManagerTest, SettingsSerializeAsThreeFloats)
{
    Time().SetFixedDeltaTime(0.025f);
    Time().SetMaximumDeltaTime(0.5f);
    Time().SetTimeScale(0.75f);
    const std::vector<UInt8> bytes = WriteObjectBytes(Time());
    // Three floats of four bytes and nothing else, in the order fixed step, maximum step, time
    // scale.
    ASSERT_EQ(bytes.size(), 12u);
    float values[3];
    std::memcpy(values, bytes.data(), sizeof(values));
    EXPECT_EQ(values[0], 0.025f);
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_EQ(values[2], 0.75f);

    TypeTree tree;
    GenerateTypeTree(Time(), tree);
    EXPECT_TRUE(tree.m_Name == "Base");
    EXPECT_TRUE(tree.m_Type == "TimeManager");
    const char* const names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    // A fatal check, since the loop below advances the iterator once per name and would run past
    // the end of a shorter list.
    ASSERT_EQ(tree.m_Children.size(), std::size(names));
    auto node = tree.m_Children.begin();
    for (const char* name : names)
    {
        EXPECT_TRUE(node->m_Name == name) << name;
        EXPECT_TRUE(node->m_Type == "float") << name;
        EXPECT_EQ(node->m_ByteSize, 4) << name;
        EXPECT_EQ(node->m_MetaFlag, 0x800u) << name;
        ++node;
    }

    // A second manager beside the loop's own, so the values can only come from the bytes read; it
    // is destroyed at the end.
    auto* read = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    const float stored[3] = {0.04f, 0.1f, 3.0f};
    std::vector<UInt8> input(sizeof(stored));
    std::memcpy(input.data(), stored, sizeof(stored));
    EXPECT_EQ(ReadObjectBytes(*read, input), input.size());
    read->CompleteLoad(1);
    EXPECT_EQ(read->GetFixedDeltaTime(), 0.04f);
    EXPECT_EQ(read->GetMaximumDeltaTime(), 0.1f);
    EXPECT_EQ(read->GetTimeScale(), 3.0f);
    // Entering a fixed step makes the fixed delta the current one, so the inverse is 1 / 0.04 =
    // 25.
    ASSERT_TRUE(read->StepFixedTime());
    EXPECT_FLOAT_EQ(read->GetInvDeltaTime(), 25.0f);
    EXPECT_FLOAT_EQ(read->GetSmoothDeltaTime(), 0.04f);

    // A read step outside its range is repaired by the consistency check.
    const float broken[3] = {0.0f, 0.0f, 1.0f};
    std::memcpy(input.data(), broken, sizeof(broken));
    ReadObjectBytes(*read, input);
    read->CheckConsistency();
    EXPECT_EQ(read->GetFixedDeltaTime(), 0.0001f);
    EXPECT_EQ(read->GetMaximumDeltaTime(), 0.0001f);
    DestroySingleObject(read);
}
