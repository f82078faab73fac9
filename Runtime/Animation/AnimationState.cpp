#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <limits>

namespace
{
double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int Sign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// The bounce cycle of an unwrapped time; 0 for a range without length.
int BounceCycle(double unwrapped, std::pair<float, float> range)
{
    float length = range.second - range.first;
    if (!(length > 0.0f))
        return 0;
    float cycle = float(unwrapped - range.first) / length;
    if (cycle < 0.0f)
        cycle -= 0.99999994f;
    return int(cycle);
}
} // namespace

AnimationState::AnimationState() : m_ClipNode(this) {}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    DropCurves();
    m_ClipNode.RemoveFromList();
    ReleaseTrackedWrapper(m_ScriptHandle);
}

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
    m_UnwrappedTime = 0.0;
    m_LastUpdateTime = startTime;
    m_Layer = 0;
    m_Speed = m_PlaybackSpeed = 1.0f;
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded | kDestroyWhenStopped | kAutoFadingOut | kRemoveAtNextUpdate | kEventCursorMask);
    SetEventCursor(kCursorSearch);
    SetWrapMode(wrapMode);
    m_UnwrappedTime = 0.0;
    m_Time = WrapTime(0.0f);
    SetEventCursor(kCursorSearch);
    m_Dirty = kRebind | kResort;
}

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
    if (mode == WrapLoop)
    {
        if (!(length > 0.0f))
            return start;
        return start + a - length * std::floor(a / length);
    }
    if (mode == WrapBounce)
    {
        if (!(length > 0.0f))
            return start;
        return start + length - std::fabs(a - 2.0f * length * std::floor(a / (2.0f * length)) - length);
    }
    return t;
}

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
    SetEventCursor(kCursorSearch);
}

void AnimationState::SetSpeed(float speed)
{
    if (GetEventCursor() == kCursorHalted)
    {
        if (speed != 0.0f)
        {
            int direction = speed > 0.0f ? 1 : -1;
            if (m_WrapMode == WrapBounce && (BounceCycle(m_UnwrappedTime, m_ClipRange) & 1) != 0)
                direction = -direction;
            SetEventCursor(kCursorReady);
            m_EventIndex += direction;
        }
    }
    else if (Sign(speed) != Sign(m_Speed))
    {
        SetEventCursor(kCursorSearch);
    }
    m_Speed = m_PlaybackSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_Time = WrapTime(float(m_UnwrappedTime));
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !GetEnabled())
        m_LastUpdateTime = CurrentTime();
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
    float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    if (HasFlag(kFading) && std::fabs(m_FadeTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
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
    m_Curves = count > 0 ? new CurvePtr[size_t(count)]() : nullptr;
    m_CurveCount = count;
    SetFlag(kOwnsCurves, true);
}

void AnimationState::ShareCurves(const AnimationState& source)
{
    DropCurves();
    m_Curves = source.m_Curves;
    m_CurveCount = source.m_CurveCount;
    SetFlag(kOwnsCurves, false);
}

void AnimationState::DropCurves()
{
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    m_CurveCount = 0;
    SetFlag(kOwnsCurves, false);
}
