/*
 * Supplies the starting values of a particle system's run-time state, the clamping of its
 * settings, and the seed its modules draw from when the settings give none.
 */
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
UInt32 gSeedCounter = 4919;
}

void ParticleSystemReadOnlyState::CheckConsistency()
{
    lengthInSec = ClampLow(lengthInSec, 0.1f);
    startDelay = ClampLow(startDelay, 0.0f);
    speed = ClampLow(speed, 0.0f);
}

ParticleSystemState::ParticleSystemState()
    : localToWorld(Matrix4x4f::identity),
      worldToLocal(Matrix4x4f::identity),
      emitterVelocity(0.0f, 0.0f, 0.0f),
      emitterScale(1.0f, 1.0f, 1.0f),
      gravity(0.0f, 0.0f, 0.0f),
      minBounds(0.0f, 0.0f, 0.0f),
      maxBounds(0.0f, 0.0f, 0.0f)
{
}

UInt32 GetNextParticleSystemSeed()
{
    // Incremented before use, so the first seed handed out is 4920.
    return ++gSeedCounter;
}

UInt32 ResolveParticleSystemSeed(const ParticleSystemReadOnlyState& settings)
{
    return settings.randomSeed != 0 ? settings.randomSeed : GetNextParticleSystemSeed();
}
