#pragma once
// Touches as the platform reports them: a touch keeps its identity from the event in which it
// begins to the one in which it ends or is cancelled; every event carries the touches that
// changed and the identities of all touches down during it (the changed ones included).
// Locations are in the view's points with the origin at the top left. Main thread only.

#include <cstdint>
#include <vector>

enum ShellTouchPhase
{
    kShellTouchBegan = 0,
    kShellTouchMoved = 1,
    kShellTouchStationary = 2,
    kShellTouchEnded = 3,
    kShellTouchCancelled = 4,
};

struct ShellTouch
{
    // Never 0; never reused by the sources here.
    uint64_t identity = 0;
    int phase = kShellTouchBegan;
    float x = 0.0f;
    float y = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
    int tapCount = 1;
    // Seconds on the source's clock.
    double timestamp = 0.0;
};

struct ShellTouchEvent
{
    std::vector<ShellTouch> touches;
    std::vector<uint64_t> allTouches;

    bool HasTouch(uint64_t identity) const;
};

// Turns pointer reports (SDL fingers; the mouse, which counts as finger 0) into touch events.
class ShellTouchTracker
{
public:
    // A pointer went down, moved or went up at (x, y) points at `timestamp` seconds. Each returns
    // false, and leaves `event` alone, when the report changes nothing (a move or up of a pointer
    // that is not down, a move to the same place).
    bool Down(int64_t pointer, float x, float y, double timestamp, ShellTouchEvent& event);
    bool Move(int64_t pointer, float x, float y, double timestamp, ShellTouchEvent& event);
    bool Up(int64_t pointer, float x, float y, double timestamp, ShellTouchEvent& event);
    // Cancels every touch that is down (the window lost the pointer).
    bool CancelAll(double timestamp, ShellTouchEvent& event);

    int ActiveCount() const { return static_cast<int>(m_Active.size()); }

    // Taps within this time (seconds) and distance (points) of the previous tap's end count up.
    static constexpr double kMultiTapSeconds = 0.35;
    static constexpr float kMultiTapPoints = 20.0f;

private:
    struct Active
    {
        int64_t pointer;
        ShellTouch touch;
    };
    Active* Find(int64_t pointer);
    void Fill(ShellTouchEvent& event, const ShellTouch& changed) const;

    std::vector<Active> m_Active;
    uint64_t m_NextIdentity = 1;
    double m_LastTapEnd = -1.0;
    float m_LastTapX = 0.0f;
    float m_LastTapY = 0.0f;
    int m_LastTapCount = 0;
};

// A scripted source for tests: builds events touch by touch with every field given.
class ScriptedTouchSource
{
public:
    // A fresh identity.
    uint64_t NewTouch() { return m_NextIdentity++; }
    // One changed touch of the event being built; it joins the all-touches set.
    ScriptedTouchSource& Touch(uint64_t identity, int phase, float x, float y, float previousX, float previousY, int tapCount,
                               double timestamp);
    // A touch that is down but did not change: only in the all-touches set.
    ScriptedTouchSource& AlsoDown(uint64_t identity);
    // The event built so far; the builder starts again empty.
    ShellTouchEvent Take();
    // Takes the event and posts it as a platform event (delivered by the next PumpShellEvents).
    void Post();

private:
    ShellTouchEvent m_Event;
    // High identities keep clear of the tracker's.
    uint64_t m_NextIdentity = 1ull << 40;
};
