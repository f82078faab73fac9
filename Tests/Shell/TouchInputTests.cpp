/*
 * Follows touches, mouse input and accelerometer samples from the platform side to the values that
 * scripts read. The first fixture launches the shell with an input manager: scripted touches are
 * posted and pumped to the controller, then a display-link tick runs one engine frame, whose
 * callback records a FrameView. The second fixture feeds the touch slots directly with no manager,
 * so the mouse state lands in the fallback record, and it also covers the sensor thread. The
 * closing test checks the translation of SDL mouse events on its own. Touch slots, sensors,
 * orientation and compensation are shared by the process, so tests put back what they change, and
 * an event must be handled before the tick that is meant to see it.
 */
#include "Classes/Ilvar/DisplayManager.h"
#include "Platform/Shell/MotionSensors.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputShellHooks.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Shell/ShellTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
const float kViewWidth = 320.0f;
// Also used to flip y between script coordinates (origin at the bottom) and view coordinates
// (origin at the top): script y 30 is view y 480 - 30 = 450.
const float kViewHeight = 480.0f;
// Key code of mouse button 0. Buttons 1 and 2 are the next two codes, which is why loops add the
// button index.
const int kMouse0 = 323;

void RegisterInputClass()
{
    RegisterClass_InputManager();
}

// What one engine frame read, as scripts read it.
struct FrameView
{
    std::vector<Touch> touches;
    // GetKey, GetKeyDown and GetKeyUp of mouse buttons 0 to 2.
    bool held[3] = {};
    bool down[3] = {};
    bool up[3] = {};
    bool fire1Down = false;
    Vector2f mouse;
    Vector3f mouseDelta;
    std::vector<EmulatedMouseEvent> events;
};

// The player started headless with the input manager loaded in its slot. Touches take the
// platform's road: posted events, the main view, the touch slots, the frame step and the mouse
// emulation into the manager. Each engine frame reads what scripts would read and then ends the
// input frame as the player loop does. Touch places are given in screen pixels with the origin
// at the bottom left (the 320 × 480 point view maps one point to one pixel, y flipped).
class TouchRoadTest : public ShellTest
{
protected:
    // Runs once before the suite's tests, so the input manager's class is registered by the time
    // SetUp creates one by class ID.
    static void SetUpTestSuite() { objectmodeltest::StartObjectModel(&RegisterInputClass); }
    void SetUp() override
    {
        ShellTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // manager would be created with no shell around it. TearDown runs even then and relies on
        // input still being null.
        if (IsSkipped())
            return;
        input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
        SetManagerSlot(ManagerContext::kInputManager, input);
        // The engine calls this from inside its player loop, so Record sees the input state at the
        // point where scripts would.
        Engine().onPlayerLoop = [this] { Record(); };
    }
    void TearDown() override
    {
        // The callback holds this fixture and reads the manager, so it is removed before the
        // manager is destroyed and before the shell shuts down.
        Engine().onPlayerLoop = nullptr;
        if (input != nullptr)
        {
            // The slot is emptied before the object is destroyed, so a lookup cannot find a dead
            // manager.
            SetManagerSlot(ManagerContext::kInputManager, nullptr);
            DestroySingleObject(input);
            input = nullptr;
        }
        ShellTest::TearDown();
        SetSimulatedAccelerometerPaused(false);
    }
    // Launch and the first frames; only the frames after them are kept.
    void Start()
    {
        // Launching already runs frames, and each of them calls Record; clearing them leaves the
        // list for the test's own ticks.
        Launch();
        frames.clear();
    }
    // Phases are 0 began, 1 moved, 2 stationary, 3 ended and 4 cancelled. The touch is only
    // collected here and goes out with the next Post. This method hides the global Touch type
    // inside the class, which is why Record writes ::Touch.
    void Touch(uint64_t id, int phase, float x, float y, float fromX, float fromY, double time)
    {
        source.Touch(id, phase, x, kViewHeight - y, fromX, kViewHeight - fromY, 1, time);
    }
    // The touches given since the last post as one platform event, with the others down, handed
    // out by the application loop.
    void Post(const std::vector<uint64_t>& alsoDown = {})
    {
        // A finger that is still down must be listed in each event even when it did not change:
        // one that is left out counts as stale and is cancelled.
        for (uint64_t other : alsoDown)
            source.AlsoDown(other);
        source.Post();
        std::vector<ShellEvent> events;
        PumpShellEvents(events);
        for (const ShellEvent& event : events)
            controller->HandleEvent(event);
    }
    // One display-link tick: one engine frame.
    FrameView Tick()
    {
        // Exactly one recorded frame per tick is the rule that lets a test pair a posted event
        // with the frame that shows it.
        size_t before = frames.size();
        controller->RepaintDisplayLink();
        EXPECT_EQ(frames.size(), before + 1);
        // A failed EXPECT does not stop the function, so the empty case is handled here; back() on
        // an empty vector would be undefined.
        return frames.empty() ? FrameView() : frames.back();
    }

