/*
 * Drives the player one frame at a time, calling the managers and the installed service entries in
 * a fixed order. PlayerLoop advances time first, then runs the fixed steps, the update lists and
 * the particle work, and last RenderFrame and PresentFrame. The functions share gFrame, which
 * records whether a drawn frame still waits to be presented, the pause state and the counters.
 * They reach optional subsystems through gServices, so SetPlayerServices has to run before a frame
 * can use them. Depending on the device, a frame is presented at its own end or at the start of
 * the next PlayerLoop call.
 */
#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>

namespace
{
struct PlayerFrameState
{
    // Set for the whole of PlayerLoop, so that a nested call can be refused.
    bool inPlayerLoop = false;
    // True from the moment RenderFrame has drawn until the frame is presented. PlayerLoop reads it
    // to decide whether the previous frame still has to be shown.
    bool frameBegun = false;
    // Set after the first drawn frame and not cleared afterwards; it forces that first frame to be
    // presented at once.
    bool presentedOnce = false;
    int pauseState = kPlayerRunning;
    // Overwritten by each RunFixedSteps call and zeroed by PresentFrame.
    int fixedStepCount = 0;
    int frameCount = 0;
    int targetFrameRate = 0;
    UInt64 timing[kFrameTimingCounterCount] = {};
};

PlayerFrameState gFrame;
PlayerServices gServices;

// Below this a time step is too small for the particle updates.
const float kMinimumParticleStep = 0.0001f;
// A time scale whose magnitude is below this stops the simulation.
const float kStoppedTimeScale = 1e-6f;

// The cast is unchecked, so the slot must hold a GameManager. An empty slot gives null, which the
// callers test for.
GameManager* ManagerInSlot(int slot)
{
    return static_cast<GameManager*>(GetManagerSlot(slot));
}

// Adds the platform time of its scope to one timing counter.
class FrameTimer
{
public:
    explicit FrameTimer(int counter) : m_Counter(counter), m_Start(GetPlatformTicks()) {}
    // Adds to the counter instead of setting it, so several scopes in one frame sum up: two fixed
    // steps of 1 ms of physics each leave 2 ms in that counter.
    ~FrameTimer() { gFrame.timing[m_Counter] += TicksToNanoseconds(GetPlatformTicks() - m_Start); }
    // A copy would add the same span a second time when it is destroyed.
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

private:
    int m_Counter;
    UInt64 m_Start;
};

void RunDelayedCalls(int passBit)
{
    if (DelayedCallManager* delayedCalls = GetDelayedCallManagerPtr())
    {
        FrameTimer timer(kFrameTimingDelayedCalls);
        delayedCalls->Update(passBit);
    }
}

bool IsDeviceValid()
{
    return IsGfxDevice() && GetGfxDevice().IsValidState();
}

// Without a time manager the step is 0, which is below kMinimumParticleStep, so the particle
// updates are skipped too.
float FrameDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Calls StepFixedTime until it answers false. Steps are taken and counted even when the world is
// not running; only their work is left out.
void RunFixedSteps(bool running)
{
    TimeManager* time = GetTimeManagerPtr();
    int steps = 0;
    while (time != nullptr && time->StepFixedTime())
    {
        if (running)
        {
            GameManager* physics = ManagerInSlot(ManagerContext::kPhysicsManager);
            // Runs once per frame, ahead of the first step: with three steps, BeforeFixedSteps is
            // called once and FixedStep three times. A frame without steps does not call it,
            // although PlayerLoop still calls AfterFixedSteps.
            if (steps == 0 && physics != nullptr)
                physics->BeforeFixedSteps();
            CallService(gServices.audioFixedUpdate);
            {
                FrameTimer timer(kFrameTimingFixedUpdate);
                GetFixedBehaviourManager().Update();
            }
            {
                FrameTimer timer(kFrameTimingAnimation);
                // Pass 0 comes before the physics step and pass 1 after it, so the order of these
                // calls around FixedStep matters.
                CallService(gServices.animatorFixedUpdate, 0);
                CallService(gServices.animationUpdate);
            }
            if (physics != nullptr)
            {
                FrameTimer timer(kFrameTimingPhysics);
                physics->FixedStep();
            }
            CallService(gServices.animatorFixedUpdate, 1);
            RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
        }
        ++steps;
    }
    gFrame.fixedStepCount = steps;
}
} // namespace

