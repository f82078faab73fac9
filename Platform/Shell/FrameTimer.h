#pragma once
// The frame timer in place of the display link: ticks at 60 / interval frames per second, or at a
// rate of its own.
// Paced, a wait sleeps until the next tick (a late frame schedules the next tick from now rather
// than bursting to catch up); unpaced (tests, benchmarks) every wait returns at once.
// Main thread only.

class ShellFrameTimer
{
public:
    // The display refreshes 60 times per second; the interval counts refreshes per tick.
    static constexpr double kRefreshRate = 60.0;

    // A monotonic clock in seconds and a sleep until one of its times. Tests install a clock they
    // move by hand; null restores the system's steady clock.
    struct Clock
    {
        double (*now)();
        void (*sleepUntil)(double seconds);
    };
    void SetClock(const Clock* clock) { m_Clock = clock; }

    // Intervals below 1 count as 1.
    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return m_Interval; }
    // Seconds between ticks: the interval's refreshes, or the own rate's period.
    double GetTickPeriod() const { return m_OwnRate > 0.0 ? 1.0 / m_OwnRate : m_Interval / kRefreshRate; }

    // Ticks at a rate of their own (frames per second) instead of the interval's; a rate of 0 or
    // less ticks as fast as frames can be made (every wait returns at once).
    void SetOwnRate(double framesPerSecond);
    // Back to ticking every interval refreshes.
    void FollowRefreshes() { m_OwnRate = 0.0; m_Unpaced = false; }
    bool HasOwnRate() const { return m_OwnRate > 0.0 || m_Unpaced; }

    void SetPaced(bool paced) { m_Paced = paced; }
    bool IsPaced() const { return m_Paced; }

    // A paused timer delivers no tick. The tick phase survives a pause: a tick that fell due
    // meanwhile is delivered at once on the next wait (one, not a burst), a later one on time.
    void Pause() { m_Paused = true; }
    void Resume() { m_Paused = false; }
    bool IsPaused() const { return m_Paused; }

    // Sleeps until the next tick is due (paced) and answers whether a tick is delivered: false
    // while paused.
    bool WaitForTick();

private:
    double Now() const;
    void SleepUntil(double seconds) const;

    const Clock* m_Clock = nullptr;
    int m_Interval = 1;
    bool m_Paced = true;
    double m_OwnRate = 0.0;
    bool m_Unpaced = false;
    bool m_Paused = false;
    bool m_Started = false;
    // Clock seconds of the next tick.
    double m_NextTick = 0.0;
};
