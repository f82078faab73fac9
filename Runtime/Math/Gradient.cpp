#include "Runtime/Math/Gradient.h"

#include <algorithm>
#include <utility>

namespace
{
const UInt16 kTimeOne = 65535;

// Clamped to 0..1, scaled to 0..65535 and rounded half up; NaN gives 0.
UInt16 TimeToFixed(float time)
{
    if (!(time > 0.0f))
        return 0;
    if (time >= 1.0f)
        return kTimeOne;
    return UInt16(time * 65535.0f + 0.5f);
}

// Stable exchange sort of the first count keys by time: a step back after each swap, never below
// the first key. swapKeys exchanges whatever belongs to two keys besides their times.
template<class SwapKeys>
void SortKeysByTime(UInt16* times, int count, SwapKeys swapKeys)
{
    int i = 0;
    while (i + 1 < count)
    {
        if (times[i + 1] < times[i])
        {
            std::swap(times[i], times[i + 1]);
            swapKeys(i, i + 1);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }
}

// The segment of sorted times that holds t, clamped to the keys in use, as the index of its upper
// key and the weight 0..256 of that key.
void FindSegment(const UInt16* times, int count, UInt32 t, int& upper, UInt32& weight)
{
    // Times read from a stream need not be sorted: clamping is min(max(t, first), last), and the
    // weight is bounded to 0..256 so that a blend never leaves the two keys' range.
    t = std::min(std::max(t, UInt32(times[0])), UInt32(times[count - 1]));
    upper = count - 1;
    for (int i = 1; i < count; ++i)
    {
        if (times[i] >= t)
        {
            upper = i;
            break;
        }
    }
    const UInt32 t0 = times[upper - 1];
    const UInt32 t1 = times[upper];
    if (t <= t0)
        weight = 0;
    else if (t >= t1)
        weight = 256;
    else
        weight = (((t - t0) << 16) / (t1 - t0)) >> 8;
}

// c0 + floor((c1 - c0) * w / 256); the arithmetic shift floors the negative steps.
UInt8 Blend(UInt8 c0, UInt8 c1, UInt32 weight)
{
    return UInt8(int(c0) + ((int(c1) - int(c0)) * int(weight) >> 8));
}
} // namespace

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = m_AlphaTimes[1] = kTimeOne;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount)
{
    const int colors = colorKeys != nullptr ? std::clamp(colorCount, 0, int(kMaxKeys)) : 0;
    for (int i = 0; i < colors; ++i)
    {
        const ColorRGBA32 color(colorKeys[i].color);
        m_Keys[i].r = color.r;
        m_Keys[i].g = color.g;
        m_Keys[i].b = color.b;
        m_ColorTimes[i] = TimeToFixed(colorKeys[i].time);
    }
    m_NumColorKeys = UInt8(colors);
    SortKeysByTime(m_ColorTimes, colors, [this](int a, int b) {
        std::swap(m_Keys[a].r, m_Keys[b].r);
        std::swap(m_Keys[a].g, m_Keys[b].g);
        std::swap(m_Keys[a].b, m_Keys[b].b);
    });
    FixColorKeysBelowTwo();

    const int alphas = alphaKeys != nullptr ? std::clamp(alphaCount, 0, int(kMaxKeys)) : 0;
    for (int i = 0; i < alphas; ++i)
    {
        m_Keys[i].a = NormalizedToByte(alphaKeys[i].alpha);
        m_AlphaTimes[i] = TimeToFixed(alphaKeys[i].time);
    }
    m_NumAlphaKeys = UInt8(alphas);
    SortKeysByTime(m_AlphaTimes, alphas, [this](int a, int b) { std::swap(m_Keys[a].a, m_Keys[b].a); });
    FixAlphaKeysBelowTwo();
}

void Gradient::FixColorKeysBelowTwo()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1] = m_Keys[0];
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kTimeOne;
}

void Gradient::FixAlphaKeysBelowTwo()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kTimeOne;
}

void Gradient::ValidateKeyCounts()
{
    // Evaluation indexes the key arrays with the counts: a stream never raises them above 8.
    m_NumColorKeys = std::min(m_NumColorKeys, UInt8(kMaxKeys));
    m_NumAlphaKeys = std::min(m_NumAlphaKeys, UInt8(kMaxKeys));
    FixColorKeysBelowTwo();
    FixAlphaKeysBelowTwo();
}

ColorRGBA32 Gradient::Evaluate(float time) const
{
    return EvaluateFixed(TimeToFixed(time));
}

ColorRGBA32 Gradient::EvaluateFixed(UInt32 time) const
{
    int upper;
    UInt32 weight;
    FindSegment(m_ColorTimes, m_NumColorKeys, time, upper, weight);
    const ColorRGBA32& c0 = m_Keys[upper - 1];
    const ColorRGBA32& c1 = m_Keys[upper];
    ColorRGBA32 result(Blend(c0.r, c1.r, weight), Blend(c0.g, c1.g, weight), Blend(c0.b, c1.b, weight), Blend(c0.a, c1.a, weight));

    FindSegment(m_AlphaTimes, m_NumAlphaKeys, time, upper, weight);
    result.a = Blend(m_Keys[upper - 1].a, m_Keys[upper].a, weight);
    return result;
}

void Gradient::BuildOptimized(UInt32 (&words)[kOptimizedWords]) const
{
    std::fill(std::begin(words), std::end(words), 0u);

    UInt16 times[2 * kMaxKeys];
    int count = 0;
    for (int i = 0; i < m_NumColorKeys; ++i)
        times[count++] = m_ColorTimes[i];
    for (int i = 0; i < m_NumAlphaKeys; ++i)
        times[count++] = m_AlphaTimes[i];

    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count;)
        {
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    }
    SortKeysByTime(times, count, [](int, int) {});

    for (int i = 0; i < count; ++i)
    {
        words[i] = EvaluateFixed(times[i]).GetUInt32();
        words[16 + i] = times[i];
    }
    for (int i = 1; i < count; ++i)
    {
        const UInt32 step = std::max(UInt32(times[i] - times[i - 1]), 1u);
        words[32 + i] = 0x1000000u / step + 1;
    }
    words[48] = UInt32(count);
}