    ScriptedTouchSource source;
    InputManager* input = nullptr;
    std::vector<FrameView> frames;
    // Ends the next frame as a frame in which a text field took keyboard input.
    bool resetInputAfterFrame = false;

private:
    // Everything is read before InputFrameEnd, because presses and releases last for one input
    // frame and that call closes it. The optional reset comes last, so it shows only in the
    // following frame, and its flag clears itself.
    void Record()
    {
        FrameView view;
        for (int i = 0; i < GetTouchCount(); ++i)
        {
            ::Touch touch;
            EXPECT_TRUE(GetTouch(i, touch));
            view.touches.push_back(touch);
        }
        for (int button = 0; button < 3; ++button)
        {
            view.held[button] = input->GetKey(kMouse0 + button);
            view.down[button] = input->GetKeyDown(kMouse0 + button);
            view.up[button] = input->GetKeyUp(kMouse0 + button);
        }
        view.fire1Down = input->GetButtonDown("Fire1");
        view.mouse = input->GetMousePosition();
        view.mouseDelta = input->GetMouseDelta();
        for (int i = 0; i < GetQueuedMouseEventCount(); ++i)
            view.events.push_back(GetQueuedMouseEvent(i));
        frames.push_back(view);
        input->InputFrameEnd();
        if (resetInputAfterFrame)
            input->ResetInputState();
        resetInputAfterFrame = false;
    }
};

// Reduces the queue to its type numbers in order: 0 is a press, 1 a release and 3 a move with a
// button held.
std::vector<int> EventTypes(const FrameView& view)
{
    std::vector<int> types;
    for (const EmulatedMouseEvent& event : view.events)
        types.push_back(event.type);
    return types;
}

TEST_F(TouchRoadTest, ScriptsReadAndSetTheMainGLViewsMultipleTouchThroughTheShellsHooks)
{
    Start();
    const InputShellHooks& hooks = GetInputShellHooks();
    ASSERT_NE(hooks.getMultipleTouchEnabled, nullptr);
    ShellView* view = GetMainGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->multipleTouchEnabled);
    EXPECT_TRUE(hooks.getMultipleTouchEnabled());
    // Writing through the hook changes the view's own field and reading through it returns that
    // field, so both sides are checked after the change.
    hooks.setMultipleTouchEnabled(false);
    EXPECT_FALSE(view->multipleTouchEnabled);
    EXPECT_FALSE(hooks.getMultipleTouchEnabled());
    hooks.setMultipleTouchEnabled(true);
    SetDeviceOrientation(3);
    EXPECT_EQ(hooks.getDeviceOrientation(), 3);
    // Orientation is shared by the process, so the upright value 1 is put back for later tests.
    SetDeviceOrientation(1);
}

