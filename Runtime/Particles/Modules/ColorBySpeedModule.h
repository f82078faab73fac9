#pragma once
// Colour by speed: multiplies the drawn colour of particles by a gradient at their speed mapped from
// "range" to [0, 1]. Disabled by default. It runs when the system prepares its particles for
// drawing.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false) {}

    MinMaxGradient& GetGradient() { return m_Gradient; }
    const Vector2f& GetRange() const { return m_Range; }
    void SetRange(const Vector2f& range) { m_Range = range; }
    // Multiplies the drawn colours [first, end) by the gradient at each particle's mapped speed.
    void Update(const ParticleStore& particles, ColorRGBA32* colors, size_t first, size_t end);

    // The lower end of the range moves down to 0.001 below the upper one.
    void CheckConsistency() { LowerRangeStart(m_Range); }

    DECLARE_SERIALIZED_TYPE(ColorBySpeedModule)

private:
    MinMaxGradient m_Gradient;
    Vector2f m_Range = Vector2f(0.0f, 1.0f);
};

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Gradient, "gradient");
    transfer.Transfer(m_Range, "range");
}
