#pragma once
// The plain functions through which the host shell and the engine call each other, the shell's
// process-wide state, the player-settings values the shell reads, and the engine hooks.
//
// The engine start-up, the player loop, pause and clean-up are hooks that the engine installs
// (PlayerEngineHooks); with none installed the shell still runs: start-up only creates the screen
// manager, and a frame clears the main surface and presents it. Main thread only.

#include "Platform/Services/LocalNotifications.h"

#include <cstdint>
#include <string>
#include <vector>

struct ShellScreen;
struct ShellTouchEvent;
class ShellView;

// The player settings the shell reads: these defaults until the engine start has loaded the
// player settings, then copied from them.
struct ShellPlayerSettings
{
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = true;
    bool useOSAutorotation = true;
    // 0 native; 3 and 4 a fraction of the screen on some generations; 5, 6, 7 fixed sizes.
    int targetResolution = 0;
    // Samples per second; below 1 the accelerometer is not started.
    int accelerometerFrequency = 60;
    // The loading indicator's style (-1 none), and the one of the launch screen.
    int activityIndicatorStyle = -1;
    int launchActivityIndicatorStyle = -1;
    // 1 OpenGL ES 2.0, 0 OpenGL ES 1.1.
    int targetGlesGraphics = 1;
    // 0 portrait, 1 upside down, 2 landscape right, 3 landscape left, 4 autorotation.
    int defaultScreenOrientation = 0;
    // Autorotation permissions: portrait, portrait upside down, landscape right, landscape left.
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
};
ShellPlayerSettings& GetShellPlayerSettings();

// What the engine does for the shell. Null entries take the no-engine behaviour given with each.
struct PlayerEngineHooks
{
    // Starts the scripting runtime with the managed folder (no engine: succeeds).
    bool (*initScripting)(const std::string& managedFolder) = nullptr;
    // The engine start without graphics (no engine: creates the screen manager).
    bool (*initEngineNoGraphics)(const std::string& dataFolder, const std::string& bundlePath) = nullptr;
    // The engine start with the graphics device made (no engine: succeeds).
    bool (*initEngineGraphics)() = nullptr;
    // Loads the first scene (no engine: nothing).
    void (*loadFirstScene)() = nullptr;
    // One frame: batch mode off, rendering on (no engine: clears and presents the main surface).
    void (*playerLoop)() = nullptr;
    // The pause state: 0 running, 1 paused quietly, 2 paused (no engine: the last state set).
    int (*getPauseState)() = nullptr;
    void (*setPlayerPause)(int state) = nullptr;
    // Full clean-up with a forced quit (no engine: destroys the graphics device and the screen
    // manager).
    void (*playerCleanup)() = nullptr;
    // The quit request (no hook: RequestPlayerQuit's flag or the input manager's request).
    bool (*isQuitRequested)() = nullptr;
    // Writes the player preferences out (no engine: PlayerPrefs::Sync).
    void (*synchronizePreferences)() = nullptr;
    // The current quality level's anti-aliasing (no hook: the loaded quality settings', else 0).
    int (*getAntiAliasing)() = nullptr;
    // Hands the available screens to the scripts' Display.RecreateDisplays (no engine: nothing;
    // the list is kept either way, GetScriptDisplayList).
    void (*recreateScriptDisplays)(const std::vector<ShellScreen*>& screens) = nullptr;
    // The render manager's window rectangle (no engine: nothing).
    void (*setWindowRect)(int x, int y, int width, int height) = nullptr;
    // Runs the registered process-wide shutdown callbacks after the clean-up (no engine: the
    // registered ones).
    void (*runShutdownCallbacks)() = nullptr;
    // Detaches the given device buffers from every camera targeting them (no engine: nothing).
    void (*detachDisplayBuffers)(void* colorBuffer, void* depthBuffer) = nullptr;
    // Draws and presents the frame as the scene stands, advancing nothing (no engine: clears and
    // presents the main surface).
    void (*redrawFrame)() = nullptr;
};
// Copied; null restores the no-engine behaviour.
void SetPlayerEngineHooks(const PlayerEngineHooks* hooks);
// The no-engine frame and clean-up, for hooks that add to them.
void RunNoEnginePlayerLoop();
void RunNoEnginePlayerCleanup();

// The shell's process-wide state.
struct ShellState
{
    // Running system at least "3.0", "3.1", "4.3", "5.0", "6.0" (set by main).
    bool platformVersion[5] = {};
    float mainScreenScale = 1.0f;
    bool didResignActive = false;
    // The standing frame is being drawn again while resigned active: it is presented.
    bool redrawingWhileInactive = false;
    bool surfaceCreated = false;
    bool multisampleSupported = false;
    bool discardSupported = false;
    bool runLoopReady = false;
    bool recreatingSurface = false;
    bool forceSurfaceRecreation = false;
    bool firstSceneLoaded = false;
    bool engineStarted = false;
    bool cleanedUp = false;
    // The context API of the main surface (1 or 2).
    int contextAPI = 0;
};
ShellState& GetShellState();
// Back to the state of a fresh process (tests): state, settings, exit request, quit flag, frame
// rate, pause state, received notifications.
void ResetShellGlue();

// The process ends with this status once the run loop unwinds (start-up failures 1, quits the
// status set below, 0 unless set).
void RequestProcessExit(int status);
// The status a later quit ends the process with (a script that reports a failure and quits).
void SetQuitExitStatus(int status);
bool IsProcessExitRequested();
int GetProcessExitStatus();

