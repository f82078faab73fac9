/*
 * Checks additional displays and the screen manager. The display tests launch the shell, connect
 * simulated screens and compare what DisplayManager, the script display list and the test engine
 * each report about the same change. A resolution asked for on a second screen waits for that
 * screen's present, while one for the main screen is handed to the screen manager and waits for
 * its Update. The screen manager tests launch no shell: their fixture creates the global manager
 * with a physical size of 320 by 480 and resets the global graphics capabilities around each test.
 */
#include "Classes/Ilvar/DisplayManager.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Tests/Shell/ShellTestSupport.h"

namespace
{
typedef ShellTest DisplayManagerTest;

TEST_F(DisplayManagerTest, ConnectingAndDisconnectingAScreenUpdatesTheScriptDisplayList)
{
    Launch();
    ASSERT_EQ(GetScriptDisplayList().size(), 1u);
    EXPECT_EQ(DisplayManager::Instance()->displayCount(), 1);

    ShellScreen* second = ConnectSimulatedScreen(200, 100, 1.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DisplayManager::Instance()->displayCount(), 2);
    ASSERT_EQ(GetScriptDisplayList().size(), 2u);
    EXPECT_EQ(GetScriptDisplayList()[1], second);

    // Its surface is made on first use and shares the main context's objects.
    int width = 0, height = 0;
    GetDisplaySystemSize(second, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    void* color = nullptr;
    void* depth = nullptr;
    GetDisplayRenderBuffers(second, &color, &depth);
    EXPECT_NE(color, nullptr);
    EXPECT_NE(depth, nullptr);
    DisplayManager::Instance()->presentAllButMain();
    EXPECT_EQ(second->presentCount, 1);

    DisconnectSimulatedScreen(second);
    EXPECT_EQ(DisplayManager::Instance()->displayCount(), 1);
    EXPECT_EQ(GetScriptDisplayList().size(), 1u);
    // The engine is told to detach once because the calls above gave this screen a surface; the
    // next test disconnects a screen without one and expects 0.
    EXPECT_EQ(Engine().detachCount, 1);
    // One entry for each count the engine was told: 1 at launch, 2 after connecting, 1 after
    // disconnecting.
    EXPECT_EQ(Engine().displayCounts, (std::vector<int>{1, 2, 1}));
}

TEST_F(DisplayManagerTest, DisconnectingAScreenWithoutSurfaceSkipsTheCameraCleanUp)
{
    Launch();
    ShellScreen* second = ConnectSimulatedScreen(200, 100, 1.0f);
    DisconnectSimulatedScreen(second);
    EXPECT_EQ(Engine().detachCount, 0);
    EXPECT_EQ(Engine().displayCounts, (std::vector<int>{1, 2, 1}));
    EXPECT_FALSE(IsDisplayAvailable(second));
}

TEST_F(DisplayManagerTest, TwoResolutionRequestsApplyTheLastAfterThePresent)
{
    Launch();
    ShellScreen* second = ConnectSimulatedScreen(200, 100, 1.0f);
    SetDisplayRenderingResolution(second, 100, 50);
    SetDisplayRenderingResolution(second, 50, 25);
    DisplayConnection* connection = DisplayManager::Instance()->display(second);
    // Both requests are only stored so far, so the surface still has the screen's own width of
    // 200.
    EXPECT_EQ(connection->surface.targetW, 200u);
    connection->present();
    EXPECT_EQ(connection->surface.targetW, 50u);
    EXPECT_EQ(connection->surface.targetH, 25u);
    // Presenting applied the stored size and cleared the flag, so a further present does not
    // rebuild the surface again.
    EXPECT_FALSE(connection->needRecreateSurface);
    EXPECT_FLOAT_EQ(connection->requestedRenderingSize[0], 50.0f);

    // The main display's request goes through the screen manager.
    SetDisplayRenderingResolution(GetMainShellScreen(), 160, 240);
    EXPECT_NE(console->Text().find("Requesting Resolution: 160x240\n"), std::string::npos);
    // The request is still pending here, because no Update has consumed it.
    EXPECT_EQ(GetScreenManager().GetRequestedWidth(), 160);
}

TEST_F(DisplayManagerTest, SecondInitializeIsAnAssertionAndKeepsTheManager)
{
    Launch();
    // The pointer is kept to show that the second call only logs its line and does not replace the
    // instance.
    DisplayManager* manager = DisplayManager::Instance();
    DisplayManager::Initialize();
    EXPECT_EQ(DisplayManager::Instance(), manager);
    EXPECT_NE(console->Text().find("[DisplayManager Initialize] called after creating handler"), std::string::npos);
}

// Gives each test a new global screen manager, with sizes other than the physical one allowed
// unless the test sets the capability back to 0.
class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gGraphicsCaps = GraphicsCaps();
        gGraphicsCaps.npotRenderTextureLevel = 1;
        CreateScreenManager();
        GetScreenManager().SetPhysicalSize(320, 480);
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        gGraphicsCaps = GraphicsCaps();
        // A timeout of -1 stops the screen from darkening for the whole process, so the default is
        // put back here.
        SetScreenCanDarken(true);
    }
};

