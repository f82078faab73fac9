#pragma once
// The start values of new particles (lifetime, speed, colour, size, rotation), the gravity
// modifier, the inherited share of the emitter's velocity and the particle cap, with the generator
// new particles draw their start values and random seeds from. Always enabled. Its update functions
// run inside the owning system's update, on the main thread or that system's job.

#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class Matrix4x4f;
class ParticleStore;
struct EmissionReplay;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();

    // Fills particles [fromIndex, count) with start values at system time t (the caller has grown
    // the arrays): position at the emitter matrix's translation, velocity along its z axis.
    void Start(ParticleStore& particles, const ParticleSystemReadOnlyState& settings, const Matrix4x4f& emitterMatrix,
               size_t fromIndex, float t);
    // The particles of one remembered emission batch, each with its lifetime reduced by its age.
    // Particles already dead are not made; their first draw is spent.
    void StartReplay(ParticleStore& particles, const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                     const EmissionReplay& record);
    // Gravity for the step, then the per-step accumulators cleared.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles,
                size_t fromIndex, size_t toIndex, float dt);
    // The same with a gravity taken beforehand (the update reads nothing shared meanwhile).
    void UpdateWithGravity(const Vector3f& gravity, ParticleStore& particles, size_t fromIndex, size_t toIndex, float dt);
    // In simulation space.
    Vector3f GetGravity(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state) const;
    void SeedRandom(const ParticleSystemReadOnlyState& settings);
    // Start lifetime "scalar" in [0.05, 1e8], start size "scalar" at least 0, a cap below 1 as 0.
    void CheckConsistency();
    // Called by the owning system's awake: reseeds.
    void AwakeFromLoad(const ParticleSystemReadOnlyState& settings) { SeedRandom(settings); }

    MinMaxCurve& GetLifeTimeCurve() { return m_Lifetime; }
    MinMaxCurve& GetSpeedCurve() { return m_Speed; }
    MinMaxGradient& GetColor() { return m_Color; }
    MinMaxCurve& GetSizeCurve() { return m_Size; }
    MinMaxCurve& GetRotationCurve() { return m_Rotation; }
    float GetGravityModifier() const { return m_GravityModifier; }
    void SetGravityModifier(float value) { m_GravityModifier = value; }
    float GetInheritVelocity() const { return m_InheritVelocity; }
    void SetInheritVelocity(float value) { m_InheritVelocity = value; }
    int GetMaxNumParticles() const { return m_MaxNumParticles; }
    void SetMaxNumParticles(int value) { m_MaxNumParticles = value; }
    Rand& GetRandom() { return m_Random; }

    DECLARE_SERIALIZED_TYPE(InitialModule)

private:
    // One step for the colour byte and the shared float r; the seed is drawn after the other values.
    void DrawStartValues(float u, ColorRGBA32& color, float& size, float& lifetime, float& rotation);

    MinMaxCurve m_Lifetime;
    MinMaxCurve m_Speed;
    MinMaxGradient m_Color;
    MinMaxCurve m_Size;
    MinMaxCurve m_Rotation;
    float m_GravityModifier = 0.0f;
    float m_InheritVelocity = 0.0f;
    int m_MaxNumParticles = 1000;
    Rand m_Random;
};

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    m_Enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Lifetime, "startLifetime");
    transfer.Transfer(m_Speed, "startSpeed");
    transfer.Transfer(m_Color, "startColor");
    transfer.Transfer(m_Size, "startSize");
    transfer.Transfer(m_Rotation, "startRotation");
    transfer.Transfer(m_GravityModifier, "gravityModifier");
    transfer.Transfer(m_InheritVelocity, "inheritVelocity");
    transfer.Transfer(m_MaxNumParticles, "maxNumParticles");
}
