#include "Runtime/Particles/Modules/EmissionModule.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Below this amount the spacing of rate-emitted particles is the whole span.
const float kMinEmissionAmount = 0.0001f;
// Makes a burst placed exactly at the duration fire in the step that wraps.
const float kBurstWrapEpsilon = 0.0001f;

float RateAt(ParticleSystemEmissionData& data, float x)
{
    return ClampLow(data.rate.Evaluate(x, 1.0f), 0.0f);
}

int SaturatingAdd(int a, int b)
{
    return b > INT_MAX - a ? INT_MAX : a + b;
}

// Adds the amount to the carry and takes the whole particles out of it.
int TakeWholeParticles(ParticleSystemEmissionState& state, float amount)
{
    if (!(amount > 0.0f))
        amount = 0.0f;
    state.m_ParticleSpacing = amount >= kMinEmissionAmount ? 1.0f / amount : 1.0f;
    float carry = state.m_ToEmitAccumulator + amount;
    if (!(carry >= 0.0f))
        carry = 0.0f;
    int count;
    // Truncating beyond the int range is undefined: the count saturates and the carry keeps only
    // its fraction.
    if (carry >= 2147483648.0f)
    {
        count = INT_MAX;
        carry -= std::floor(carry);
    }
    else
    {
        count = int(carry);
        carry -= float(count);
    }
    state.m_ToEmitAccumulator = carry >= 0.0f && carry < 1.0f ? carry : 0.0f;
    return count;
}
} // namespace

EmissionModule::EmissionModule() : ParticleSystemModule(true)
{
}

int EmissionModule::AccumulateBursts(const ParticleSystemEmissionData& data, float from, float to)
{
    const int bursts = std::min(int(data.burstCount), int(ParticleSystemEmissionData::kMaxBursts));
    int total = 0;
    for (int i = 0; i < bursts; ++i)
        if (from <= data.burstTime[i] && data.burstTime[i] < to)
            total += data.burstParticleCount[i];
    return total;
}

int EmissionModule::ComputeEmissionCount(ParticleSystemEmissionData& data, ParticleSystemEmissionState& state, int& rateCount, float t0,
                                         float t1, float dt, float length, const Vector3f& emitterVelocity)
{
    if (data.type != kEmissionTypeTime)
    {
        const float amount = RateAt(data, t1 / length) * dt * Magnitude(emitterVelocity);
        rateCount = TakeWholeParticles(state, amount);
        return rateCount;
    }

    const float a = std::max(t0, 0.0f);
    const float b = std::max(t1, 0.0f);
    const bool looped = b < a;
    float amount;
    if (looped)
        amount = RateAt(data, b / length) * b + RateAt(data, 1.0f) * (length - a);
    else
        amount = RateAt(data, b / length) * (b - a);
    rateCount = TakeWholeParticles(state, amount);

    int bursts;
    if (looped)
        bursts = AccumulateBursts(data, 0.0f, b) + AccumulateBursts(data, a, length + kBurstWrapEpsilon);
    else
        bursts = AccumulateBursts(data, a, b);
    return SaturatingAdd(rateCount, bursts);
}

void EmissionModule::CheckConsistency()
{
    m_EmissionData.rate.SetScalar(ClampLow(m_EmissionData.rate.GetScalar(), 0.0f));
    const int bursts = std::min(int(m_EmissionData.burstCount), int(ParticleSystemEmissionData::kMaxBursts));
    for (int i = 0; i < bursts; ++i)
        m_EmissionData.burstTime[i] = ClampLow(m_EmissionData.burstTime[i], 0.0f);
}