TEST_F(TouchRoadTest, TapBetweenFramesIsBeganThenEndedThenFreedAndTheLiftQueuesTwoMouseUps)
{
    Start();
    uint64_t tap = source.NewTouch();
    Touch(tap, 0, 40, 30, 40, 30, 1.0);
    Post();
    Touch(tap, 3, 40, 30, 40, 30, 1.1);
    Post();

    // The lift has already been handled, yet this frame still shows the touch as began; the end
    // waits for the next frame. Otherwise a tap shorter than a frame would never appear to scripts
    // that poll once per frame.
    FrameView began = Tick();
    ASSERT_EQ(began.touches.size(), 1u);
    EXPECT_EQ(began.touches[0].phase, 0);
    EXPECT_EQ(began.touches[0].fingerId, 0);
    EXPECT_NEAR(began.touches[0].positionX, 40.0f, 1e-3f);
    EXPECT_NEAR(began.touches[0].positionY, 30.0f, 1e-3f);
    EXPECT_TRUE(began.down[0]);
    EXPECT_TRUE(began.fire1Down);
    EXPECT_EQ(began.mouse.x, 40.0f);
    EXPECT_EQ(began.mouse.y, 30.0f);
    // The move from the last emulated place (the origin) with button 0 held, then the press.
    EXPECT_EQ(EventTypes(began), (std::vector<int>{3, 0}));

    FrameView ended = Tick();
    ASSERT_EQ(ended.touches.size(), 1u);
    EXPECT_EQ(ended.touches[0].phase, 3);
    EXPECT_EQ(ended.touches[0].deltaX, 0.0f);
    EXPECT_TRUE(ended.up[0]);
    EXPECT_FALSE(ended.held[0]);
    ASSERT_EQ(EventTypes(ended), (std::vector<int>{1, 1}));
    const EmulatedMouseEvent& up = ended.events[0];
    EXPECT_EQ(up.button, 0);
    EXPECT_FLOAT_EQ(up.x, 40.0f);
    // Queued mouse events count y from the top, unlike the touch and mouse positions above: 480 -
    // 30 = 450.
    EXPECT_FLOAT_EQ(up.y, 480.0f - 30.0f);
    EXPECT_FLOAT_EQ(up.pressure, 1.0f);
    EXPECT_EQ(up.clickCount, 1);
    const EmulatedMouseEvent& away = ended.events[1];
    // The second release lies at FLT_MAX with no pressure, far off any place on the screen.
    EXPECT_EQ(away.x, FLT_MAX);
    EXPECT_EQ(away.y, FLT_MAX);
    EXPECT_EQ(away.pressure, 0.0f);

    FrameView after = Tick();
    EXPECT_TRUE(after.touches.empty());
    EXPECT_FALSE(after.held[0] || after.up[0]);
    EXPECT_TRUE(after.events.empty());
    // The slot is free for the next touch.
    Touch(source.NewTouch(), 0, 50, 50, 50, 50, 2.0);
    Post();
    FrameView next = Tick();
    ASSERT_EQ(next.touches.size(), 1u);
    // The finger ID is the index of the slot and not the platform's identity, so a new touch gets
    // 0 again once the slot is free.
    EXPECT_EQ(next.touches[0].fingerId, 0);
}

// The scripted mouse of headless play: screen pixels in, the same pixels out as the one touch the
// mouse makes; reports that change nothing post nothing.
TEST_F(TouchRoadTest, AScriptedMouseIsTheMousesOneTouchAtTheScreenPixelsItWasGiven)
{
    Start();
    // The rows run in order on one pointer state, so each depends on those before it. A move or a
    // lift with no press posts nothing, the repeated move to 60, 50 posts nothing but its frame
    // turns the touch stationary, and 7 is not a known action.
    const struct
    {
        int action;
        float x, y;
        bool posted;
        int phase; // seen by the frame after the report; -1: no touch
    } kSteps[] = {
        {kShellPointerMove, 10, 10, false, -1}, {kShellPointerUp, 10, 10, false, -1},   {kShellPointerDown, 40, 30, true, 0},
        {kShellPointerMove, 60, 50, true, 1},   {kShellPointerMove, 60, 50, false, 2}, {kShellPointerUp, 70, 55, true, 3},
        {kShellPointerUp, 70, 55, false, -1},   {7, 70, 55, false, -1},
    };
    uint64_t finger = 0;
    for (const auto& step : kSteps)
    {
        EXPECT_EQ(PostScriptedPointer(step.action, step.x, step.y), step.posted) << step.action << " " << step.x;
        std::vector<ShellEvent> events;
        PumpShellEvents(events);
        ASSERT_EQ(events.size(), step.posted ? 1u : 0u);
        for (const ShellEvent& event : events)
        {
            ASSERT_EQ(event.touches.touches.size(), 1u);
            // The first posted touch sets the identity that the later ones must carry, from press
            // to lift.
            if (finger == 0)
                finger = event.touches.touches[0].identity;
            EXPECT_EQ(event.touches.touches[0].identity, finger);
            controller->HandleEvent(event);
        }
        const FrameView frame = Tick();
        // Rows that expect no touch still run a tick, and after the lift it is this tick that
        // frees the slot.
        if (step.phase < 0)
        {
            EXPECT_TRUE(frame.touches.empty()) << step.action << " " << step.x;
            continue;
        }
        ASSERT_EQ(frame.touches.size(), 1u) << step.action << " " << step.x;
        EXPECT_EQ(frame.touches[0].phase, step.phase);
        EXPECT_NEAR(frame.touches[0].positionX, step.x, 1e-3f);
        EXPECT_NEAR(frame.touches[0].positionY, step.y, 1e-3f);
        EXPECT_NEAR(frame.mouse.x, step.x, 1e-3f);
        EXPECT_NEAR(frame.mouse.y, step.y, 1e-3f);
    }
}

