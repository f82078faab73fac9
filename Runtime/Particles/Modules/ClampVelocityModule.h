#pragma once
// Limit velocity over lifetime: slows particles faster than a limit (their speed, or each
// component) taken from curves over their normalized age, by "dampen" per step. Disabled by
// default. It runs in every simulation step of its system (main thread or that system's job).

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <initializer_list>

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetXCurve() { return m_X; }
    MinMaxCurve& GetYCurve() { return m_Y; }
    MinMaxCurve& GetZCurve() { return m_Z; }
    MinMaxCurve& GetMagnitudeCurve() { return m_Magnitude; }
    bool GetSeparateAxis() const { return m_SeparateAxis; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    float GetDampen() const { return m_Dampen; }
    void SetDampen(float value) { m_Dampen = value; }
    void SetSeparateAxis(bool value) { m_SeparateAxis = value; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }

    // Brings the speeds of particles [first, end) toward their limits by "dampen" (per step).
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles, size_t first,
                size_t end);

    // "dampen" in [0, 1], every limit's "scalar" at least 0 (NaN takes the low end), curves rebaked.
    void CheckConsistency()
    {
        m_Dampen = ClampRange(m_Dampen, 0.0f, 1.0f);
        for (MinMaxCurve* curve : {&m_X, &m_Y, &m_Z, &m_Magnitude})
            curve->SetScalar(ClampLow(curve->GetScalar(), 0.0f));
    }

    DECLARE_SERIALIZED_TYPE(ClampVelocityModule)

private:
    MinMaxCurve m_X;
    MinMaxCurve m_Y;
    MinMaxCurve m_Z;
    MinMaxCurve m_Magnitude;
    bool m_SeparateAxis = false;
    bool m_InWorldSpace = false;
    float m_Dampen = 1.0f;
};

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_X, "x");
    transfer.Transfer(m_Y, "y");
    transfer.Transfer(m_Z, "z");
    transfer.Transfer(m_Magnitude, "magnitude");
    transfer.Transfer(m_SeparateAxis, "separateAxis");
    transfer.Transfer(m_InWorldSpace, "inWorldSpace");
    transfer.Align();
    transfer.Transfer(m_Dampen, "dampen");
}
