#pragma once
// External forces: the scene's wind zones push particles, each zone's strength scaled by
// "multiplier". Disabled by default. The zones are collected once per system update on the main
// thread; each step then reads only that collection.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}

    float GetMultiplier() const { return m_Multiplier; }
    void SetMultiplier(float multiplier) { m_Multiplier = multiplier; }

    // The active zones with their strength at the time since the level loaded. Main thread.
    static void CollectWindZones(ParticleSystemState& state, float time);
    static void ReleaseWindZones(ParticleSystemState& state);
    // Every zone's acceleration × dt into the velocities of particles [first, end).
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles, size_t first,
                size_t end, float dt) const;

    DECLARE_SERIALIZED_TYPE(ExternalForcesModule)

private:
    float m_Multiplier = 1.0f;
};

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Multiplier, "multiplier");
}
