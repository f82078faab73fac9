/*
 * Evaluates, edits and combines keyframe curves made of cubic Hermite segments. A query that
 * misses the inline cache test reaches a slow path here, which finds the segment, writes its cubic
 * into the cache and evaluates from that; the cached index is also the hint for the next search.
 * Cached coefficients are copies of key data, so code that changes keys or infinity modes has to
 * empty the caches or old values keep coming back. The searches assume keys sorted by time, the
 * order AddKey and SetKeys establish. Merging is built from the same pieces: segment lookup,
 * InterpolateKey to split a segment, and AddKey to insert the result.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kPositiveInfinity = std::numeric_limits<float>::infinity();
// Below this many seconds a segment's cubic is fitted over this length instead (keys of one time).
const float kMinimumSegmentLength = 0.0001f;
// Times closer than this count as the same key when smoothing or moving keys.
const float kKeyTimeEpsilon = 1e-5f;
// A segment this short has its derivative replaced by a steep finite slope (about 1e-5 degrees of
// arc in radians turned into a slope), not divided by a near-zero length.
const float kInterpolateMinimumLength = 1.7453293e-7f;
// The reciprocal of the length above: 1 / 1.7453293e-7 is about 5729578.
const float kInterpolateSteepSlope = 5729578.0f;
// Keys a merge treats as coinciding.
const float kMergeTimeEpsilon = 2e-6f;
// How far back a clamp before the first key is cached, so that later, somewhat earlier queries hit.
const float kPreClampCacheMargin = 1000.0f;

// A segment is stepped from either side: an infinite slope leaving the left key or one arriving at
// the right key is enough.
template<class T>
bool ChannelStepped(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, int channel)
{
    return CurveChannels<T>::Get(left.outSlope, channel) == kPositiveInfinity || CurveChannels<T>::Get(right.inSlope, channel) == kPositiveInfinity;
}

template<class T>
bool AnyChannelStepped(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    for (int c = 0; c < CurveChannels<T>::kCount; ++c)
        if (ChannelStepped(left, right, c))
            return true;
    return false;
}

// Rotations hold all four channels when any one is stepped; vectors hold channel by channel.
template<class T>
constexpr bool kStepsAllChannels = std::is_same_v<T, Quaternionf>;

// The tangents m1 and m2 are slopes multiplied by the segment length, since s runs from 0 to 1 and
// not in seconds. At s = 0 the result is p0 and at s = 1 it is p1; at s = 0.5 the four weights are
// 0.5, 0.125, -0.125 and 0.5.
float Hermite(float s, float p0, float m1, float m2, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m1 + (s3 - s2) * m2 + (-2.0f * s3 + 3.0f * s2) * p1;
}

// Derivative with respect to s, giving m1 at s = 0 and m2 at s = 1. Callers divide by the segment
// length to get a slope per second.
float HermiteDerivative(float s, float p0, float m1, float m2, float p1)
{
    const float s2 = s * s;
    return (6.0f * s2 - 6.0f * s) * p0 + (3.0f * s2 - 4.0f * s + 1.0f) * m1 + (3.0f * s2 - 2.0f * s) * m2 + (-6.0f * s2 + 6.0f * s) * p1;
}

// Strict comparison, so lower_bound with it finds the first key at or after t.
template<class T>
bool KeyTimeLess(const KeyframeTpl<T>& key, float t)
{
    return key.time < t;
}
} // namespace

// Lossy: default, once and hold all become clamp, so reading the mode back gives WrapHold for each
// of them.
int WrapModeToCurveInfinity(int wrapMode)
{
    if (wrapMode == WrapLoop)
        return CurveInfinityRepeat;
    if (wrapMode == WrapBounce)
        return CurveInfinityPingPong;
    return CurveInfinityClamp;
}

int CurveInfinityToWrapMode(int infinityMode)
{
    if (infinityMode == CurveInfinityRepeat)
        return WrapLoop;
    if (infinityMode == CurveInfinityPingPong)
        return WrapBounce;
    return WrapHold;
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetTimeRange() const
{
    // The reversed range leaves other ranges unchanged when they are joined by minimum and
    // maximum.
    if (m_Curve.empty())
        return {kPositiveInfinity, -kPositiveInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

// With the three upper coefficients zero the cubic is value at any finite time. The index is left
// alone, because it serves as a search hint even while the cache holds a constant.
template<class T>
void AnimationCurveTpl<T>::FillConstantCache(Cache& cache, float start, float end, const T& value)
{
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = ZeroCurveValue<T>();
    cache.coeff[3] = value;
}

// Converts the Hermite segment to powers of u, the seconds since the left key, so that a cache hit
// needs no division. For values 0 and 1, flat slopes and dx = 2: a = -2 / 8 = -0.25 and b = 3 / 4
// = 0.75, which gives 0.5 at u = 1 and 1 at u = 2.
template<class T>
void AnimationCurveTpl<T>::FillSegmentCache(Cache& cache, int lhs, int rhs, float offset) const
{
    const KeyframeType& left = m_Curve[lhs];
    const KeyframeType& right = m_Curve[rhs];
    cache.index = lhs;
    cache.time = left.time + offset;
    cache.timeEnd = right.time + offset;

    const float dx = std::max(right.time - left.time, kMinimumSegmentLength);
    const bool allStepped = kStepsAllChannels<T> && AnyChannelStepped(left, right);
    for (int c = 0; c < CurveChannels<T>::kCount; ++c)
    {
        const float p0 = CurveChannels<T>::Get(left.value, c);
        float a = 0.0f, b = 0.0f, slope = 0.0f;
        // Infinite slopes must not reach the formulas below, where they would cancel into NaN. A
        // stepped channel keeps a, b and slope at zero and so holds the left value.
        if (!allStepped && !ChannelStepped(left, right, c))
        {
            const float dy = CurveChannels<T>::Get(right.value, c) - p0;
            slope = CurveChannels<T>::Get(left.outSlope, c);
            const float m1 = slope * dx;
            const float m2 = CurveChannels<T>::Get(right.inSlope, c) * dx;
            a = (m1 + m2 - 2.0f * dy) / (dx * dx * dx);
            b = (3.0f * dy - 2.0f * m1 - m2) / (dx * dx);
        }
        CurveChannels<T>::Set(cache.coeff[0], c, a);
        CurveChannels<T>::Set(cache.coeff[1], c, b);
        CurveChannels<T>::Set(cache.coeff[2], c, slope);
        CurveChannels<T>::Set(cache.coeff[3], c, p0);
    }
}

// Finds the segment whose left key is at or before t and whose right key is after it. Queries tend
// to move little between calls, so up to three segments around the hint are tried before the
// binary search.
template<class T>
void AnimationCurveTpl<T>::FindSegmentForSampling(int hint, float t, int& lhs, int& rhs) const
{
    const int count = int(m_Curve.size());
    if (hint != -1 && hint < count)
    {
        if (m_Curve[hint].time < t)
        {
            for (int k = 0; k < 3; ++k)
            {
                const int j = hint + k + 1;
                // Reaching step k means the earlier comparisons failed, so in sorted keys key hint
                // + k is already known to be at or before t and one comparison settles the
                // segment.
                if (j < count && t < m_Curve[j].time)
                {
                    lhs = hint + k;
                    rhs = std::min(j, count - 1);
                    return;
                }
            }
        }
        else
        {
            for (int k = 0; k < 3; ++k)
            {
                const int i = hint - k;
                // Walking back from a key at or after t, the first key at or before t is the left
                // end.
                if (i >= 0 && m_Curve[i].time <= t)
                {
                    lhs = i;
                    rhs = std::min(i + 1, count - 1);
                    return;
                }
            }
        }
    }
    // The first key later than t ends the segment. With keys at 0, 1 and 2, t = 1 gives u = 2 and
    // the pair (1, 2), while t = 2 gives u = 3 and the pair (2, 2).
    const auto upper = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
                                        [](float time, const KeyframeType& key) { return time < key.time; });
    const int u = int(upper - m_Curve.begin());
    // Keys read from a file may be out of order or hold NaN times, so that a mapped time falls
    // before the first key: the first key's segment then.
    lhs = std::max(u - 1, 0);
    rhs = std::min(u, count - 1);
}

// A time on an inner key belongs to the segment that ends there: with keys at 0, 1 and 2, t = 1
// finds p = 1 and returns 0.
template<class T>
int AnimationCurveTpl<T>::FindSegmentIndex(float t) const
{
    const int count = int(m_Curve.size());
    if (count == 0 || t <= m_Curve.front().time || t >= m_Curve.back().time)
        return -1;
    const int p = int(std::lower_bound(m_Curve.begin(), m_Curve.end(), t, KeyTimeLess<T>) - m_Curve.begin());
    return std::clamp(p - 1, 0, count - 2);
}

// Needs at least two keys, because callers read the key after the returned index. A time on an
// inner key may give the segment on either side of it, depending on whether the upward probe or
// the binary search answers, so callers must accept t at both ends.
template<class T>
int AnimationCurveTpl<T>::FindSegmentIndex(float t, int hint) const
{
    const int count = int(m_Curve.size());
    if (hint != -1 && hint < count)
    {
        // One bound check covers all three reads of the loop; a hint too close to the end of the
        // list goes to the binary search instead.
        if (t > m_Curve[hint].time && hint + 3 < count)
        {
            for (int k = 0; k < 3; ++k)
                if (t < m_Curve[hint + k + 1].time)
                    return hint + k;
        }
        else if (t <= m_Curve[hint].time && hint - 3 >= 0)
        {
            for (int k = 0; k < 3; ++k)
                if (m_Curve[hint - k - 1].time < t)
                    return hint - k - 1;
        }
    }
    const int p = int(std::lower_bound(m_Curve.begin(), m_Curve.end(), t, KeyTimeLess<T>) - m_Curve.begin());
    return std::max(std::min(p - 1, count - 2), 0);
}

// Leaves times from the first to the last key unchanged, both ends included, and wraps or clamps
// the rest. Needs at least one key.
template<class T>
float AnimationCurveTpl<T>::MapTimeIntoRange(float t) const
{
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float length = last - first;
    int mode;
    if (t < first)
        mode = m_PreInfinity;
    else if (t > last)
        mode = m_PostInfinity;
    else
        return t;
    // Keys all of one time wrap over no length: the wrap formulas would divide by zero.
    if (mode == CurveInfinityClamp || !(length > 0.0f))
        return t < first ? first : last;
    const float shifted = t - first;
    if (mode == CurveInfinityPingPong)
    {
        // r is the position within one forward and backward pass of twice the length, and floor
        // keeps it non-negative for times before the first key. With keys from 0 to 2, t = 3 gives
        // r = 3 and maps to 2 - |3 - 2| = 1; t = -0.5 gives r = 3.5 and maps to 0.5.
        const float r = shifted - 2.0f * length * std::floor(shifted / (2.0f * length));
        return first + (length - std::fabs(r - length));
    }
    // Repeat, and codes outside the enum. With keys from 0 to 2, t = -0.5 has floor(-0.25) = -1
    // and maps to 1.5.
    return first + shifted - length * std::floor(shifted / length);
}

// Takes the cached index as a search hint but writes nothing to the cache, so it can stay const.
template<class T>
T AnimationCurveTpl<T>::EvaluateUncachedImpl(float t) const
{
    if (m_Curve.size() < 2)
        return m_Curve.empty() ? ZeroCurveValue<T>() : m_Curve[0].value;
    const float w = MapTimeIntoRange(t);
    int lhs, rhs;
    FindSegmentForSampling(m_SegmentCache.index, w, lhs, rhs);
    const KeyframeType& left = m_Curve[lhs];
    const KeyframeType& right = m_Curve[rhs];
    const float dx = right.time - left.time;
    // At the last key both indices are the same and dx is 0; s = 0 then yields that key's value.
    const float s = dx != 0.0f ? (w - left.time) / dx : 0.0f;
    const bool allStepped = kStepsAllChannels<T> && AnyChannelStepped(left, right);
    // Starting from the left value means a stepped channel just has to be skipped to hold it.
    T value = left.value;
    for (int c = 0; c < CurveChannels<T>::kCount; ++c)
    {
        if (allStepped || ChannelStepped(left, right, c))
            continue;
        const float m1 = dx != 0.0f ? CurveChannels<T>::Get(left.outSlope, c) * dx : 0.0f;
        const float m2 = dx != 0.0f ? CurveChannels<T>::Get(right.inSlope, c) * dx : 0.0f;
        CurveChannels<T>::Set(value, c, Hermite(s, CurveChannels<T>::Get(left.value, c), m1, m2, CurveChannels<T>::Get(right.value, c)));
    }
    return value;
}

// Refills the segment cache for t according to the infinity modes. Clamped ends are stored as
// constant segments and repeated ones as segments shifted to the unwrapped time, so that following
// queries hit without mapping their time.
template<class T>
T AnimationCurveTpl<T>::EvaluateSlow(float t)
{
    const int count = int(m_Curve.size());
    if (count < 2)
        return count == 0 ? ZeroCurveValue<T>() : m_Curve[0].value;

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    // Keys all of one time have no range to repeat or reflect over: they hold like clamp.
    const bool hasLength = last - first > 0.0f;
    const int preMode = hasLength ? m_PreInfinity : CurveInfinityClamp;
    const int postMode = hasLength ? m_PostInfinity : CurveInfinityClamp;

    int mode = -1;
    // The last key's own time counts as past the end: clamp answers it from the constant segment
    // that starts there, and repeat takes it to the first key.
    if (t >= last)
    {
        mode = postMode;
        if (mode == CurveInfinityClamp)
        {
            FillConstantCache(m_SegmentCache, last, kPositiveInfinity, m_Curve.back().value);
            return m_Curve.back().value;
        }
    }
    else if (t < first)
    {
        mode = preMode;
        if (mode == CurveInfinityClamp)
        {
            // With the first key at 0, a query at -5 caches the constant over [-1005, 0). The
            // range stops short of the first key, whose own time belongs to the first segment.
            FillConstantCache(m_SegmentCache, t - kPreClampCacheMargin, first, m_Curve.front().value);
            return m_Curve.front().value;
        }
    }

    int lhs, rhs;
    if (mode == -1)
    {
        FindSegmentForSampling(m_SegmentCache.index, t, lhs, rhs);
        FillSegmentCache(m_SegmentCache, lhs, rhs, 0.0f);
    }
    else if (mode == CurveInfinityRepeat)
    {
        const float length = last - first;
        const float shifted = t - first;
        // With keys at 0 and 2, t = 5 gives floor(2.5) = 2 and w = 1. The offset t - w = 4 then
        // places the cached segment at [4, 6).
        const float w = first + (shifted - length * std::floor(shifted / length));
        FindSegmentForSampling(m_SegmentCache.index, w, lhs, rhs);
        // The offset must be t - w, because Evaluate below and later hits pass the unwrapped time.
        // A shift is enough for repeat, whereas a reflected pass runs through the segment
        // backwards.
        FillSegmentCache(m_SegmentCache, lhs, rhs, t - w);
    }
    else
    {
        // Ping-pong and codes no mode has (read as repeat) are not cached.
        return EvaluateUncachedImpl(t);
    }
    return m_SegmentCache.Evaluate(t);
}

// Works like EvaluateSlow under clamp, but on the second cache, so mixing both kinds of query on
// one curve does not make them evict each other.
template<class T>
T AnimationCurveTpl<T>::EvaluateClampedSlow(float t)
{
    if (m_Curve.empty())
        return ZeroCurveValue<T>();
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (t > last)
    {
        FillConstantCache(m_ClampSegmentCache, last, kPositiveInfinity, m_Curve.back().value);
        return m_Curve.back().value;
    }
    if (t < first)
    {
        FillConstantCache(m_ClampSegmentCache, t - kPreClampCacheMargin, first, m_Curve.front().value);
        return m_Curve.front().value;
    }
    int lhs, rhs;
    // At exactly the last key's time both indices are that key. The segment cached then has no
    // width and cannot be hit, but evaluating it here at u = 0 still gives the key's value.
    FindSegmentForSampling(m_ClampSegmentCache.index, t, lhs, rhs);
    FillSegmentCache(m_ClampSegmentCache, lhs, rhs, 0.0f);
    return m_ClampSegmentCache.Evaluate(t);
}

// One search gives both the insertion point and the duplicate test. Times are compared exactly, so
// keys a tiny step apart are accepted as distinct.
template<class T>
int AnimationCurveTpl<T>::AddKey(const KeyframeType& key)
{
    InvalidateCache();
    const auto at = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, KeyTimeLess<T>);
    if (at != m_Curve.end() && at->time == key.time)
        return -1;
    const auto inserted = m_Curve.insert(at, key);
    return int(inserted - m_Curve.begin());
}

template<class T>
int AnimationCurveTpl<T>::AddKeySmoothed(float time, const T& value)
{
    const int index = AddKey(KeyframeType(time, value));
    if (index == -1)
        return -1;
    // The new key changes the differences its neighbours' slopes are taken from, so they are
    // recomputed as well.
    if (index > 0)
        SmoothTangentsImpl(index - 1, 0.0f);
    SmoothTangentsImpl(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangentsImpl(index + 1, 0.0f);
    return index;
}

// Takes the key out first, so that its new time is compared with the other keys and not with
// itself. The returned index may differ from the one passed in, and callers must go on with the
// returned one.
template<class T>
int AnimationCurveTpl<T>::MoveKey(int index, const KeyframeType& key)
{
    // A copy, because the erase below moves other keys into this slot.
    const KeyframeType old = m_Curve[index];
    m_Curve.erase(m_Curve.begin() + index);
    InvalidateCache();

    KeyframeType moved = key;
    const int s = FindSegmentIndex(moved.time);
    if (s >= 0)
    {
        const int count = GetKeyCount();
        auto near = [&](int i) { return std::fabs(moved.time - m_Curve[i].time) < kKeyTimeEpsilon; };
        // With other keys at 0, 1 and 2, moving to 1.000005 finds s = 1, which lies within the
        // tolerance, so the old time is kept while the new value and slopes still apply.
        if ((s > 0 && near(s - 1)) || near(s) || (s + 1 < count && near(s + 1)) || near(count - 1))
            moved.time = old.time;
    }
    int result = AddKey(moved);
    if (result == -1)
    {
        // The new time is taken by a remaining key: the key goes back at its old time, next to any
        // keys of that same time a whole key list may hold.
        moved.time = old.time;
        const auto at = std::upper_bound(m_Curve.begin(), m_Curve.end(), old.time,
                                         [](float time, const KeyframeType& k) { return time < k.time; });
        // Inserts directly because AddKey refuses a time already in use. The caches are already
        // empty at this point.
        const auto inserted = m_Curve.insert(at, moved);
        result = int(inserted - m_Curve.begin());
    }
    return result;
}

// Needs 0 <= first <= end <= key count; an empty range removes nothing.
template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int end)
{
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + end);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetKeys(const KeyframeType* keys, int count)
{
    // The source array must not lie inside this curve's own key list, which assign overwrites.
    m_Curve.assign(keys, keys + count);
    InvalidateCache();
    // A stable sort keeps keys of equal time in the order given, so the result does not depend on
    // the sort's inner workings.
    std::stable_sort(m_Curve.begin(), m_Curve.end(), [](const KeyframeType& a, const KeyframeType& b) { return a.time < b.time; });
    InvalidateCache();
}

// Sets both slopes of a key from its neighbours, which also removes any step mark the key carried.
// At the end keys bias has no effect.
template<class T>
void AnimationCurveTpl<T>::SmoothTangentsImpl(int index, float bias)
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    KeyframeType& key = m_Curve[index];
    // End keys take the one difference they have; a zero time difference gives a flat end, not an
    // infinite or undefined slope that scripts would read back.
    auto endSlope = [](const KeyframeType& a, const KeyframeType& b) {
        const float dt = b.time - a.time;
        return dt == 0.0f ? ZeroCurveValue<T>() : (b.value - a.value) / dt;
    };
    T slope;
    if (index == 0)
        slope = endSlope(m_Curve[0], m_Curve[1]);
    else if (index == count - 1)
        slope = endSlope(m_Curve[index - 1], key);
    else
    {
        const KeyframeType& previous = m_Curve[index - 1];
        const KeyframeType& next = m_Curve[index + 1];
        const float dl = key.time - previous.time;
        const float dr = next.time - key.time;
        const T sl = std::fabs(dl) > kKeyTimeEpsilon ? (key.value - previous.value) / dl : ZeroCurveValue<T>();
        const T sr = std::fabs(dr) > kKeyTimeEpsilon ? (next.value - key.value) / dr : ZeroCurveValue<T>();
        // Bias moves the weight between the sides: 0 averages them, 1 takes the left difference
        // and -1 the right. With sl = 2 and sr = 4, bias 0 gives 3 and bias 0.5 gives 0.75 * 2 +
        // 0.25 * 4 = 2.5.
        slope = ((1.0f + bias) * 0.5f) * sl + ((1.0f - bias) * 0.5f) * sr;
    }
    key.inSlope = slope;
    key.outSlope = slope;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SmoothTangentsCyclic(int index, float bias)
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    KeyframeType& key = m_Curve[index];
    // With two keys the wrapped neighbour of an end key is the key itself; that side's time
    // difference is 0 and it counts as flat.
    const KeyframeType& previous = m_Curve[index == 0 ? count - 2 : index - 1];
    const KeyframeType& next = m_Curve[index == count - 1 ? 1 : index + 1];
    const float dl = key.time - previous.time;
    const float dr = next.time - key.time;
    const T sl = std::fabs(dl) > kKeyTimeEpsilon ? (key.value - previous.value) / dl : ZeroCurveValue<T>();
    const T sr = std::fabs(dr) > kKeyTimeEpsilon ? (next.value - key.value) / dr : ZeroCurveValue<T>();
    const T slope = ((1.0f + bias) * 0.5f) * sl + ((1.0f - bias) * 0.5f) * sr;
    key.inSlope = slope;
    key.outSlope = slope;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPreWrapMode(int wrapMode)
{
    m_PreInfinity = WrapModeToCurveInfinity(wrapMode);
    // The cache may hold a constant or shifted segment made under the previous mode.
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostWrapMode(int wrapMode)
{
    m_PostInfinity = WrapModeToCurveInfinity(wrapMode);
    InvalidateCache();
}

// Slopes are value per second, so stretching time divides them: with factor 2, a key at 1 with
// slope 3 becomes a key at 2 with slope 1.5. The factor must be positive, since zero would divide
// by zero and a negative one would reverse the key order. Infinite slopes stay infinite, so steps
// survive.
template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    for (KeyframeType& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope = key.inSlope / factor;
        key.outSlope = key.outSlope / factor;
    }
    InvalidateCache();
}

// Gives the key that splits a segment without changing its shape, by taking the cubic's value and
// derivative at t. For values 0 and 1, flat slopes and dx = 2, the middle gives value 0.5,
// derivative 1.5 and slope 0.75.
template<class T>
typename AnimationCurveTpl<T>::KeyframeType AnimationCurveTpl<T>::InterpolateKey(const KeyframeType& left, const KeyframeType& right,
                                                                                 float t)
{
    const float dx = right.time - left.time;
    // Two keys of one time: the segment has no inside, t sits at its start.
    const float s = dx != 0.0f ? (t - left.time) / dx : 0.0f;
    // Beyond the segment the nearer end value is held with flat slopes; merging relies on this
    // when one curve reaches further than the other. The tolerance absorbs rounding at the ends.
    if (s < -kKeyTimeEpsilon || s > 1.0f + kKeyTimeEpsilon)
        return KeyframeType(t, s < 0.0f ? left.value : right.value);

    KeyframeType result(t, left.value);
    const bool allStepped = kStepsAllChannels<T> && AnyChannelStepped(left, right);
    for (int c = 0; c < CurveChannels<T>::kCount; ++c)
    {
        const float p0 = CurveChannels<T>::Get(left.value, c);
        const float p1 = CurveChannels<T>::Get(right.value, c);
        const float m1 = CurveChannels<T>::Get(left.outSlope, c) * dx;
        const float m2 = CurveChannels<T>::Get(right.inSlope, c) * dx;
        const bool stepped = ChannelStepped(left, right, c);
        float value = p0;
        // A stepped channel keeps the infinite slope on both sides of the new key, so both halves
        // of the split segment remain stepped.
        float slope = kPositiveInfinity;
        if (!stepped)
        {
            // A rotation with one stepped channel holds its other channels too, yet those still
            // get finite slopes; the stepped channel's mark is enough to hold both halves.
            if (!allStepped)
                value = Hermite(s, p0, m1, m2, p1);
            const float derivative = HermiteDerivative(s, p0, m1, m2, p1);
            slope = dx > kInterpolateMinimumLength ? derivative / dx : kInterpolateSteepSlope;
        }
        CurveChannels<T>::Set(result.value, c, value);
        CurveChannels<T>::Set(result.inSlope, c, slope);
        CurveChannels<T>::Set(result.outSlope, c, slope);
    }
    return result;
}

// A tie goes to the earlier key: with keys at 1 and 2, t = 1.5 gives the key at 1. An empty curve
// gives -1.
template<class T>
int AnimationCurveTpl<T>::ClosestKeyIndex(float t) const
{
    const int count = GetKeyCount();
    const int p = int(std::lower_bound(m_Curve.begin(), m_Curve.end(), t, KeyTimeLess<T>) - m_Curve.begin());
    if (p >= count)
        return count - 1;
    const int q = std::max(p - 1, 0);
    return std::fabs(m_Curve[p].time - t) < std::fabs(m_Curve[q].time - t) ? p : q;
}

// Builds the result in a separate list and swaps it in at the end, so destination may be this same
// curve. The infinity modes are not copied. With keys at 0, 1, 2 and 3 and the range 0.4 to 2.6,
// it takes an interpolated key at 0.4, the keys at 1 and 2 and an interpolated key at 2.6, which
// land at 0, 0.6, 1.6 and 2.2.
template<class T>
bool AnimationCurveTpl<T>::CopyTimeRange(AnimationCurveTpl& destination, float start, float end) const
{
    // Ranges shorter than this copy nothing.
    const float kMinimumRange = 0.001f;
    if (GetKeyCount() < 2)
        return false;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float b = std::clamp(start, first, last);
    const float e = std::clamp(end, first, last);
    if (std::fabs(b - e) < kMinimumRange)
        return false;

    int ib = ClosestKeyIndex(b);
    int ie = ClosestKeyIndex(e);
    KeyframeContainer keys;
    keys.reserve(ie >= ib ? size_t(ie - ib + 3) : 3u);

    auto keyAt = [&](float t, int closest) {
        const int segment = FindSegmentIndex(t);
        return segment >= 0 ? InterpolateKey(m_Curve[segment], m_Curve[segment + 1], t) : m_Curve[closest];
    };
    KeyframeType startKey;
    // From here on ib is to be the first key copied after the start key. A key close enough to
    // serve as the start is stepped over so that it is not copied twice.
    if (std::fabs(b - m_Curve[ib].time) < kMinimumRange)
        startKey = m_Curve[ib++];
    else
    {
        startKey = keyAt(b, ib);
        if (b > m_Curve[ib].time)
            ++ib;
    }
    KeyframeType endKey;
    // ie is the exclusive end of the inner keys, so a key used as the end key is already left out.
    if (std::fabs(e - m_Curve[ie].time) < kMinimumRange)
        endKey = m_Curve[ie];
    else
    {
        endKey = keyAt(e, ie);
        // The closest key lies before the end and belongs to the inner keys, so the exclusive end
        // moves past it.
        if (e > m_Curve[ie].time)
            ++ie;
    }
    keys.push_back(startKey);
    if (ib < ie)
        keys.insert(keys.end(), m_Curve.begin() + ib, m_Curve.begin() + ie);
    keys.push_back(endKey);

    for (KeyframeType& key : keys)
        key.time -= start;
    destination.m_Curve.swap(keys);
    destination.InvalidateCache();
    return true;
}

template<class T>
void AnimationCurveTpl<T>::AddLoopKey(float t)
{
    if (GetKeyCount() < 2)
        return;
    const KeyframeType& firstKey = m_Curve.front();
    // The new key is built as a temporary before the insertion, which may reallocate the list and
    // leave firstKey dangling; firstKey must not be read after this call.
    AddKey(KeyframeType(t, firstKey.value, firstKey.outSlope, firstKey.outSlope));
    SmoothTangentsCyclic(0, 0.0f);
    SmoothTangentsCyclic(GetKeyCount() - 1, 0.0f);
}

// Four-channel dot product; the hemisphere test of rotation keys.
template<class T>
float ChannelDot(const T& a, const T& b)
{
    float dot = 0.0f;
    for (int c = 0; c < CurveChannels<T>::kCount; ++c)
        dot += CurveChannels<T>::Get(a, c) * CurveChannels<T>::Get(b, c);
    return dot;
}

// A quaternion and its negative are the same rotation, but blending channels between opposite
// signs takes the long way round. Negating keys whose dot product with the previous one is
// negative avoids that.
template<class T>
void AnimationCurveTpl<T>::EnsureContinuityImpl()
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    T previous = m_Curve.back().value;
    for (KeyframeType& key : m_Curve)
    {
        if (ChannelDot(key.value, previous) < 0.0f)
            key.value = -key.value;
        // Stores the value after any negation, so each key is compared with its predecessor's
        // final sign.
        previous = key.value;
    }
    // The slopes still belong to the old signs and have to be recomputed, which turns stepped
    // segments into smooth ones.
    for (int i = 0; i < count; ++i)
        SmoothTangentsImpl(i, 0.0f);
}

// Settles the sign of the last key against its predecessor and leaves the other keys as they are.
template<class T>
void AnimationCurveTpl<T>::AlignLastKeyImpl()
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    KeyframeType& last = m_Curve[count - 1];
    if (ChannelDot(last.value, m_Curve[count - 2].value) < 0.0f)
        last.value = -last.value;
    SmoothTangentsCyclic(count - 1, 0.0f);
}

// Works in two passes: the first adds destination keys at the source's times, the second
// overwrites the channel in every destination key. The order matters, because the second pass can
// write only to keys that exist.
template<class T>
void MergeComponentCurve(const AnimationCurve& source, int channel, AnimationCurveTpl<T>& destination)
{
    typedef KeyframeTpl<T> DestinationKey;
    // The wrap modes are shared by all channels, so just the first channel sets them; merging any
    // other channel leaves them alone.
    if (channel == 0)
    {
        destination.SetPreWrapMode(source.GetPreWrapMode());
        destination.SetPostWrapMode(source.GetPostWrapMode());
    }

    const AnimationCurve::KeyframeContainer& sourceKeys = source.GetKeys();
    // With no other channels to preserve, the source keys are taken over in their order and the
    // remaining channels start at zero.
    if (destination.m_Curve.empty())
    {
        for (const Keyframe& key : sourceKeys)
        {
            DestinationKey merged(key.time, ZeroCurveValue<T>());
            CurveChannels<T>::Set(merged.value, channel, key.value);
            CurveChannels<T>::Set(merged.inSlope, channel, key.inSlope);
            CurveChannels<T>::Set(merged.outSlope, channel, key.outSlope);
            destination.m_Curve.push_back(merged);
        }
        destination.InvalidateCache();
        return;
    }

    // A key at every source time, the other channels keeping their shape.
    int hint = -1;
    for (const Keyframe& sourceKey : sourceKeys)
    {
        const float ts = sourceKey.time;
        if (destination.GetKeyCount() < 2)
        {
            // A single key means a constant, so repeating its value at the new time keeps the
            // other channels unchanged. If the time is already taken, AddKey refuses the copy.
            DestinationKey copy = destination.GetKey(0);
            copy.time = ts;
            destination.AddKey(copy);
            continue;
        }
        const int segment = destination.FindSegmentIndex(ts, hint);
        hint = segment;
        // These references hold until the AddKey below, which may move the keys; the interpolated
        // key is complete before the insertion starts.
        const DestinationKey& left = destination.GetKey(segment);
        const DestinationKey& right = destination.GetKey(segment + 1);
        if (std::fabs(ts - left.time) < kMergeTimeEpsilon || std::fabs(ts - right.time) < kMergeTimeEpsilon)
            continue;
        destination.AddKey(AnimationCurveTpl<T>::InterpolateKey(left, right, ts));
        // The insertion shifted the following keys, so the next lookup does a full search.
        hint = -1;
    }

    // The channel from the source, in key form at every destination time.
    hint = -1;
    for (DestinationKey& key : destination.m_Curve)
    {
        Keyframe value(key.time, 0.0f);
        // A single source key is a constant with flat slopes, and a source without keys leaves the
        // channel at zero.
        if (sourceKeys.size() == 1)
            value.value = sourceKeys[0].value;
        else if (sourceKeys.size() > 1)
        {
            const int segment = source.FindSegmentIndex(key.time, hint);
            hint = segment;
            const Keyframe& left = sourceKeys[segment];
            const Keyframe& right = sourceKeys[segment + 1];
            // A coinciding source key is taken whole, which preserves different slopes on its two
            // sides; interpolation would give both sides one slope.
            if (std::fabs(key.time - left.time) < kMergeTimeEpsilon)
                value = left;
            else if (std::fabs(key.time - right.time) < kMergeTimeEpsilon)
                value = right;
            else
                value = AnimationCurve::InterpolateKey(left, right, key.time);
        }
        CurveChannels<T>::Set(key.value, channel, value.value);
        CurveChannels<T>::Set(key.inSlope, channel, value.inSlope);
        CurveChannels<T>::Set(key.outSlope, channel, value.outSlope);
    }
    destination.InvalidateCache();
}

// The member bodies are visible only here, so another value type needs its instantiation in this
// list and a matching extern declaration in the header.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
template void MergeComponentCurve<Vector3f>(const AnimationCurve&, int, AnimationCurveVec3&);
template void MergeComponentCurve<Quaternionf>(const AnimationCurve&, int, AnimationCurveQuat&);
