#include "Classes/PlayerEngine.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/ShellGlue.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/GLContext/GLContext.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/ExportGenerated/DisplayBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Cursor.h"
#include "Runtime/Misc/HardwareStatistics.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/StartupMethods.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
WWWHardwareStatisticsSender gStatisticsSender;

// The list of the methods the last start compiled up to its first frame, in the caches folder.
std::string StartupMethodsListPath()
{
    const std::string caches = GetCachesPath();
    return caches.empty() ? std::string() : AppendPathName(caches, "StartupMethods.txt");
}

bool InitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath)
{
    if (!PlayerInitEngineNoGraphics(dataFolder, bundlePath))
        return false;
    // The main thread waits for the graphics driver's load next: until that is done it compiles
    // what the last start's first frame compiled, then notes what this one's still compiles.
    if (IsMonoRuntimeRunning())
    {
        const std::string list = StartupMethodsListPath();
        if (!list.empty())
            CompileStartupMethods(list, &IsPreparingGLContextSupport);
        BeginStartupMethodRecording();
    }
    return true;
}

// The first scene is where the game starts. When none of its script components has a script to
// run (the file holding the scripts, or their assemblies, damaged) the game cannot start, and
// headless, where nothing but its scripts plays it, neither can it with one of them missing (the
// autoplayer's): the player says which and why, once, and stops with status 1 before the first
// frame instead of running its frames with nothing happening. In a window a person plays what
// the scripts there let them.
void LoadFirstSceneOrStop()
{
    LoadFirstScene();
    // A load given up for a termination signal ends as the signal asks.
    if (!IsMonoRuntimeRunning() || IsTerminationRequested())
        return;
    const BehavioursWithoutScripts scripts = FindBehavioursWithoutScripts();
    const bool none = !scripts.missing.empty() && scripts.missing.size() == size_t(scripts.total);
    if (scripts.missing.empty() || (!none && IsShellWindowed()))
        return;
    const size_t kNamed = 3;
    std::string named;
    for (size_t i = 0; i < scripts.missing.size() && i < kNamed; ++i)
        named += (i == 0 ? "" : "; ") + scripts.missing[i];
    if (scripts.missing.size() > kNamed)
        named += Format("; and %d more", int(scripts.missing.size() - kNamed));
    const std::string count = none ? Format("none of the %d script components of its first scene has", scripts.total)
                                   : Format("%d of the %d script components of its first scene %s", int(scripts.missing.size()), scripts.total,
                                            scripts.missing.size() == 1 ? "has no script to run, and headless nothing else plays it:"
                                                                        : "have no script to run, and headless nothing else plays it:");
    ErrorString("The game cannot start: " + count + (none ? " a script to run: " : " ") + named + "; the player stops");
    RequestProcessExit(1);
}

void RunEngineFrame()
{
    PlayerLoop(false, true, nullptr);
    if (IsRecordingStartupMethods())
        EndStartupMethodRecording(StartupMethodsListPath());
}

void RedrawEngineFrame()
{
    RenderFrame(true);
}

void SetEnginePause(int state)
{
    SetPlayerPause(state);
}

// The scripts' handle zero is the main screen.
const ShellScreen* ScreenOf(void* display)
{
    return display != nullptr ? static_cast<const ShellScreen*>(display) : GetMainShellScreen();
}

void GetScriptDisplaySize(void* display, int* width, int* height)
{
    GetDisplaySystemSize(ScreenOf(display), width, height);
}

void GetScriptDisplayBuffers(void* display, void** colorBuffer, void** depthBuffer)
{
    GetDisplayRenderBuffers(ScreenOf(display), colorBuffer, depthBuffer);
}

void SetScriptDisplayResolution(void* display, int width, int height)
{
    SetDisplayRenderingResolution(ScreenOf(display), width, height);
}

void RecreateDisplays(const std::vector<ShellScreen*>& screens)
{
    RecreateScriptDisplayList(std::vector<void*>(screens.begin(), screens.end()));
}

// The drawable's size in pixels; before the global managers exist there is no camera to tell.
void SetRenderManagerWindowRect(int x, int y, int width, int height)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(Rectf(float(x), float(y), float(width), float(height)));
}

// The display's buffers are the device's render surfaces.
void DetachDisplayBuffers(void* colorBuffer, void* depthBuffer)
{
    DetachBuffersFromCameras(static_cast<RenderSurfaceBase*>(colorBuffer), static_cast<RenderSurfaceBase*>(depthBuffer));
}

void CleanUpEngine()
{
    PlayerCleanup(true, true);
    // The engine's clean-up leaves the graphics device to its host.
    if (IsGfxDevice())
        DestroyGfxDevice();
}
} // namespace

void InstallPlayerEngine()
{
    PlayerEngineHooks hooks;
    hooks.initScripting = PlayerInitScriptingRuntime;
    hooks.initEngineNoGraphics = InitEngineNoGraphics;
    hooks.initEngineGraphics = PlayerInitEngineGraphics;
    hooks.loadFirstScene = LoadFirstSceneOrStop;
    hooks.playerLoop = RunEngineFrame;
    hooks.getPauseState = GetPlayerPause;
    hooks.setPlayerPause = SetEnginePause;
    hooks.playerCleanup = CleanUpEngine;
    hooks.recreateScriptDisplays = RecreateDisplays;
    hooks.setWindowRect = SetRenderManagerWindowRect;
    hooks.detachDisplayBuffers = DetachDisplayBuffers;
    hooks.redrawFrame = RedrawEngineFrame;
    SetPlayerEngineHooks(&hooks);

    DisplayBindingHooks displays;
    displays.getSystemSize = GetScriptDisplaySize;
    // Every display renders at its surface's size.
    displays.getRenderingSize = GetScriptDisplaySize;
    displays.getRenderBuffers = GetScriptDisplayBuffers;
    displays.setRenderingResolution = SetScriptDisplayResolution;
    SetDisplayBindingHooks(&displays);
    InstallCursorServices();
    SetHardwareStatisticsSender(&gStatisticsSender);
}