TEST_F(TouchRoadTest, MovedThenStillIsMovedThenStationaryWithZeroDelta)
{
    Start();
    uint64_t finger = source.NewTouch();
    Touch(finger, 0, 100, 100, 100, 100, 1.0);
    Post();
    // This tick uses up the began phase, so that the next frame can show the moves.
    Tick();
    Touch(finger, 1, 110, 95, 100, 100, 1.02);
    Post();
    Touch(finger, 1, 120, 90, 110, 95, 1.04);
    Post();

    // Both moves fall into one frame and are merged: x changes by 10 + 10 = 20, y by -5 - 5 = -10,
    // and the time runs from 1.00 to 1.04. They also queue a single mouse move.
    FrameView moved = Tick();
    ASSERT_EQ(moved.touches.size(), 1u);
    EXPECT_EQ(moved.touches[0].phase, 1);
    EXPECT_NEAR(moved.touches[0].deltaX, 20.0f, 1e-3f);
    EXPECT_NEAR(moved.touches[0].deltaY, -10.0f, 1e-3f);
    EXPECT_NEAR(moved.touches[0].timeDelta, 0.04f, 1e-5f);
    EXPECT_NEAR(moved.mouseDelta.x, 20.0f, 1e-3f);
    EXPECT_NEAR(moved.mouseDelta.y, -10.0f, 1e-3f);
    EXPECT_EQ(EventTypes(moved), (std::vector<int>{3}));
    EXPECT_TRUE(moved.held[0]);
    EXPECT_FALSE(moved.down[0]);

    FrameView still = Tick();
    ASSERT_EQ(still.touches.size(), 1u);
    EXPECT_EQ(still.touches[0].phase, 2);
    EXPECT_EQ(still.touches[0].deltaX, 0.0f);
    EXPECT_EQ(still.touches[0].deltaY, 0.0f);
    // The time delta keeps its last value while the finger rests; only the position deltas drop to
    // zero.
    EXPECT_NEAR(still.touches[0].timeDelta, 0.04f, 1e-5f);
    EXPECT_EQ(still.mouseDelta.x, 0.0f);
    EXPECT_EQ(still.mouseDelta.y, 0.0f);
    EXPECT_TRUE(still.events.empty());
    EXPECT_NEAR(still.mouse.x, 120.0f, 1e-3f);
}

TEST_F(TouchRoadTest, FingersHoldMouseButtonsAndTwoFingersAverageForTheMouse)
{
    Start();
    uint64_t a = source.NewTouch(), b = source.NewTouch(), c = source.NewTouch();
    Touch(a, 0, 100, 100, 100, 100, 1.0);
    Touch(b, 0, 300, 100, 300, 100, 1.0);
    Post();
    FrameView two = Tick();
    // The mouse sits at the mean of the two fingers: (100 + 300) / 2 = 200. The number of fingers
    // decides the buttons, so two fingers hold buttons 0 and 1.
    EXPECT_FLOAT_EQ(two.mouse.x, 200.0f);
    EXPECT_FLOAT_EQ(two.mouse.y, 100.0f);
    EXPECT_TRUE(two.down[0] && two.down[1]);
    EXPECT_FALSE(two.held[2]);

    Touch(c, 0, 200, 400, 200, 400, 1.1);
    Post({a, b});
    FrameView three = Tick();
    EXPECT_TRUE(three.held[0] && three.held[1]);
    EXPECT_TRUE(three.down[2]);

    Touch(c, 3, 200, 400, 200, 400, 1.2);
    Post({a, b});
    FrameView lifted = Tick();
    // The lift releases the button that the third finger added, whichever finger leaves; here that
    // is button 2, and buttons 0 and 1 stay held without a new press.
    EXPECT_TRUE(lifted.up[2]);
    EXPECT_TRUE(lifted.held[0] && lifted.held[1]);
    EXPECT_FALSE(lifted.up[0] || lifted.up[1]);

    FrameView back = Tick();
    // The ended finger has left its slot by this frame, so the mouse is back at the mean of the
    // first two.
    EXPECT_EQ(back.touches.size(), 2u);
    EXPECT_FLOAT_EQ(back.mouse.x, 200.0f);
    EXPECT_FLOAT_EQ(back.mouse.y, 100.0f);
}

