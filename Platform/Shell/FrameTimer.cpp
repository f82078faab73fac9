#include "Platform/Shell/FrameTimer.h"

#include <thread>

void ShellFrameTimer::SetFrameInterval(int interval)
{
    m_Interval = interval < 1 ? 1 : interval;
}

void ShellFrameTimer::Resume()
{
    m_Paused = false;
    m_Started = false;
}

bool ShellFrameTimer::WaitForTick()
{
    if (m_Paused)
        return false;
    if (!m_Paced)
        return true;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(GetTickPeriod()));
    Clock::time_point now = Clock::now();
    if (!m_Started)
    {
        m_Started = true;
        m_NextTick = now;
    }
    if (m_NextTick > now)
        std::this_thread::sleep_until(m_NextTick);
    else
        m_NextTick = now;
    m_NextTick += period;
    return true;
}
