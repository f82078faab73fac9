/*
 * Joins the platform shell to the player engine: start-up, frames, pausing, quitting, the main
 * surface and the callbacks the runtime makes into the shell. Calls go to an engine hook where one
 * is set, and mostly to a simple fallback otherwise, so the shell can also run without an engine.
 * InstallShellHostHooks comes before InitPlayerApplication, because creating the graphics device
 * calls back to make the main surface; StartFirstScene and then RunPlayerLoop for each frame
 * follow. The settings, hooks, shell state and exit flags are shared by these functions without
 * locking.
 */
#include "Classes/ShellGlue.h"

#include "Classes/AppController.h"
#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/Services/AdBindings.h"
#include "Classes/Services/GameCenterBindings.h"
#include "Classes/Services/MoviePlayback.h"
#include "Classes/UI/ModalScreens.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/GLContext/GLContext.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/Services/LocalURLOpener.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/Shell/FrameTimer.h"
#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles11/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/InputShellHooks.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <algorithm>

namespace
{
// Holds defaults until CopyLoadedPlayerSettings fills it during start-up. The surface code
// compares the live surface with these values, so a change here can lead to a rebuild.
ShellPlayerSettings gSettings;
PlayerEngineHooks gEngine;
ShellState gShellState;

// An exit request is final and tells the shell to end the process. A quit request is only a wish,
// which RunPlayerLoop turns into clean-up and an exit request after a frame.
bool gExitRequested = false;
int gExitStatus = 0;
bool gQuitRequested = false;
int gQuitExitStatus = 0;
// Counts only while the engine supplies no pause hooks: 0 is running, 2 is paused.
int gPauseState = 0;
ShellFrameTimer* gDisplayLink = nullptr;
// The window's swap interval last set; -1 before the first.
int gSwapInterval = -1;
std::vector<ShellScreen*> gScriptDisplays;

// The texture object the lower-resolution target is blitted through, by instance ID: the engine's
// clean-up may destroy it, and the next present then makes a new one.
SInt32 gLowerResBlitTextureID = 0;
// Hidden, not saved, not editable.
const int kLowerResBlitTextureHideFlags = 13;

// The frame colour while no engine renders: the shell's own clear.
const ColorRGBAf kNoEngineClearColor(0.19f, 0.30f, 0.47f, 1.0f);

int PauseState()
{
    return gEngine.getPauseState != nullptr ? gEngine.getPauseState() : gPauseState;
}

void PlayerCleanup()
{
    // A failed start, a failed first scene, a quit and a termination all lead here, and more than
    // one can happen in a run. The flag is set before the work, so a call made during the clean-up
    // returns at once too.
    if (gShellState.cleanedUp)
        return;
    gShellState.cleanedUp = true;
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    // GL calls act on the current context, so the main surface's own must be current before the
    // engine or the fallback releases graphics objects.
    if (main != nullptr && main->surface.context != nullptr)
        MakeShellGLContextCurrent(main->surface.context);
    if (gEngine.playerCleanup != nullptr)
        gEngine.playerCleanup();
    else
        RunNoEnginePlayerCleanup();
    ShutdownTouchInput();
    if (gEngine.runShutdownCallbacks != nullptr)
        gEngine.runShutdownCallbacks();
    else
        RunShutdownCallbacks();
    gShellState.engineStarted = false;
}

} // namespace

void RunNoEnginePlayerCleanup()
{
    if (IsGfxDevice())
        DestroyGfxDevice();
    ReleaseScreenManager();
}

void RunNoEnginePlayerLoop()
{
    // Without a device there is nothing to clear or present, and the input frame is not ended
    // either.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, kNoEngineClearColor, 1.0f, 0);
    device.PresentFrame();
    EndFallbackInputFrame();
}

