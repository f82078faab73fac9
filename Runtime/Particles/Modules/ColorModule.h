#pragma once
// Colour over lifetime: multiplies the drawn colour of particles by a gradient at their normalized
// age. Disabled by default. Its behaviour lands with the particle drawing; these are its settings.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}

    MinMaxGradient& GetGradient() { return m_Gradient; }

    DECLARE_SERIALIZED_TYPE(ColorModule)

private:
    MinMaxGradient m_Gradient;
};

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Gradient, "gradient");
}
