#pragma once
// External forces: the scene's wind zones push particles, each zone's strength scaled by
// "multiplier". Disabled by default. Its behaviour lands with the particle simulation; these are its
// settings.

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}

    float GetMultiplier() const { return m_Multiplier; }
    void SetMultiplier(float multiplier) { m_Multiplier = multiplier; }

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
