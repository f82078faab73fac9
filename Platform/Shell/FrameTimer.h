#pragma once
// The frame timer in place of the display link: ticks at 60 / interval frames per second.
// Paced, a wait sleeps until the next tick (a late frame schedules the next tick from now rather
// than bursting to catch up); unpaced (tests, benchmarks) every wait returns at once.
// Main thread only.

#include <chrono>

class ShellFrameTimer
{
public:
    // The display refreshes 60 times per second; the interval counts refreshes per tick.
    static constexpr double kRefreshRate = 60.0;

    // Intervals below 1 count as 1.
    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return m_Interval; }
    // Seconds between ticks.
    double GetTickPeriod() const { return m_Interval / kRefreshRate; }

    void SetPaced(bool paced) { m_Paced = paced; }
    bool IsPaced() const { return m_Paced; }

    // A paused timer delivers no tick; resuming starts the period again.
    void Pause() { m_Paused = true; }
    void Resume();
    bool IsPaused() const { return m_Paused; }

    // Sleeps until the next tick is due (paced) and answers whether a tick is delivered: false
    // while paused.
    bool WaitForTick();

private:
    typedef std::chrono::steady_clock Clock;
    int m_Interval = 1;
    bool m_Paced = true;
    bool m_Paused = false;
    bool m_Started = false;
    Clock::time_point m_NextTick;
};
