/*
 * Gives new particles their start values and applies gravity to living ones. Start fills slots
 * that already exist, while StartReplay rebuilds an earlier emission batch and appends the
 * particles still alive. Both take their values from DrawStartValues and then draw a seed, all
 * from one generator, so the number and order of draws shape every later particle. SeedRandom
 * restarts that sequence.
 */
#include "Runtime/Particles/Modules/InitialModule.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Particles/ParticleStore.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>

namespace
{
// Gravity steps with a squared length below this (the single-precision value just below 1e-8) are
// skipped.
const float kMinGravityStepSqr = 9.999999e-9f;
const float kMinStartLifetime = 0.05f;
const float kMaxStartLifetime = 1e8f;

// Raised to 0, with NaN as 0.
float NonNegative(float value)
{
    return value > 0.0f ? value : 0.0f;
}
} // namespace

InitialModule::InitialModule() : ParticleSystemModule(true)
{
}

// A single generator output feeds all four values. Size, lifetime and rotation get the same r, so
// their random parts are tied together within a particle. An extra draw here would shift the
// values of every particle that follows.
void InitialModule::DrawStartValues(float u, ColorRGBA32& color, float& size, float& lifetime, float& rotation)
{
    const UInt32 output = m_Random.Get();
    const float r = Rand::GetFloatFromInt(output);
    color = m_Color.Evaluate(u, Rand::GetByteFromInt(output));
    size = m_Size.Evaluate(u, r);
    lifetime = m_Lifetime.Evaluate(u, r);
    rotation = m_Rotation.Evaluate(u, r);
}

void InitialModule::Start(ParticleStore& particles, const ParticleSystemReadOnlyState& settings, const Matrix4x4f& emitterMatrix,
                          size_t fromIndex, float t)
{
    // The emission time as a fraction of the system's length, shared by the whole call: t = 1.5 in
    // a system of 5 seconds gives 0.3.
    const float u = t / settings.lengthInSec;
    const Vector3f origin = emitterMatrix.GetPosition();
    const Vector3f direction = emitterMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const size_t count = particles.GetCount();
    for (size_t i = fromIndex; i < count; ++i)
    {
        ColorRGBA32 color;
        float size, lifetime, rotation;
        DrawStartValues(u, color, size, lifetime, rotation);
        particles.position[i] = origin;
        particles.velocity[i] = direction;
        particles.animatedVelocity[i] = Vector3f::zero;
        const float start = NonNegative(lifetime);
        // Both lifetimes begin equal, so NormalizedAge starts at 0; a start lifetime of 0 makes it
        // 1 at once.
        particles.lifetime[i] = start;
        particles.startLifetime[i] = start;
        particles.size[i] = NonNegative(size);
        particles.rotation[i] = rotation;
        if (particles.UsesRotationalSpeed())
            particles.rotationalSpeed[i] = 0.0f;
        particles.color[i] = color;
        // The particle's second draw, which must stay after DrawStartValues.
        // MakeParticleRandomStream adds a module's constant to such a seed to get that module's
        // stream.
        particles.randomSeed[i] = m_Random.Get();
        if (particles.UsesAxisOfRotation())
            particles.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
        for (int k = 0; k < particles.GetEmitAccumulatorCount(); ++k)
            particles.emitAccumulator[k][i] = 0.0f;
    }
}

