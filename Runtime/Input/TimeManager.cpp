#include "Runtime/Input/TimeManager.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
// The settings are among the values a settings view shows as plain fields.
const TransferMetaFlags kSettingMetaFlags = 0x800;

const float kMinimumFixedTimestep = 0.0001f;
const float kMaximumFixedTimestep = 10.0f;
// The step of a frame that follows a level load or a pause: real time spent loading or paused
// never shows up as game time.
const float kNominalStep = 0.02f;
// Frames closer than this still advance time, so deltas never reach 0 at time scale 1.
const float kMinimumStep = 0.00001f;
// Weight of the newest delta in the smoothed delta.
const float kSmoothingFactor = 0.2f;

// Not a number counts as the minimum: a NaN step would make every fixed step due forever.
float ClampFixedTimestep(float step)
{
    if (!(step >= kMinimumFixedTimestep))
        return kMinimumFixedTimestep;
    return step > kMaximumFixedTimestep ? kMaximumFixedTimestep : step;
}
} // namespace

float CalcInvDeltaSafe(float delta)
{
    return delta > 0.00001f ? 1.0f / delta : 1.0f;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kSettingMetaFlags);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kSettingMetaFlags);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kSettingMetaFlags);
}

IMPLEMENT_CLASS(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.m_DeltaTime = 0.02f;
    m_FixedTime.m_SmoothDeltaTime = 0.02f;
    m_FixedTime.m_InvDeltaTime = 1.0f / 0.02f;
    ResetTime();
}

void TimeManager::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.m_DeltaTime = ClampFixedTimestep(m_FixedTime.m_DeltaTime);
    if (!(m_MaximumTimestep >= m_FixedTime.m_DeltaTime))
        m_MaximumTimestep = m_FixedTime.m_DeltaTime;
}

void TimeManager::SetRealtimeSource(RealtimeSource* source)
{
    m_RealtimeSource = source;
}

double TimeManager::RealtimeNow() const
{
    return m_RealtimeSource != nullptr ? m_RealtimeSource() : GetTimeSinceStartup();
}

double TimeManager::GetRealtime() const
{
    return RealtimeNow() - m_RealZeroTime;
}

void TimeManager::ResetTime()
{
    m_DynamicTime.m_CurFrameTime = 0.0;
    m_DynamicTime.m_LastFrameTime = 0.0;
    if (IsWorldRunning())
    {
        m_DynamicTime.m_DeltaTime = kNominalStep;
        m_DynamicTime.m_InvDeltaTime = 1.0f / kNominalStep;
    }
    else
    {
        m_DynamicTime.m_DeltaTime = 0.0f;
        m_DynamicTime.m_InvDeltaTime = 0.0f;
    }
    m_DynamicTime.m_SmoothDeltaTime = 0.0f;
    m_DynamicTime.m_SmoothingWeight = 0.0f;

    m_FixedTime.m_CurFrameTime = 0.0;
    m_FixedTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    m_ActiveTime.m_SmoothDeltaTime = 0.0f;
    m_ActiveTime.m_SmoothingWeight = 0.0f;

    m_FirstFrame = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrame = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    m_ZeroTime = RealtimeNow();
    m_RealZeroTime = m_ZeroTime;
    // The capture frame rate is a script's setting, not clock state: a rate set in the first scene's
    // Awake, before the reset after that scene's load, holds from the first frame on.
    m_LevelLoadOffset = 0.0;
    m_FrameRealTime = 0.0;
    m_InFixedStep = false;
}

void TimeManager::AdvanceFrameClock(double time, float delta)
{
    TimeHolder& clock = m_DynamicTime;
    clock.m_LastFrameTime = clock.m_CurFrameTime;
    clock.m_CurFrameTime = time;
    clock.m_DeltaTime = delta;
    clock.m_InvDeltaTime = CalcInvDeltaSafe(delta);
    // The weight starts at 0, so the first smoothed delta is the delta itself; it tends to 1, where
    // the smoothing is a moving average with the factor.
    clock.m_SmoothingWeight = clock.m_SmoothingWeight * (1.0f - kSmoothingFactor) + kSmoothingFactor;
    const float share = kSmoothingFactor / clock.m_SmoothingWeight;
    clock.m_SmoothDeltaTime = delta * share + (1.0f - share) * clock.m_SmoothDeltaTime;
    m_ActiveTime = clock;
}

void TimeManager::SetTime(double time)
{
    AdvanceFrameClock(time, float(time - m_DynamicTime.m_CurFrameTime));
    m_ZeroTime = RealtimeNow() - time;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    const double frameTime = m_DynamicTime.m_CurFrameTime;

    if (m_CaptureFramerate > 0)
    {
        SetTime(frameTime + double(m_TimeScale) * (1.0 / double(m_CaptureFramerate)));
        return;
    }
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        SetTime(frameTime + double(kNominalStep * m_TimeScale));
        m_DynamicTime.m_SmoothingWeight = 0.0f;
        m_ActiveTime.m_SmoothingWeight = 0.0f;
        return;
    }

    const double realTime = RealtimeNow() - m_ZeroTime;
    m_FrameRealTime = realTime;
    // The real time that passed since the last frame, in game-time terms.
    const double elapsed = realTime - frameTime;
    if (elapsed > double(m_MaximumTimestep))
        SetTime(frameTime + double(m_MaximumTimestep * m_TimeScale));
    else if (elapsed < double(kMinimumStep))
        SetTime(frameTime + double(kMinimumStep * m_TimeScale));
    else if (std::fabs(m_TimeScale - 1.0f) < 0.000001f)
        // Game time is real time: the zero time stays where it is.
        AdvanceFrameClock(realTime, float(elapsed));
    else
        SetTime(frameTime + double(m_TimeScale) * elapsed);
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.m_CurFrameTime + double(m_FixedTime.m_DeltaTime);
    if (m_DynamicTime.m_CurFrameTime < next && !m_FirstFixedFrame)
    {
        m_ActiveTime = m_DynamicTime;
        m_InFixedStep = false;
        return false;
    }
    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    // The very first fixed step after a reset runs at time 0.
    if (!m_FirstFixedFrame)
        m_FixedTime.m_CurFrameTime = next;
    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedFrame = false;
    return true;
}

void TimeManager::SetFixedDeltaTime(float fixedStep)
{
    const float step = ClampFixedTimestep(fixedStep);
    m_FixedTime.m_DeltaTime = step;
    m_FixedTime.m_SmoothDeltaTime = step;
    m_FixedTime.m_InvDeltaTime = 1.0f / step;
    if (m_MaximumTimestep < step)
        m_MaximumTimestep = step;
}

void TimeManager::SetMaximumDeltaTime(float maximumStep)
{
    m_MaximumTimestep = maximumStep >= m_FixedTime.m_DeltaTime ? maximumStep : m_FixedTime.m_DeltaTime;
}

void TimeManager::SetTimeScale(float scale)
{
    // The comparisons also refuse a scale that is not a number. A negative scale runs game time back,
    // and no faster than a positive one may run it on: at -100 and below a few frames take game time
    // so far from 0 that a frame's real seconds no longer change it (the double's precision), and the
    // game stands still for good, whatever scale comes after (minus infinity made it NaN).
    if (scale < 100.0f && scale > -100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0.01 and 100.");
}

void TimeManager::DidFinishLoadingLevel()
{
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrame = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::DidResume()
{
    m_FirstFrameAfterPause = true;
}

TimeManager* GetTimeManagerPtr()
{
    return dynamic_cast<TimeManager*>(GetManagerSlot(ManagerContext::kTimeManager));
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}
