/*
 * Turns raw pointer reports into touch events, and builds the same events from explicit fields for
 * scripts. The tracker keeps one entry per pointer that is down; a press adds it, moves update it,
 * and a lift or cancel removes it after the event has been filled. The end of the last lifted
 * touch is remembered so that the next press can continue its tap count.
 */
#include "Platform/Shell/ShellTouches.h"

#include "Platform/Shell/ShellEvents.h"

#include <algorithm>
#include <cmath>

bool ShellTouchEvent::HasTouch(uint64_t identity) const
{
    return std::find(allTouches.begin(), allTouches.end(), identity) != allTouches.end();
}

ShellTouchTracker::Active* ShellTouchTracker::Find(int64_t pointer)
{
    for (Active& active : m_Active)
    {
        if (active.pointer == pointer)
            return &active;
    }
    return nullptr;
}

void ShellTouchTracker::Fill(ShellTouchEvent& event, const ShellTouch& changed) const
{
    event = ShellTouchEvent();
    event.touches.push_back(changed);
    for (const Active& active : m_Active)
        event.allTouches.push_back(active.touch.identity);
    if (!event.HasTouch(changed.identity))
        event.allTouches.push_back(changed.identity);
}

bool ShellTouchTracker::Down(int64_t pointer, float x, float y, double timestamp, ShellTouchEvent& event)
{
    // A second press of a pointer already down is dropped, so its touch keeps its identity and
    // start.
    if (Find(pointer) != nullptr)
        return false;
    ShellTouch touch;
    touch.identity = m_NextIdentity++;
    touch.phase = kShellTouchBegan;
    touch.x = touch.previousX = x;
    touch.y = touch.previousY = y;
    touch.timestamp = timestamp;
    // Distance is checked on each axis alone. After a first tap ending at 2.00 s at (100, 100), a
    // press at 2.30 s at (110, 95) gets tap count 2; at 2.40 s it would get 1.
    bool nearLastTap = m_LastTapEnd >= 0.0 && timestamp - m_LastTapEnd <= kMultiTapSeconds &&
                       std::fabs(x - m_LastTapX) <= kMultiTapPoints && std::fabs(y - m_LastTapY) <= kMultiTapPoints;
    touch.tapCount = nearLastTap ? m_LastTapCount + 1 : 1;
    m_Active.push_back({pointer, touch});
    Fill(event, touch);
    return true;
}

bool ShellTouchTracker::Move(int64_t pointer, float x, float y, double timestamp, ShellTouchEvent& event)
{
    Active* active = Find(pointer);
    // A move to the same place leaves the stored timestamp and previous position as they were.
    if (active == nullptr || (active->touch.x == x && active->touch.y == y))
        return false;
    ShellTouch& touch = active->touch;
    touch.previousX = touch.x;
    touch.previousY = touch.y;
    touch.x = x;
    touch.y = y;
    touch.phase = kShellTouchMoved;
    touch.timestamp = timestamp;
    Fill(event, touch);
    return true;
}

bool ShellTouchTracker::Up(int64_t pointer, float x, float y, double timestamp, ShellTouchEvent& event)
{
    Active* active = Find(pointer);
    if (active == nullptr)
        return false;
    ShellTouch touch = active->touch;
    touch.previousX = touch.x;
    touch.previousY = touch.y;
    touch.x = x;
    touch.y = y;
    touch.phase = kShellTouchEnded;
    touch.timestamp = timestamp;
    // Filled before the entry is erased, so allTouches still lists the ended touch and the others
    // that are down.
    Fill(event, touch);
    m_LastTapEnd = timestamp;
    m_LastTapX = x;
    m_LastTapY = y;
    m_LastTapCount = touch.tapCount;
    // The pointer's offset from the vector's start is the entry's index; erasing makes `active`
    // invalid, so this comes last.
    m_Active.erase(m_Active.begin() + (active - m_Active.data()));
    return true;
}

bool ShellTouchTracker::CancelAll(double timestamp, ShellTouchEvent& event)
{
    if (m_Active.empty())
        return false;
    event = ShellTouchEvent();
    for (Active& active : m_Active)
    {
        ShellTouch touch = active.touch;
        touch.previousX = touch.x;
        touch.previousY = touch.y;
        touch.phase = kShellTouchCancelled;
        touch.timestamp = timestamp;
        event.touches.push_back(touch);
        event.allTouches.push_back(touch.identity);
    }
    m_Active.clear();
    // A negative end time means no earlier tap: the press after a cancel counts 1.
    m_LastTapEnd = -1.0;
    return true;
}

ScriptedTouchSource& ScriptedTouchSource::Touch(uint64_t identity, int phase, float x, float y, float previousX, float previousY,
                                                int tapCount, double timestamp)
{
    ShellTouch touch;
    touch.identity = identity;
    touch.phase = phase;
    touch.x = x;
    touch.y = y;
    touch.previousX = previousX;
    touch.previousY = previousY;
    touch.tapCount = tapCount;
    touch.timestamp = timestamp;
    m_Event.touches.push_back(touch);
    return AlsoDown(identity);
}

ScriptedTouchSource& ScriptedTouchSource::AlsoDown(uint64_t identity)
{
    if (!m_Event.HasTouch(identity))
        m_Event.allTouches.push_back(identity);
    return *this;
}

ShellTouchEvent ScriptedTouchSource::Take()
{
    ShellTouchEvent event = std::move(m_Event);
    // Moving leaves the vectors in an unspecified state, so the builder is reset explicitly.
    m_Event = ShellTouchEvent();
    return event;
}

void ScriptedTouchSource::Post()
{
    ShellEvent event;
    event.type = kShellEventTouches;
    event.touches = Take();
    PostShellEvent(event);
}
