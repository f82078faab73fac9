#pragma once
// Size over lifetime: scales the drawn size of particles by a curve over their normalized age.
// Disabled by default. Its behaviour lands with the particle drawing; these are its settings.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetCurve() { return m_Curve; }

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