// The no-engine quit request.
void RequestPlayerQuit();

// Engine start from the bundle folder ("Data" below it unless dataFolder is given; "Managed" below
// the data folder): false, with the failure's line printed and exit status 1 requested, when a
// step fails.
bool InitPlayerApplication(const std::string& bundlePath, const std::string& dataFolder = std::string());
void StartFirstScene();
// One engine frame unless paused; answers the pause state. After a frame that asked to quit,
// cleans up and requests exit status 0.
int RunPlayerLoop();
// The frame drawn again as it stands, paused or not (a window shown or resized while inactive).
void RedrawPlayerFrame();
void SetApplicationPaused(bool paused);
// Writes the preferences now (the engine's, or the shell's own without an engine).
void SynchronizeApplicationPreferences();
// 0 running, 1 paused quietly, 2 paused.
int GetApplicationPauseState();
void TerminatePlayerApplication();
int UpdateSensorsAndTouchesForFrame();
void FinishGraphicsWork();
// The screen manager's size, or 0 × 0 while none exists.
void GetRequestedSurfaceSize(int& width, int& height);
// The default until the first scene is loaded, then the quality level's anti-aliasing in 0..4.
int GetMsaaSampleCount(int defaultCount);

// The frame rate the frame timer follows: the engine's target frame rate (what scripts set), 30
// for 0 or less, at most 60.
int GetDisplayLinkTargetFrameRate();
// The frame interval at run-loop preparation: 60 / that rate, truncated, at least 1. (A later
// change of the rate re-times the frame timer through the engine's display-link service.)
int FrameIntervalAtStart();
// The frame timer the engine's display-link service re-times (the application delegate's).
void SetShellDisplayLink(class ShellFrameTimer* displayLink);
// Once per run-loop turn, before the wait for the next frame. With the quality level's
// vSyncCount 1 or more (or no quality settings) the timer ticks every frame interval and a
// window's presents wait for the display's refresh; with vSyncCount 0 the timer ticks at the
// target frame rate, whatever its value, or as fast as frames can be made when it is 0 or less,
// and presents do not wait.
void ApplyFramePacing(class ShellFrameTimer& timer);

// Prints "Requesting Resolution: %ux%u\n" and queues the request with the screen manager.
void RequestResolution(int width, int height);
bool PlayerWantsGLES(int api);
// QueryGLExtension, the whole-word search in the extension string, is the graphics device's
// (Runtime/GfxDevice/opengles20/GLESExtensions.h).

// Draws the lower-resolution render target (a GL texture name of width × height pixels) over the
// whole screenWidth × screenHeight screen framebuffer, which is bound, with the blit copy material,
// over a clear to transparent black. Nothing without a graphics device
// or without the engine's classes. The render manager's window rectangle is the screen's meanwhile.
void BlitLowerResolutionSurface(unsigned texture, int width, int height, int screenWidth, int screenHeight);

// The main view's touches, to the touch processing.
void ForwardTouchEvent(const ShellTouchEvent& event, ShellView* view);

// A scripted mouse for headless play: pointer 0 down, moved or up (ShellPointerAction) at (x, y)
// in screen pixels as scripts read them (origin at the bottom left), turned into the main view's
// points and posted for the next pump, stamped with the time manager's real time. False when
// nothing changed (see PostShellPointer) or there is no main view.
bool PostScriptedPointer(int action, float x, float y);
// Real time that runs alike in every run over the same frames (headless autoplay): from now on
// the time manager's real-time clock is the host's own, standing still within a frame and moving on
// by the capture interval (1/60 s with capturing off) at each frame, from where the clock was.
// Background loads are frame-locked as well (PreloadManager::SetFrameLocked): a load asked for in
// one frame completes in the next frame's loading step, however the loading thread is scheduled.
// False (nothing changed) without a time manager.
bool UseFrameSteppedRealtime();

// Rebuilds the scripts' display list from the available screens.
void RecreateScriptDisplays();
const std::vector<ShellScreen*>& GetScriptDisplayList();
// A display that had a surface went away: waits for the GPU, then cameras let go of its buffers.
void OnDisplayDisconnected(void* colorBuffer, void* depthBuffer);

// Creates the main surface and the graphics device for its API (the device's creation calls it).
bool CreateMainSurface();
// Whether the main surface must be rebuilt before the frame, and rebuilding it (one extra frame,
// not presented, once the run loop is ready).
bool MainSurfaceNeedsRecreation();
void RecreateMainSurface();
// The graphics device's present: presents the main display unless recreating or resigned.
void PresentMainDisplay();
bool IsEngineStarted();

// Installs the shell's answers for the graphics device, the surfaces, the screen manager and the
// engine's player services of the shell (screen, touch input, keyboard, display link).
void InstallShellHostHooks();
void RemoveShellHostHooks();

// Forwarding of platform notifications to the received lists the notification API reads
// (LocalNotifications.h); a push payload is JSON text, an unreadable one is logged and dropped.
void OnLocalNotificationPayloadReceived(const LocalNotificationRecord& notification);
void OnRemoteNotificationPayloadReceived(const std::string& payload);
void OnDeviceTokenReceived(const std::vector<uint8_t>& token);
void OnRegistrationFailed(const std::string& error);
// Beside the shell's events: due local notifications, the push inbox and the registration answer
// go to the application delegate.
class AppController;
void PumpNotificationService(AppController& controller);
