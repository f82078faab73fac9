#include "Platform/Shell/MotionSensors.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
const float kViewWidth = 320.0f;
const float kViewHeight = 480.0f;
const int kMouse0 = 323;

// A 320 × 480 screen seen through a 320 × 480 point view: pixel (x, y) is view point (x, 480 − y).
class TouchInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateScreenManager();
        GetScreenManager().SetPhysicalSize(320, 480);
        SetTouchInputOrientationSource(nullptr);
        InitTouchInput();
    }
    void TearDown() override
    {
        ReleaseMotionSensors();
        ShutdownTouchInput();
        SetTouchInputOrientationSource(nullptr);
        SetCompensateSensors(true);
        ReleaseScreenManager();
    }
    // One platform event with the touch at pixel (x, y) (its previous place given the same way).
    void Event(uint64_t id, int phase, float x, float y, float previousX, float previousY, double time, std::vector<uint64_t> alsoDown = {})
    {
        source.Touch(id, phase, x, kViewHeight - y, previousX, kViewHeight - previousY, 1, time);
        for (uint64_t other : alsoDown)
            source.AlsoDown(other);
        ProcessTouchEvents(source.Take(), kViewWidth, kViewHeight);
    }
    // The frame step, then the loop's end of input frame.
    void Frame()
    {
        AdvanceTouchFrame();
        visible.clear();
        for (int i = 0; i < GetTouchCount(); ++i)
        {
            Touch touch;
            GetTouch(i, touch);
            visible.push_back(touch);
        }
        EndFallbackInputFrame();
    }

    ScriptedTouchSource source;
    std::vector<Touch> visible;
};

TEST_F(TouchInputTest, TapBetweenFramesIsBeganThenEndedThenFreed)
{
    uint64_t tap = source.NewTouch();
    Event(tap, 0, 10, 20, 10, 20, 1.0);
    Event(tap, 3, 10, 20, 10, 20, 1.1);
    Frame();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].phase, 0);
    EXPECT_EQ(visible[0].fingerId, 0);
    EXPECT_NEAR(visible[0].positionX, 10.0f, 1e-3f);
    EXPECT_NEAR(visible[0].positionY, 20.0f, 1e-3f);
    Frame();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].phase, 3);
    Frame();
    EXPECT_TRUE(visible.empty());
    EXPECT_EQ(GetActiveTouchCount(), 0);
    // The slot is free again for the next touch.
    Event(source.NewTouch(), 0, 50, 50, 50, 50, 2.0);
    Frame();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].fingerId, 0);
}

TEST_F(TouchInputTest, MovedThenStillIsMovedThenStationaryWithZeroDelta)
{
    uint64_t finger = source.NewTouch();
    Event(finger, 0, 100, 100, 100, 100, 1.0);
    Frame();
    Event(finger, 1, 110, 95, 100, 100, 1.02);
    Event(finger, 1, 120, 90, 110, 95, 1.04);
    Frame();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].phase, 1);
    EXPECT_NEAR(visible[0].deltaX, 20.0f, 1e-3f);
    EXPECT_NEAR(visible[0].deltaY, -10.0f, 1e-3f);
    EXPECT_NEAR(visible[0].timeDelta, 0.04f, 1e-5f);
    Frame();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].phase, 2);
    EXPECT_EQ(visible[0].deltaX, 0.0f);
    EXPECT_EQ(visible[0].deltaY, 0.0f);
    EXPECT_NEAR(visible[0].timeDelta, 0.04f, 1e-5f);
}

TEST_F(TouchInputTest, FingersHoldMouseButtonsAndTheirAverageIsTheMouse)
{
    uint64_t a = source.NewTouch(), b = source.NewTouch(), c = source.NewTouch();
    Event(a, 0, 100, 100, 100, 100, 1.0);
    Event(b, 0, 300, 100, 300, 100, 1.0, {a});
    Frame();
    float x = 0, y = 0;
    GetFallbackMousePosition(x, y);
    EXPECT_FLOAT_EQ(x, 200.0f);
    EXPECT_FLOAT_EQ(y, 100.0f);
    EXPECT_TRUE(IsFallbackKeyPressed(kMouse0));
    EXPECT_TRUE(IsFallbackKeyPressed(kMouse0 + 1));
    EXPECT_FALSE(IsFallbackKeyPressed(kMouse0 + 2));

    Event(c, 0, 200, 400, 200, 400, 1.1, {a, b});
    Frame();
    EXPECT_TRUE(IsFallbackKeyPressed(kMouse0 + 2));
    Event(c, 3, 200, 400, 200, 400, 1.2, {a, b});
    Frame();
    EXPECT_TRUE(IsFallbackKeyPressed(kMouse0 + 1));
    EXPECT_FALSE(IsFallbackKeyPressed(kMouse0 + 2));
}

TEST_F(TouchInputTest, LiftingTheLastFingerQueuesMouseUpThenTheFarAwayUp)
{
    uint64_t finger = source.NewTouch();
    Event(finger, 0, 40, 30, 40, 30, 1.0);
    Frame();
    ClearQueuedMouseEvents();
    Event(finger, 3, 40, 30, 40, 30, 1.1);
    Frame();
    ASSERT_EQ(GetQueuedMouseEventCount(), 2);
    EmulatedMouseEvent up = GetQueuedMouseEvent(0);
    EXPECT_EQ(up.type, 1);
    EXPECT_EQ(up.button, 0);
    EXPECT_FLOAT_EQ(up.x, 40.0f);
    EXPECT_FLOAT_EQ(up.y, 480.0f - 30.0f);
    EXPECT_FLOAT_EQ(up.pressure, 1.0f);
    EmulatedMouseEvent away = GetQueuedMouseEvent(1);
    EXPECT_EQ(away.type, 1);
    EXPECT_EQ(away.x, FLT_MAX);
    EXPECT_EQ(away.y, FLT_MAX);
}

