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
