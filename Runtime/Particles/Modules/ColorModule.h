#pragma once
// Colour over lifetime: multiplies the drawn colour of particles by a gradient at their normalized
// age. Disabled by default. It runs when the system prepares its particles for drawing.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}

    MinMaxGradient& GetGradient() { return m_Gradient; }
    // Multiplies the drawn colours [first, end) by the gradient at each particle's normalized age.
    void Update(const ParticleStore& particles, ColorRGBA32* colors, size_t first, size_t end);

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