TEST_F(TouchInputTest, SeventeenthFingerIsIgnoredAndAStaleTouchIsCancelled)
{
    std::vector<uint64_t> down;
    for (int i = 0; i < 17; ++i)
    {
        uint64_t id = source.NewTouch();
        Event(id, 0, 10.0f * i, 10, 10.0f * i, 10, 1.0, down);
        down.push_back(id);
    }
    EXPECT_EQ(GetActiveTouchCount(), 16);
    Frame();
    EXPECT_EQ(visible.size(), 16u);

    // The platform stops reporting the first finger.
    ConsoleCapture console;
    std::vector<uint64_t> others(down.begin() + 2, down.begin() + 16);
    Event(down[1], 1, 11, 12, 10, 10, 1.1, others);
    EXPECT_NE(console.Text().find("Stale touch detected!"), std::string::npos);
    EXPECT_EQ(GetActiveTouchCount(), 15);
    Frame();
    ASSERT_EQ(visible.size(), 15u);
    EXPECT_EQ(visible[0].fingerId, 1);
    EXPECT_EQ(visible[0].phase, 1);
    // Now a slot is free for the finger that was ignored.
    Event(down[16], 1, 170, 10, 160, 10, 1.2, std::vector<uint64_t>(down.begin() + 1, down.end()));
    EXPECT_EQ(GetActiveTouchCount(), 16);
}

TEST_F(TouchInputTest, AccelerationFromTheSensorThreadIsTurnedByOrientationWithTimeDeltas)
{
    SetTouchInputOrientationSource([] { return 3; });
    SetSimulatedAccelerometerPaused(true);
    StartMotionSensors(60);
    ASSERT_TRUE(IsSimulatedAccelerometerRunning());
    QueueSimulatedAccelerometerSample({1.0f, 0.0f, 0.0f, 1.0});
    QueueSimulatedAccelerometerSample({0.0f, 1.0f, 0.5f, 1.25});
    ASSERT_TRUE(WaitForSimulatedAccelerometerQueue());
    ASSERT_EQ(GetAccelerationEventCount(), 2);
    AccelerationEvent first, second;
    ASSERT_TRUE(GetAccelerationEvent(0, first));
    ASSERT_TRUE(GetAccelerationEvent(1, second));
    EXPECT_FALSE(GetAccelerationEvent(2, second));
    EXPECT_FLOAT_EQ(first.x, 0.0f);
    EXPECT_FLOAT_EQ(first.y, 1.0f);
    EXPECT_FLOAT_EQ(first.timeDelta, 0.0f);
    EXPECT_FLOAT_EQ(second.x, -1.0f);
    EXPECT_FLOAT_EQ(second.y, 0.0f);
    EXPECT_FLOAT_EQ(second.z, 0.5f);
    EXPECT_FLOAT_EQ(second.timeDelta, 0.25f);

    // A sample of a later input frame starts the list again.
    AdvanceTouchFrame();
    QueueSimulatedAccelerometerSample({0.0f, 0.0f, -1.0f, 1.5});
    ASSERT_TRUE(WaitForSimulatedAccelerometerQueue());
    ASSERT_EQ(GetAccelerationEventCount(), 1);
    ASSERT_TRUE(GetAccelerationEvent(0, first));
    EXPECT_FLOAT_EQ(first.timeDelta, 0.25f);
    float x = 0, y = 0, z = 0;
    GetAcceleration(x, y, z);
    EXPECT_FLOAT_EQ(z, -1.0f);
    SetSimulatedAccelerometerPaused(false);
}

TEST_F(TouchInputTest, SensorCompensationAndGyroInterval)
{
    struct Case
    {
        int orientation;
        MotionVector expected;
    };
    const Case cases[] = {{1, {1, 2, 3}}, {2, {-1, -2, 3}}, {3, {-2, 1, 3}}, {4, {2, -1, 3}}, {5, {1, 2, 3}}};
    for (const Case& c : cases)
    {
        MotionVector v = CompensateVector({1, 2, 3}, c.orientation);
        EXPECT_EQ(v.x, c.expected.x) << c.orientation;
        EXPECT_EQ(v.y, c.expected.y) << c.orientation;
        EXPECT_EQ(v.z, c.expected.z) << c.orientation;
    }
    MotionQuaternion q = CompensateAttitude({0, 0, 0, 1}, 2);
    EXPECT_FLOAT_EQ(q.z, 1.0f);
    EXPECT_FLOAT_EQ(q.w, 0.0f);

    SetGyroUpdateInterval(0.5f);
    EXPECT_EQ(GetGyroUpdateInterval(), 0.0f);
    StartMotionSensors(0);
    EXPECT_FALSE(IsSimulatedAccelerometerRunning());
    SetGyroUpdateInterval(0.001f);
    EXPECT_FLOAT_EQ(GetGyroUpdateInterval(), 0.016666668f);
    SetGyroUpdateInterval(5.0f);
    EXPECT_FLOAT_EQ(GetGyroUpdateInterval(), 1.0f);
    SampleMotion();
    EXPECT_EQ(GetAttitude().w, 1.0f);
}
} // namespace
