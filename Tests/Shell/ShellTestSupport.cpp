/*
 * Puts the shell on an offscreen 320 by 480 platform and answers its engine hooks from one shared
 * record, so a test can see and steer what the shell asks of the engine. SetUp opens the platform,
 * clears the record and the shell's state, installs the hooks and then makes the controller;
 * Launch takes that controller through launch and engine start. From there the shell's calls reach
 * the hook functions, which write to the record or read their answer from it. TearDown runs after
 * a skipped SetUp too, so it has to cope with a half-built fixture.
 */
#include "Tests/Shell/ShellTestSupport.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"

#include <algorithm>

namespace
{
EngineRecord gEngine;

// The name is recorded before it is compared, so a failing step still shows in calls. Only the
// three init hooks hand the result on; the void hooks drop it, so naming one of those in failStep
// changes nothing.
bool Step(const char* name)
{
    gEngine.calls.push_back(name);
    return gEngine.failStep != name;
}

bool InitScripting(const std::string&) { return Step("initScripting"); }
bool InitEngineNoGraphics(const std::string&, const std::string&)
{
    // Made even when this step is set to fail; TearDown releases it either way.
    CreateScreenManager();
    return Step("initEngineNoGraphics");
}
bool InitEngineGraphics() { return Step("initEngineGraphics"); }
void LoadFirstScene() { Step("loadFirstScene"); }
void PlayerLoop()
{
    // Recorded first, so onPlayerLoop already finds the current frame in Count("playerLoop"): 1
    // during the first.
    Step("playerLoop");
    if (gEngine.onPlayerLoop)
        gEngine.onPlayerLoop();
    RunNoEnginePlayerLoop();
}
int GetPauseState() { return gEngine.pauseState; }
void SetPlayerPause(int state)
{
    // Kept in the record so that the next GetPauseState returns what the shell just set.
    gEngine.pauseState = state;
    Step(state == 0 ? "resume" : "pause");
}
void PlayerCleanup()
{
    Step("playerCleanup");
    RunNoEnginePlayerCleanup();
}
bool IsQuitRequested() { return gEngine.quitRequested; }
void SynchronizePreferences() { Step("synchronizePreferences"); }
int GetAntiAliasing() { return gEngine.antiAliasing; }
void RecreateDisplays(const std::vector<ShellScreen*>& screens) { gEngine.displayCounts.push_back(static_cast<int>(screens.size())); }
void RunShutdown() { Step("shutdownCallbacks"); }
void DetachBuffers(void*, void*) { ++gEngine.detachCount; }
} // namespace

int EngineRecord::Count(const std::string& name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

EngineRecord& Engine()
{
    return gEngine;
}

void ShellTest::SetUp()
{
    ShellPlatformOptions options;
    options.headless = true;
    options.width = 320;
    options.height = 480;
    // GTEST_SKIP returns here with platformOpen still false, which keeps TearDown from closing a
    // platform that did not open.
    if (!OpenShellPlatform(options))
        GTEST_SKIP() << "EGL cannot make an offscreen context on this machine";
    platformOpen = true;
    gEngine = EngineRecord();
    ResetShellGlue();
    // The device held upright, as a new process finds it, whatever an earlier test turned it to.
    SetDeviceOrientation(1);
    // No sensor thread unless a test starts one.
    GetShellPlayerSettings().accelerometerFrequency = 0;
    gGraphicsCaps = GraphicsCaps();
    SetGLExtensionFlagsForTests(true, true);
    InstallShellHostHooks();
    PlayerEngineHooks hooks;
    hooks.initScripting = InitScripting;
    hooks.initEngineNoGraphics = InitEngineNoGraphics;
    hooks.initEngineGraphics = InitEngineGraphics;
    hooks.loadFirstScene = LoadFirstScene;
    hooks.playerLoop = PlayerLoop;
    hooks.getPauseState = GetPauseState;
    hooks.setPlayerPause = SetPlayerPause;
    hooks.playerCleanup = PlayerCleanup;
    hooks.isQuitRequested = IsQuitRequested;
    hooks.synchronizePreferences = SynchronizePreferences;
    hooks.getAntiAliasing = GetAntiAliasing;
    hooks.recreateScriptDisplays = RecreateDisplays;
    hooks.runShutdownCallbacks = RunShutdown;
    hooks.detachDisplayBuffers = DetachBuffers;
    SetPlayerEngineHooks(&hooks);
    console = std::make_unique<ConsoleCapture>();
    controller = std::make_unique<AppController>();
}

void ShellTest::TearDown()
{
    controller.reset();
    KeyboardDelegate::Release();
    if (IsGfxDevice())
    {
        // GL calls act on the current context, so the main display's is made current before the
        // device goes, while DisplayManager still holds that display.
        if (DisplayManager::Instance()->mainDisplay() != nullptr)
            MakeShellGLContextCurrent(DisplayManager::Instance()->mainDisplay()->surface.context);
        DestroyGfxDevice();
    }
    DisplayManager::Release();
    ReleaseScreenManager();
    RemoveShellHostHooks();
    ResetGLExtensionFlags();
    SetPlayerEngineHooks(nullptr);
    ClearPostedShellEvents();
    ClearTerminationRequest();
    SetHardwareModel(nullptr);
    if (platformOpen)
        CloseShellPlatform();
    ResetShellGlue();
    gGraphicsCaps = GraphicsCaps();
    console.reset();
}

void ShellTest::Launch()
{
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    controller->startIlvar();
    controller->GetDisplayLink().SetPaced(false);
}

int ShellTest::MainPresentCount() const
{
    return GetMainShellScreen()->presentCount;
}
