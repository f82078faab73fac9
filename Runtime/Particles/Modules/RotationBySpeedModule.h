#pragma once
// Rotation by speed: adds a rotational speed from a curve over the particle's speed mapped from
// "range" to [0, 1]. Disabled by default. It runs in every simulation step of its system (main
// thread or that system's job).

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetCurve() { return m_Curve; }
    const Vector2f& GetRange() const { return m_Range; }
    void SetRange(const Vector2f& range) { m_Range = range; }

    // Adds the curve's value at each particle's speed (mapped from the range to [0, 1]).
    void Update(ParticleStore& particles, size_t first, size_t end);

    // The upper end of the range moves up to 0.001 above the lower one.
    void CheckConsistency()
    {
        if (!(m_Range.y >= m_Range.x + 0.001f))
            m_Range.y = m_Range.x + 0.001f;
    }

    DECLARE_SERIALIZED_TYPE(RotationBySpeedModule)

private:
    MinMaxCurve m_Curve;
    Vector2f m_Range = Vector2f(0.0f, 1.0f);
};

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Curve, "curve");
    transfer.Transfer(m_Range, "range");
}
