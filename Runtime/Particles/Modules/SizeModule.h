#pragma once
// Size over lifetime: scales the drawn size of particles by a curve over their normalized age.
// Disabled by default. It runs when the system prepares its particles for drawing.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetCurve() { return m_Curve; }
    // Multiplies the drawn sizes [first, end) by the curve at each particle's normalized age (at least 0).
    void Update(const ParticleStore& particles, float* sizes, size_t first, size_t end);

    DECLARE_SERIALIZED_TYPE(SizeModule)

private:
    MinMaxCurve m_Curve;
};

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Curve, "curve");
}
