#pragma once
// Force over lifetime: an acceleration from three curves over the particle's normalized age, in
// simulation or world space. Disabled by default. It runs in every simulation step of its system
// (main thread or that system's job).

#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false) {}

    MinMaxCurve& GetXCurve() { return m_X; }
    MinMaxCurve& GetYCurve() { return m_Y; }
    MinMaxCurve& GetZCurve() { return m_Z; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    bool GetRandomizePerFrame() const { return m_RandomizePerFrame; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }
    void SetRandomizePerFrame(bool value) { m_RandomizePerFrame = value; }
    Rand& GetRandom() { return m_Random; }

    // velocity += force × dt for particles [first, end).
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles, size_t first,
                size_t end, float dt);
    // The analytic mode: velocities gain the force's integral over each particle's age, positions
    // its double integral (in seconds).
    void UpdateAnalytic(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles);
    // The farthest the force moves a particle over a life of L seconds, per axis; a world-space
    // force brought into the emitter's frame (inverse of localToWorld, rotation only).
    void CalculateAnalyticBounds(const Matrix4x4f& localToWorld, float L, Vector3f& low, Vector3f& high);

    DECLARE_SERIALIZED_TYPE(ForceModule)

private:
    MinMaxCurve m_X;
    MinMaxCurve m_Y;
    MinMaxCurve m_Z;
    bool m_InWorldSpace = false;
    bool m_RandomizePerFrame = false;
    Rand m_Random;
};

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_X, "x");
    transfer.Transfer(m_Y, "y");
    transfer.Transfer(m_Z, "z");
    transfer.Transfer(m_InWorldSpace, "inWorldSpace");
    transfer.Transfer(m_RandomizePerFrame, "randomizePerFrame");
    transfer.Align();
}