namespace
{
int ShellOrientationForInput()
{
    return GetShellOrientation();
}

// The device's records of the surface's own colour and depth buffers, by device kind: made, or
// updated in place. Other API levels have no device and get none.
void* CreateColorBuffer(int apiLevel, void* previous, unsigned name, bool isTexture, int width, int height, bool use32bitColor)
{
    // The record travels as a bare pointer and the API level alone decides its type. It must
    // therefore come back, here and in DestroyBuffer, with the level it was created for, or the
    // cast would read it as the wrong structure. Only the level 2 path needs to know whether the
    // name is a texture.
    if (apiLevel == 1)
        return CreateHostColorSurfaceGLES(static_cast<RenderSurfaceGLES*>(previous), name, width, height, use32bitColor);
    if (apiLevel != 2)
        return nullptr;
    return CreateHostColorSurfaceGLES20(static_cast<RenderSurfaceGLES20*>(previous), name, isTexture, width, height, use32bitColor);
}

void* CreateDepthBuffer(int apiLevel, void* previous, unsigned renderbuffer, int width, int height, bool use24bitDepth)
{
    if (apiLevel == 1)
        return CreateHostDepthSurfaceGLES(static_cast<RenderSurfaceGLES*>(previous), renderbuffer, width, height, use24bitDepth);
    if (apiLevel != 2)
        return nullptr;
    return CreateHostDepthSurfaceGLES20(static_cast<RenderSurfaceGLES20*>(previous), renderbuffer, width, height, use24bitDepth);
}

void DestroyBuffer(int apiLevel, void* handle)
{
    if (apiLevel == 1)
        DestroyHostSurfaceGLES(static_cast<RenderSurfaceGLES*>(handle));
    else if (apiLevel == 2)
        DestroyHostSurfaceGLES20(static_cast<RenderSurfaceGLES20*>(handle));
}

GfxDevice* CreateDeviceForMainSurface()
{
    // The surface has to come first: CreateMainSurface makes the GL context and stores its API
    // level in contextAPI, which the switch below reads.
    if (!CreateMainSurface())
        return nullptr;
    switch (gShellState.contextAPI)
    {
    case 2:
        return CreateGLES20Device();
    case 1:
        return CreateGLESDevice();
    default:
        return nullptr;
    }
}

bool IsMainSurfaceMultisampledFor(unsigned framebuffer)
{
    return MainSurfaceNeedsResolve(framebuffer);
}

void SetWindowRect(int x, int y, int width, int height)
{
    if (gEngine.setWindowRect != nullptr)
        gEngine.setWindowRect(x, y, width, height);
}

// Once the global managers are loaded, the shell reads the player settings' choices.
void CopyLoadedPlayerSettings()
{
    // Null until the managers are loaded; the settings then keep the values they have.
    PlayerSettings* player = GetPlayerSettingsIfLoaded();
    if (player == nullptr)
        return;
    gSettings.use32BitDisplayBuffer = player->use32BitDisplayBuffer;
    gSettings.use24BitDepthBuffer = player->use24BitDepthBuffer;
    gSettings.useOSAutorotation = player->useOSAutorotation;
    gSettings.targetResolution = player->targetResolution;
    gSettings.accelerometerFrequency = player->accelerometerFrequency;
    gSettings.activityIndicatorStyle = player->iosShowActivityIndicatorOnLoading;
    gSettings.targetGlesGraphics = player->targetGlesGraphics;
    gSettings.defaultScreenOrientation = player->defaultScreenOrientation;
    gSettings.allowedAutorotateToPortrait = player->allowedAutorotateToPortrait;
    gSettings.allowedAutorotateToPortraitUpsideDown = player->allowedAutorotateToPortraitUpsideDown;
    gSettings.allowedAutorotateToLandscapeRight = player->allowedAutorotateToLandscapeRight;
    gSettings.allowedAutorotateToLandscapeLeft = player->allowedAutorotateToLandscapeLeft;
}

bool IsQuitRequested()
{
    // A hook's answer stands alone. Without it, a quit comes either from RequestPlayerQuit or from
    // the input manager.
    if (gEngine.isQuitRequested != nullptr)
        return gEngine.isQuitRequested();
    InputManager* input = GetInputManagerPtr();
    return gQuitRequested || (input != nullptr && input->ShouldQuit());
}

int QualityAntiAliasing()
{
    if (gEngine.getAntiAliasing != nullptr)
        return gEngine.getAntiAliasing();
    // With no quality settings loaded, no antialiasing is asked for.
    QualitySettings* quality = GetQualitySettingsIfLoaded();
    return quality != nullptr ? quality->GetCurrentLevelSettings().antiAliasing : 0;
}

// A screen-manager setter as an engine service; nothing while no screen manager exists.
template <void (ScreenManager::*Setter)(bool)>
void ForwardToScreen(bool value)
{
    // The setter is a template argument, so each use of the template is a plain function of its
    // own with no object to carry, and can be stored in the service table. The manager is looked
    // up at each call because it may come and go.
    if (ScreenManager* manager = GetScreenManagerPtr())
        (manager->*Setter)(value);
}

int Clamp(int value, int low, int high)
{
    return std::max(low, std::min(high, value));
}
} // namespace

ShellPlayerSettings& GetShellPlayerSettings()
{
    return gSettings;
}

void SetPlayerEngineHooks(const PlayerEngineHooks* hooks)
{
    // The hooks are copied, so the caller's structure need not outlive the call. Null puts back an
    // empty set, and with it the fallbacks.
    gEngine = hooks != nullptr ? *hooks : PlayerEngineHooks();
}

ShellState& GetShellState()
{
    return gShellState;
}

void ResetShellGlue()
{
    // Brings the shell's state back to that of a fresh start, so that another player can start in
    // the same process. The engine hooks and the display link are left as they were.
    gShellState = ShellState();
    gSettings = ShellPlayerSettings();
    gExitRequested = false;
    gExitStatus = 0;
    gQuitExitStatus = 0;
    gQuitRequested = false;
    gPauseState = 0;
    SetTargetFrameRate(0);
    // With -1 no interval matches, so the next ApplyFramePacing with a current context sets it
    // anew.
    gSwapInterval = -1;
    gScriptDisplays.clear();
    ClearReceivedLocalNotifications();
    ClearReceivedRemoteNotifications();
}

void RequestProcessExit(int status)
{
    // The first request decides the status: after a failed start asked for 1, a later
    // TerminatePlayerApplication with 0 changes nothing.
    if (gExitRequested)
        return;
    gExitRequested = true;
    gExitStatus = status;
}

void SetQuitExitStatus(int status)
{
    // Read when RunPlayerLoop turns a quit into an exit, so it must be set before that. It has no
    // effect on the exits of a failed start.
    gQuitExitStatus = status;
}

bool IsProcessExitRequested()
{
    return gExitRequested;
}

int GetProcessExitStatus()
{
    return gExitStatus;
}