TEST_F(TouchRoadTest, SeventeenthFingerIsIgnoredAndAStaleTouchIsCancelled)
{
    Start();
    std::vector<uint64_t> down;
    for (int i = 0; i < 17; ++i)
    {
        // Finger i starts at x = 10 × i, so the position tells which finger took a slot: slot 15
        // shows 150, and the finger at 160 gets none.
        down.push_back(source.NewTouch());
        Touch(down.back(), 0, 10.0f * i, 10, 10.0f * i, 10, 1.0);
    }
    Post();
    FrameView full = Tick();
    ASSERT_EQ(full.touches.size(), 16u);
    EXPECT_EQ(full.touches[15].fingerId, 15);
    EXPECT_NEAR(full.touches[15].positionX, 150.0f, 1e-3f);
    EXPECT_TRUE(full.held[0] && full.held[1] && full.held[2]);

    // The platform stops reporting the first finger.
    Touch(down[1], 1, 11, 12, 10, 10, 1.1);
    // The event moves finger 1 and lists fingers 2 to 16 as still down. Finger 0 is missing, which
    // makes it stale.
    Post(std::vector<uint64_t>(down.begin() + 2, down.end()));
    EXPECT_NE(console->Text().find("Stale touch detected!"), std::string::npos);
    // The count drops as soon as the event is handled, while the cancelled touch is still shown in
    // one more frame. That is why the next tick sees 16 touches and not 15.
    EXPECT_EQ(GetActiveTouchCount(), 15);
    FrameView stale = Tick();
    ASSERT_EQ(stale.touches.size(), 16u);
    EXPECT_EQ(stale.touches[0].fingerId, 0);
    EXPECT_EQ(stale.touches[0].phase, 4);
    EXPECT_EQ(stale.touches[0].deltaX, 0.0f);
    EXPECT_EQ(stale.touches[1].phase, 1);

    // The cancelled slot is freed by the next event, and the finger that was ignored takes it.
    Touch(down[16], 1, 170, 10, 160, 10, 1.2);
    Post(std::vector<uint64_t>(down.begin() + 1, down.end()));
    EXPECT_EQ(GetActiveTouchCount(), 16);
    FrameView taken = Tick();
    ASSERT_EQ(taken.touches.size(), 16u);
    EXPECT_EQ(taken.touches[0].fingerId, 0);
    // The late finger enters with the phase of its current event, so scripts see it moved without
    // ever having seen it begin.
    EXPECT_EQ(taken.touches[0].phase, 1);
    EXPECT_NEAR(taken.touches[0].positionX, 170.0f, 1e-3f);
}

TEST_F(TouchRoadTest, AfterAnInputResetAFingerStillDownIsAFreshPress)
{
    Start();
    Touch(source.NewTouch(), 0, 60, 60, 60, 60, 1.0);
    Post();
    EXPECT_TRUE(Tick().down[0]);
    // The reset happens after the next frame has been read, so that frame still shows the button
    // as held. The press then appears in the frame after it, with no new platform event.
    resetInputAfterFrame = true;
    FrameView held = Tick();
    EXPECT_TRUE(held.held[0]);
    EXPECT_FALSE(held.down[0]);
    FrameView again = Tick();
    EXPECT_TRUE(again.down[0]);
}

TEST_F(TouchRoadTest, AccelerationIsTurnedByTheOrientationTheShellApplied)
{
    // These settings must be in place before Start, which launches the shell and with it the
    // sensor.
    GetShellPlayerSettings().accelerometerFrequency = 60;
    GetShellPlayerSettings().defaultScreenOrientation = 4;
    // Paused, the sensor makes no periodic samples of its own that could replace the queued one
    // before it is read.
    SetSimulatedAccelerometerPaused(true);
    Start();
    ASSERT_TRUE(IsSimulatedAccelerometerRunning());
    struct Case
    {
        int orientation;
        float x;
        float y;
    };
    // The sample is (1, 0). Orientation 3 turns (x, y) into (-y, x) and gives (0, 1); 2 negates
    // both; 4 gives (y, -x), so (0, -1); 1 leaves it as it is.
    const Case cases[] = {{3, 0.0f, 1.0f}, {2, -1.0f, 0.0f}, {4, 0.0f, -1.0f}, {1, 1.0f, 0.0f}};
    double time = 1.0;
    for (const Case& c : cases)
    {
        SetDeviceOrientation(c.orientation);
        ASSERT_EQ(GetShellOrientation(), c.orientation);
        // The time grows with each sample, as it would from a real sensor.
        QueueSimulatedAccelerometerSample({1.0f, 0.0f, 0.5f, time += 0.1});
        ASSERT_TRUE(WaitForSimulatedAccelerometerQueue());
        float x = 0, y = 0, z = 0;
        GetAcceleration(x, y, z);
        EXPECT_FLOAT_EQ(x, c.x) << c.orientation;
        EXPECT_FLOAT_EQ(y, c.y) << c.orientation;
        EXPECT_FLOAT_EQ(z, 0.5f) << c.orientation;
    }
    // With compensation off the raw x of 1 must come through, although orientation 3 would
    // otherwise turn it into 0.
    SetCompensateSensors(false);
    SetDeviceOrientation(3);
    QueueSimulatedAccelerometerSample({1.0f, 0.0f, 0.5f, time += 0.1});
    ASSERT_TRUE(WaitForSimulatedAccelerometerQueue());
    float x = 0, y = 0, z = 0;
    GetAcceleration(x, y, z);
    EXPECT_FLOAT_EQ(x, 1.0f);
    SetCompensateSensors(true);
}

