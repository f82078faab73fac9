#pragma once
// The crowd's profiling context: the step brackets its phases with start and stop calls while
// the timer flag is set. The engine's profiler derives from it.

enum dtTimerLabel
{
    DT_TIMER_AVOIDANCE = 1,        // avoidance of all agents
    DT_TIMER_SAMPLE_VELOCITY = 2,  // one agent's velocity sampling
    DT_TIMER_PROXIMITY = 3,        // grid, neighbours and boundaries
    DT_TIMER_BUILD_GRID = 4,
    DT_TIMER_NEIGHBOURS = 5,       // neighbours and boundaries
    DT_TIMER_PATH_REQUESTS = 6,    // move requests and topology optimisation
    DT_TIMER_STEER_AND_MOVE = 7,
    DT_TIMER_INTEGRATE = 8,        // integration and collisions
};

class dtContext
{
public:
    dtContext(bool logEnabled = true, bool timerEnabled = true) : m_LogEnabled(logEnabled), m_TimerEnabled(timerEnabled) {}
    virtual ~dtContext() {}

    void enableLog(bool on) { m_LogEnabled = on; }
    void enableTimer(bool on) { m_TimerEnabled = on; }
    bool logEnabled() const { return m_LogEnabled; }
    bool timerEnabled() const { return m_TimerEnabled; }

    void resetLog() { if (m_LogEnabled) doResetLog(); }
    void resetTimers() { if (m_TimerEnabled) doResetTimers(); }
    void startTimer(dtTimerLabel label) { if (m_TimerEnabled) doStartTimer(label); }
    void stopTimer(dtTimerLabel label) { if (m_TimerEnabled) doStopTimer(label); }
    // Seconds, -1 when not measured.
    float accumulatedTime(dtTimerLabel label) const { return m_TimerEnabled ? doGetAccumulatedTime(label) : -1.0f; }

protected:
    // Slot order after the two destructors: three hooks the crowd does not call, start, stop,
    // and the accumulated-time query.
    virtual void doResetLog() {}
    virtual void doLog(int /*category*/, const char* /*msg*/, int /*len*/) {}
    virtual void doResetTimers() {}
    virtual void doStartTimer(dtTimerLabel /*label*/) {}
    virtual void doStopTimer(dtTimerLabel /*label*/) {}
    virtual float doGetAccumulatedTime(dtTimerLabel /*label*/) const { return -1.0f; }

    bool m_LogEnabled;
    bool m_TimerEnabled;
};