void SetPlayerServices(const PlayerServices& services)
{
    // Replaces the whole record. To change one entry, start from a copy of GetPlayerServices(), or
    // the other entries fall back to null.
    gServices = services;
}

const PlayerServices& GetPlayerServices()
{
    return gServices;
}

bool PlayerLoop(bool batchMode, bool render, PlayerLoopHook* hook)
{
    if (gFrame.inPlayerLoop)
    {
        ErrorString("PlayerLoop called recursively!");
        return true;
    }
    // From here on each way out has to clear the flag; a return that left it set would make every
    // later frame be refused as recursive.
    gFrame.inPlayerLoop = true;
    // Sampled once, so the steps below agree on it even if the world's state changes during the
    // frame.
    const bool running = IsWorldRunning();

    CallService(gServices.updateProceduralMaterials);
    if (!batchMode)
        CheckPointerInsideScreen();

    // Both devices keep the frame open until the end of the loop; without a device there is
    // nothing to present.
    const bool statisticsAtEnd = IsGfxDevice() ? GetGfxDevice().KeepsPendingFrame() : true;
    // False only when a device exists, which is why GetGfxDevice() needs no further test in this
    // branch.
    if (!statisticsAtEnd)
    {
        // Shows what the previous call drew. The flag is false when nothing was drawn or when that
        // frame was already presented.
        if (!batchMode && gFrame.frameBegun)
            PresentFrame();
        GetGfxDevice().ResetFrameStats();
    }

    // Comes before the fixed steps and the delta time read below, so both work from this frame's
    // time.
    if (TimeManager* time = GetTimeManagerPtr())
        time->Update();
    CallService(gServices.updateWebStreams);
    GetPreloadManager().UpdatePerFrame();
    CallService(gServices.ageRendererSceneVisibility);
    CallService(gServices.updateTemporaryRenderTextures);
    CallService(gServices.releaseUnusedTextMeshes);

    InputManager* input = GetInputManagerPtr();
    if (running && input != nullptr)
        input->ProcessInput();

    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);

    TimeManager* time = GetTimeManagerPtr();
    // The magnitude is compared, so 0.0000005 counts as stopped while -1 does not.
    if (time != nullptr && std::fabs(time->GetTimeScale()) < kStoppedTimeScale)
    {
        if (GameManager* physics = ManagerInSlot(ManagerContext::kPhysicsManager))
            physics->WhileTimeStopped();
    }

    RunFixedSteps(running);
    if (running)
    {
        if (GameManager* physics = ManagerInSlot(ManagerContext::kPhysicsManager))
        {
            FrameTimer timer(kFrameTimingPhysics);
            physics->AfterFixedSteps();
        }
    }

    // Taken before the GUI events so that the end of the frame can tell whether the flag was
    // raised during this frame.
    const bool textFieldInputBefore = input != nullptr && input->GetTextFieldInput();
    CallService(gServices.processGUIEvents);

    BuildSettings* buildSettings = GetBuildSettingsIfLoaded();
    if (running && buildSettings != nullptr && buildSettings->usesOnMouseEvents && gServices.dispatchMouseEvents != nullptr)
    {
        // Asked only after the GUI events were processed and only when a dispatcher will use the
        // answer. A missing entry counts as mouse not used.
        const bool guiUsedMouse = gServices.didGUIUseMouse != nullptr && gServices.didGUIUseMouse();
        gServices.dispatchMouseEvents(guiUsedMouse ? 1 : 0, 1);
    }
    CallService(gServices.updateNavigation);

    {
        FrameTimer timer(kFrameTimingScriptUpdates);
        GetBehaviourManager().Update();
    }
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);

    if (running)
    {
        {
            FrameTimer timer(kFrameTimingAnimation);
            CallService(gServices.animatorUpdate, 0);
            CallService(gServices.animationUpdate);
            CallService(gServices.animatorUpdate, 1);
        }
        if (GameManager* network = ManagerInSlot(ManagerContext::kNetworkManager))
            network->PerFrameUpdate();
        if (GameManager* masterServer = ManagerInSlot(ManagerContext::kMasterServerInterface))
            masterServer->PerFrameUpdate();
    }

    // Read once so that the particle systems and the legacy particles advance by the same step. A
    // step of 0.00005 skips both; one of 0.016 runs both.
    const float deltaTime = FrameDeltaTime();
    if (deltaTime >= kMinimumParticleStep)
        CallService(gServices.beginParticleSystems, deltaTime);

    {
        FrameTimer timer(kFrameTimingScriptUpdates);
        GetLateBehaviourManager().Update();
    }
    // The same pass already ran after the first update list, so calls due since then, including
    // those queued by late updates, get a second chance in this frame.
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);

    CallService(gServices.audioUpdate);
    if (deltaTime >= kMinimumParticleStep)
        CallService(gServices.updateLegacyParticles, deltaTime);

    // Tested after the updates and reused below; RenderFrame tests the device again for itself.
    const bool deviceValid = IsDeviceValid();
    if (running && render && deviceValid)
    {
        if (GameManager* physics = ManagerInSlot(ManagerContext::kPhysicsManager))
            physics->BeforeRender();
    }
    // Called even when the small time step skipped beginParticleSystems, so the entry has to
    // accept an end without a begin.
    CallService(gServices.endParticleSystems);
    CallService(gServices.updateAllRenderers);
    if (hook != nullptr)
        hook->Invoke();

    if (render && deviceValid)
    {
        FrameTimer timer(kFrameTimingSkinning);
        CallService(gServices.updateSkinnedMeshes);
    }
    CallService(gServices.flushPluginMessages);
    {
        FrameTimer timer(kFrameTimingScriptUpdates);
        GetUpdateManager().Update();
    }
    if (hook != nullptr)
        hook->Invoke();

    if (render)
    {
        if (deviceValid)
            CallService(gServices.updateVideoTextures);
        // Without a device the frame is not drawn, but its end-of-frame calls still run.
        if (batchMode || !IsGfxDevice())
        {
            RunDelayedCalls(DelayedCallManager::kEndOfFrame);
        }
        else
        {
            // Passing false leaves the device frame open, so the end-of-frame calls run after
            // drawing but before EndFrame.
            RenderFrame(false);
            RunDelayedCalls(DelayedCallManager::kEndOfFrame);
            GetGfxDevice().EndFrame();
            // When the device does not keep a pending frame, only the first frame is presented
            // here. Frame 2 is then drawn and stays waiting until the start of frame 3.
            if (statisticsAtEnd || !gFrame.presentedOnce)
                PresentFrame();
            gFrame.presentedOnce = true;
        }
    }

    CallService(gServices.endRendererSceneFrame);
    CallService(gServices.updateScreen);
    if (input != nullptr)
        input->InputFrameEnd();
    ++gFrame.frameCount;

    // Resets the input only when the flag went from false to true in this frame; a text field that
    // was already active keeps its state.
    if (input != nullptr && !textFieldInputBefore && input->GetTextFieldInput())
        input->ResetInputState();

    CallService(gServices.runScriptingMainThreadReleases);
    GetMemoryManager().FrameMaintenance();
    CallService(gServices.flushSocialCallbacks);

    // The device is tested again because statisticsAtEnd is also true when there is none.
    if (statisticsAtEnd && IsGfxDevice())
        GetGfxDevice().ResetFrameStats();

    gFrame.inPlayerLoop = false;
    return true;
}

