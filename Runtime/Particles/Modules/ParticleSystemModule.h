#pragma once
// The base of every particle system module: the enabled flag, serialized first in every module node
// ("enabled", then alignment). Modules are owned by their ParticleSystem and destroyed with it.

#include "Runtime/Math/Rand.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemGradients.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabled) : m_Enabled(enabled) {}
    virtual ~ParticleSystemModule() = default;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    bool m_Enabled;
};

class Matrix4x4f;
class ParticleStore;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// A particle's age as a fraction of its start lifetime; 1 when the start lifetime is not above 0
// (or NaN), so curves and indices never see 0/0.
inline float NormalizedAge(float startLifetime, float remainingLifetime)
{
    return startLifetime > 0.0f ? (startLifetime - remainingLifetime) / startLifetime : 1.0f;
}

// The matrix taking a module's values into the simulation space: false (no conversion) when the
// system ("moveWithTransform" set: local) and the module agree on the space; the local-to-world
// matrix for a world-space system with local values; its inverse for a local system with world
// values. The inverse (simulation space back into the module's) comes with it when asked for.
bool GetModuleSpaceMatrix(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, bool moduleInWorldSpace,
                          Matrix4x4f& toSimulation, Matrix4x4f* toModule = nullptr);

// A particle's stream of one module: values fixed for the particle's life, different per module.
inline Rand MakeParticleRandomStream(UInt32 particleSeed, UInt32 moduleConstant)
{
    return Rand(particleSeed + moduleConstant);
}

// The initial module's stream: its first float picks the start speed.
constexpr UInt32 kInitialSpeedRandomConstant = 0x96AA4DE3u;

// v clamped to [low, high]; NaN gives low. Stored settings are clamped this way after every transfer.
inline float ClampRange(float v, float low, float high)
{
    return v > low ? (v < high ? v : high) : low;
}

// A speed range whose lower end stays at least 0.001 below the upper one.
inline void LowerRangeStart(Vector2f& range)
{
    if (!(range.x <= range.y - 0.001f))
        range.x = range.y - 0.001f;
}
