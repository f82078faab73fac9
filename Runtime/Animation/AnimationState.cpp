/*
 * Advances one clip's playback by a frame at a time, firing the clip's events on the way and
 * fading the state's weight. The position is kept twice: an unwrapped double that keeps counting
 * across loops and bounces, and a float folded into the clip range by the wrap mode. UpdateTime
 * moves both, hands the distance covered to FireEvents, then lets UpdateFading move the weight,
 * which may end in Stop. The event cursor ties this together: setters that move the time or
 * reverse the speed put it back to searching, and FireEvents reads that after a callback as a sign
 * that a script stepped in. States hang on a list held by their clip, through which clip edits
 * reach them.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventDispatch.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
double StateCurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Loop and bounce folded in double, for a time whose fold in float overflowed (a script's time or
// speed near the end of the float range) or that no float holds; held to the range against the
// rounding of so large a time.
float FoldInDouble(double t, float start, float end, int mode)
{
    const double length = double(end) - double(start);
    // Written as a negated comparison so that a NaN length is also turned away, before the
    // divisions below.
    if (!(length > 0.0) || !std::isfinite(t))
        return start;
    const double a = t - double(start);
    // With a range of 1 to 3 and t = 4.5, a is 3.5 and the length 2. Loop takes off one whole
    // length, giving offset 1.5 and time 2.5. Bounce has gone up 2 and back down 1.5, giving
    // offset 0.5 and time 1.5.
    const double offset = mode == WrapLoop ? a - length * std::floor(a / length)
                                           : length - std::fabs(a - 2.0 * length * std::floor(a / (2.0 * length)) - length);
    return float(std::clamp(double(start) + offset, double(start), double(end)));
}

// An unwrapped time as a float, held to the float range (the conversion of a double past it is
// undefined).
float ToFloatTime(double t)
{
    const double limit = double(std::numeric_limits<float>::max());
    return float(t > limit ? limit : (t < -limit ? -limit : t));
}

int Sign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// The bounce cycle of an unwrapped time; 0 for a range without length.
int BounceCycle(double unwrapped, std::pair<float, float> range)
{
    // Even cycles run from start to end and odd ones back again, so callers test the lowest bit.
    // With a range of 0 to 2, time 3 gives 1.5 and cycle 1.
    float length = range.second - range.first;
    if (!(length > 0.0f))
        return 0;
    // The cast to int truncates towards zero, so negative values are shifted down first. With a
    // range of 0 to 2, time -1 gives -0.5, shifted to about -1.5, which truncates to cycle -1
    // instead of 0.
    float cycle = ToFloatTime(unwrapped - range.first) / length;
    if (cycle < 0.0f)
        cycle -= 0.99999994f;
    // A time past the int range of cycles (a huge time or speed from a script) has no count.
    if (!(cycle > -2147483648.0f && cycle < 2147483648.0f))
        return 0;
    return int(cycle);
}
} // namespace

AnimationState::AnimationState() : m_ClipNode(this) {}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    DropCurves();
    // Unlinked so that a later DidModifyClip on the clip's list cannot reach a destroyed state.
    m_ClipNode.RemoveFromList();
    ReleaseTrackedWrapper(m_ScriptHandle);
}

// With a null clip the name and the range keep their earlier values and the state joins no list.
// The range and the speed have to be set before SetWrapMode, which folds the time with the one and
// picks the stop time by the sign of the other.
void AnimationState::Init(const std::string& name, AnimationClip* clip, double startTime, int wrapMode, bool isClone)
{
    m_Clip = clip;
    SetFlag(kHasEvents, false);
    SetFlag(kIsClone, isClone);
    if (clip != nullptr)
    {
        m_ClipRange = clip->GetRange();
        clip->GetAnimationStates().PushBack(m_ClipNode);
        m_Name = name;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    m_BlendMode = kBlend;
    m_Weight = 0.0f;
    m_FadeLength = 0.0f;
    m_Time = 0.0f;
    m_EventIndex = -1;
    // Zeroed ahead of SetWrapMode, which folds this value into m_Time.
    m_UnwrappedTime = 0.0;
    m_LastUpdateTime = startTime;
    m_Layer = 0;
    m_Speed = m_PlaybackSpeed = 1.0f;
    // Only the playback flags are reset. The flags for events and clone were set above, and
    // kOwnsCurves must survive or the curve array would never be freed.
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded | kDestroyWhenStopped | kAutoFadingOut | kRemoveAtNextUpdate | kEventCursorMask);
    SetEventCursor(kCursorSearch);
    SetWrapMode(wrapMode);
    m_UnwrappedTime = 0.0;
    m_Time = WrapTime(0.0f);
    SetEventCursor(kCursorSearch);
    m_Dirty = kRebind | kResort;
}

// Folds t into the range. Once and hold clamp to the nearer end, loop and bounce fold, and every
// other mode returns t unchanged. The end itself counts as outside: in a loop it becomes the
// start.
float AnimationState::WrapTime(float t, std::pair<float, float> range, int mode)
{
    const float start = range.first;
    const float end = range.second;
    if (t >= end)
    {
        if (mode == WrapOnce || mode == WrapHold)
            return end;
    }
    else if (t < start)
    {
        if (mode == WrapOnce || mode == WrapHold)
            return start;
    }
    else
    {
        return t;
    }
    const float a = t - start;
    const float length = end - start;
    if (mode != WrapLoop && mode != WrapBounce)
        return t;
    if (!(length > 0.0f))
        return start;
    // With a range of 0 to 2 and t = -0.5, floor gives -1 in both formulas. Loop adds one length
    // and yields 1.5; bounce adds two lengths to reach 3.5, which is 1.5 from the turn at 2, and
    // yields 0.5.
    const float wrapped = mode == WrapLoop ? start + a - length * std::floor(a / length)
                                           : start + length - std::fabs(a - 2.0f * length * std::floor(a / (2.0f * length)) - length);
    // A NaN from an overflowed fold fails both comparisons, so it too goes to the double version.
    return wrapped >= start && wrapped <= end ? wrapped : FoldInDouble(t, start, end, mode);
}

float AnimationState::WrapUnwrappedTime() const
{
    const float t = ToFloatTime(m_UnwrappedTime);
    // Rounding to float before folding would lose the position within the cycle at large times. In
    // a loop over 0 to 2, the time 16777217 folds to 1, but its nearest float, 16777216, folds to
    // 0. Modes that do not fold have no such problem.
    if (double(t) == m_UnwrappedTime || (m_WrapMode != WrapLoop && m_WrapMode != WrapBounce))
        return WrapTime(t);
    return FoldInDouble(m_UnwrappedTime, m_ClipRange.first, m_ClipRange.second, m_WrapMode);
}

// The stop time is the edge of the range that playback runs towards, with speed 0 counted as
// forward. UpdateFading measures the automatic fade-out against it. It depends on the speed, wrap
// mode and range.
void AnimationState::UpdateStopTime()
{
    if (m_WrapMode == WrapDefault || m_WrapMode == WrapOnce)
        m_StopTime = m_Speed >= 0.0f ? m_ClipRange.second : m_ClipRange.first;
    else
        m_StopTime = m_Speed >= 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetTime(float time)
{
    m_UnwrappedTime = time;
    m_Time = WrapTime(time);
    // Makes the next FireEvents look up its event from the new time. If a callback made this call,
    // it also ends the pass that is running.
    SetEventCursor(kCursorSearch);
}

void AnimationState::SetSpeed(float speed)
{
    // A halted cursor still points at the event whose callback set the speed to 0. That event has
    // fired, so playback resumes one past it: from index 2, a positive speed goes on to 3 and a
    // negative one to 1.
    if (GetEventCursor() == kCursorHalted)
    {
        if (speed != 0.0f)
        {
            int direction = speed > 0.0f ? 1 : -1;
            // On odd bounce cycles the folded time runs against the speed, so the step through the
            // events is turned round as well.
            if (m_WrapMode == WrapBounce && (BounceCycle(m_UnwrappedTime, m_ClipRange) & 1) != 0)
                direction = -direction;
            SetEventCursor(kCursorReady);
            m_EventIndex += direction;
        }
    }
    else if (Sign(speed) != Sign(m_Speed))
    {
        // The old index is the next event in the old direction only, so it has to be looked up
        // again.
        SetEventCursor(kCursorSearch);
    }
    m_Speed = m_PlaybackSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // Folded from the unwrapped time, because the old m_Time has already lost the cycle count that
    // a new mode may need.
    m_Time = WrapUnwrappedTime();
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock, so that the time spent disabled is not played as one large step.
    // Enabling a state that is already enabled leaves the clock alone, or the time since its last
    // update would be lost.
    if (enabled && !GetEnabled())
        m_LastUpdateTime = StateCurrentTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetLayer(int layer)
{
    m_Layer = layer;
    m_Dirty |= kResort;
}

void AnimationState::SetWeightNow(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags &= ~(kFading | kStopWhenFaded | kAutoFadingOut);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::Fade(float target, float length, bool stopWhenFaded)
{
    // Weight change per second: from 0.2 to 1 over 0.4 seconds gives 2. Lengths up to a
    // millisecond use a huge factor in place of the division, so the fade is over almost at once.
    float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Asking again for the same target must not slow a running fade. A fade from 0 to 1 over one
    // second, requested again at weight 0.5, would drop from speed 1 to 0.5; the faster speed is
    // kept.
    if (HasFlag(kFading) && std::fabs(m_FadeTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    // A weight already at its target gives a speed near 0, with which UpdateFade would never pass
    // the target. The large speed overshoots on the next step and is snapped back, so the fade
    // ends and a requested stop still happens.
    if (std::fabs(speed) < 0.0001f)
        speed = 100000.0f;
    m_FadeSpeed = speed;
    m_FadeTarget = target;
    m_Flags &= ~(kStopWhenFaded | kAutoFadingOut);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kFading, true);
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below, so a state that was already disabled is not marked
    // for removal by another Stop.
    if (HasFlag(kEnabled) && HasFlag(kDestroyWhenStopped))
        SetFlag(kRemoveAtNextUpdate, true);
    SetFlag(kEnabled, false);
    m_UnwrappedTime = 0.0;
    m_Time = WrapTime(0.0f);
    m_Flags &= ~(kFading | kStopWhenFaded);
    SetEventCursor(kCursorSearch);
}

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    // A null transform is stored under ID 0. The list is then no longer empty, so
    // ShouldMixTransform starts to filter.
    m_MixingTransforms.insert(std::make_pair(transform != nullptr ? transform->GetInstanceID() : 0, recursive));
    m_Dirty |= kRebind;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0)
        ErrorString(Format("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove transforms "
                           "that have been added through AddMixingTransform",
                           transform.GetName()));
    m_Dirty |= kRebind;
}

// An empty list means that everything is mixed. Otherwise one matching entry is enough: a
// recursive entry covers the children of its transform, a plain one just the transform with that
// ID. Recursive entries are resolved from their ID on each call, and those that resolve to no
// Transform are passed over.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& entry : m_MixingTransforms)
    {
        if (entry.second)
        {
            Transform* mixing = dynamic_cast<Transform*>(Object::IDToPointer(entry.first));
            if (mixing != nullptr && transform.IsChildOf(mixing))
                return true;
        }
        else if (entry.first == transform.GetInstanceID())
        {
            return true;
        }
    }
    return false;
}

// Null means that the clip is gone. The last range is kept, so folding and stop times still have
// values to work with. The node is not unlinked here: Detach and DidModifyClip see to that.
void AnimationState::ClipChanged(AnimationClip* clip)
{
    if (clip != nullptr)
    {
        m_ClipRange = clip->GetRange();
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    else
    {
        m_Clip = nullptr;
        SetFlag(kHasEvents, false);
    }
    m_Dirty |= kRebind;
}

void AnimationState::DidModifyClip(AnimationClip* clip, List<AnimationState>& states)
{
    for (ListNode<AnimationState>* node = states.Begin(); node != states.End();)
    {
        ListNode<AnimationState>* next = node->GetNext();
        node->GetData()->ClipChanged(clip);
        node = next;
    }
    if (clip == nullptr)
        states.Clear();
}

void AnimationState::AllocateCurves(int count)
{
    DropCurves();
    // The trailing parentheses value-initialize the array, so the slots do not start with
    // indeterminate contents.
    m_Curves = count > 0 ? new CurvePtr[size_t(count)]() : nullptr;
    m_CurveCount = count;
    SetFlag(kOwnsCurves, true);
}

// Borrows the array without taking ownership, so the source has to keep it for as long as this
// state uses it.
void AnimationState::ShareCurves(const AnimationState& source)
{
    DropCurves();
    m_Curves = source.m_Curves;
    m_CurveCount = source.m_CurveCount;
    SetFlag(kOwnsCurves, false);
}

void AnimationState::DropCurves()
{
    // Borrowed arrays are only forgotten; deleting one here would free it under the state that
    // owns it.
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    m_CurveCount = 0;
    SetFlag(kOwnsCurves, false);
}

void AnimationState::Detach()
{
    m_ClipNode.RemoveFromList();
    ClipChanged(nullptr);
    ReleaseTrackedWrapper(m_ScriptHandle);
}

// ---- Per-frame time ----

bool AnimationState::UpdateTime(double now, Animation& owner)
{
    // Subtracted in double and only then narrowed, so a short frame keeps its precision when the
    // clock is large.
    const float dt = float(now - m_LastUpdateTime);
    m_LastUpdateTime = now;
    float d = dt * m_PlaybackSpeed;
    // A speed near the end of the float range over a long frame overflows: held to the range.
    if (std::isinf(d) && std::isfinite(m_PlaybackSpeed))
        d = std::copysign(std::numeric_limits<float>::max(), d);
    // At speed 0 neither the time nor the events move, but the fade below still runs on dt.
    if (d != 0.0f)
    {
        const double unwrappedBefore = m_UnwrappedTime;
        m_UnwrappedTime += d;
        const float previous = m_Time;
        const float newTime = previous + d;
        const float start = m_ClipRange.first;
        const float end = m_ClipRange.second;
        const float length = end - start;
        const bool forward = m_PlaybackSpeed >= 0.0f;
        const bool events = HasFlag(kHasEvents);
        float wrapped = newTime;
        switch (m_WrapMode)
        {
        case WrapDefault:
            if (events)
                FireEvents(newTime, forward, start, start, false, owner);
            break;
        case WrapOnce:
        case WrapHold:
            // Only the stored time is clamped. Events are compared with the unclamped time, and
            // the unwrapped time runs on past the end so that UpdateFading can tell how far over
            // it is.
            wrapped = float(std::min(std::max(m_UnwrappedTime, double(start)), double(end)));
            if (events)
                FireEvents(ToFloatTime(m_UnwrappedTime), forward, start, start, false, owner);
            break;
        case WrapLoop:
            if (newTime >= end || newTime < start)
            {
                // Wrapped in the precision the loop was decided in: a double time just below the end
                // rounds to the end, whose pass from the start would fire every event again.
                if (length > 0.0f)
                {
                    const float offset = newTime - start;
                    wrapped = start + (offset - length * std::floor(offset / length));
                    if (newTime >= end ? !(wrapped < end) || wrapped < start : wrapped < start)
                        wrapped = start;
                    else if (newTime < start && wrapped > end)
                        wrapped = end;
                }
                else
                {
                    wrapped = start;
                }
                if (events && newTime >= end)
                {
                    // The unwrapped time at which the cycle being left began. With a range of 0 to
                    // 2 and a step from 1.8 to 2.3, wrapped is 0.3 and base is 0; the second pass
                    // uses 2, so an event at 0.1 lies at 2.1.
                    const double base = m_UnwrappedTime - (wrapped - start) - length;
                    if (FireEvents(end, forward, start, base, false, owner))
                    {
                        // The index is set by hand because a search would start from m_Time, which
                        // still holds the time before the step. This also revives a cursor that
                        // was exhausted at the end of the old cycle.
                        SetEventIndex(0);
                        SetEventCursor(kCursorReady);
                        FireEvents(wrapped, forward, start, base + length, false, owner);
                    }
                }
                else if (events)
                {
                    // Backwards, with a range of 0 to 2 and a step from 0.2 to -0.3, wrapped is
                    // 1.7 and base is 0. The second pass uses -2, so an event at 1.9 lies at -0.1.
                    const double base = m_UnwrappedTime + (end - wrapped);
                    if (FireEvents(start, forward, start, base, false, owner))
                    {
                        SetEventIndex(m_Clip != nullptr ? int(m_Clip->GetEvents().size()) - 1 : -1);
                        SetEventCursor(kCursorReady);
                        FireEvents(wrapped, forward, start, base - length, false, owner);
                    }
                }
            }
            else if (events)
            {
                FireEvents(newTime, forward, start, m_UnwrappedTime - (newTime - start), false, owner);
            }
            break;
        case WrapBounce:
        {
            if (length > 0.0f)
            {
                // Folded from the unwrapped time, since m_Time alone cannot tell the way up from
                // the way back.
                const float x = ToFloatTime(m_UnwrappedTime) - start;
                wrapped = start + (length - std::fabs(x - 2.0f * length * std::floor(x / (2.0f * length)) - length));
                // A time past the float range (a huge speed or time from a script) folded NaN.
                if (!(wrapped >= start && wrapped <= end))
                    wrapped = FoldInDouble(m_UnwrappedTime, start, end, WrapBounce);
            }
            else
            {
                wrapped = start;
            }
            if (!events)
                break;
            const int cycleBefore = BounceCycle(unwrappedBefore, m_ClipRange);
            const int cycleAfter = BounceCycle(m_UnwrappedTime, m_ClipRange);
            bool direction = forward;
            if ((cycleAfter & 1) != 0)
                direction = !direction;
            if (cycleBefore == cycleAfter)
            {
                FireEvents(wrapped, direction, start, m_UnwrappedTime - (wrapped - start), false, owner);
            }
            else if (direction)
            {
                // Bounced off the start.
                const double base = forward ? m_UnwrappedTime - (wrapped - start) : m_UnwrappedTime + (wrapped - start);
                if (FireEvents(start, false, start, base, forward, owner))
                {
                    const AnimationClip::Events* list = m_Clip != nullptr ? &m_Clip->GetEvents() : nullptr;
                    // An event exactly at the start fired in the pass down to it, so the pass back
                    // up begins with the second event. The list is fetched again because callbacks
                    // in the first pass may have changed it.
                    SetEventIndex(list != nullptr && !list->empty() && (*list)[0].time == start ? 1 : 0);
                    SetEventCursor(kCursorReady);
                    FireEvents(wrapped, true, end, base, !forward, owner);
                }
            }
            else
            {
                // Bounced off the end.
                const double base = forward ? m_UnwrappedTime - (end - wrapped) : m_UnwrappedTime + (end - wrapped);
                if (FireEvents(end, true, end, base, !forward, owner))
                {
                    const AnimationClip::Events* list = m_Clip != nullptr ? &m_Clip->GetEvents() : nullptr;
                    const int count = list != nullptr ? int(list->size()) : 0;
                    // With three events, the way back begins at index 1 if the last one sits
                    // exactly on the end and has just fired, otherwise at index 2.
                    SetEventIndex(count > 0 && (*list)[size_t(count - 1)].time == end ? count - 2 : count - 1);
                    SetEventCursor(kCursorReady);
                    FireEvents(wrapped, false, start, base, forward, owner);
                }
            }
            break;
        }
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        // m_Time keeps its old value while the events fire, so a difference here means that a
        // callback moved the time, and that time is left standing.
        if (m_Time == previous)
            m_Time = wrapped;
    }
    return UpdateFading(dt);
}

// Fires the events from the cursor up to and including target. Returns true when the pass ran its
// course, and false when a callback took over the playback or the clip went away, in which case
// UpdateTime skips the second pass of a wrap. loopStart, cycleBase and mirror serve only to turn
// an event's clip time back into an unwrapped time.
bool AnimationState::FireEvents(float target, bool forward, float loopStart, double cycleBase, bool mirror, Animation& owner)
{
    const float current = m_Time;
    const int startSign = Sign(m_PlaybackSpeed);
    if (m_Clip == nullptr)
        return true;
    // The scans stop at the first match, so they rely on events sorted by rising time. An event
    // exactly at the current time counts as still to come.
    if (GetEventCursor() == kCursorSearch)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        int found = -1;
        if (forward)
        {
            for (size_t i = 0; i < events.size(); ++i)
            {
                if (events[i].time >= current)
                {
                    found = int(i);
                    break;
                }
            }
        }
        else
        {
            for (size_t i = events.size(); i-- > 0;)
            {
                if (events[i].time <= current)
                {
                    found = int(i);
                    break;
                }
            }
        }
        m_EventIndex = found;
        SetEventCursor(found >= 0 ? kCursorReady : kCursorExhausted);
    }
    // An exhausted cursor skips the scan on later frames until a setter asks for a search or a
    // wrap sets the index.
    if (GetEventCursor() != kCursorReady)
        return true;

    while (true)
    {
        // Callbacks may edit or destroy the clip: its list is read afresh for every event.
        if (m_Clip == nullptr)
            return false;
        const AnimationClip::Events& events = m_Clip->GetEvents();
        if (m_EventIndex < 0 || size_t(m_EventIndex) >= events.size())
            return true;
        const float eventTime = events[size_t(m_EventIndex)].time;
        if (forward ? eventTime > target : eventTime < target)
            return true;
        // Scripts get a copy: the clip's list may be reallocated by the callback.
        AnimationEvent record = events[size_t(m_EventIndex)];
        // The state's own members are read again after the callback, so the state has to outlive
        // it.
        FireAnimationEvent(record, *this, owner);
        if (GetEventCursor() == kCursorSearch)
        {
            // If the direction is unchanged or the time has moved, the callback chose a new
            // position, which must not be overwritten.
            if (Sign(m_PlaybackSpeed) == startSign || m_Time != current)
                return false;
            // Only the direction was reversed: resume from this event the other way.
            const double offset = double(eventTime) - double(loopStart);
            // With cycleBase 4 and an event 0.5 past loopStart, the unwrapped time becomes 4.5, or
            // 3.5 when mirrored, as on the way down to a bounce at 4.
            m_UnwrappedTime = cycleBase + (mirror ? -offset : offset);
            m_Time = eventTime;
            if (m_PlaybackSpeed == 0.0f)
            {
                // The index stays on the fired event; SetSpeed steps past it once a direction is
                // known.
                SetEventCursor(kCursorHalted);
            }
            else
            {
                SetEventCursor(kCursorReady);
                // Steps away from the event that has just fired, so that it does not fire again
                // when playback turns round.
                m_EventIndex += forward ? -1 : 1;
            }
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
    }
}

bool AnimationState::UpdateFading(float dt)
{
    bool result = false;
    // kAutoFadingOut keeps the fade-out from being started afresh on every frame after the first.
    if (!HasFlag(kAutoFadingOut) && (m_WrapMode == WrapDefault || m_WrapMode == WrapOnce))
    {
        // How far playback has gone past the point where the fade-out begins. With stop time 2 and
        // fade length 0.5 that point is 1.5, so an unwrapped time of 1.6 gives 0.1. Backwards the
        // same distance is measured from the other side.
        const double over = m_Speed >= 0.0f ? m_UnwrappedTime - double(m_StopTime - m_FadeLength) : double(m_StopTime + m_FadeLength) - m_UnwrappedTime;
        if (over > 0.0)
        {
            Fade(0.0f, m_FadeLength, true);
            // Set after Fade, which clears this flag.
            SetFlag(kAutoFadingOut, true);
            // With no fade length the weight drops to 0 and the state stops in this same call.
            result = UpdateFade(float(over), m_FadeLength == 0.0f);
        }
    }
    if (HasFlag(kFading))
        return UpdateFade(dt, false);
    return result;
}

// Returns true only when the fade's end also stopped the state, a result UpdateTime passes on to
// its caller.
bool AnimationState::UpdateFade(float delta, bool immediate)
{
    m_Weight += m_FadeSpeed * delta;
    // The side on which the target is passed depends on the sign of the speed. The weight is then
    // set to the target exactly, so no overshoot remains.
    const bool arrived = immediate || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!arrived)
        return false;
    m_Weight = m_FadeTarget;
    const bool stop = HasFlag(kStopWhenFaded);
    m_Flags &= ~(kFading | kAutoFadingOut);
    if (stop)
    {
        // Saved first, because Stop rewinds m_Time.
        m_SavedTime = m_Time;
        Stop();
        return true;
    }
    return false;
}