void RequestPlayerQuit()
{
    // Nothing is torn down here. A quit asked for in the middle of a frame lets that frame finish,
    // and RunPlayerLoop takes the request up afterwards.
    gQuitRequested = true;
}

bool InitPlayerApplication(const std::string& bundlePath, const std::string& dataFolderOverride)
{
    // An empty override means the "Data" folder below the bundle. The service settings, the movies
    // and the managed code are all looked up from this folder.
    std::string dataFolder = dataFolderOverride.empty() ? AppendPathName(bundlePath, "Data") : dataFolderOverride;
    // The game's own service settings, under what the user's settings file says.
    SetServiceSettingsDefaultsFile(AppendPathName(dataFolder, "Services.json"));
    SetMovieFolders(bundlePath, dataFolder);
    std::string managedFolder = AppendPathName(dataFolder, "Managed");

    // Scripting comes up before the rest of the engine, so its failure has no engine to clean up
    // and only asks for the exit. The later failures run PlayerCleanup first.
    if (gEngine.initScripting != nullptr && !gEngine.initScripting(managedFolder))
    {
        ConsoleErrorPrintf("   mono intialization failed\n");
        RequestProcessExit(1);
        return false;
    }
    // Without a hook the comma expression makes a screen manager and counts as a success.
    bool started = gEngine.initEngineNoGraphics != nullptr ? gEngine.initEngineNoGraphics(dataFolder, bundlePath) : (CreateScreenManager(), true);
    if (!started)
    {
        ConsoleErrorPrintf("   engine intialization failed\n");
        // What the engine made before it stopped (its classes, the physics world) goes as at a quit.
        PlayerCleanup();
        RequestProcessExit(1);
        return false;
    }
    gShellState.engineStarted = true;
    // The player settings exist only once the engine has loaded its managers, and the orientation
    // and the surface below are chosen from them, so the copy belongs exactly here.
    CopyLoadedPlayerSettings();

    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        // The first argument is a power of two for each orientation, not the 1 to 5 numbering of
        // the requested orientation below: landscape right is 8 and landscape left is 4.
        screen->SetAllowedAutorotation(1, gSettings.allowedAutorotateToPortrait ? 1 : 0);
        screen->SetAllowedAutorotation(2, gSettings.allowedAutorotateToPortraitUpsideDown ? 1 : 0);
        screen->SetAllowedAutorotation(8, gSettings.allowedAutorotateToLandscapeRight ? 1 : 0);
        screen->SetAllowedAutorotation(4, gSettings.allowedAutorotateToLandscapeLeft ? 1 : 0);
        // Maps the setting's index to the screen's numbering. The order differs: index 2 gives 4,
        // index 3 gives 3, and index 4 gives 5, which is outside the 1 to 4 applied to the views
        // below. An index out of range requests 0.
        static const int kRequestedOrientation[] = {1, 2, 4, 3, 5};
        int defaultOrientation = gSettings.defaultScreenOrientation;
        screen->SetRequestedOrientation(defaultOrientation >= 0 && defaultOrientation <= 4 ? kRequestedOrientation[defaultOrientation] : 0);
        // The window, the views and the screen take the requested orientation before the main
        // surface is first made at it: the first scene's Awake already sees the final screen size.
        int requested = screen->GetRequestedOrientation();
        if (requested >= 1 && requested <= 4)
        {
            if (SplashScreenController* splash = GetSplashScreenController())
                splash->SetInterfaceOrientation(requested);
            if (IlvarViewController* root = GetRootViewController())
                root->SetInterfaceOrientation(requested);
            ApplyOrientation(requested);
        }
    }

    // With the host hooks installed, the device is created by CreateDeviceForMainSurface, which
    // makes the main surface on the way. The settings and the orientation must be settled by now,
    // and the engine's own graphics start needs the device, so it follows.
    if (!InitializeGfxDevice())
    {
        ConsoleErrorPrintf("   gfx device intialization failed\n");
        PlayerCleanup();
        RequestProcessExit(1);
        return false;
    }
    if (gEngine.initEngineGraphics != nullptr && !gEngine.initEngineGraphics())
    {
        ConsoleErrorPrintf("   gfx intialization failed\n");
        PlayerCleanup();
        RequestProcessExit(1);
        return false;
    }

    // Sensors and touches start after the last step that can fail, so a failed start leaves no
    // motion sensors running.
    SetTouchInputOrientationSource(ShellOrientationForInput);
    StartMotionSensors(gSettings.accelerometerFrequency);
    InitTouchInput();
    return true;
}

void StartFirstScene()
{
    if (gEngine.loadFirstScene != nullptr)
        gEngine.loadFirstScene();
    // A first scene that cannot start (the engine asked for the exit as it loaded it) ends the
    // player before its first frame, cleaned up as at a quit.
    if (gExitRequested)
    {
        PlayerCleanup();
        return;
    }
    if (IsGfxDevice())
        GetGfxDevice().BeginFrameStats();
    // From here on GetMsaaSampleCount answers with the quality level's antialiasing instead of the
    // caller's default, so the next surface check may find that the surface must be rebuilt.
    gShellState.firstSceneLoaded = true;
}