TEST_F(TouchRoadTest, SensorValuesReadWhileTheSensorThreadTurnsThemArriveWhole)
{
    // Periodic samples while the shell rotates and compensation is switched; a second thread reads
    // what scripts read. Every acceleration set is (k, 2k, 3k): turned by an orientation the pair
    // is (±k, ±2k) or (±2k, ±k), and a read that mixed two samples shows another pair.
    auto whole = [](float x, float y, float z) {
        // Turning never changes z, so k can be recovered from it. The values are small whole
        // numbers, which floats hold exactly, so comparing with == is sound. For example (-4, 2,
        // 6) gives k = 2 and passes, while (1, 4, 6) mixes two samples and fails.
        const float k = z / 3.0f;
        return k >= 1.0f && ((std::fabs(x) == k && std::fabs(y) == 2 * k) || (std::fabs(x) == 2 * k && std::fabs(y) == k));
    };
    auto reading = [](float k) {
        SimulatedMotionReadings readings;
        readings.rotationRate[0] = k;
        readings.rotationRate[1] = 2 * k;
        readings.rotationRate[2] = 3 * k;
        return readings;
    };
    SetSimulatedAcceleration(1.0f, 2.0f, 3.0f);
    SetSimulatedMotionReadings(reading(1.0f));
    // At 1000 samples a second the sensor thread writes far more often than frames run, which
    // makes an overlap with the reader likely.
    GetShellPlayerSettings().accelerometerFrequency = 1000;
    Start();
    ASSERT_TRUE(IsSimulatedAccelerometerRunning());

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> wholeReads{0};
    // From here to the join no fatal assertion may return from the test: destroying a thread that
    // is still joinable ends the process. The reader therefore only counts, and the results are
    // checked after the join.
    std::thread reader([&] {
        while (!done.load())
        {
            float x = 0, y = 0, z = 0;
            GetAcceleration(x, y, z);
            if (z != 0.0f) // nothing arrived yet
                (whole(x, y, z) ? wholeReads : torn)++;
            const int count = GetAccelerationEventCount();
            for (int i = 0; i < count; ++i)
            {
                AccelerationEvent event;
                if (GetAccelerationEvent(i, event)) // the list may start again meanwhile
                    (whole(event.x, event.y, event.z) ? wholeReads : torn)++;
            }
            const SimulatedMotionReadings readings = GetSimulatedMotionReadings();
            // These readings are not turned, but (k, 2k, 3k) is one of the accepted forms, so the
            // same check serves.
            if (!whole(readings.rotationRate[0], readings.rotationRate[1], readings.rotationRate[2]))
                torn++;
        }
    });
    for (int k = 1; k <= 120; ++k)
    {
        const float v = float(k);
        SetSimulatedAcceleration(v, 2 * v, 3 * v);
        SetSimulatedMotionReadings(reading(v));
        // The orientation cycles as the loop runs: k = 10 gives 2, 20 gives 3, 30 gives 4 and 40
        // gives 1 again.
        if (k % 10 == 0)
            SetDeviceOrientation(1 + (k / 10) % 4);
        if (k % 25 == 0)
            SetCompensateSensors(!GetCompensateSensors());
        // Each tick also begins a new input frame, which makes the acceleration list start again
        // while the reader walks through it.
        Tick();
    }
    // At least one periodic sample of the last value arrives.
    for (int wait = 0; wait < 2000; ++wait)
    {
        // The last value set has z = 3 × 120 = 360, whatever the orientation. The wait is bounded,
        // at 2000 sleeps of a millisecond, so a lost sample fails the check below instead of
        // hanging.
        float x = 0, y = 0, z = 0;
        GetAcceleration(x, y, z);
        if (z == 360.0f)
            break;
        Thread::Sleep(0.001);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(wholeReads.load(), 0);
    float x = 0, y = 0, z = 0;
    GetAcceleration(x, y, z);
    EXPECT_EQ(z, 360.0f);
    SetCompensateSensors(true);
    SetSimulatedMotionReadings(SimulatedMotionReadings());
    SetSimulatedAcceleration(0.0f, 0.0f, -1.0f);
}

// Without a shell or managers: the fallback record before the input manager is loaded, the
// sensor thread's queue, and the compensation rules.
class TouchInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateScreenManager();
        // The screen has the same size as the view passed to ProcessTouchEvents, so one point maps
        // to one pixel.
        GetScreenManager().SetPhysicalSize(320, 480);
        SetTouchInputOrientationSource(nullptr);
        InitTouchInput();
    }
    void TearDown() override
    {
        // The sensor thread delivers into the touch input, so it is stopped before that state is
        // shut down.
        ReleaseMotionSensors();
        ShutdownTouchInput();
        SetTouchInputOrientationSource(nullptr);
        SetCompensateSensors(true);
        ReleaseScreenManager();
    }
    // Previous and current places are the same, so the event carries no movement. It goes straight
    // to the touch slots, without the post and pump of the launched shell.
    void Event(uint64_t id, int phase, float x, float y, double time, std::vector<uint64_t> alsoDown = {})
    {
        source.Touch(id, phase, x, kViewHeight - y, x, kViewHeight - y, 1, time);
        for (uint64_t other : alsoDown)
            source.AlsoDown(other);
        ProcessTouchEvents(source.Take(), kViewWidth, kViewHeight);
    }
    // Advancing the slots first feeds the emulated mouse; the fallback input frame is closed after
    // that.
    void Frame()
    {
        AdvanceTouchFrame();
        EndFallbackInputFrame();
    }

    ScriptedTouchSource source;
};

