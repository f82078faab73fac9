#pragma once
// Velocity over lifetime: an extra velocity from three curves over the particle's normalized age,
// in world or local space. Disabled by default. It runs in every simulation step of its system
// (main thread or that system's job).

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetXCurve() { return m_X; }
    MinMaxCurve& GetYCurve() { return m_Y; }
    MinMaxCurve& GetZCurve() { return m_Z; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }

    // Adds the curves' velocity to the animated velocity of particles [first, end).
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles, size_t first,
                size_t end);
    // The analytic mode: positions gain the integral of the curves over each particle's age (in
    // seconds), animated velocities the curves' values.
    void UpdateAnalytic(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles);
    // The farthest the curves move a particle over a life of L seconds, per axis; world-space
    // curves brought into the emitter's frame (inverse of localToWorld).
    void CalculateAnalyticBounds(const Matrix4x4f& localToWorld, float L, Vector3f& low, Vector3f& high);

    DECLARE_SERIALIZED_TYPE(VelocityModule)

private:
    MinMaxCurve m_X;
    MinMaxCurve m_Y;
    MinMaxCurve m_Z;
    bool m_InWorldSpace = false;
};

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_X, "x");
    transfer.Transfer(m_Y, "y");
    transfer.Transfer(m_Z, "z");
    transfer.Transfer(m_InWorldSpace, "inWorldSpace");
    transfer.Align();
}