void InitialModule::StartReplay(ParticleStore& particles, const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                                const EmissionReplay& record)
{
    const Matrix4x4f& matrix = settings.useLocalSpace ? Matrix4x4f::identity : state.localToWorld;
    const float u = record.emissionTime / settings.lengthInSec;
    const Vector3f origin = matrix.GetPosition();
    const Vector3f direction = matrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    for (UInt32 k = 0; k < record.particleCount; ++k)
    {
        ColorRGBA32 color;
        float size, lifetime, rotation;
        DrawStartValues(u, color, size, lifetime, rotation);
        const float start = NonNegative(lifetime);
        // Only the first rateCount particles are spread out in time; the rest get no offset. With
        // a gap of 0.1 and an offset of 0.5, k = 2 gives 0.25 seconds.
        const float spacing = k < record.rateCount ? record.emissionGap * (record.emissionOffset + float(k)) : 0.0f;
        const float remaining = start - record.aging - spacing;
        // With a start lifetime of 1, aging of 0.6 and spacing of 0.25, 0.15 remains and the
        // particle is made; spacing of 0.45 leaves -0.05 and it is skipped. Exactly 0 is still
        // made. A skipped particle uses one draw, a made one two.
        if (remaining < 0.0f)
            continue;
        // Growing by one per survivor leaves no gaps for the skipped particles.
        const size_t i = particles.GetCount();
        particles.Resize(i + 1);
        particles.position[i] = origin;
        particles.velocity[i] = direction;
        particles.animatedVelocity[i] = Vector3f::zero;
        particles.lifetime[i] = remaining;
        // The full start lifetime is kept beside the reduced one, so NormalizedAge sees the
        // elapsed part: 0.15 left of 1 gives 0.85.
        particles.startLifetime[i] = start;
        particles.size[i] = NonNegative(size);
        particles.rotation[i] = rotation;
        if (particles.UsesRotationalSpeed())
            particles.rotationalSpeed[i] = 0.0f;
        particles.color[i] = color;
        particles.randomSeed[i] = m_Random.Get();
        if (particles.UsesAxisOfRotation())
            particles.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
    }
}

Vector3f InitialModule::GetGravity(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state) const
{
    const PhysicsManager* physics = GetPhysicsManagerPtr();
    if (physics == nullptr)
        return Vector3f::zero;
    Vector3f gravity = physics->GetGravity() * m_GravityModifier;
    if (settings.useLocalSpace)
    {
        Matrix4x4f worldToLocal;
        // The inverse undoes the emitter's scale as well as its rotation: under a uniform scale of
        // 2, a gravity of 10 becomes 5 in local units.
        Matrix4x4f::InvertAffine(state.localToWorld, worldToLocal);
        gravity = worldToLocal.MultiplyVector3(gravity);
    }
    return gravity;
}

void InitialModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles,
                           size_t fromIndex, size_t toIndex, float dt)
{
    UpdateWithGravity(GetGravity(settings, state), particles, fromIndex, toIndex, dt);
}

void InitialModule::UpdateWithGravity(const Vector3f& gravity, ParticleStore& particles, size_t fromIndex, size_t toIndex, float dt)
{
    const Vector3f step = gravity * dt;
    // Gravity of 9.81 over 0.02 seconds gives a squared step of about 0.038 and is applied; over
    // 0.00001 seconds it is about 9.6e-9 and is skipped.
    if (SqrMagnitude(step) >= kMinGravityStepSqr)
        for (size_t i = fromIndex; i < toIndex; ++i)
            particles.velocity[i] += step;
    // Clearing happens even when gravity is skipped, so nothing carries over from the previous
    // step. Whatever adds to these arrays for this step has to run afterwards.
    std::fill(particles.animatedVelocity.begin() + fromIndex, particles.animatedVelocity.begin() + toIndex, Vector3f::zero);
    if (particles.UsesRotationalSpeed())
        std::fill(particles.rotationalSpeed.begin() + fromIndex, particles.rotationalSpeed.begin() + toIndex, 0.0f);
}

void InitialModule::SeedRandom(const ParticleSystemReadOnlyState& settings)
{
    m_Random.SetSeed(ResolveParticleSystemSeed(settings));
}

void InitialModule::CheckConsistency()
{
    const float lifetime = m_Lifetime.GetScalar();
    // The comparison is false for NaN, which therefore becomes 0.05, as does 0.01; 1e9 becomes
    // 1e8. Only the scalar is bounded, so Start and StartReplay still clamp each evaluated
    // lifetime.
    m_Lifetime.SetScalar(lifetime > kMinStartLifetime ? std::min(lifetime, kMaxStartLifetime) : kMinStartLifetime);
    m_Size.SetScalar(NonNegative(m_Size.GetScalar()));
    if (m_MaxNumParticles < 1)
        m_MaxNumParticles = 0;
}
