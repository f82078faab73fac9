#pragma once
// How many particles a system emits: at a rate per second of system time or per unit the emitter
// travels, plus up to four bursts at system times. It only counts; the system makes the particles.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemState.h"

class EmissionModule : public ParticleSystemModule
{
public:
    enum { kEmissionTypeTime = 0, kEmissionTypeDistance = 1 };

    EmissionModule();

    // Total count (rate count + bursts) for the system time going from t0 to t1 over a step of dt
    // (time mode: once per step; distance mode: once per update, from the emitter's speed). A
    // NaN or negative amount counts as 0 and every count saturates at the int range, so the carry
    // stays in [0, 1).
    static int ComputeEmissionCount(ParticleSystemEmissionData& data, ParticleSystemEmissionState& state, int& rateCount, float t0,
                                    float t1, float dt, float length, const Vector3f& emitterVelocity);
    int ComputeEmissionCount(ParticleSystemEmissionState& state, int& rateCount, float t0, float t1, float dt, float length,
                             const Vector3f& emitterVelocity)
    {
        return ComputeEmissionCount(m_EmissionData, state, rateCount, t0, t1, dt, length, emitterVelocity);
    }
    // Sum of the bursts whose time lies in [from, to); a stored count above 4 uses the four entries.
    static int AccumulateBursts(const ParticleSystemEmissionData& data, float from, float to);
    // Rate "scalar" at least 0 (NaN as 0, curves rebaked), burst times at least 0.
    void CheckConsistency();

    ParticleSystemEmissionData& GetEmissionData() { return m_EmissionData; }
    const ParticleSystemEmissionData& GetEmissionData() const { return m_EmissionData; }

    DECLARE_SERIALIZED_TYPE(EmissionModule)

private:
    ParticleSystemEmissionData m_EmissionData;
};

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kCountNames[] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimeNames[] = {"time0", "time1", "time2", "time3"};
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_EmissionData.type, "m_Type");
    transfer.Transfer(m_EmissionData.rate, "rate");
    for (int i = 0; i < ParticleSystemEmissionData::kMaxBursts; ++i)
        transfer.Transfer(m_EmissionData.burstParticleCount[i], kCountNames[i]);
    for (int i = 0; i < ParticleSystemEmissionData::kMaxBursts; ++i)
        transfer.Transfer(m_EmissionData.burstTime[i], kTimeNames[i]);
    transfer.Transfer(m_EmissionData.burstCount, "m_BurstCount");
    transfer.Align();
}