int RunPlayerLoop()
{
    // The return value is the pause state. Anything but 0 on entry means that no frame ran, and a
    // quit request then waits until the player runs again, because it is looked at after a frame.
    int pause = PauseState();
    if (pause != 0)
        return pause;
    if (gEngine.playerLoop != nullptr)
        gEngine.playerLoop();
    else
        RunNoEnginePlayerLoop();
    // An exit that was asked for during the frame keeps its own status. For a quit the clean-up
    // comes first, so the engine is already down when the shell sees the exit request.
    if (IsQuitRequested() && !gExitRequested)
    {
        PlayerCleanup();
        RequestProcessExit(gQuitExitStatus);
    }
    // Asked again rather than reusing the value from above, as the frame itself may have paused
    // the player.
    return PauseState();
}

void RedrawPlayerFrame()
{
    // Draws without running a player loop turn. The fallback clears and presents as
    // RunNoEnginePlayerLoop does, but leaves the input frame open, so input waiting for the next
    // real frame is kept.
    if (gEngine.redrawFrame != nullptr)
        gEngine.redrawFrame();
    else if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.Clear(kGfxClearAll, kNoEngineClearColor, 1.0f, 0);
        device.PresentFrame();
    }
}

int GetApplicationPauseState()
{
    return PauseState();
}

void SetApplicationPaused(bool paused)
{
    int state = paused ? 2 : 0;
    if (gEngine.setPlayerPause != nullptr)
        gEngine.setPlayerPause(state);
    else
        gPauseState = state;
    // Preferences are written on pausing as well as on resuming, so what the player stored
    // survives if the process is ended while it is paused.
    SynchronizeApplicationPreferences();
}

void SynchronizeApplicationPreferences()
{
    if (gEngine.synchronizePreferences != nullptr)
        gEngine.synchronizePreferences();
    else
        PlayerPrefs::Sync();
}

void TerminatePlayerApplication()
{
    // Works whether or not a quit has already cleaned up: PlayerCleanup then returns at once, and
    // an earlier exit status stays.
    PlayerCleanup();
    RequestProcessExit(0);
}

int UpdateSensorsAndTouchesForFrame()
{
    int pause = PauseState();
    // Touches move on only when a frame is going to use them. Advancing them during a pause would
    // step through phases that no frame has seen.
    if (pause == 0)
    {
        SampleMotion();
        AdvanceTouchFrame();
    }
    return pause;
}

void FinishGraphicsWork()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    else
        FinishGLWork();
}

void GetRequestedSurfaceSize(int& width, int& height)
{
    // Both sizes are 0 while no screen manager exists.
    ScreenManager* screen = GetScreenManagerPtr();
    width = screen != nullptr ? screen->GetWidth() : 0;
    height = screen != nullptr ? screen->GetHeight() : 0;
}

int GetMsaaSampleCount(int defaultCount)
{
    if (!gShellState.firstSceneLoaded)
        return defaultCount;
    // The level's value is limited to 0 to 4, so a level that asks for 8 samples gets 4.
    return Clamp(QualityAntiAliasing(), 0, 4);
}

int GetDisplayLinkTargetFrameRate()
{
    // An unset rate (0 or less) counts as 30 and a higher one is cut to 60: 100 gives 60, 45 stays
    // 45.
    int rate = GetTargetFrameRate();
    if (rate <= 0)
        return 30;
    return std::min(rate, 60);
}

int FrameIntervalAtStart()
{
    // The number of 60 Hz refreshes for each frame, rounded down: a rate of 60 gives 1, 30 gives
    // 2, and 25 gives 2 as well (2.4 cut).
    return std::max(1, static_cast<int>(60.0 / GetDisplayLinkTargetFrameRate()));
}

void SetShellDisplayLink(ShellFrameTimer* displayLink)
{
    gDisplayLink = displayLink;
}

void ApplyFramePacing(ShellFrameTimer& timer)
{
    QualitySettings* quality = GetQualitySettingsIfLoaded();
    // The current level's settings are read only when the index lies within the list. Without a
    // usable level, pacing goes as for a vSyncCount of 1.
    const bool hasLevel = quality != nullptr && quality->GetCurrentIndex() >= 0 && quality->GetCurrentIndex() < quality->GetLevelCount();
    const int vSyncCount = hasLevel ? quality->GetCurrentLevelSettings().vSyncCount : 1;
    // With a vSyncCount of 1 or more, frames follow the display's refreshes and swaps wait for
    // them. With 0 the timer runs at the target frame rate and swaps do not wait.
    if (vSyncCount >= 1)
        timer.FollowRefreshes();
    else
        timer.SetOwnRate(static_cast<double>(GetTargetFrameRate()));
    const int swapInterval = vSyncCount >= 1 ? 1 : 0;
    // The interval is set through the current context, and only when it changes. Without a context
    // the stored value stays as it is, so a later call tries again.
    if (swapInterval != gSwapInterval && GetCurrentShellGLContext() != nullptr)
    {
        SetShellSwapInterval(swapInterval);
        gSwapInterval = swapInterval;
    }
}

void RequestResolution(int width, int height)
{
    ConsolePrintf("Requesting Resolution: %ux%u\n", static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Without a screen manager the request is logged and nothing more happens.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, true, -1);
}

bool PlayerWantsGLES(int api)
{
    // A setting of 1 asks for API 2 and a setting of 0 for API 1. With any other setting the
    // answer is false for both.
    return (api == 2 && gSettings.targetGlesGraphics == 1) || (api == 1 && gSettings.targetGlesGraphics == 0);
}

