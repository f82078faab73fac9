#pragma once
// Size by speed: scales the drawn size of particles by a curve over their speed mapped from "range"
// to [0, 1]. Disabled by default. It runs when the system prepares its particles for
// drawing.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetCurve() { return m_Curve; }
    const Vector2f& GetRange() const { return m_Range; }
    void SetRange(const Vector2f& range) { m_Range = range; }
    // Multiplies the drawn sizes [first, end) by the curve at each particle's mapped speed (at least 0).
    void Update(const ParticleStore& particles, float* sizes, size_t first, size_t end);

    // The lower end of the range moves down to 0.001 below the upper one.
    void CheckConsistency() { LowerRangeStart(m_Range); }

    DECLARE_SERIALIZED_TYPE(SizeBySpeedModule)

private:
    MinMaxCurve m_Curve;
    Vector2f m_Range = Vector2f(0.0f, 1.0f);
};

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Curve, "curve");
    transfer.Transfer(m_Range, "range");
}