void RenderFrame(bool presentNow)
{
    if (!IsGfxDevice())
        return;
    FrameTimer timer(kFrameTimingRendering);
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // Tested after BeginFrame. On failure frameBegun keeps its old value, so this attempt does not
    // mark a frame as drawn.
    if (!device.IsValidState())
    {
        LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        device.HandleInvalidState();
        return;
    }
    // The order is the stacking order: the GUI is drawn over the cameras and the cursor over both.
    CallService(gServices.renderCameras);
    CallService(gServices.renderGUI);
    CallService(gServices.renderSoftwareCursor);
    gFrame.frameBegun = true;
    if (presentNow)
    {
        // Goes straight to the device and not through PresentFrame(), so the timing counters and
        // the fixed-step count are kept.
        device.EndFrame();
        device.PresentFrame();
        gFrame.frameBegun = false;
    }
}

void InvalidateGraphicsDeviceState()
{
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
}

void PresentFrame()
{
    if (IsGfxDevice())
        GetGfxDevice().PresentFrame();
    gFrame.frameBegun = false;
    gFrame.fixedStepCount = 0;
    std::memset(gFrame.timing, 0, sizeof(gFrame.timing));
    if (IsGfxDevice())
        GetGfxDevice().ResetFrameStats();
}

int SetPlayerPause(int state)
{
    // A full pause is not weakened to a quiet one: asking for 1 while in 2 answers 2 and has no
    // effects.
    if (state == gFrame.pauseState || (gFrame.pauseState == kPlayerPaused && state == kPlayerPausedQuietly))
        return gFrame.pauseState;
    if (GetBuildSettingsIfLoaded() == nullptr)
        return kPlayerRunning;

    CallService(gServices.setAudioPaused, state != kPlayerRunning);
    // Runs on each accepted change, when pausing as well as when resuming.
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidResume();

    switch (state)
    {
        case kPlayerPaused:
        {
            CallService(gServices.setCursorInsideWindow, false);
            CallService(gServices.setAllowCursorLock, false);
            // Stored before the broadcast, so a script handler that asks for the pause state sees
            // the new one.
            gFrame.pauseState = state;
            MessageData data;
            data.SetBool(true);
            BroadcastToAllGameObjects(kOnApplicationPause, data);
            break;
        }
        case kPlayerPausedQuietly:
            gFrame.pauseState = state;
            break;
        default:
        {
            CallService(gServices.resumeShell);
            gFrame.pauseState = kPlayerRunning;
            MessageData data;
            data.SetBool(false);
            BroadcastToAllGameObjects(kOnApplicationPause, data);
            break;
        }
    }
    // Read back instead of returning the argument, so a change made by a handler during the
    // broadcast is reported.
    return gFrame.pauseState;
}

