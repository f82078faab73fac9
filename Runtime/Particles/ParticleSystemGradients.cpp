/*
 * Colour lookups for particles, done in integer fixed point: a time becomes a 16-bit value, the
 * stretch of keys holding it is found, and its two end colours are blended by a weight from 0 to
 * 256. A MinMaxGradient picks its constant, gradient or random blend at each call, while
 * InitializeBaked copies its gradients into flat BakedGradient forms, which must be built before
 * they are evaluated.
 */
#include "Runtime/Particles/ParticleSystemGradients.h"

#include <cstring>

namespace
{
const ColorRGBA32 kOpaqueWhite(255, 255, 255, 255);

// Clamped to [0, 1] (NaN as 0), then the integer part of t × 65535 + 0.5.
UInt32 TimeToFixed(float t)
{
    if (!(t > 0.0f))
        return 0;
    if (t > 1.0f)
        t = 1.0f;
    return UInt32(t * 65535.0f + 0.5f);
}

UInt8 BlendChannel(UInt8 a, UInt8 c, UInt32 weight)
{
    // The difference may be negative, and the shift rounds that down too: from 255 to 0 at weight
    // 1, -255 >> 8 is -1, giving 254.
    return UInt8(int(a) + ((int(c) - int(a)) * int(weight) >> 8));
}
} // namespace

ColorRGBA32 BlendColor(ColorRGBA32 a, ColorRGBA32 c, UInt32 weight)
{
    return ColorRGBA32(BlendChannel(a.r, c.r, weight), BlendChannel(a.g, c.g, weight), BlendChannel(a.b, c.b, weight),
                       BlendChannel(a.a, c.a, weight));
}

void BakedGradient::Build(const Gradient& gradient)
{
    UInt32 words[Gradient::kOptimizedWords];
    gradient.BuildOptimized(words);
    std::memcpy(this, words, sizeof(words));
}

ColorRGBA32 BakedGradient::Evaluate(float t) const
{
    // Also keeps times[count - 1] inside the 16 entries.
    if (count < 2 || count > 16)
        return kOpaqueWhite;
    UInt32 time = TimeToFixed(t);
    if (time < times[0])
        time = times[0];
    if (time > times[count - 1])
        time = times[count - 1];
    for (UInt32 i = 0; i + 1 < count; ++i)
    {
        if (times[i + 1] >= time)
        {
            // A stretch's reciprocal is stored at its end key, hence i + 1.
            const UInt32 weight = ((time - times[i]) * reciprocals[i + 1]) >> 16;
            return BlendColor(ColorRGBA32::FromUInt32(colors[i]), ColorRGBA32::FromUInt32(colors[i + 1]), weight);
        }
    }
    return kOpaqueWhite;
}

ColorRGBA32 BakedGradient::EvaluateBlend(const BakedGradient& maxForm, const BakedGradient& minForm, float t, UInt8 b)
{
    return BlendColor(minForm.Evaluate(t), maxForm.Evaluate(t), b);
}

MinMaxGradient::MinMaxGradient() : m_MinColor(kOpaqueWhite), m_MaxColor(kOpaqueWhite)
{
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, UInt8 b) const
{
    switch (m_MinMaxState)
    {
    case kMMGColor:
        return m_MaxColor;
    case kMMGGradient:
        return m_MaxGradient.Evaluate(t);
    case kMMGRandomBetweenTwoColors:
        return BlendColor(m_MinColor, m_MaxColor, b);
    default:
        return BlendColor(m_MinGradient.Evaluate(t), m_MaxGradient.Evaluate(t), b);
    }
}

void MinMaxGradient::InitializeBaked(BakedGradient& maxForm, BakedGradient& minForm) const
{
    maxForm.Build(m_MaxGradient);
    // The other modes leave minForm untouched, so it must not be read then.
    if (m_MinMaxState != kMMGColor && m_MinMaxState != kMMGGradient && m_MinMaxState != kMMGRandomBetweenTwoColors)
        minForm.Build(m_MinGradient);
}
