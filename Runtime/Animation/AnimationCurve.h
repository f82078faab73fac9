#pragma once
// The engine's keyframe curve: a sorted list of keys joined by cubic Hermite segments, with infinity
// modes before the first and after the last key, and two one-segment caches of cubic coefficients so
// that evaluations at slowly advancing times cost one comparison and a polynomial. One template over
// the value type: float (clips' float curves, audio, particles, scripts), Vector3f (positions and
// scales) and Quaternionf (rotations). Main thread only: evaluation writes the caches in place.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// The engine's wrap modes, shared by clips, animation states and the curves' wrap-mode accessors.
enum WrapMode
{
    WrapDefault = 0,
    WrapOnce = 1,
    WrapLoop = 2,
    WrapBounce = 4,
    WrapHold = 8,
};

// The stored form of a curve's pre and post modes (the files hold these codes).
enum CurveInfinityMode
{
    CurveInfinityPingPong = 0,
    CurveInfinityRepeat = 1,
    CurveInfinityClamp = 2,
};

int WrapModeToCurveInfinity(int wrapMode);
int CurveInfinityToWrapMode(int infinityMode);

// Vector and quaternion values are serialized as math value nodes.
constexpr TransferMetaFlags kCurveValueMetaFlags = 0x200000;
// The curve's own fields carry flag 1 in its type tree.
constexpr TransferMetaFlags kCurveFieldMetaFlags = 1;

template<class T>
inline T ZeroCurveValue()
{
    if constexpr (std::is_same_v<T, float>)
        return 0.0f;
    else if constexpr (std::is_same_v<T, Vector3f>)
        return Vector3f(0.0f, 0.0f, 0.0f);
    else
        return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Per-channel access to a curve value; a float has one channel.
template<class T>
struct CurveChannels
{
    static constexpr int kCount = std::is_same_v<T, float> ? 1 : (std::is_same_v<T, Vector3f> ? 3 : 4);
    static float Get(const T& value, int channel)
    {
        if constexpr (std::is_same_v<T, float>)
            return value;
        else
            return value[channel];
    }
    static void Set(T& value, int channel, float v)
    {
        if constexpr (std::is_same_v<T, float>)
            value = v;
        else
            value[channel] = v;
    }
};

// A key: time, value and the derivatives arriving at and leaving it (dv/dt). A slope of +infinity
// marks a stepped segment. 16, 40 and 52 bytes for float, Vector3f and Quaternionf.
template<class T>
struct KeyframeTpl
{
    float time = 0.0f;
    T value = ZeroCurveValue<T>();
    T inSlope = ZeroCurveValue<T>();
    T outSlope = ZeroCurveValue<T>();

    KeyframeTpl() = default;
    KeyframeTpl(float t, const T& v) : time(t), value(v) {}
    KeyframeTpl(float t, const T& v, const T& in, const T& out) : time(t), value(v), inSlope(in), outSlope(out) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const TransferMetaFlags flags = std::is_same_v<T, float> ? kNoTransferMetaFlags : kCurveValueMetaFlags;
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value", flags);
        transfer.Transfer(inSlope, "inSlope", flags);
        transfer.Transfer(outSlope, "outSlope", flags);
    }
};

typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(KeyframeTpl<float>) == 16 && sizeof(KeyframeTpl<Vector3f>) == 40 && sizeof(KeyframeTpl<Quaternionf>) == 52);

template<class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer) { data.Transfer(transfer); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = sizeof(KeyframeTpl<T>);
};