TEST_F(ScreenManagerTest, SetResolutionOrdersTheSizeForTheOrientation)
{
    struct Case
    {
        int orientation;
        int width;
        int height;
    };
    // The same 480 by 320 request is turned to fit the orientation: 1 and 2 make it 320 by 480,
    // while 3 and 4 keep it as given.
    const Case cases[] = {{1, 320, 480}, {2, 320, 480}, {3, 480, 320}, {4, 480, 320}};
    for (const Case& c : cases)
    {
        ScreenManagerIPhone& screen = GetScreenManager();
        // The previous round changed the size, so each one starts again from the physical size.
        screen.SetPhysicalSize(320, 480);
        // The qualified name runs ScreenManager's own setter even where ScreenManagerIPhone has
        // one of its own, so the size is still 320 by 480 when SetResolution is called.
        screen.ScreenManager::SetScreenOrientation(c.orientation);
        EXPECT_TRUE(screen.SetResolution(480, 320, true, 0));
        EXPECT_EQ(screen.GetWidth(), c.width) << c.orientation;
        EXPECT_EQ(screen.GetHeight(), c.height) << c.orientation;
    }
    // Autorotation keeps the size.
    ScreenManagerIPhone& screen = GetScreenManager();
    screen.SetPhysicalSize(320, 480);
    screen.ScreenManager::SetScreenOrientation(5);
    // The call succeeds although the 100 by 200 it asks for is not applied.
    EXPECT_TRUE(screen.SetResolution(100, 200, true, 0));
    EXPECT_EQ(screen.GetWidth(), 320);
    EXPECT_EQ(screen.GetHeight(), 480);
}

TEST_F(ScreenManagerTest, WithoutNonPowerOfTwoRenderTexturesOnlyThePhysicalSizeIsAccepted)
{
    gGraphicsCaps.npotRenderTextureLevel = 0;
    ConsoleCapture console;
    ScreenManagerIPhone& screen = GetScreenManager();
    EXPECT_FALSE(screen.SetResolution(160, 240, true, 0));
    EXPECT_EQ(console.Text(), "NPOT RTs are not supported: ignoring SetResolution\n");
    EXPECT_EQ(screen.GetWidth(), 320);
    // The physical size still passes at level 0, so a caller can always ask for it.
    EXPECT_TRUE(screen.SetResolution(320, 480, true, 0));

    // A refused request is still consumed.
    screen.RequestResolution(160, 240, true, -1);
    screen.Update();
    // A width of -1 means that nothing is pending. If the refused request stayed, each later
    // Update would try it again.
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    EXPECT_EQ(screen.GetWidth(), 320);
}

TEST_F(ScreenManagerTest, TimeoutRefreshRateAndOrientationChanges)
{
    ScreenManagerIPhone& screen = GetScreenManager();
    screen.SetScreenTimeout(-1);
    EXPECT_EQ(screen.GetScreenTimeout(), -1);
    EXPECT_FALSE(GetScreenCanDarken());
    screen.SetScreenTimeout(30);
    // The value read back is not the one set: 30 comes back as 15, while -1 comes back unchanged.
    EXPECT_EQ(screen.GetScreenTimeout(), 15);
    EXPECT_EQ(screen.GetCurrentResolution().refreshRate, 60);
    EXPECT_TRUE(screen.GetResolutions().empty());
    EXPECT_FLOAT_EQ(screen.GetDPI(), GetScreenDPI());

    screen.SetScreenOrientation(3);
    EXPECT_EQ(screen.GetWidth(), 480);
    // An orientation out of range is ignored and 3 stays in force.
    screen.SetScreenOrientation(9);
    EXPECT_EQ(screen.GetScreenOrientation(), 3);

    screen.SetAllowedAutorotation(4, 1);
    screen.SetAllowedAutorotation(1, 0);
    EXPECT_TRUE(screen.GetAllowedAutorotation(4));
    EXPECT_FALSE(screen.GetAllowedAutorotation(1));
    // Like a resolution, the full-screen state is only requested here and changes in Update.
    screen.RequestSetFullscreen(false);
    screen.Update();
    EXPECT_FALSE(screen.IsFullScreen());
}
} // namespace