namespace
{
LowerResBlitTexture* GetLowerResBlitTexture()
{
    if (auto* texture = dynamic_cast<LowerResBlitTexture*>(Object::IDToPointer(gLowerResBlitTextureID)))
        return texture;
    auto* texture = static_cast<LowerResBlitTexture*>(Object::CreateByClassID(ClassID(LowerResBlitTexture)));
    if (texture == nullptr)
        return nullptr;
    // A new object must be reset and marked as loaded before it is used. Only its instance ID is
    // kept, never the pointer.
    texture->Reset();
    texture->CompleteLoad(4);
    texture->SetHideFlags(kLowerResBlitTextureHideFlags);
    gLowerResBlitTextureID = texture->GetInstanceID();
    return texture;
}
} // namespace

void BlitLowerResolutionSurface(unsigned texture, int width, int height, int screenWidth, int screenHeight)
{
    // The size check also protects the divisions below: a texel is one over the size, so a width
    // of 640 gives 0.0015625.
    if (!IsGfxDevice() || width <= 0 || height <= 0)
        return;
    LowerResBlitTexture* source = GetLowerResBlitTexture();
    if (source == nullptr)
        return;
    source->SetTextureName(texture);
    source->SetSize(width, height);
    source->SetTexelSize(1.0f / float(width), 1.0f / float(height));

    RenderManager* renderManager = GetRenderManagerPtr();
    // The window rectangle belongs to the lower-resolution target that the cameras draw into. It
    // is widened to the whole screen for this blit alone and put back at the end; otherwise the
    // next frame's cameras would use the screen's size.
    const Rectf savedWindow = renderManager != nullptr ? renderManager->GetWindowRect() : Rectf();
    if (renderManager != nullptr)
        renderManager->SetWindowRect(Rectf(0.0f, 0.0f, float(screenWidth), float(screenHeight)));

    GfxDevice& device = GetGfxDevice();
    // The surfaces worked on the GL state behind the device's back (framebuffer bindings, a
    // remade target texture): none of its cached bindings can be trusted here.
    device.InvalidateState();
    // The screen, all of it: the blit's own choice of viewport follows the current camera, whose
    // rectangle belongs to the lower-resolution target.
    RenderTexture::SetActive(nullptr);
    device.SetViewport(0, 0, screenWidth, screenHeight);
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    // The picture has to cover every pixel whatever the depth buffer holds, so the depth test is
    // off and nothing is written to it.
    GfxDepthState noDepthTest;
    noDepthTest.depthWrite = false;
    noDepthTest.depthFunc = kFuncDisabled;
    device.SetDepthState(device.CreateDepthState(noDepthTest));
    Graphics::BlitMaterial(source, nullptr, GetBlitCopyMaterial(), -1, false);

    if (renderManager != nullptr)
        renderManager->SetWindowRect(savedWindow);
}

void ForwardTouchEvent(const ShellTouchEvent& event, ShellView* view)
{
    // Touch points are in the view's own coordinates, and its bounds let the touch processing
    // scale them to the screen. Without a view the main screen's bounds stand in.
    ShellRect bounds = view != nullptr ? view->GetBounds() : ScreenBounds(GetMainShellScreen());
    ProcessTouchEvents(event, bounds.width, bounds.height);
}

bool PostScriptedPointer(int action, float x, float y)
{
    ShellView* view = GetMainGLView();
    if (view == nullptr)
        return false;
    // The inverse of the touch processing's view-to-screen mapping.
    const ShellRect& bounds = view->GetBounds();
    ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : static_cast<float>(bounds.width);
    const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : static_cast<float>(bounds.height);
    // Written as a negated comparison, this refuses a NaN as well as zero and negative sizes
    // before they are divided by.
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    // Script positions count from the bottom left in screen pixels, view points from the top left.
    // On a 640 × 960 screen shown in a 320 × 480 point view, (320, 240) becomes x 160 and y (1 -
    // 0.25) × 480 = 360.
    const float pointX = x / width * static_cast<float>(bounds.width);
    const float pointY = (1.0f - y / height) * static_cast<float>(bounds.height);
    TimeManager* time = GetTimeManagerPtr();
    // The event is stamped with the time manager's clock, so that it agrees with the frame-stepped
    // time when that is in use. The time since start-up serves when there is no manager.
    return PostShellPointer(action, pointX, pointY, time != nullptr ? time->GetRealtime() : GetTimeSinceStartup());
}

namespace
{
// The frame-stepped real-time clock: seconds, and the time manager's frame count it last moved at.
double gSteppedRealtime = 0.0;
int gSteppedFrame = 0;
// The manager that the stepped clock was installed on, kept for comparison only. A different
// manager makes UseFrameSteppedRealtime start the clock anew.
const TimeManager* gSteppedClockOf = nullptr;

double FrameSteppedRealtime()
{
    TimeManager* time = GetTimeManagerPtr();
    // The time moves only when the frame count has changed, so all readings within a frame agree.
    if (time != nullptr && time->GetFrameCount() != gSteppedFrame)
    {
        // The count starts again at 0 after the first scene: one frame then.
        const int frames = std::max(1, time->GetFrameCount() - gSteppedFrame);
        const int rate = time->GetCaptureFramerate();
        // Each frame is worth one capture-rate step, or 1/60 second when no rate is set: three
        // frames without a rate add 0.05 seconds, one frame at 25 adds 0.04.
        gSteppedRealtime += double(frames) / double(rate > 0 ? rate : 60);
        gSteppedFrame = time->GetFrameCount();
    }
    return gSteppedRealtime;
}
} // namespace

