/*
 * Paces frames by keeping an absolute due time, so the work done within a frame is not added to
 * the period.
 */
#include "Platform/Shell/FrameTimer.h"

#include <chrono>
#include <thread>

namespace
{
typedef std::chrono::steady_clock SteadyClock;
typedef std::chrono::duration<double> Seconds;
} // namespace

void ShellFrameTimer::SetFrameInterval(int interval)
{
    m_Interval = interval < 1 ? 1 : interval;
}

double ShellFrameTimer::Now() const
{
    if (m_Clock != nullptr)
        return m_Clock->now();
    return std::chrono::duration_cast<Seconds>(SteadyClock::now().time_since_epoch()).count();
}

void ShellFrameTimer::SleepUntil(double seconds) const
{
    if (m_Clock != nullptr)
    {
        m_Clock->sleepUntil(seconds);
        return;
    }
    std::this_thread::sleep_until(SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(Seconds(seconds))));
}

void ShellFrameTimer::SetOwnRate(double framesPerSecond)
{
    // The negated comparison also catches NaN, which then counts as unpaced and leaves m_OwnRate
    // at 0.
    m_Unpaced = !(framesPerSecond > 0.0);
    m_OwnRate = m_Unpaced ? 0.0 : framesPerSecond;
}

bool ShellFrameTimer::WaitForTick()
{
    if (m_Paused)
        return false;
    if (!m_Paced || m_Unpaced)
    {
        // A later return to paced ticks starts from its first wait.
        m_Started = false;
        return true;
    }
    const double now = Now();
    if (!m_Started)
    {
        m_Started = true;
        m_NextTick = now;
    }
    // At 60 ticks per second, a tick due at 1.000 and reached at 0.995 sleeps and schedules
    // 1.0167; reached at 1.050, it returns at once and schedules 1.0667.
    if (m_NextTick > now)
        SleepUntil(m_NextTick);
    else
        m_NextTick = now;
    m_NextTick += GetTickPeriod();
    return true;
}