int GetPlayerPause()
{
    return gFrame.pauseState;
}

void SetPlayerPauseState(int state)
{
    gFrame.pauseState = state;
}

void CheckPointerInsideScreen()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr || gServices.setCursorInsideWindow == nullptr)
        return;
    // A missing size entry counts as 0. At 1024 by 768 the point (1024, 768) is inside and
    // (1024.5, 10) is outside.
    const int width = gServices.getScreenWidth != nullptr ? gServices.getScreenWidth() : 0;
    const int height = gServices.getScreenHeight != nullptr ? gServices.getScreenHeight() : 0;
    const Vector2f& pointer = input->GetMousePosition();
    const bool inside = pointer.x >= 0.0f && pointer.x <= float(width) && pointer.y >= 0.0f && pointer.y <= float(height);
    gServices.setCursorInsideWindow(inside);
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return settings != nullptr && settings->runInBackground;
}

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    // An unchanged value returns here, so setting true twice does not resume the player a second
    // time.
    if (settings == nullptr || settings->runInBackground == value)
        return;
    settings->runInBackground = value;
    if (value)
        SetPlayerPause(kPlayerRunning);
}

int GetTargetFrameRate()
{
    return gFrame.targetFrameRate;
}

int FrameIntervalForTargetFrameRate(int rate)
{
    // The division is cut to a whole number: 30 gives 2, 25 gives 2 (from 2.4) and 45 gives 1
    // (from 1.33). A rate of 120 gives 0, which the next line raises to 1.
    const int interval = int(60.0 / double(rate < 1 ? 60 : rate));
    return interval < 1 ? 1 : interval;
}

void SetTargetFrameRate(int rate)
{
    // Keeps the rate as requested, not the one reached: after 45 the getter answers 45 although
    // the interval is 1.
    gFrame.targetFrameRate = rate;
    CallService(gServices.setDisplayLinkFrameInterval, FrameIntervalForTargetFrameRate(rate));
}

const UInt64* GetFrameTimingCounters()
{
    // Points at the live array, indexed by PlayerFrameTimingCounter, so the values change under
    // the caller as the frame runs.
    return gFrame.timing;
}

int GetPlayerFixedStepCount()
{
    return gFrame.fixedStepCount;
}

int GetPlayerFrameCount()
{
    // Raised near the end of PlayerLoop, so code running inside a frame does not see that frame
    // counted until then.
    return gFrame.frameCount;
}