bool UseFrameSteppedRealtime()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return false;
    // Asked again (a second scene's script): the clock goes on from where it is.
    if (gSteppedClockOf == time)
        return true;
    gSteppedClockOf = time;
    // The stepped clock starts from the real elapsed time, so the switch does not throw scripts
    // back to 0. Time and frame count are both set before the source is installed, because the
    // first reading already compares them.
    gSteppedRealtime = GetTimeSinceStartup();
    gSteppedFrame = time->GetFrameCount();
    time->SetRealtimeSource(&FrameSteppedRealtime);
    PreloadManager::SetFrameLocked(true);
    return true;
}

void RecreateScriptDisplays()
{
    // The list is rebuilt from nothing, so it must be remade when screens come or go. Its entries
    // point to the shell's screens and are not owned here.
    gScriptDisplays.clear();
    for (int i = 0; i < GetShellScreenCount(); ++i)
    {
        ShellScreen* screen = GetShellScreen(i);
        if (IsDisplayAvailable(screen))
            gScriptDisplays.push_back(screen);
    }
    if (gEngine.recreateScriptDisplays != nullptr)
        gEngine.recreateScriptDisplays(gScriptDisplays);
}

const std::vector<ShellScreen*>& GetScriptDisplayList()
{
    return gScriptDisplays;
}

void OnDisplayDisconnected(void* colorBuffer, void* depthBuffer)
{
    // Commands still under way may draw into the display's buffers, so they are finished before
    // the engine lets go of them.
    FinishGraphicsWork();
    if (gEngine.detachDisplayBuffers != nullptr)
        gEngine.detachDisplayBuffers(colorBuffer, depthBuffer);
}

bool CreateMainSurface()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (main == nullptr)
        return false;
    // The surface is made twice. This call leaves the sample count and the size to the defaults;
    // the second one, below, gives both, with the size worked out from the settings and the
    // screen. If either fails, surfaceCreated is not set.
    if (!main->recreateSurface(gSettings.use32BitDisplayBuffer, gSettings.use24BitDepthBuffer))
        return false;
    // Screenshots are served from the main surface only.
    main->surface.allowScreenshot = true;

    float scale = 1.0f;
    int width = 0, height = 0;
    int generation = GetDeviceGeneration();
    // Settings 3 and 4 scale the screen by a factor that depends on the device generation, 5 to 7
    // set a fixed size, and anything else keeps the full size. A 768 × 1024 screen with setting 3
    // on generation 8 gives 460 × 614, cut to whole pixels. A width still 0 after the switch means
    // that no fixed size was chosen.
    switch (gSettings.targetResolution)
    {
    case 3: scale = generation == 8 ? 0.6f : generation == 7 ? 0.5f : 0.75f; break;
    case 4: scale = (generation == 8 || generation == 9 || generation == 12) ? 0.75f : 1.0f; break;
    case 5: width = 320; height = 480; break;
    case 6: width = 640; height = 960; break;
    case 7: width = 768; height = 1024; break;
    default: break;
    }
    if (width == 0)
    {
        width = static_cast<int>(main->screenSize[0] * scale);
        height = static_cast<int>(main->screenSize[1] * scale);
    }
    if (!main->recreateSurface(gSettings.use32BitDisplayBuffer, gSettings.use24BitDepthBuffer, GetMsaaSampleCount(0), width, height))
        return false;
    SetViewportToRenderSize(&main->surface);
    gShellState.contextAPI = GetShellGLContextAPI(main->surface.context);

    MakeShellGLContextCurrent(main->surface.context);
    BindRenderFramebuffer(&main->surface);
    // Opens the way for MainSurfaceNeedsRecreation and RecreateMainSurface, which do nothing
    // before the first surface is complete.
    gShellState.surfaceCreated = true;

    if (ScreenManagerIPhone* screen = GetScreenManagerPtr())
        screen->SetPhysicalSize(width, height);
    SetWindowRect(0, 0, width, height);
    // The launch image is on screen while the engine starts and the first scene loads.
    DisplaySplashScreen();
    return true;
}

bool MainSurfaceNeedsRecreation()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (main == nullptr || !gShellState.surfaceCreated)
        return false;
    const IlvarRenderingSurface& surface = main->surface;
    int width = 0, height = 0;
    GetRequestedSurfaceSize(width, height);
    // Any difference between the live surface and what is now asked for calls for a rebuild. The
    // sample count is compared only where multisampling is supported; elsewhere a level that asks
    // for 4 samples could differ from the surface on every check and cause endless rebuilds.
    return surface.use32bitColor != gSettings.use32BitDisplayBuffer || surface.use24bitDepth != gSettings.use24BitDepthBuffer ||
           static_cast<int>(surface.targetW) != width || static_cast<int>(surface.targetH) != height || gShellState.forceSurfaceRecreation ||
           (gShellState.multisampleSupported && surface.msaaSamples != GetMsaaSampleCount(0));
}