TEST_F(TouchInputTest, BeforeTheInputManagerIsLoadedTheShellKeepsTheMouseState)
{
    // With a manager loaded the mouse state would go there, so this precondition is what makes the
    // fallback record the thing under test.
    ASSERT_EQ(GetInputManagerPtr(), nullptr);
    uint64_t a = source.NewTouch(), b = source.NewTouch();
    Event(a, 0, 100, 100, 1.0);
    Event(b, 0, 300, 100, 1.0, {a});
    Frame();
    float x = 0, y = 0;
    GetFallbackMousePosition(x, y);
    EXPECT_FLOAT_EQ(x, 200.0f);
    EXPECT_FLOAT_EQ(y, 100.0f);
    EXPECT_TRUE(IsFallbackKeyPressed(kMouse0));
    EXPECT_TRUE(IsFallbackKeyPressed(kMouse0 + 1));
    EXPECT_FALSE(IsFallbackKeyPressed(kMouse0 + 2));
    Event(b, 3, 300, 100, 1.1, {a});
    Frame();
    EXPECT_FALSE(IsFallbackKeyPressed(kMouse0 + 1));
}

TEST_F(TouchInputTest, AccelerationFromTheSensorThreadIsTurnedByOrientationWithTimeDeltas)
{
    // A fixed source stands in for the shell's orientation. Under 3 the pair (x, y) becomes (-y,
    // x): (1, 0) turns into (0, 1), and (0, 1) into (-1, 0).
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
    // An index equal to the count is refused. The call must also leave its output alone, since the
    // values in second are checked afterwards.
    EXPECT_FALSE(GetAccelerationEvent(2, second));
    EXPECT_FLOAT_EQ(first.x, 0.0f);
    EXPECT_FLOAT_EQ(first.y, 1.0f);
    // The first sample has no earlier one to measure from, so its delta is 0; the second has 1.25
    // - 1.0 = 0.25.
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
    // Only the list starts again. The delta is still taken from the last sample of the earlier
    // frame: 1.5 - 1.25 = 0.25.
    EXPECT_FLOAT_EQ(first.timeDelta, 0.25f);
    float x = 0, y = 0, z = 0;
    GetAcceleration(x, y, z);
    EXPECT_FLOAT_EQ(z, -1.0f);
    SetSimulatedAccelerometerPaused(false);
}

