#pragma once
// The playback state of one clip inside an Animation component: time, speed, weight and fade,
// layer, wrap and blend modes, the position among the clip's events and the optional restriction to
// some transforms. Owned by its component; linked into its clip's state list so that clip changes
// reach it. Main thread.

#include "Runtime/Misc/LinkedList.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class Animation;
class AnimationClip;
class Transform;
template<class T>
class AnimationCurveTpl;

class AnimationState
{
public:
    enum Flags
    {
        kFading = 1,
        kEnabled = 2,
        kStopWhenFaded = 4,
        kDestroyWhenStopped = 8,
        kOwnsCurves = 0x10,
        kAutoFadingOut = 0x20,
        kRemoveAtNextUpdate = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
        kEventCursorShift = 9,
        kEventCursorMask = 3 << 9,
    };
    enum EventCursor
    {
        kCursorReady = 0,
        kCursorSearch = 1,
        kCursorExhausted = 2,
        kCursorHalted = 3,
    };
    enum BlendMode
    {
        kBlend = 0,
        kAdditive = 1,
    };
    enum DirtyBits
    {
        kRebind = 1,
        kResort = 2,
    };
    // One curve pointer per bound-curve index; the sampler knows each slot's curve type.
    typedef void* CurvePtr;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double startTime, int wrapMode, bool isClone);

    // Wrapped into [start, end] by mode; Default (and unknown modes) leave times as they are.
    static float WrapTime(float time, std::pair<float, float> range, int mode);
    float WrapTime(float time) const { return WrapTime(time, m_ClipRange, m_WrapMode); }
    // The unwrapped time wrapped by the state's mode, also past the float range.
    float WrapUnwrappedTime() const;

    void SetTime(float time);
    void SetSpeed(float speed);
    void SetWrapMode(int mode);
    void SetEnabled(bool enabled);
    void SetLayer(int layer);
    void SetWeightNow(float weight, bool stopWhenFaded);
    void Fade(float target, float length, bool stopWhenFaded);
    void Stop();
    void AddMixingTransform(Transform* transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;
    // The clip changed (clip given) or is going away (null).
    void ClipChanged(AnimationClip* clip);

    // The curve array: one null entry per bound index, owned; a shared array is not freed.
    void AllocateCurves(int count);
    void ShareCurves(const AnimationState& source);
    void DropCurves();
    CurvePtr* GetCurves() const { return m_Curves; }
    int GetCurveCount() const { return m_CurveCount; }

    // ---- The owner's per-frame update ----
    // Advances by the owner's clock, wraps, fires the passed events and fades; true when the state
    // stopped in this update.
    bool UpdateTime(double now, Animation& owner);
    // Fires the events from the current time up to target in the direction; false when a callback
    // changed the time or the direction (or the clip went away).
    bool FireEvents(float target, bool forward, float loopStart, double cycleBase, bool mirror, Animation& owner);
    bool UpdateFading(float dt);
    bool UpdateFade(float delta, bool immediate);
    // Has a clip, is enabled and weighs above the sampling threshold.
    bool IsSampled() const { return m_Clip != nullptr && GetEnabled() && m_Weight > 0.0001f; }
    void SetPlaybackSpeed(float speed) { m_PlaybackSpeed = speed; }
    void SwapTimeWithSaved() { std::swap(m_Time, m_SavedTime); }
    // Unlinked from its component during an update and freed after it: the clip forgets it, events
    // stop and its scripting wrapper is cleared now.
    void Detach();

    // The clip hook the Animation class installs.
    static void DidModifyClip(AnimationClip* clip, List<AnimationState>& states);

    // Accessors.
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTime() const { return m_Time; }
    double GetUnwrappedTime() const { return m_UnwrappedTime; }
    double GetLastUpdateTime() const { return m_LastUpdateTime; }
    int GetLayer() const { return m_Layer; }
    float GetSpeed() const { return m_Speed; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeLength() const { return m_FadeLength; }
    void SetFadeLength(float length) { m_FadeLength = length; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    int GetFlags() const { return m_Flags; }
    bool HasFlag(int flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(int flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    bool IsClone() const { return HasFlag(kIsClone); }
    int GetEventCursor() const { return (m_Flags & kEventCursorMask) >> kEventCursorShift; }
    void SetEventCursor(int cursor) { m_Flags = (m_Flags & ~kEventCursorMask) | (cursor << kEventCursorShift); }
    int GetEventIndex() const { return m_EventIndex; }
    void SetEventIndex(int index) { m_EventIndex = index; }
    int GetDirty() const { return m_Dirty; }
    void SetDirty(int dirty) { m_Dirty = dirty; }
    int GetWrapMode() const { return m_WrapMode; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    std::pair<float, float> GetClipRange() const { return m_ClipRange; }
    float GetLength() const { return m_ClipRange.second; }
    // The scripting forms.
    float GetNormalizedTime() const { return float(m_UnwrappedTime / m_ClipRange.second); }
    void SetNormalizedTime(float value) { SetTime(value * m_ClipRange.second); }
    float GetNormalizedSpeed() const { return m_Speed / m_ClipRange.second; }
    void SetNormalizedSpeed(float value) { m_Speed = m_PlaybackSpeed = value * m_ClipRange.second; }
    const std::map<int, bool>& GetMixingTransforms() const { return m_MixingTransforms; }
    uint32_t& GetScriptHandle() { return m_ScriptHandle; }
    ListNode<AnimationState>& GetClipNode() { return m_ClipNode; }

private:
    void UpdateStopTime();

    uint32_t m_ScriptHandle = 0;
    CurvePtr* m_Curves = nullptr;
    int m_CurveCount = 0;
    float m_Weight = 0.0f;
    float m_Time = 0.0f;
    double m_UnwrappedTime = 0.0;
    double m_LastUpdateTime = 0.0;
    int m_Layer = 0;
    float m_Speed = 1.0f;
    float m_PlaybackSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeLength = 0.0f;
    float m_FadeTarget = 0.0f;
    int m_Flags = 0;
    int m_EventIndex = -1;
    int m_Dirty = 0;
    int m_WrapMode = 0;
    int m_BlendMode = kBlend;
    float m_FadeSpeed = 0.0f;
    float m_SavedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    std::pair<float, float> m_ClipRange{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    ListNode<AnimationState> m_ClipNode;
    std::string m_Name;
    std::string m_ParentName;
    std::map<int, bool> m_MixingTransforms;

public:
    float GetSavedTime() const { return m_SavedTime; }
    void SetSavedTime(float time) { m_SavedTime = time; }
    float GetSavedWeight() const { return m_SavedWeight; }
    void SetSavedWeight(float weight) { m_SavedWeight = weight; }
};