void RecreateMainSurface()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (main == nullptr || !gShellState.surfaceCreated)
        return;
    int width = 0, height = 0;
    GetRequestedSurfaceSize(width, height);
    main->recreateSurface(gSettings.use32BitDisplayBuffer, gSettings.use24BitDepthBuffer, GetMsaaSampleCount(0), width, height);
    // The rebuild bound its new texture and framebuffers behind the graphics device's back: the
    // device's cached bindings (the texture units the frame's materials sample) are stale.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    SetViewportToRenderSize(&main->surface);
    // Cameras draw into the whole new surface, not the rectangle of the old one.
    SetWindowRect(0, 0, static_cast<int>(main->surface.targetW), static_cast<int>(main->surface.targetH));
    // The new surface has no picture yet, so one frame is run to fill it. While recreatingSurface
    // is set, PresentMainDisplay returns early and that frame is not shown. A paused player draws
    // nothing here, as RunPlayerLoop returns before the frame.
    if (gShellState.runLoopReady)
    {
        gShellState.recreatingSurface = true;
        BindRenderFramebuffer(&main->surface);
        RunPlayerLoop();
        FinishGraphicsWork();
        gShellState.recreatingSurface = false;
    }
}

void PresentMainDisplay()
{
    // An inactive application presents nothing except during a redraw that sets
    // redrawingWhileInactive.
    if (gShellState.recreatingSurface || (gShellState.didResignActive && !gShellState.redrawingWhileInactive))
        return;
    if (DisplayConnection* main = DisplayManager::Instance()->mainDisplay())
        main->present();
}

bool IsEngineStarted()
{
    return gShellState.engineStarted;
}

namespace
{
// The first subview of the main window's root view with a GL layer.
ShellView* FindMainGLView()
{
    ShellWindow* window = GetMainWindow();
    if (window == nullptr)
        return nullptr;
    for (ShellView* view : window->GetContentView().GetSubviews())
    {
        if (view->GetGLLayer() != nullptr)
            return view;
    }
    return nullptr;
}
} // namespace

namespace
{
// The shell's views over the engine's frame: the banners, then a presented screen.
void DrawShellOverlays(IlvarRenderingSurface* surface)
{
    // Later drawing lies on top, so a modal screen covers the indicator and the banners. The
    // results go into variables first because a chain of || calls would stop at the first overlay
    // that drew and leave out the rest.
    const bool banners = DrawAdBanners(surface);
    const bool indicator = DrawActivityIndicator(surface);
    const bool screen = DrawModalScreen(surface);
    if (!banners && !indicator && !screen)
        return;
    // The drawing went around the graphics device's record of the GL state.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    BindRenderFramebuffer(surface);
}
} // namespace

