#pragma once
// Rotation over lifetime: adds a rotational speed from a curve over the particle's normalized age.
// Disabled by default. It runs in every simulation step of its system (main thread or that system's
// job).

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetCurve() { return m_Curve; }

    // Adds the curve's value at each particle's age to its rotational speed.
    void Update(ParticleStore& particles, size_t first, size_t end);
    // The analytic mode: each rotation gains the integral of the curve over the particle's age.
    void UpdateAnalytic(ParticleStore& particles);

    DECLARE_SERIALIZED_TYPE(RotationModule)

private:
    MinMaxCurve m_Curve;
};

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Curve, "curve");
}