// exit() while the producer runs (as the display library ends the process when its connection
// breaks) ends with that status: the producer is stopped first, its queue and thread intact.
TEST_F(TouchInputTest, ExitWhileTheSensorThreadRunsEndsWithItsStatus)
{
    // This style runs the test program afresh for the child process. A plain fork would carry over
    // only the calling thread, which is a poor start for a test about threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The producer is kept busy with 100 queued samples and a short sleep before the exit. A crash
    // or abort during shutdown would end the child by a signal and not with status 3.
    EXPECT_EXIT(
        {
            StartMotionSensors(1000);
            for (int i = 0; i < 100; ++i)
                QueueSimulatedAccelerometerSample({0.0f, 0.0f, -1.0f, 1.0 + i});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(TouchInputTest, SensorCompensationAndGyroInterval)
{
    struct Case
    {
        int orientation;
        MotionVector expected;
    };
    // Turns are about the z axis, so z stays 3 throughout. Orientation 5 is left unturned, as 1
    // is.
    const Case cases[] = {{1, {1, 2, 3}}, {2, {-1, -2, 3}}, {3, {-2, 1, 3}}, {4, {2, -1, 3}}, {5, {1, 2, 3}}};
    for (const Case& c : cases)
    {
        MotionVector v = CompensateVector({1, 2, 3}, c.orientation);
        EXPECT_EQ(v.x, c.expected.x) << c.orientation;
        EXPECT_EQ(v.y, c.expected.y) << c.orientation;
        EXPECT_EQ(v.z, c.expected.z) << c.orientation;
    }
    // Orientation 2 is a half turn about z. As a quaternion that is z = sin(90°) = 1 and w =
    // cos(90°) = 0, starting from the identity.
    MotionQuaternion q = CompensateAttitude({0, 0, 0, 1}, 2);
    EXPECT_FLOAT_EQ(q.z, 1.0f);
    EXPECT_FLOAT_EQ(q.w, 0.0f);

    // Without a motion manager nothing is stored: 0 in a fresh process, else what the last
    // manager was given (a run of this case before in the process set 1).
    const float stored = GetGyroUpdateInterval();
    EXPECT_TRUE(stored == 0.0f || stored == 1.0f) << stored;
    SetGyroUpdateInterval(0.5f);
    EXPECT_EQ(GetGyroUpdateInterval(), stored);
    // A frequency of 0 starts the motion manager without the accelerometer, so the interval can
    // now be stored.
    StartMotionSensors(0);
    EXPECT_FALSE(IsSimulatedAccelerometerRunning());
    // Intervals are clamped to the range from 1/60 second to 1 second: 0.001 becomes 0.016666668,
    // and 5 becomes 1.
    SetGyroUpdateInterval(0.001f);
    EXPECT_FLOAT_EQ(GetGyroUpdateInterval(), 0.016666668f);
    SetGyroUpdateInterval(5.0f);
    EXPECT_FLOAT_EQ(GetGyroUpdateInterval(), 1.0f);
    SampleMotion();
    EXPECT_EQ(GetAttitude().w, 1.0f);
}
// The window's mouse through the shell's own translation: the left button is finger 0's one touch;
// the right button and motion with no button down are no touch at all.
TEST(ShellMouseTranslation, TheLeftButtonIsOneTouchOtherButtonsAndBareMotionNone)
{
    // Events left over from earlier tests in the process are dropped first.
    ClearPostedShellEvents();
    // The event is zeroed before its fields are set, so the ones not named here have a known
    // value. The parameter which is the button number, not the mouse device that SDL's own field
    // of that name holds.
    auto button = [](Uint32 type, Uint8 which, int x, int y) {
        SDL_Event sdl = {};
        sdl.type = type;
        sdl.button.button = which;
        sdl.button.x = x;
        sdl.button.y = y;
        sdl.button.timestamp = 1000;
        return sdl;
    };
    auto motion = [](int x, int y) {
        SDL_Event sdl = {};
        sdl.type = SDL_MOUSEMOTION;
        sdl.motion.x = x;
        sdl.motion.y = y;
        sdl.motion.timestamp = 1010;
        return sdl;
    };
    // The steps share the translator's state and must run in this order. Motion while only the
    // right button is down gives nothing, and the motion after the left button is released shows
    // that the touch has ended.
    const struct
    {
        SDL_Event sdl;
        int phase; // of the one touch translated; -1: nothing
    } kSteps[] = {
        {motion(5, 5), -1},
        {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 20, 30), -1},
        {motion(25, 35), -1},
        {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 25, 35), -1},
        {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 50), kShellTouchBegan},
        {motion(60, 70), kShellTouchMoved},
        {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 60, 70), kShellTouchEnded},
        {motion(80, 90), -1},
    };
    uint64_t identity = 0;
    for (size_t i = 0; i < sizeof(kSteps) / sizeof(kSteps[0]); ++i)
    {
        std::vector<ShellEvent> events;
        TranslateShellEvent(kSteps[i].sdl, events);
        if (kSteps[i].phase < 0)
        {
            EXPECT_TRUE(events.empty()) << "step " << i;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << "step " << i;
        ASSERT_EQ(events[0].type, kShellEventTouches);
        ASSERT_EQ(events[0].touches.touches.size(), 1u) << "step " << i;
        const ShellTouch& touch = events[0].touches.touches[0];
        EXPECT_EQ(touch.phase, kSteps[i].phase) << "step " << i;
        // 0 marks that no touch has been seen yet; the check after the loop makes sure that a real
        // identity was found.
        if (identity == 0)
            identity = touch.identity;
        EXPECT_EQ(touch.identity, identity) << "one touch, step " << i;
    }
    EXPECT_NE(identity, 0u);
}
} // namespace