void InstallShellHostHooks()
{
    SetMainDisplayOverlay(&DrawShellOverlays);
    GfxDeviceHostHooks device;
    device.createDevice = CreateDeviceForMainSurface;
    device.present = PresentMainDisplay;
    device.needsResolve = IsMainSurfaceMultisampledFor;
    device.resolveMultisample = ResolveMainSurfaceMSAA;
    SetGfxDeviceHostHooks(&device);

    RenderingSurfaceHooks surfaces;
    surfaces.wantsAPI = PlayerWantsGLES;
    surfaces.createColorBuffer = CreateColorBuffer;
    surfaces.createDepthBuffer = CreateDepthBuffer;
    surfaces.destroyBuffer = DestroyBuffer;
    surfaces.setDefaultFramebuffer = SetHostDefaultFramebuffer;
    surfaces.blitLowerResolution = BlitLowerResolutionSurface;
    surfaces.isScreenshotPending = IsScreenshotPending;
    surfaces.takeScreenshot = CaptureScreenshotNow;
    SetRenderingSurfaceHooks(&surfaces);

    ScreenManagerHooks screen;
    screen.requestAutorotationCheck = RequestAutorotationCheck;
    screen.setWindowRect = SetWindowRect;
    // In a shell without a window the full-screen hook stays at its default.
    if (IsShellWindowed())
        screen.setFullScreen = SetShellWindowFullScreen;
    SetScreenManagerHooks(&screen);

    // Starts from the services already installed, so entries that are not named here keep what
    // others have set.
    PlayerServices services = GetPlayerServices();
    services.createScreenManager = CreateScreenManager;
    services.destroyScreenManager = ReleaseScreenManager;
    // Scripts may ask for the size before the screen manager exists or after it is gone; they then
    // get 0.
    services.getScreenWidth = [] { return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetWidth() : 0; };
    services.getScreenHeight = [] { return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetHeight() : 0; };
    services.setCursorInsideWindow = ForwardToScreen<&ScreenManager::SetCursorInsideWindow>;
    services.setAllowCursorLock = ForwardToScreen<&ScreenManager::SetAllowCursorLock>;
    services.setShowCursor = ForwardToScreen<&ScreenManager::SetShowCursor>;
    services.setLockCursor = ForwardToScreen<&ScreenManager::SetLockCursor>;
    services.updateScreen = [] {
        if (ScreenManager* manager = GetScreenManagerPtr())
            manager->Update();
    };
    services.shutdownTouchInput = ShutdownTouchInput;
    services.waitForScreenshot = WaitForScreenshotWriter;
    services.hideKeyboard = [] {
        if (KeyboardIsActive())
            KeyboardHide();
    };
    // The display link is looked up at each call, so it may be set or replaced after these hooks
    // are installed. Without one the interval is dropped.
    services.setDisplayLinkFrameInterval = [](int interval) {
        if (gDisplayLink != nullptr)
            gDisplayLink->SetFrameInterval(interval);
    };
    services.flushSocialCallbacks = FlushSocialCallbacks;
    // A null path becomes an empty one, which PlayFullScreenMovie refuses with false.
    services.playFullScreenMovie = [](const char* path, const uint8_t color[4], int controlMode, int scalingMode) {
        return PlayFullScreenMovie(path != nullptr ? path : "", color, controlMode, scalingMode);
    };
    services.startActivityIndicator = [](int style) {
        gSettings.activityIndicatorStyle = style;
        StartLoadingIndicator();
    };
    services.stopActivityIndicator = [] { StopLoadingIndicator(); };
    // After the start only these two settings follow the player settings. A changed colour depth
    // takes effect when MainSurfaceNeedsRecreation next compares it with the surface.
    services.playerSettingsChanged = [] {
        if (PlayerSettings* player = GetPlayerSettingsIfLoaded())
        {
            gSettings.use32BitDisplayBuffer = player->use32BitDisplayBuffer;
            gSettings.activityIndicatorStyle = player->iosShowActivityIndicatorOnLoading;
        }
    };
    services.openURL = [](const char* url) {
        const std::string text = url != nullptr ? url : "";
        // The log line shows control characters percent-encoded, as a URL carries them: a newline
        // in a script's text would otherwise start a line of the log that the player never wrote.
        std::string shown;
        // A newline is logged as %0A and a delete as %7F. The cast matters where char is signed:
        // the bytes of UTF-8 letters would compare as negative and be taken for control
        // characters. Only the log line is changed; the opener gets the original text.
        for (const char c : text)
            shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? Format("%%%02X", static_cast<unsigned char>(c)) : std::string(1, c);
        ConsolePrintf("Open URL: %s\n", shown.c_str());
        std::string reason;
        // The opener is asked in either case, but a refusal is reported only in a windowed shell.
        if (!OpenURLLocally(text, IsShellWindowed(), reason) && IsShellWindowed())
            ConsolePrintf("The URL was not opened: %s\n", reason.c_str());
    };
    SetPlayerServices(services);

    InputShellHooks input;
    input.getMultipleTouchEnabled = [] {
        ShellView* view = FindMainGLView();
        return view != nullptr && view->multipleTouchEnabled;
    };
    input.setMultipleTouchEnabled = [](bool enabled) {
        if (ShellView* view = FindMainGLView())
            view->multipleTouchEnabled = enabled;
    };
    // The shell's simulated device always reports its orientation.
    input.getDeviceOrientation = [] { return GetDeviceOrientation(); };
    SetInputShellHooks(&input);
}

void RemoveShellHostHooks()
{
    SetInputShellHooks(nullptr);
    SetGfxDeviceHostHooks(nullptr);
    SetRenderingSurfaceHooks(nullptr);
    SetScreenManagerHooks(nullptr);
    SetPlayerServices(PlayerServices());
}

void OnLocalNotificationPayloadReceived(const LocalNotificationRecord& notification)
{
    OnLocalNotificationReceived(notification);
}

void OnRemoteNotificationPayloadReceived(const std::string& payload)
{
    RemoteNotificationRecord record;
    std::string error;
    // A payload that cannot be read is logged and dropped, so no half-filled record reaches the
    // scripts.
    if (MakeRemoteNotificationRecord(payload, record, error))
        OnRemoteNotificationReceived(record);
    else
        ErrorString("A push notification was not read: " + error);
}

void OnDeviceTokenReceived(const std::vector<uint8_t>& token)
{
    StoreDeviceToken(token);
}

void OnRegistrationFailed(const std::string& error)
{
    StoreRegistrationError(error);
}

void PumpNotificationService(AppController& controller)
{
    // The shell plays the system's part here: what has come due is delivered through the
    // controller's callbacks, as a device would do it.
    for (const LocalNotificationRecord& notification : TakeDueLocalNotifications(CurrentReferenceDate()))
        controller.didReceiveLocalNotification(notification);
    // The inbox folder is looked at twice a second.
    static double lastInboxLook = -1.0;
    const double now = CurrentReferenceDate();
    // Looks on the first turn, after half a second, and when the clock has gone backwards. After a
    // look at 100.0, a turn at 100.3 waits and one at 100.5 looks. Without the last test, setting
    // the clock back would leave the inbox unread until the old time came round again.
    if (lastInboxLook < 0.0 || now - lastInboxLook >= 0.5 || now < lastInboxLook)
    {
        lastInboxLook = now;
        std::vector<std::string> errors;
        for (const RemoteNotificationRecord& notification : TakeInboxPushNotifications(errors))
            controller.didReceiveRemoteNotification(notification);
        for (const std::string& error : errors)
            ErrorString("A push notification was not read: " + error);
    }
    std::vector<uint8_t> token;
    std::string error;
    // Until an answer has arrived neither callback runs. An empty error means that the
    // registration succeeded and the token is valid.
    if (TakePushRegistrationAnswer(token, error))
    {
        if (error.empty())
            controller.didRegisterForRemoteNotificationsWithDeviceToken(token);
        else
            controller.didFailToRegisterForRemoteNotificationsWithError(error);
    }
}
