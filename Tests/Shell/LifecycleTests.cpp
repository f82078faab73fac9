/*
 * Runs the shell's application life cycle against a test engine that records its calls: start,
 * frames, pause and resume, quit, termination, rotation and surface rebuilds. A test either calls
 * Launch and then RepaintDisplayLink for each tick, or lets RunApplication do the launch, the
 * ticks and the clean-up. Results are read from the engine's call list, the present count, the
 * console text and the requested exit status. The launch itself renders two frames, so playerLoop
 * counts start at 2 and not at 0. Tests with several cases call TearDown and SetUp between them to
 * get a new shell, and frame pacing runs on a fake clock.
 */
#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Tests/Shell/ShellTestSupport.h"

#include <csignal>

namespace
{
typedef ShellTest ShellLifecycleTest;

size_t Find(const std::string& text, const char* line)
{
    return text.find(line);
}

TEST_F(ShellLifecycleTest, StartPrintsTheShellLinesAndRunsTheEngineStartAndTwoFramesBeforeTheFirstTick)
{
    Launch();
    // The whole list is compared, so an extra call or a change of order fails as well as a missing
    // one.
    const std::vector<std::string> expected = {"initScripting", "initEngineNoGraphics", "initEngineGraphics", "loadFirstScene",
                                               "playerLoop", "playerLoop"};
    EXPECT_EQ(Engine().calls, expected);
    // The two frames of the launch are not ticks of the display link.
    EXPECT_EQ(controller->GetTickCount(), 0);
    EXPECT_EQ(MainPresentCount(), 2);
    std::string text = console->Text();
    size_t launched = Find(text, "-> applicationDidFinishLaunching()\n");
    size_t device = Find(text, "Creating OpenGLES2.0 graphics device");
    // A missing line gives npos, the largest size_t, which would pass as the later of the two, so
    // both must be found before their order is compared.
    ASSERT_NE(launched, std::string::npos);
    ASSERT_NE(device, std::string::npos);
    EXPECT_LT(launched, device);
    EXPECT_TRUE(GetShellState().runLoopReady);
    EXPECT_TRUE(GetShellState().surfaceCreated);

    controller->RepaintDisplayLink();
    EXPECT_EQ(Engine().Count("playerLoop"), 3);
    EXPECT_EQ(MainPresentCount(), 3);
}

TEST_F(ShellLifecycleTest, FrameIntervalFollowsTheTargetFrameRate)
{
    struct Case
    {
        int rate;
        int atStart;
        int later;
    };
    // The interval is 60 divided by the rate in whole numbers and at least 1: 20 gives 3, 45 gives
    // 1, and 100 also gives 1. Without a positive rate it is 2 at the start and 1 when set later.
    const Case cases[] = {{0, 2, 1}, {60, 1, 1}, {45, 1, 1}, {100, 1, 1}, {30, 2, 2}, {20, 3, 3}, {-5, 2, 1}};
    for (const Case& c : cases)
    {
        SetTargetFrameRate(c.rate);
        EXPECT_EQ(FrameIntervalAtStart(), c.atStart) << c.rate;
        EXPECT_EQ(controller->GetDisplayLink().GetFrameInterval(), c.later) << c.rate;
    }
    SetTargetFrameRate(0);
    Launch();
    // The launch used the value for the start, 2, although the setter had already put the link at
    // 1.
    EXPECT_EQ(controller->GetDisplayLink().GetFrameInterval(), 2);
    // The scripts' setter re-times the running display link.
    SetTargetFrameRate(0);
    EXPECT_EQ(controller->GetDisplayLink().GetFrameInterval(), 1);
}

TEST_F(ShellLifecycleTest, ResignActiveStopsFramesAndPresentsBecomeActiveResumes)
{
    Launch();
    int presents = MainPresentCount();
    controller->applicationWillResignActive();
    EXPECT_EQ(Engine().pauseState, 2);
    EXPECT_EQ(Engine().Count("synchronizePreferences"), 1);
    // Neither a tick nor a direct repaint may render while resigned, so the count stays at the two
    // frames of the launch.
    controller->RepaintDisplayLink();
    controller->Repaint();
    // The device's present while resigned does not reach the screen either.
    PresentMainDisplay();
    EXPECT_EQ(Engine().Count("playerLoop"), 2);
    EXPECT_EQ(MainPresentCount(), presents);

    controller->applicationDidBecomeActive();
    EXPECT_EQ(Engine().pauseState, 0);
    controller->RepaintDisplayLink();
    EXPECT_EQ(Engine().Count("playerLoop"), 3);
    EXPECT_EQ(MainPresentCount(), presents + 1);
    std::string text = console->Text();
    EXPECT_LT(Find(text, "-> applicationWillResignActive()\n"), Find(text, "-> applicationDidBecomeActive()\n"));
}

TEST_F(ShellLifecycleTest, TerminateRunsTheEngineCleanUpOnce)
{
    Launch();
    controller->applicationWillTerminate();
    // The second call must find the clean-up already done; both engine steps are still counted
    // once.
    controller->applicationWillTerminate();
    EXPECT_EQ(Engine().Count("playerCleanup"), 1);
    EXPECT_EQ(Engine().Count("shutdownCallbacks"), 1);
    EXPECT_TRUE(IsProcessExitRequested());
    EXPECT_EQ(GetProcessExitStatus(), 0);
    EXPECT_NE(console->Text().find("-> applicationWillTerminate()\n"), std::string::npos);
}

TEST_F(ShellLifecycleTest, QuitRequestEndsWithStatusZeroAfterTheFrameAndCleanUp)
{
    Launch();
    // The engine's request is looked at in the tick below, after its frame has run.
    Engine().quitRequested = true;
    controller->RepaintDisplayLink();
    EXPECT_TRUE(IsProcessExitRequested());
    EXPECT_EQ(GetProcessExitStatus(), 0);
    const std::vector<std::string>& calls = Engine().calls;
    // Without three entries the subtractions below would wrap around and index far outside the
    // list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], "playerLoop");
    EXPECT_EQ(calls[calls.size() - 2], "playerCleanup");
    EXPECT_EQ(calls.back(), "shutdownCallbacks");
    // No frame after the quit.
    controller->RepaintDisplayLink();
    // Two frames from the launch and the one in which the quit was seen.
    EXPECT_EQ(Engine().Count("playerLoop"), 3);
}

TEST_F(ShellLifecycleTest, AQuitAfterAScriptSetTheExitStatusEndsWithIt)
{
    Launch();
    // The status is stored ahead of the quit, and the quit must end with it and not reset it to 0.
    SetQuitExitStatus(1);
    Engine().quitRequested = true;
    controller->RepaintDisplayLink();
    EXPECT_TRUE(IsProcessExitRequested());
    EXPECT_EQ(GetProcessExitStatus(), 1);
    EXPECT_EQ(Engine().Count("playerCleanup"), 1);
}

TEST_F(ShellLifecycleTest, StartUpFailurePrintsItsLineAndExitsWithStatusOne)
{
    struct Case
    {
        const char* step;
        const char* line;
    };
    // The lines are matched letter by letter as the shell prints them, with their three leading
    // spaces.
    const Case cases[] = {{"initScripting", "   mono intialization failed\n"},
                          {"initEngineNoGraphics", "   engine intialization failed\n"},
                          {"initEngineGraphics", "   gfx intialization failed\n"}};
    for (const Case& c : cases)
    {
        // The fixture has already been set up once for this test, so it is taken down before each
        // case. This also clears the failure and the exit status of the case before.
        TearDown();
        SetUp();
        // Names the start step that the test engine reports as failed.
        Engine().failStep = c.step;
        Launch();
        EXPECT_TRUE(IsProcessExitRequested()) << c.step;
        EXPECT_EQ(GetProcessExitStatus(), 1) << c.step;
        EXPECT_NE(console->Text().find(c.line), std::string::npos) << c.step;
        // A failed start must not reach even the two frames of the launch.
        EXPECT_EQ(Engine().Count("playerLoop"), 0) << c.step;
    }
}

TEST_F(ShellLifecycleTest, GraphicsDeviceFailurePrintsItsLine)
{
    // Neither API is wanted: no context, no surface, no device.
    GetShellPlayerSettings().targetGlesGraphics = 7;
    // The setting has to be in place by now, because the launch is what creates the context and
    // the device.
    Launch();
    EXPECT_EQ(GetProcessExitStatus(), 1);
    EXPECT_NE(console->Text().find("   gfx device intialization failed\n"), std::string::npos);
    EXPECT_NE(console->Text().find("Could not create a GL context for the rendering surface"), std::string::npos);
}

TEST_F(ShellLifecycleTest, ApplicationLoopTurnsEventsIntoLifeCycleCallsAndEndsAfterTheFrameLimit)
{
    ShellEvent lost;
    lost.type = kShellEventFocusLost;
    ShellEvent gained;
    gained.type = kShellEventFocusGained;
    // Both events wait in the queue until RunApplication has launched the shell and starts to read
    // them.
    PostShellEvent(lost);
    PostShellEvent(gained);
    ApplicationOptions options;
    // The limit counts ticks, so with the two frames of the launch the engine runs 3 + 2 = 5
    // frames.
    options.maxFrames = 3;
    options.paced = false;
    // The engine's clean-up also runs when the frame limit ends the loop, without any quit
    // request.
    EXPECT_EQ(RunApplication(*controller, options), 0);
    EXPECT_EQ(controller->GetTickCount(), 3);
    EXPECT_EQ(Engine().Count("pause"), 1);
    EXPECT_EQ(Engine().Count("resume"), 1);
    EXPECT_EQ(Engine().Count("playerLoop"), 5);
    EXPECT_EQ(Engine().Count("playerCleanup"), 1);
}

// A clock the frame timer reads and sleeps on: a sleep moves it to the wake-up time at once.
double gFakeSeconds = 0.0;
// Counts each call of the clock's sleep, so a test can tell a tick that came without waiting from
// one that waited.
int gFakeSleeps = 0;
const ShellFrameTimer::Clock kFakeClock = {[] { return gFakeSeconds; },
                                           [](double until) {
                                               ++gFakeSleeps;
                                               // A wake-up time already past leaves the clock
                                               // alone, so fake time never runs backwards here.
                                               if (until > gFakeSeconds)
                                                   gFakeSeconds = until;
                                           }};

TEST_F(ShellLifecycleTest, PacedTicksAtAFrameIntervalTakeThatManySixtiethsOfASecondEach)
{
    struct Case
    {
        int targetFrameRate;
        int interval;
    };
    const int kTicks = 30;
    // Rate 0 stands for the interval of 2 used at the start, as RunApplication does the launch
    // itself.
    for (const Case& c : {Case{60, 1}, Case{0, 2}, Case{20, 3}})
    {
        TearDown();
        SetUp();
        SetTargetFrameRate(c.targetFrameRate);
        gFakeSeconds = 1000.0;
        gFakeSleeps = 0;
        // The clock is exchanged before the loop starts; otherwise the first ticks would be timed
        // by real time.
        controller->GetDisplayLink().SetClock(&kFakeClock);
        ApplicationOptions options;
        options.maxFrames = kTicks;
        EXPECT_EQ(RunApplication(*controller, options), 0);
        EXPECT_EQ(controller->GetDisplayLink().GetFrameInterval(), c.interval);
        EXPECT_EQ(controller->GetTickCount(), kTicks);
        // The first tick comes at once, each later one a period after the one before: the pause
        // around each frame keeps the phase.
        EXPECT_NEAR(gFakeSeconds - 1000.0, (kTicks - 1) * c.interval / 60.0, 1e-9) << c.targetFrameRate;
        // 30 ticks have 29 waits between them. At an interval of 2 that makes 29 * 2 / 60, about
        // 0.967 seconds, with one sleep for each wait.
        EXPECT_EQ(gFakeSleeps, kTicks - 1) << c.targetFrameRate;
    }
    SetTargetFrameRate(0);
}

TEST_F(ShellLifecycleTest, ALateFrameOrAPauseDeliversOneTickAtOnceAndThenKeepsThePeriod)
{
    Launch();
    ShellFrameTimer& timer = controller->GetDisplayLink();
    timer.SetClock(&kFakeClock);
    timer.SetPaced(true);
    // The interval is set by hand, so the period of 2 / 60 seconds does not depend on what the
    // launch chose.
    timer.SetFrameInterval(2);
    const double period = 2 / 60.0;
    gFakeSeconds = 50.0;
    ASSERT_TRUE(timer.WaitForTick());
    controller->RepaintDisplayLink();
    // The frame took three periods: the next tick is due at once, the one after a period later.
    gFakeSeconds += 3 * period;
    const double late = gFakeSeconds;
    ASSERT_TRUE(timer.WaitForTick());
    // The clock moves only by sleeping, so an unchanged time proves that the timer did not wait.
    EXPECT_DOUBLE_EQ(gFakeSeconds, late);
    controller->RepaintDisplayLink();
    // The periods missed are dropped and not made up for. The late tick came at 50.1, so this one
    // is due at about 50.133.
    ASSERT_TRUE(timer.WaitForTick());
    EXPECT_NEAR(gFakeSeconds, late + period, 1e-9);

    // Paused, no tick; after a long pause one at once, then the period again.
    timer.Pause();
    EXPECT_FALSE(timer.WaitForTick());
    // Ten seconds are 300 periods, yet only one tick follows at once after Resume.
    gFakeSeconds += 10.0;
    timer.Resume();
    const double resumed = gFakeSeconds;
    ASSERT_TRUE(timer.WaitForTick());
    EXPECT_DOUBLE_EQ(gFakeSeconds, resumed);
    ASSERT_TRUE(timer.WaitForTick());
    EXPECT_NEAR(gFakeSeconds, resumed + period, 1e-9);
}

TEST_F(ShellLifecycleTest, AnOwnRateTicksAtItsPeriodAndNoRateTicksAtOnce)
{
    // This timer belongs to no controller, so no launch or target frame rate changes its interval.
    ShellFrameTimer timer;
    timer.SetClock(&kFakeClock);
    // An interval of 2 would give ticks 33.3 ms apart, which matches no row below, so a rate that
    // fell back on it would fail.
    timer.SetFrameInterval(2);
    struct Case
    {
        double rate;
        double period;
    };
    // Above the 60 refreshes a second, and below: either way the interval is not used.
    for (const Case& c : {Case{1000.0, 0.001}, Case{200.0, 0.005}, Case{24.0, 1.0 / 24.0}, Case{-1.0, 0.0}, Case{0.0, 0.0}})
    {
        timer.SetOwnRate(c.rate);
        gFakeSeconds = 10.0;
        ASSERT_TRUE(timer.WaitForTick());
        // The first tick only sets the starting point, and the ten after it are measured: at a
        // rate of 24 they take 10 / 24, about 0.417 seconds.
        const double first = gFakeSeconds;
        gFakeSleeps = 0;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(timer.WaitForTick());
        EXPECT_NEAR(gFakeSeconds - first, 10 * c.period, 1e-9) << c.rate;
        // A rate of zero or less must not call the sleep at all, not even with a time already
        // reached.
        EXPECT_EQ(gFakeSleeps, c.period > 0.0 ? 10 : 0) << c.rate;
    }
    // Frames longer than the rate's period (9 ms at 1000 a second): no wait at all.
    timer.SetOwnRate(1000.0);
    gFakeSeconds = 20.0;
    ASSERT_TRUE(timer.WaitForTick());
    gFakeSleeps = 0;
    for (int i = 0; i < 10; ++i)
    {
        gFakeSeconds += 0.009;
        const double before = gFakeSeconds;
        ASSERT_TRUE(timer.WaitForTick());
        EXPECT_DOUBLE_EQ(gFakeSeconds, before);
    }
    // Each frame overran by 8 ms, and the delay neither builds up nor leads to a sleep later.
    EXPECT_EQ(gFakeSleeps, 0);
    // Back to the display's refreshes: a tick every interval.
    timer.FollowRefreshes();
    // The interval of 2 set at the beginning was kept while the timer had its own rate, so it
    // applies again without being set anew.
    EXPECT_FALSE(timer.HasOwnRate());
    EXPECT_NEAR(timer.GetTickPeriod(), 2 / 60.0, 1e-12);
}

TEST_F(ShellLifecycleTest, WindowCloseAndTerminationSignalTerminateWithCleanUp)
{
    ShellEvent close;
    close.type = kShellEventClose;
    PostShellEvent(close);
    ApplicationOptions options;
    // There is no frame limit here, so only the close event, and later the signal, ends the loop.
    options.paced = false;
    EXPECT_EQ(RunApplication(*controller, options), 0);
    EXPECT_EQ(Engine().Count("playerCleanup"), 1);

    TearDown();
    SetUp();
    // The handler must be installed before the signal is raised, as the default action of SIGTERM
    // would end the test process.
    InstallTerminationSignalHandler();
    // raise returns only after the handler has run, so the request can be checked on the next
    // line.
    raise(SIGTERM);
    EXPECT_TRUE(IsTerminationRequested());
    EXPECT_EQ(RunApplication(*controller, options), 0);
    EXPECT_EQ(Engine().Count("playerCleanup"), 1);
    // The run takes the request back; if it stayed set, the next run in this process would end as
    // well.
    EXPECT_FALSE(IsTerminationRequested());
}

TEST_F(ShellLifecycleTest, ChangingAntiAliasingOrSizeRebuildsTheSurfaceWithOneUnpresentedFrame)
{
    Launch();
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    ASSERT_EQ(main->surface.msaaFB, 0u);
    // Later counts are compared with these, so the frames of the launch do not matter.
    int loops = Engine().Count("playerLoop");
    int presents = MainPresentCount();

    Engine().antiAliasing = 4;
    controller->RepaintDisplayLink();
    EXPECT_EQ(main->surface.msaaSamples, 4);
    EXPECT_NE(main->surface.msaaFB, 0u);
    // The extra frame after the rebuild and the tick's own frame; only the latter presents.
    EXPECT_EQ(Engine().Count("playerLoop"), loops + 2);
    EXPECT_EQ(MainPresentCount(), presents + 1);

    // Without this capability only the physical size is accepted, and the request below would be
    // refused.
    gGraphicsCaps.npotRenderTextureLevel = 1;
    // The request is given as 240 by 160 but arrives as 160 by 240, because the size is ordered
    // for the upright orientation. Update changes only the screen manager; the surface follows in
    // the next tick.
    GetScreenManager().RequestResolution(240, 160, true, -1);
    GetScreenManager().Update();
    controller->RepaintDisplayLink();
    EXPECT_EQ(main->surface.targetW, 160u);
    EXPECT_EQ(main->surface.targetH, 240u);
    // The target is now smaller than the 320 by 480 screen, so rendering goes to a framebuffer of
    // its own.
    EXPECT_NE(main->surface.targetFB, 0u);
    EXPECT_EQ(Engine().Count("playerLoop"), loops + 4);
    EXPECT_EQ(MainPresentCount(), presents + 2);

    // A further frame with nothing changed rebuilds nothing.
    controller->RepaintDisplayLink();
    // Four frames came from the two rebuilding ticks, and this tick adds only its own.
    EXPECT_EQ(Engine().Count("playerLoop"), loops + 5);
}

TEST_F(ShellLifecycleTest, TargetResolutionChoosesTheRenderSize)
{
    struct Case
    {
        const char* model;
        int targetResolution;
        unsigned width;
        unsigned height;
    };
    // Setting 3 scales the 320 by 480 screen by a factor that depends on the model: 0.5 for
    // "iPad1,1", 0.6 for "iPhone3,1" and 0.75 for "iPod1,1". Setting 4 gives 0.75 for "iPhone3,1"
    // and the full size for "iPod1,1". In their rows 5 and 0 give the screen's size, while 6 and 7
    // give 640 by 960 and 768 by 1024, larger than the screen.
    const Case cases[] = {
        {"iPad1,1", 3, 160, 240}, {"iPhone3,1", 3, 192, 288}, {"iPod1,1", 3, 240, 360}, {"iPhone3,1", 4, 240, 360},
        {"iPod1,1", 4, 320, 480}, {"iPod1,1", 5, 320, 480},   {"iPod1,1", 6, 640, 960},   {"iPad1,1", 7, 768, 1024},
        {"x86_64", 0, 320, 480},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        // Model and setting go in after SetUp and before Launch, since the launch chooses the
        // render size from them.
        SetHardwareModel(c.model);
        GetShellPlayerSettings().targetResolution = c.targetResolution;
        Launch();
        const IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
        EXPECT_EQ(surface.targetW, c.width) << c.model << " " << c.targetResolution;
        EXPECT_EQ(surface.targetH, c.height) << c.model << " " << c.targetResolution;
        // The system size stays that of the screen; only the target size follows the setting.
        EXPECT_EQ(surface.systemW, 320u);
        EXPECT_EQ(GetScreenManager().GetWidth(), static_cast<int>(c.width));
        // A separate target framebuffer exists exactly when the render size differs from the
        // screen. Comparing the width is enough, as the rows with a width of 320 also have a
        // height of 480.
        EXPECT_EQ(surface.targetFB != 0, c.width != 320u);
    }
}

TEST_F(ShellLifecycleTest, DeviceRotationUnderAutorotationRebuildsTheSurfaceAndRendersAtOnce)
{
    // Set before the launch, this lets the shell follow the device, so SetDeviceOrientation below
    // turns it without any request from a script.
    GetShellPlayerSettings().defaultScreenOrientation = 4;
    std::vector<std::string> notifications;
    // The observer pointer is the list itself, so the callback needs no capture and adds each name
    // in the order of arrival.
    auto record = [](void* observer, const char* name, void*, const void*) { static_cast<std::vector<std::string>*>(observer)->push_back(name); };
    AddShellObserver(&notifications, "kIlvarViewWillRotate", record);
    AddShellObserver(&notifications, "kIlvarViewDidRotate", record);
    Launch();
    int loops = Engine().Count("playerLoop");
    SetDeviceOrientation(3);
    // The observer is the address of a local list, so it has to be removed before the test
    // returns.
    RemoveShellObserver(&notifications);

    EXPECT_EQ((std::vector<std::string>{"kIlvarViewWillRotate", "kIlvarViewDidRotate"}), notifications);
    EXPECT_EQ(GetShellOrientation(), 3);
    EXPECT_EQ(GetScreenManager().GetScreenOrientation(), 3);
    // The screen manager's size and the surface's system size must both turn from 320 by 480 to
    // 480 by 320.
    EXPECT_EQ(GetScreenManager().GetWidth(), 480);
    const IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
    EXPECT_EQ(surface.systemW, 480u);
    EXPECT_EQ(surface.systemH, 320u);
    // One frame from the rebuild and one right after the rotation, before any tick.
    EXPECT_EQ(Engine().Count("playerLoop"), loops + 2);
}

TEST_F(ShellLifecycleTest, RequestedLandscapeRotatesTheShellAtTheNextFrame)
{
    gGraphicsCaps.npotRenderTextureLevel = 1;
    Launch();
    // This only records the wish; the shell, its view and the surface turn in the tick that
    // follows.
    GetScreenManager().SetRequestedOrientation(4);
    controller->RepaintDisplayLink();
    EXPECT_EQ(GetShellOrientation(), 4);
    EXPECT_FLOAT_EQ(GetMainGLView()->GetBounds().width, 480.0f);
    const IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
    EXPECT_EQ(surface.systemW, 480u);
    EXPECT_EQ(surface.targetW, 480u);
    EXPECT_EQ(surface.targetH, 320u);
}
} // namespace