template<class T>
class AnimationCurveTpl;
template<class T>
void MergeComponentCurve(const AnimationCurveTpl<float>& source, int channel, AnimationCurveTpl<T>& destination);

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> KeyframeType;
    typedef std::vector<KeyframeType> KeyframeContainer;
    static constexpr bool kIsFloat = std::is_same_v<T, float>;
    static constexpr bool kIsQuaternion = std::is_same_v<T, Quaternionf>;

    // One cubic segment: value = d + u·(c + u·(b + u·a)) with u = t − time, for time ≤ t < timeEnd.
    // An empty cache has time +infinity, so no query hits it.
    struct Cache
    {
        int index = 0;
        float time = std::numeric_limits<float>::infinity();
        float timeEnd = 0.0f;
        T coeff[4] = {ZeroCurveValue<T>(), ZeroCurveValue<T>(), ZeroCurveValue<T>(), ZeroCurveValue<T>()};

        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
            timeEnd = 0.0f;
        }
        bool Hits(float t) const { return time <= t && t < timeEnd; }
        T Evaluate(float t) const
        {
            const float u = t - time;
            return coeff[3] + u * (coeff[2] + u * (coeff[1] + u * coeff[0]));
        }
    };

    // Evaluation with the infinity modes (float curves only; clips sample vectors and rotations
    // clamped, after their own wrap mode has mapped the time).
    T Evaluate(float t)
        requires kIsFloat
    {
        if (m_SegmentCache.Hits(t))
            return m_SegmentCache.Evaluate(t);
        return EvaluateSlow(t);
    }
    // The Hermite form without the cache, as ping-pong and unknown modes evaluate.
    T EvaluateUncached(float t) const
        requires kIsFloat
    {
        return EvaluateUncachedImpl(t);
    }
    // Holds the end values whatever the modes; its own cache. Needs at least one key (an empty curve
    // gives zero).
    T EvaluateClamped(float t)
    {
        if (m_ClampSegmentCache.Hits(t))
            return m_ClampSegmentCache.Evaluate(t);
        return EvaluateClampedSlow(t);
    }

    // (first time, last time); (+infinity, −infinity) for an empty curve.
    std::pair<float, float> GetTimeRange() const;

    // Inserts in time order; −1 when a key of exactly that time exists. Empties the caches either way.
    int AddKey(const KeyframeType& key);
    // The scripting form: a key of that time and value, then its and its neighbours' tangents smoothed.
    int AddKey(float time, float value)
        requires kIsFloat
    {
        // Some compilers instantiate constrained members with the class: keep the body valid there.
        if constexpr (kIsFloat)
            return AddKeySmoothed(time, value);
        else
            return -1;
    }
    // Replaces key i keeping times distinct; the key keeps its old time when the new one lies within
    // 1e-5 of a remaining key. Never loses the key.
    int MoveKey(int index, const KeyframeType& key);
    // Erases [first, end).
    void RemoveKeys(int first, int end);
    // Replaces every key and sorts them by time (keys of equal time are kept).
    void SetKeys(const KeyframeType* keys, int count);

    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    int GetKeyCount() const { return int(m_Curve.size()); }

    void SmoothTangents(int index, float bias)
        requires(!std::is_same_v<T, Vector3f>)
    {
        SmoothTangentsImpl(index, bias);
    }
    // Smoothing with the neighbours wrapped around (the first key's previous is key count − 2, the
    // last key's next is key 1), as a looping clip needs.
    void SmoothTangentsCyclic(int index, float bias);

    // Wrap modes in the engine's WrapMode values; stored as CurveInfinityMode.
    void SetPreWrapMode(int wrapMode);
    void SetPostWrapMode(int wrapMode);
    int GetPreWrapMode() const { return CurveInfinityToWrapMode(m_PreInfinity); }
    int GetPostWrapMode() const { return CurveInfinityToWrapMode(m_PostInfinity); }
    // The stored codes, as a file holds them.
    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int code)
    {
        m_PreInfinity = code;
        InvalidateCache();
    }
    void SetPostInfinity(int code)
    {
        m_PostInfinity = code;
        InvalidateCache();
    }

    void InvalidateCache()
    {
        m_SegmentCache.Invalidate();
        m_ClampSegmentCache.Invalidate();
    }
    const Cache& GetSegmentCache() const { return m_SegmentCache; }
    const Cache& GetClampSegmentCache() const { return m_ClampSegmentCache; }

    // The cubic of the segment between keys lhs and rhs, shifted by offset in time; other subsystems
    // use it to turn curves into polynomials.
    void FillSegmentCache(Cache& cache, int lhs, int rhs, float offset) const;
    // The left key of the segment strictly holding t; −1 at or outside the end keys.
    int FindSegmentIndex(float t) const;
    // The same, probing up to three keys from a hint first; never −1: outside the keys it answers the
    // first or the last segment.
    int FindSegmentIndex(float t, int hint) const;
    // The segment to sample at t (rhs = lhs + 1 inside the keys; both the end key at or after the last).
    void FindSegmentForSampling(int hint, float t, int& lhs, int& rhs) const;

    void ScaleTime(float factor);
    // A key on the segment between left and right at time t.
    static KeyframeType InterpolateKey(const KeyframeType& left, const KeyframeType& right, float t);
    int ClosestKeyIndex(float t) const;
    // The keys between start and end, re-based to start at 0, into destination; false (destination
    // untouched) with fewer than two keys or a range under 0.001.
    bool CopyTimeRange(AnimationCurveTpl& destination, float start, float end) const;
    // Closes a loop: a key at t repeating the first key.
    void AddLoopKey(float t);

    // Brings every rotation key into the hemisphere of its predecessor (the first into that of the
    // last) and smooths every key.
    void EnsureQuaternionContinuity()
        requires kIsQuaternion
    {
        EnsureContinuityImpl();
    }
    void AlignLastQuaternionKey()
        requires kIsQuaternion
    {
        AlignLastKeyImpl();
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (requires { transfer.ReadElementCount(sizeof(KeyframeType)); })
            ReadKeys(transfer);
        else
            transfer.Transfer(m_Curve, "m_Curve", kCurveFieldMetaFlags);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kCurveFieldMetaFlags);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kCurveFieldMetaFlags);
        if (transfer.IsReading())
            InvalidateCache();
    }
    static const char* GetTypeString() { return "AnimationCurve"; }

