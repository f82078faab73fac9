/*
 * Packs the resolved sub-emitters from the reference table to the front of the caller's array. The
 * full list and the count both go through the per-kind query, so all three skip unresolved
 * references alike.
 */
#include "Runtime/Particles/Modules/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

int SubModule::GetSubEmittersOfKind(int kind, ParticleSystem* (&out)[kPerKind]) const
{
    int count = 0;
    // Cleared before the kind is checked, so a bad kind still leaves a defined array.
    for (int i = 0; i < kPerKind; ++i)
        out[i] = nullptr;
    if (kind < 0 || kind >= kKindCount)
        return 0;
    // If only slot 1 resolves, it lands in out[0] and the count is 1.
    for (int i = 0; i < kPerKind; ++i)
        if (ParticleSystem* system = m_SubEmitters[kind][i])
            out[count++] = system;
    return count;
}

int SubModule::GetSubEmitters(ParticleSystem* (&out)[kKindCount * kPerKind]) const
{
    int count = 0;
    for (ParticleSystem*& entry : out)
        entry = nullptr;
    for (int kind = 0; kind < kKindCount; ++kind)
    {
        ParticleSystem* systems[kPerKind];
        const int found = GetSubEmittersOfKind(kind, systems);
        for (int i = 0; i < found; ++i)
            out[count++] = systems[i];
    }
    return count;
}

int SubModule::GetSubEmittersCount(int kind) const
{
    ParticleSystem* systems[kPerKind];
    return GetSubEmittersOfKind(kind, systems);
}
