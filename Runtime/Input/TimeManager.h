#pragma once
// Game time (class 5, manager slot 7). Once per frame Update turns the real time that passed into
// a frame step of game time (scaled, clamped and smoothed); the frame loop then calls
// StepFixedTime until it answers false, running one fixed step per true. Everything that asks for
// the time during a phase reads the active time: the frame time in the ordinary phases, the fixed
// time inside a fixed step. Times are in seconds. Main thread only; the real-time clock may be read
// from any thread.

#include "Runtime/BaseClasses/GameManager.h"

// 1 / delta when delta > 0.00001, else 1: no division by a zero or vanishing step.
float CalcInvDeltaSafe(float delta);

class TimeManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // One clock: where it is, where it was, and its step.
    struct TimeHolder
    {
        double m_CurFrameTime = 0.0;
        double m_LastFrameTime = 0.0;
        float m_DeltaTime = 0.0f;
        float m_SmoothDeltaTime = 0.0f;
        float m_SmoothingWeight = 0.0f;
        float m_InvDeltaTime = 0.0f;
    };

    // Seconds from a monotonic clock; the time manager reads real time only through one.
    typedef double RealtimeSource();

    // Fixed timestep 0.02, maximum allowed timestep one third of a second, time scale 1; then
    // ResetTime.
    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);

    // After the settings were read: the fixed clock's inverse and smoothed delta follow its step.
    void CompleteLoad(int mode) override;
    // Fixed timestep into [0.0001, 10]; the maximum allowed timestep raised to it when below.
    void CheckConsistency() override;

    // Once per frame, from the frame loop.
    void Update();
    // Advances the fixed clock by one step when it is due. True: a fixed step is to run with the
    // fixed time active. False: this frame's fixed phase is over and the frame time is active again.
    bool StepFixedTime();
    // Everything back to time 0 and the first frame (at construction and after the first scene).
    void ResetTime();
    // Makes t the new frame time; the next update measures only real time from now on.
    void SetTime(double time);

    // Clamped silently to [0.0001, 10] (a value that is not a number counts as the minimum); the
    // maximum allowed timestep is raised to it when below.
    void SetFixedDeltaTime(float fixedStep);
    // Never below the fixed timestep.
    void SetMaximumDeltaTime(float maximumStep);
    // Values below 100 are stored as they are, zero and negative ones included (0 stops game
    // time); 100 and above, and values that are not numbers, are refused with an error.
    void SetTimeScale(float scale);
    // timeSinceLevelLoad starts again from 0; the next update does not advance time and the one
    // after it advances a nominal 0.02 scaled.
    void DidFinishLoadingLevel();
    // After a pause: the next update advances a nominal 0.02 scaled.
    void DidResume();

    // The values scripts read as Time.
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurFrameTime + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    // Unchecked: values of 0 and below switch capturing off.
    void SetCaptureFramerate(int framerate) { m_CaptureFramerate = framerate; }
    // Real seconds since the last reset.
    double GetRealtime() const;
    // The frame clock itself, whichever clock is active.
    double GetFrameTime() const { return m_DynamicTime.m_CurFrameTime; }
    bool IsInFixedStep() const { return m_InFixedStep; }

    // The platform clock (seconds since start-up) by default; null restores it. Tests install a
    // clock they move by hand.
    void SetRealtimeSource(RealtimeSource* source);

private:
    double RealtimeNow() const;
    // Steps the frame clock to the time: last, current, delta, inverse delta and smoothing; the
    // active clock becomes a copy.
    void AdvanceFrameClock(double time, float delta);

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrame = false;
    bool m_FirstFrameAfterPause = false;
    bool m_FirstFixedFrame = false;
    int m_FrameCount = 0;
    int m_RenderedFrameCount = 0;
    int m_CaptureFramerate = 0;
    // Real time at which game time was 0; moved whenever game time departs from real time.
    double m_ZeroTime = 0.0;
    double m_RealZeroTime = 0.0;
    // Minus the frame time at the end of the last level load.
    double m_LevelLoadOffset = 0.0;
    // Real time minus zero time at the last update.
    double m_FrameRealTime = 0.0;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = 1.0f / 3.0f;
    RealtimeSource* m_RealtimeSource = nullptr;
};

// The manager in slot 7; valid once the global managers are loaded.
TimeManager& GetTimeManager();
// Null while the slot is empty.
TimeManager* GetTimeManagerPtr();