private:
    // The stored keys in one block, into a key array of exactly that many keys (keys are plain
    // little-endian floats, as the stream holds them).
    template<class Reader>
    void ReadKeys(Reader& reader)
    {
        const size_t count = reader.ReadElementCount(sizeof(KeyframeType));
        if (m_Curve.capacity() != count)
        {
            KeyframeContainer keys;
            keys.reserve(count);
            m_Curve.swap(keys);
        }
        m_Curve.resize(count);
        if (count != 0)
            reader.ReadBytes(m_Curve.data(), count * sizeof(KeyframeType));
    }

    template<class U>
    friend void MergeComponentCurve(const AnimationCurveTpl<float>& source, int channel, AnimationCurveTpl<U>& destination);

    // The operations some instances offer, written for every instance so that the class can be
    // instantiated whole; the public forms above say which instance has which.
    T EvaluateSlow(float t);
    T EvaluateUncachedImpl(float t) const;
    int AddKeySmoothed(float time, const T& value);
    void SmoothTangentsImpl(int index, float bias);
    void EnsureContinuityImpl();
    void AlignLastKeyImpl();
    T EvaluateClampedSlow(float t);
    float MapTimeIntoRange(float t) const;
    // Fills cache with the constant segment [start, end) of value.
    static void FillConstantCache(Cache& cache, float start, float end, const T& value);

    Cache m_SegmentCache;
    Cache m_ClampSegmentCache;
    KeyframeContainer m_Curve;
    SInt32 m_PreInfinity = CurveInfinityClamp;
    SInt32 m_PostInfinity = CurveInfinityClamp;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

template<class T>
struct SerializeTraits<AnimationCurveTpl<T>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& data, TransferFunction& transfer) { data.Transfer(transfer); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 12;
};

// Writes channel `channel` of a vector or rotation curve from a float curve, as clips do when a script
// sets one channel of a transform property: the destination gains a key at every source key time
// (interpolated on its other channels), then every key's channel takes the source's value and slopes.
template<class T>
void MergeComponentCurve(const AnimationCurve& source, int channel, AnimationCurveTpl<T>& destination);

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
extern template void MergeComponentCurve<Vector3f>(const AnimationCurve&, int, AnimationCurveVec3&);
extern template void MergeComponentCurve<Quaternionf>(const AnimationCurve&, int, AnimationCurveQuat&);
