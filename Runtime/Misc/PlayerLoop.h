#pragma once
// The engine's frame: PlayerLoop runs the per-frame work of every subsystem in a fixed order (the
// fixed-step loop with FixedUpdate, the update lists, the delayed-call passes, rendering and
// presenting), once per display-link tick. Also the player's pause state, the run-in-background
// setting, the target frame rate and the frame's timing counters. Main thread only.

#include "Runtime/Serialize/SerializeTypes.h"

// Called twice during a frame (after the renderers update and after the update manager) when given
// to PlayerLoop.
class PlayerLoopHook
{
public:
    virtual void Invoke() = 0;

protected:
    ~PlayerLoopHook() = default;
};

// The sums of platform-clock nanoseconds spent in parts of the frame, zeroed by each present.
enum PlayerFrameTimingCounter
{
    kFrameTimingDelayedCalls = 0,
    kFrameTimingFixedUpdate = 1,
    kFrameTimingAnimation = 2,
    kFrameTimingPhysics = 3,
    kFrameTimingScriptUpdates = 4,
    kFrameTimingSkinning = 5,
    kFrameTimingRendering = 6,
    kFrameTimingCounterCount = 7,
};

// Pause states: 0 running, 1 paused quietly (no script message), 2 paused (inactive, a full-screen
// movie, quitting).
enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPausedQuietly = 1,
    kPlayerPaused = 2,
};

// One frame. batchMode: no present and no pointer check; render: cameras, GUI and present. A call
// from inside a frame logs "PlayerLoop called recursively!" and does nothing. Always true.
bool PlayerLoop(bool batchMode, bool render, PlayerLoopHook* hook = nullptr);

// Renders the cameras and the GUI into the device frame, beginning one when none is open; with
// presentNow the frame is ended and presented at once.
void RenderFrame(bool presentNow);
// Forgets the device's cached state, when a device exists.
void InvalidateGraphicsDeviceState();
// Presents the open device frame; clears the fixed-step count and the timing counters.
void PresentFrame();

// Answers the state in force afterwards; refused (unchanged) when equal, when 2 would become 1,
// and (answering 0) while the build settings are not loaded.
int SetPlayerPause(int state);
int GetPlayerPause();
// Stores the state with none of SetPlayerPause's effects (the quit sequence).
void SetPlayerPauseState(int state);

// Tells the screen manager whether the input manager's pointer lies inside the screen (bounds
// included).
void CheckPointerInsideScreen();

// The player settings' runInBackground; false while no player settings exist. Switching it on
// resumes the player.
bool GetRunInBackground();
void SetRunInBackground(bool value);

// 0 until a script sets it (the display link then runs at 30 frames per second).
int GetTargetFrameRate();
// Stores the rate and sets the display link's interval: 60 / rate, 60 for rates below 1, at least 1.
void SetTargetFrameRate(int rate);
// The display-link interval of a rate as the frame-rate setter computes it.
int FrameIntervalForTargetFrameRate(int rate);

const UInt64* GetFrameTimingCounters();
// Fixed steps run by the last frame (0 after a present), and frames run since program start.
int GetPlayerFixedStepCount();
int GetPlayerFrameCount();
