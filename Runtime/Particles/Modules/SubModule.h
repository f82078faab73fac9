#pragma once
// Sub-emitters: the systems a system's particles spawn while they live (birth), when they collide
// and when they die, two of each. Disabled by default. The system fires them from its steps and
// kills; these are its references and the answers about them.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;

class SubModule : public ParticleSystemModule
{
public:
    enum { kKindBirth = 0, kKindCollision = 1, kKindDeath = 2, kKindCount = 3, kPerKind = 2 };

    SubModule() : ParticleSystemModule(false) {}

    PPtr<ParticleSystem> GetSubEmitter(int kind, int index) const { return m_SubEmitters[kind][index]; }
    void SetSubEmitter(int kind, int index, PPtr<ParticleSystem> system) { m_SubEmitters[kind][index] = system; }

    // The resolved systems of every kind in the order birth, birth1, collision, collision1, death,
    // death1, unresolved ones skipped; the rest of the array null. The count filled.
    int GetSubEmitters(ParticleSystem* (&out)[kKindCount * kPerKind]) const;
    // One kind's resolved systems in index order; the count (0 to 2).
    int GetSubEmittersOfKind(int kind, ParticleSystem* (&out)[kPerKind]) const;
    int GetBirthEmitters(ParticleSystem* (&out)[kPerKind]) const { return GetSubEmittersOfKind(kKindBirth, out); }
    int GetCollisionEmitters(ParticleSystem* (&out)[kPerKind]) const { return GetSubEmittersOfKind(kKindCollision, out); }
    int GetDeathEmitters(ParticleSystem* (&out)[kPerKind]) const { return GetSubEmittersOfKind(kKindDeath, out); }
    // Resolved references of a kind; 0 for any other kind.
    int GetSubEmittersCount(int kind) const;

    DECLARE_SERIALIZED_TYPE(SubModule)

private:
    PPtr<ParticleSystem> m_SubEmitters[kKindCount][kPerKind];
};

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[kKindCount][kPerKind] = {{"subEmitterBirth", "subEmitterBirth1"},
                                                             {"subEmitterCollision", "subEmitterCollision1"},
                                                             {"subEmitterDeath", "subEmitterDeath1"}};
    ParticleSystemModule::Transfer(transfer);
    for (int kind = 0; kind < kKindCount; ++kind)
        for (int i = 0; i < kPerKind; ++i)
            transfer.Transfer(m_SubEmitters[kind][i], kNames[kind][i]);
}
