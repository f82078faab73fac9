/*
 * Converts a rotation curve to packed arrays of time deltas, values and slopes, and back. The
 * slope array holds all in-slopes first and then, if needed, all out-slopes; its item count alone
 * tells the decoder which form it has. Decoding checks that the arrays agree before it sizes or
 * reads anything from them.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <cmath>
#include <vector>

namespace
{
const int kSlopeBits = 6;

// Hundredths of a second, truncated; below 0 (and NaN) as 0.
UInt32 TimeCode(float time)
{
    const float hundredths = time > 0.0f ? time * 100.0f : 0.0f;
    // As a float the literal rounds up to 2^32, so whatever reaches the cast fits in 32 bits. A
    // time of 0.019 gives code 1.
    return hundredths >= 4294967295.0f ? 0xFFFFFFFFu : UInt32(hundredths);
}

// A NaN component compares unequal even to itself, so such a key causes the out-slopes to be
// stored.
bool SameSlope(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

bool CompressedAnimationCurve::CompressQuaternionCurve(const AnimationCurveQuat& curve, const std::string& path)
{
    const std::vector<KeyframeTpl<Quaternionf>>& keys = curve.GetKeys();
    const size_t k = keys.size();
    bool clamped = false;
    std::vector<UInt32> deltas(k);
    std::vector<Quaternionf> values(k);
    std::vector<float> slopes(8 * k);
    bool outSlopesDiffer = false;
    UInt32 previous = 0;
    for (size_t i = 0; i < k; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = keys[i];
        clamped = clamped || key.time < 0.0f;
        const UInt32 code = TimeCode(key.time);
        // Times 0.5 and 1.25 have codes 50 and 125 and are stored as 50 and 75. Should a code be
        // lower than the one before, the unsigned difference wraps, and the decoder's unsigned sum
        // wraps back.
        deltas[i] = code - previous;
        previous = code;
        values[i] = key.value;
        for (int c = 0; c < 4; ++c)
        {
            slopes[4 * i + size_t(c)] = key.inSlope[c];
            // Out-slopes start at 4 * k: with two keys, the y slopes of key 1 are at 5 (in) and 13
            // (out).
            slopes[4 * k + 4 * i + size_t(c)] = key.outSlope[c];
        }
        outSlopesDiffer = outSlopesDiffer || !SameSlope(key.inSlope, key.outSlope);
    }
    PackInts(m_Times, deltas.data(), k);
    PackQuats(m_Values, values.data(), k);
    PackFloats(m_Slopes, slopes.data(), 1, sizeof(float), int((outSlopesDiffer ? 8 : 4) * k), kSlopeBits, false);
    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
    m_Path = path;
    return clamped;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(AnimationCurveQuat& curve, std::string& path) const
{
    path = m_Path;
    curve.SetPreInfinity(m_PreInfinity);
    curve.SetPostInfinity(m_PostInfinity);
    const UInt32 k = m_Times.m_NumItems;
    // The products are 64-bit so that a huge key count cannot wrap round to match a small slope
    // count.
    const bool fits = IsPackedVectorConsistent(m_Times) && IsPackedVectorConsistent(m_Values) && IsPackedVectorConsistent(m_Slopes) &&
                      m_Values.m_NumItems == k && (UInt64(m_Slopes.m_NumItems) == 4ull * k || UInt64(m_Slopes.m_NumItems) == 8ull * k);
    if (!fits)
    {
        curve.SetKeys(nullptr, 0);
        return false;
    }
    std::vector<UInt32> deltas(k);
    std::vector<Quaternionf> values(k);
    std::vector<float> slopes(m_Slopes.m_NumItems);
    UnpackInts(m_Times, deltas.data());
    UnpackQuats(m_Values, values.data());
    UnpackFloats(m_Slopes, slopes.data(), 1, sizeof(float));
    const bool outSlopes = UInt64(m_Slopes.m_NumItems) == 8ull * k;
    std::vector<KeyframeTpl<Quaternionf>> keys(k);
    UInt32 sum = 0;
    for (UInt32 i = 0; i < k; ++i)
    {
        sum += deltas[i];
        KeyframeTpl<Quaternionf>& key = keys[i];
        // Scaled in double, because a float cannot hold every hundredths count above 2^24 exactly.
        key.time = float(double(sum) * 0.01);
        key.value = values[i];
        for (int c = 0; c < 4; ++c)
        {
            key.inSlope[c] = slopes[4 * size_t(i) + size_t(c)];
            key.outSlope[c] = outSlopes ? slopes[4 * size_t(k) + 4 * size_t(i) + size_t(c)] : key.inSlope[c];
        }
    }
    curve.SetKeys(keys.data(), int(k));
    return true;
}
