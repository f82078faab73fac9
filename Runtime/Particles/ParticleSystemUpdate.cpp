// The simulation of one particle system over a span of time (steps, emission, killing, the modules
// in their order, sub-emitters, bounds), the scripted particle access, and the frame scheduling that
// runs every listed system's simulation as a job.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace
{
// The longest step of a frame update, in seconds; StepSize divides longer spans into equal parts.
const float kMaxStepTime = 0.03f;
// Update does nothing at all for a step below this, which also covers a speed of 0.
const float kMinStepTime = 0.00001f;
// Frames shorter than this are not simulated. It also guards the division by the frame time in
// PrepareForUpdate and the catch-up loop in EmitFromSubEmitterCommand.
const float kMinFrameTime = 0.0001f;
// The most sub-emissions one system may queue in a frame, whatever PrepareForUpdate estimates.
const size_t kMaxSubEmitterQueue = 1024;
const int kMaxSubEmitterDepth = 8;
// The seconds of emission that a dying particle gives to each of its death sub-emitters.
const float kDeathWindow = 0.0001f;
// The steps one update takes at most: 300 s of system time at the largest frame step, 2000 s at the
// default fixed step of Simulate. A speed or a simulated span past that drops the time beyond it,
// so an absurd value still ends the frame (or the call) in bounded time.
const int kMaxStepsPerFrame = 10000;
const int kMaxStepsPerImmediateUpdate = 100000;

// Main thread only.
bool gJobsPending = false;
// The delta time of the frame whose jobs are pending.
float gFrameDeltaTime = 0.0f;
// Group A takes the systems with a raycast budget and is awaited before BeginFrameUpdate returns.
// Group B takes the others and may run until SyncJobs. A value of -1 means there is no group to
// wait for.
JobScheduler::JobGroupID gGroupA = -1;
JobScheduler::JobGroupID gGroupB = -1;

Transform* GetEmitterTransform(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// A frame's span is cut into equal steps of at most kMaxStepTime: 0.05 gives ceil(1.67) = 2 steps
// of 0.025. With fixed steps the size does not depend on the span, and what does not fill a step
// waits in the accumulated time; without a time manager the whole span is one step.
float StepSize(float scaled, bool fixedTimeStep)
{
    if (fixedTimeStep)
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFixedDeltaTime() : scaled;
    }
    return scaled > kMaxStepTime ? scaled / std::ceil(scaled / kMaxStepTime) : scaled;
}

// With a duration of 5, a time of 6 becomes 1 when looping and 5 when not.
float CycleTime(float t, float duration, bool looping)
{
    return looping ? std::fmod(t, duration) : std::min(t, duration);
}

// The time step and the budget were stored on the system before the job was submitted. A job
// neither uses the fixed step nor runs analytically.
int32_t UpdateJob(void* userData)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    system.Update(system.GetParticles(), system.GetJobTimeStep(), false, false, system.GetRaycastBudget());
    return 0;
}

// Copies what the update needs of the sub-emitters of one kind, so that counting their emission
// does not read the other systems while jobs run. The position of a slot is the index a queued
// command carries, and ProcessSubEmitterQueue looks it up in a list from the same call; the two
// orders must agree.
void BuildSlots(SubModule& module, int kind, std::vector<SubEmitterSlot>& slots)
{
    slots.clear();
    if (!module.GetEnabled())
        return;
    ParticleSystem* systems[SubModule::kPerKind];
    const int count = module.GetSubEmittersOfKind(kind, systems);
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem& sub = *systems[i];
        SubEmitterSlot slot;
        slot.emissionData = sub.GetEmissionModule().GetEmissionData();
        slot.startLifetime = sub.GetInitialModule().GetLifeTimeCurve().GetScalar();
        slot.startDelay = sub.GetReadOnlyState().startDelay;
        slot.duration = sub.GetReadOnlyState().looping ? FLT_MAX : sub.GetReadOnlyState().lengthInSec;
        slot.system = &sub;
        ParticleSystemState& subState = sub.GetState();
        // A sub-emitter is fed by its parent: it must not emit on its own clock, and its particles
        // come from no record, so they cannot be rebuilt analytically.
        subState.stopEmitting = true;
        subState.invalidateAnalytic = true;
        subState.isSubEmitter = true;
        slots.push_back(slot);
    }
}
} // namespace

// ---- Simulation ----

void ParticleSystem::PrepareForUpdate(float dt, bool)
{
    ParticleSystemState& state = *m_State;
    Transform* transform = GetEmitterTransform(*this);
    // Must be read before the matrix is overwritten below, because the emitter's velocity is the
    // difference of the two positions.
    const Vector3f previousPosition = state.localToWorld.GetPosition();
    if (transform != nullptr)
    {
        transform->GetLocalToWorldMatrixNoScale(state.localToWorld);
        Matrix4x4f::InvertAffine(state.localToWorld, state.worldToLocal);
        state.emitterScale = transform->GetLossyScale();
    }
    // In local space the particles move along with the transform, so the emitter counts as
    // standing still. While paused, or for a tiny time step, the previous velocity stays, which
    // also avoids dividing by almost nothing.
    if (state.playing && dt > kMinFrameTime)
        state.emitterVelocity =
            m_ReadOnlyState->useLocalSpace ? Vector3f::zero : (state.localToWorld.GetPosition() - previousPosition) / dt;

    // Particles that sub-emission left in the staging store join the main store before anything is
    // stepped.
    m_Particles.Append(m_ParticlesStaging);
    m_ParticlesStaging.Clear();

    // The optional arrays are switched on in both stores, since particles started in the staging
    // store are later appended to the main one.
    if (m_RotationModule->GetEnabled() || m_RotationBySpeedModule->GetEnabled())
    {
        if (!m_Particles.UsesRotationalSpeed())
            m_Particles.SetUsesRotationalSpeed();
        if (!m_ParticlesStaging.UsesRotationalSpeed())
            m_ParticlesStaging.SetUsesRotationalSpeed();
    }
    if (m_SubModule->GetEnabled())
    {
        // Each particle carries one emission fraction per birth sub-emitter, indexed by slot in
        // UpdateBirthSubEmitters.
        const int births = m_SubModule->GetSubEmittersCount(SubModule::kKindBirth);
        if (births >= 1)
        {
            m_Particles.SetEmitAccumulatorCount(births);
            m_ParticlesStaging.SetEmitAccumulatorCount(births);
        }
    }
    state.gravity = m_InitialModule.GetGravity(*m_ReadOnlyState, state);
    const ParticleSystemRenderer* renderer = FindParticleSystemRenderer(GetGameObject());
    state.stretchedParticles = renderer != nullptr && renderer->GetRenderMode() == kParticleRenderStretched;
    state.stretchVelocityScale = renderer != nullptr ? renderer->GetVelocityScale() : 0.0f;
    state.stretchLengthScale = renderer != nullptr ? renderer->GetLengthScale() : 0.0f;
    // Decided here so that UpdateBounds can choose its method without asking the renderer.
    state.analyticBounds = CanUseAnalytic();

    InitializeSubEmitters();
    if (m_CollisionModule->GetEnabled())
        m_CollisionModule->BuildPlanes(*m_ReadOnlyState, state);
    if (m_ExternalForcesModule->GetEnabled())
    {
        const TimeManager* time = GetTimeManagerPtr();
        ExternalForcesModule::CollectWindZones(state, time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f);
    }
    const size_t subEmitters = state.subEmittersBirth.size() + state.subEmittersCollision.size() + state.subEmittersDeath.size();
    state.subEmitterCommands.clear();
    // Stays 0 for an immediate update, which plays sub-emissions back at once and queues nothing.
    state.subEmitterCapacity = 0;
    if (state.isJobUpdate && subEmitters > 0)
    {
        // Estimate how many particles the frame may hold, counted on a scratch emission state.
        ParticleSystemEmissionState scratch;
        // Runs through the steps of the frame, counting emission only. With 10 particles and two
        // steps that emit 3 each, the running count goes 13, 16 and the sum is 29, so the estimate
        // is 16 + 29 + 5 = 50; two sub-emitters then get room for 100 commands.
        const float s = StepSize(dt, false);
        const float duration = m_ReadOnlyState->lengthInSec;
        long long running = (long long)m_Particles.GetCount();
        long long sum = 0;
        if (s >= kMinStepTime && s <= dt)
        {
            float remaining = dt;
            float t0 = state.t;
            int steps = 0;
            // Bounds the loop by count as well, since subtracting a small step in single precision
            // may leave a large remainder unchanged.
            const int maxSteps = int(std::min(dt / s, 1e6f)) + 1;
            do
            {
                remaining -= s;
                const float t1 = CycleTime(state.t + (dt - remaining), duration, m_ReadOnlyState->looping);
                int rateCount = 0;
                const int count = m_EmissionModule.ComputeEmissionCount(scratch, rateCount, t0, t1,
                                                                        m_ReadOnlyState->looping ? s : t1 - t0, duration,
                                                                        state.emitterVelocity);
                running = std::min(running + count, (long long)INT_MAX);
                sum = std::min(sum + running, (long long)INT_MAX);
                t0 = t1;
            } while (remaining >= s && ++steps < maxSteps);
        }
        const long long estimate = running + sum + 5;
        state.subEmitterCapacity = size_t(std::min((long long)subEmitters * estimate, (long long)kMaxSubEmitterQueue));
        // Reserved before the job starts. TriggerSubEmitter stops at this capacity, so the queue
        // does not grow its memory while the job runs.
        state.subEmitterCommands.reserve(state.subEmitterCapacity);
    }
}

// The slots must be built before a particle is stepped or killed, because TriggerSubEmitter finds
// its targets in them. They hold plain pointers to other systems, so FinishUpdate and SetParticles
// empty them again when they are done.
void ParticleSystem::InitializeSubEmitters()
{
    ParticleSystemState& state = *m_State;
    BuildSlots(*m_SubModule, SubModule::kKindBirth, state.subEmittersBirth);
    BuildSlots(*m_SubModule, SubModule::kKindCollision, state.subEmittersCollision);
    BuildSlots(*m_SubModule, SubModule::kKindDeath, state.subEmittersDeath);
}

// Scales the time by the system's speed, lets UpdateSteps spend it in whole steps, and refreshes
// the bounds at the end. A paused system takes no steps but still gets its bounds.
void ParticleSystem::Update(ParticleStore& particles, float dt, bool fixedTimeStep, bool analytic, int raycastBudget)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    state.rayBudget = raycastBudget;
    const float scaled = std::max(0.0f, settings.speed) * dt;
    const float s = StepSize(scaled, fixedTimeStep);
    // Written as a negation so that a step that is not a number is turned away too.
    if (!(s >= kMinStepTime))
        return;
    if (state.playing)
    {
        state.accumulatedDt += scaled;
        // Emission by distance is counted once for the whole span, from the emitter's velocity,
        // and not step by step as emission over time is.
        if (m_EmissionModule.GetEmissionData().type == EmissionModule::kEmissionTypeDistance)
        {
            const float t1 = CycleTime(state.t + state.accumulatedDt, settings.lengthInSec, settings.looping);
            int rateCount = 0;
            const int count = m_EmissionModule.ComputeEmissionCount(state.emissionState, rateCount, state.t, t1, scaled,
                                                                    settings.lengthInSec, state.emitterVelocity);
            EmitParticles(particles, t1, scaled, rateCount, count, 0);
        }
        UpdateSteps(particles, s, analytic, fixedTimeStep ? kMaxStepsPerImmediateUpdate : kMaxStepsPerFrame);
        // In analytic mode the steps have only noted and aged emissions, so the particles are made
        // once, here, after the last step.
        if (analytic)
            UpdateAnalytic(particles);
    }
    UpdateBounds(particles);
}

// Spends the accumulated time in whole steps and keeps the rest for the next update: 0.05 at a
// step of 0.02 gives two steps and leaves 0.01. In each step the clock moves first, then the
// existing particles, and only then are new ones emitted.
void ParticleSystem::UpdateSteps(ParticleStore& particles, float s, bool analytic, int maxSteps)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    // The delay is paid from the accumulated time. A delay of 0.05 against 0.02 leaves 0.03 and no
    // step; a delay of 0.01 against 0.02 ends, and the remaining 0.01 is simulated.
    if (state.delayT > 0.0f)
    {
        const float d = state.delayT - state.accumulatedDt;
        if (d > 0.0f)
        {
            state.accumulatedDt = 0.0f;
            state.delayT = d;
        }
        else
        {
            state.accumulatedDt = -d;
            state.delayT = 0.0f;
        }
    }
    if (state.accumulatedDt < s)
        return;
    double steps = std::trunc(double(state.accumulatedDt) / double(s));
    if (steps > double(maxSteps))
    {
        steps = double(maxSteps);
        // The accumulated time is cut along with the step count; otherwise the excess would return
        // in the next update.
        state.accumulatedDt = float(steps * double(s));
    }
    const int n = int(steps);
    // In single precision a large accumulated time minus a small step can stay where it is, so the
    // loop also ends after N + 1 steps.
    for (int k = 0; state.accumulatedDt >= s && k <= n; ++k)
    {
        // A looping system's time set more than a cycle past its end is brought into the cycle:
        // unwound one cycle a step, a time of 3e9 no longer moved in single precision (each step
        // added and took away less than its spacing) and the system stood still. One set more
        // than a cycle before its start is brought to the same point of the cycle before the
        // start, from where it runs into the cycle as any time below 0 does: -3e9 never moved.
        if (settings.looping && state.t > 2.0f * settings.lengthInSec && settings.lengthInSec > 0.0f)
        {
            // With a cycle of 5, a time of 12 counts 2 loops and goes on from 2. The sum is made
            // in double and limited, so the loop counter cannot overflow.
            const double cycles = std::floor(double(state.t) / double(settings.lengthInSec));
            state.t = float(std::fmod(double(state.t), double(settings.lengthInSec)));
            state.numLoops = int(std::min(double(state.numLoops) + cycles, double(INT_MAX)));
        }
        else if (settings.looping && state.t < -settings.lengthInSec && settings.lengthInSec > 0.0f)
            state.t = float(std::fmod(double(state.t), double(settings.lengthInSec)));
        const float t0 = state.t;
        state.t += s;
        // Commands queued in earlier steps of this update grow older here, before the step below
        // can add new ones with age 0. Playback uses the age to bring their particles up to the
        // end of the frame.
        for (SubEmissionCommand& command : state.subEmitterCommands)
            command.age += s;
        if (settings.looping)
        {
            if (state.t > settings.lengthInSec)
            {
                state.t -= settings.lengthInSec;
                state.numLoops += 1;
            }
        }
        else
            state.t = std::min(state.t, settings.lengthInSec);
        // Checked ahead of the emission below, so the step that reaches the end already emits
        // nothing over time. Particles still alive run on, and EndFrameUpdate retires the system
        // once they are gone.
        if (!settings.looping && state.t >= settings.lengthInSec)
        {
            state.stopped = true;
            state.stopEmitting = true;
        }
        // Steps still to come in this update: in the first of three it is 2. StartParticles needs
        // it because the emitter matrix is already that of the frame's end.
        const int remainingSteps = std::max(0, n - 1 - k);
        // Existing particles and records advance before the emission, because new ones get their
        // own part of this step; the other way round they would be aged twice.
        if (!analytic)
            UpdateStep(particles, 0, s);
        else
            for (EmissionReplay& record : state.emitReplay)
                record.aging += s;
        if (m_EmissionModule.GetEmissionData().type == EmissionModule::kEmissionTypeTime && !state.stopEmitting)
        {
            int rateCount = 0;
            const int count = m_EmissionModule.ComputeEmissionCount(state.emissionState, rateCount, t0, state.t, s,
                                                                    settings.lengthInSec, state.emitterVelocity);
            if (analytic)
                RecordEmission(state.t, s, rateCount, count);
            else
                EmitParticles(particles, state.t, s, rateCount, count, remainingSteps);
        }
        state.accumulatedDt -= s;
        // Sub-emission played back at once can lead back to this system through a chain, and its
        // particles then wait in the staging store. They are added between steps, when no loop is
        // running over the store.
        particles.Append(m_ParticlesStaging);
        m_ParticlesStaging.Clear();
        // With external forces on, the bounds are brought up to date before a further step;
        // otherwise the one refresh at the end of Update is enough.
        if (!analytic && state.accumulatedDt >= s && m_ExternalForcesModule->GetEnabled())
            UpdateBounds(particles);
    }
}

// Advances the particles from "first" on by one step: modules set the velocities, lifetimes run
// down and the dead are removed, the rest move, and the modules that depend on the new positions
// follow. EmitFromSubEmitterCommand passes a later "first" to advance just the particles it added.
void ParticleSystem::UpdateStep(ParticleStore& particles, size_t first, float s)
{
    RunModulesBeforeIntegration(particles, first, particles.GetCount(), s);
    for (size_t i = first; i < particles.GetCount();)
    {
        particles.lifetime[i] -= s;
        // A killed particle's place is looked at again without moving on, because the store closes
        // the gap. A lifetime of exactly 0 is still alive.
        if (particles.lifetime[i] < 0.0f)
            KillParticle(particles, i);
        else
            ++i;
    }
    // Must be taken after the killing, which shortens the store.
    const size_t count = particles.GetCount();
    for (size_t i = first; i < count; ++i)
        particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * s;
    if (particles.UsesRotationalSpeed())
        for (size_t i = first; i < count; ++i)
            particles.rotation[i] += particles.rotationalSpeed[i] * s;
    RunModulesAfterIntegration(particles, first, s);
}

// The order matters: gravity, velocity and forces come first, so clamping limits their combined
// result, and rotation by speed sees the clamped velocity. The range lets StartParticles run the
// same modules on a single new particle for part of a step.
void ParticleSystem::RunModulesBeforeIntegration(ParticleStore& particles, size_t first, size_t end, float dt)
{
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const ParticleSystemState& state = *m_State;
    m_InitialModule.UpdateWithGravity(state.gravity, particles, first, end, dt);
    if (m_RotationModule->GetEnabled())
        m_RotationModule->Update(particles, first, end);
    if (m_VelocityModule->GetEnabled())
        m_VelocityModule->Update(settings, state, particles, first, end);
    if (m_ForceModule->GetEnabled())
        m_ForceModule->Update(settings, state, particles, first, end, dt);
    if (m_ExternalForcesModule->GetEnabled())
        m_ExternalForcesModule->Update(settings, state, particles, first, end, dt);
    if (m_ClampVelocityModule->GetEnabled())
        m_ClampVelocityModule->Update(settings, state, particles, first, end);
    if (m_RotationBySpeedModule->GetEnabled())
        m_RotationBySpeedModule->Update(particles, first, end);
}

// Runs after the particles have moved, so sub-emitters are born at the new positions and collision
// handles the completed movement.
void ParticleSystem::RunModulesAfterIntegration(ParticleStore& particles, size_t first, float dt)
{
    if (m_SubModule->GetEnabled())
        UpdateBirthSubEmitters(particles, first, particles.GetCount(), dt);
    if (m_CollisionModule->GetEnabled())
        m_CollisionModule->Update(*this, particles, first, dt);
}

void ParticleSystem::UpdateBirthSubEmitters(ParticleStore& particles, size_t first, size_t end, float dt)
{
    ParticleSystemState& state = *m_State;
    // A slot without an accumulator array in this store is left out, since the loop below would
    // index past the arrays.
    const int slots = std::min(int(state.subEmittersBirth.size()), particles.GetEmitAccumulatorCount());
    for (int j = 0; j < slots; ++j)
    {
        const SubEmitterSlot& slot = state.subEmittersBirth[j];
        if (slot.system == this)
            continue;
        for (size_t i = first; i < end; ++i)
        {
            // The particle's age, less the sub-emitter's delay, gives the window of its cycle.
            const float age = particles.startLifetime[i] - particles.lifetime[i];
            // With an age of 0.5, a delay of 0.4 and a step of 0.2, the window runs from -0.1 to
            // 0.1. The part before 0 is cut off, leaving a start of 0 and a length of 0.1.
            const float t1 = age - slot.startDelay;
            const float t0 = t1 - dt;
            if (t1 <= 0.0f || t0 >= slot.duration)
                continue;
            const float from = std::max(t0, 0.0f);
            ParticleSystemEmissionState emission;
            // The fraction is kept per particle and per slot between steps; without it, a rate
            // that gives less than one particle a step would not add up to an emission.
            emission.m_ToEmitAccumulator = particles.emitAccumulator[j][i];
            TriggerSubEmitter(SubModule::kKindBirth, j, particles, i, from, t1 - from, slot.duration, emission);
            particles.emitAccumulator[j][i] = emission.m_ToEmitAccumulator;
        }
    }
}

// Adds as many particles as the limit allows and starts them: with 90 held, 30 wanted and a limit
// of 100, 10 are added. If the limit is already reached or exceeded, nothing is added and nothing
// is removed.
void ParticleSystem::EmitParticles(ParticleStore& particles, float t, float dt, int rateCount, int count, int remainingSteps)
{
    if (count <= 0)
        return;
    const size_t old = particles.GetCount();
    const long long wanted = (long long)old + (long long)count;
    const long long capped = std::min(wanted, (long long)std::max(0, m_InitialModule.GetMaxNumParticles()));
    const size_t newCount = size_t(std::max(capped, 0LL));
    if (newCount <= old)
        return;
    particles.Resize(newCount);
    Matrix4x4f emitMatrix;
    // In local space the particles are stored relative to the emitter, so they start from the
    // identity.
    if (m_ReadOnlyState->useLocalSpace)
        emitMatrix.SetIdentity();
    else
        emitMatrix = m_State->localToWorld;
    StartParticles(m_State->emissionState, m_State->emitterVelocity, emitMatrix, particles, old, dt, t, rateCount, remainingSteps);
}

// Initialises the particles from "first" on, then gives each the part of the step it has already
// lived, through modules, lifetime, movement and birth sub-emitters. After this they are level
// with the end of the step.
void ParticleSystem::StartParticles(ParticleSystemEmissionState& emissionState, const Vector3f& emitterVelocity,
                                    const Matrix4x4f& emitMatrix, ParticleStore& particles, size_t first, float dt, float t,
                                    int rateCount, int remainingSteps)
{
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    m_InitialModule.Start(particles, settings, emitMatrix, first, t);
    if (m_ShapeModule.GetEnabled())
        m_ShapeModule.Start(settings, *m_State, particles, emitMatrix, first);
    const float u = t / settings.lengthInSec;
    const float inherit = m_InitialModule.GetInheritVelocity();
    for (size_t i = first; i < particles.GetCount(); ++i)
    {
        Rand random = MakeParticleRandomStream(particles.randomSeed[i], kInitialSpeedRandomConstant);
        const float speed = m_InitialModule.GetSpeedCurve().Evaluate(u, random.GetFloat());
        // What the initial and shape modules left in the velocity is scaled by the speed drawn for
        // the particle; the inherited share of the emitter's velocity is added unscaled.
        particles.velocity[i] = particles.velocity[i] * speed + emitterVelocity * inherit;
    }
    size_t k = 0;
    for (size_t i = first; i < particles.GetCount();)
    {
        float f = 0.0f;
        if (k < size_t(std::max(rateCount, 0)))
        {
            // The fraction of the step already lived. With a carried 0.5 and a spacing of 0.25 the
            // first three particles get 0.125, 0.375 and 0.625. Those beyond the rate count, from
            // bursts or scripts, keep 0 and are born at the end of the step.
            f = (float(k) + emissionState.m_ToEmitAccumulator) * emissionState.m_ParticleSpacing;
            // Limited to the range 0 to 1, and the form of the test turns a value that is not a
            // number into 0.
            f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
        }
        const float a = f * dt;
        RunModulesBeforeIntegration(particles, i, i + 1, a);
        // Moves the particle back to where the emitter was at its birth. With f = 0.5, two steps
        // remaining, a step of 0.02 and an emitter speed of 10, that is 2.5 * 0.02 * 10 = 0.5
        // units.
        particles.position[i] -= emitterVelocity * ((f + float(remainingSteps)) * dt);
        particles.lifetime[i] -= a;
        if (particles.lifetime[i] < 0.0f)
        {
            // A particle with a very short life can die in the step that emitted it, and its death
            // sub-emitters are still triggered.
            KillParticle(particles, i);
            continue;
        }
        particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * a;
        if (particles.UsesRotationalSpeed())
            particles.rotation[i] += particles.rotationalSpeed[i] * a;
        // Just the time the particle has lived so far counts for its birth sub-emitters; the
        // following steps cover the rest.
        if (m_SubModule->GetEnabled())
            UpdateBirthSubEmitters(particles, i, i + 1, a);
        ++i;
        ++k;
    }
}

// The death sub-emitters are triggered before the removal, because they read the particle's
// position and velocity from its place in the store. Callers must look at the same index again
// afterwards.
void ParticleSystem::KillParticle(ParticleStore& particles, size_t index)
{
    ParticleSystemState& state = *m_State;
    for (size_t j = 0; j < state.subEmittersDeath.size(); ++j)
    {
        if (state.subEmittersDeath[j].system == this)
            continue;
        // A fresh state for each death, so no fraction is carried from one dying particle to the
        // next.
        ParticleSystemEmissionState emission;
        TriggerSubEmitter(SubModule::kKindDeath, int(j), particles, index, 0.0f, kDeathWindow, 1.0f, emission);
    }
    particles.Kill(index);
}

// Counts what one sub-emitter slot emits in the given window and passes it on as a command. An
// immediate update plays the command back at once; a job may not touch another system, so it
// queues the command for FinishUpdate. The caller's emission state is advanced even when the count
// is 0.
void ParticleSystem::TriggerSubEmitter(int kind, int index, ParticleStore& particles, size_t particle, float t0, float window,
                                       float cycleLength, ParticleSystemEmissionState& emissionState)
{
    ParticleSystemState& state = *m_State;
    std::vector<SubEmitterSlot>& slots =
        kind == SubModule::kKindBirth ? state.subEmittersBirth
                                      : (kind == SubModule::kKindCollision ? state.subEmittersCollision : state.subEmittersDeath);
    if (index < 0 || size_t(index) >= slots.size())
        return;
    SubEmitterSlot& slot = slots[index];
    if (slot.system == nullptr || slot.system == this)
        return;
    Vector3f position = particles.position[particle];
    Vector3f velocity = particles.velocity[particle] + particles.animatedVelocity[particle];
    // The command is expressed in world space, because the receiving system may simulate in a
    // different space.
    if (m_ReadOnlyState->useLocalSpace)
    {
        position = state.localToWorld.MultiplyPoint3(position);
        velocity = state.localToWorld.MultiplyVector3(velocity);
    }
    int rateCount = 0;
    const int count = EmissionModule::ComputeEmissionCount(slot.emissionData, emissionState, rateCount, t0,
                                                           std::min(cycleLength, t0 + window), window, cycleLength, velocity);
    if (count <= 0)
        return;
    SubEmissionCommand command;
    command.emissionState = emissionState;
    command.position = position;
    command.velocity = velocity;
    command.kind = kind;
    command.subEmitterIndex = index;
    command.particleCount = count;
    command.rateCount = rateCount;
    command.emissionWindow = window;
    command.cycleTime = t0;
    command.age = 0.0f;
    if (!state.isJobUpdate)
    {
        // Immediate playback nested too deep (a chain of systems feeding each other) is dropped.
        if (slot.system->m_SubEmitterDepth >= kMaxSubEmitterDepth || m_SubEmitterDepth >= kMaxSubEmitterDepth)
            return;
        slot.system->m_SubEmitterDepth = m_SubEmitterDepth + 1;
        // Goes to the staging store, since the receiver may itself be further up this chain with a
        // loop running over its main store.
        slot.system->EmitFromSubEmitterCommand(command, true);
        slot.system->m_SubEmitterDepth = 0;
    }
    else if (state.subEmitterCommands.size() < state.subEmitterCapacity)
        state.subEmitterCommands.push_back(command);
}

// Starts the particles of one command in this system: it builds a frame at the command's position
// with its z axis along the velocity, starts the particles in it, and then steps them until they
// have caught up with the command's age.
void ParticleSystem::EmitFromSubEmitterCommand(SubEmissionCommand& command, bool toPending)
{
    if (command.particleCount < 1)
        return;
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    Vector3f velocity = command.velocity;
    const float length = Magnitude(velocity);
    const Vector3f direction = length > 0.00001f ? velocity / length : Vector3f::zero;
    // The helper axis follows the direction: y for a velocity along z, and z for one at a right
    // angle to z. In both cases it is clear of the direction, so the cross product has a length.
    const float c = std::fabs(Dot(direction, Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * c + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - c);
    Matrix4x4f frame;
    frame.SetIdentity();
    const Vector3f right = Cross(up, direction);
    const float rightLength = Magnitude(right);
    // With almost no velocity, or when the helper axis happens to line up with the direction, no
    // axes can be derived and the frame stays unrotated.
    if (length > 0.00001f && rightLength > 0.00001f)
    {
        const Vector3f x = right / rightLength;
        const Vector3f y = Cross(direction, x);
        for (int r = 0; r < 3; ++r)
        {
            frame.Get(r, 0) = x[r];
            frame.Get(r, 1) = y[r];
            frame.Get(r, 2) = direction[r];
        }
    }
    frame.SetPosition(command.position);
    // The command is in world space, so a system simulating in local space takes both the frame
    // and the velocity into its own.
    if (settings.useLocalSpace)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(&state.worldToLocal, &frame, &local);
        frame = local;
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
    const TimeManager* timeManager = GetTimeManagerPtr();
    const float step = timeManager != nullptr ? timeManager->GetFixedDeltaTime() : 0.0f;
    const float time = settings.looping ? std::fmod(command.cycleTime, settings.lengthInSec) : command.cycleTime;
    ParticleStore& store = toPending ? m_ParticlesStaging : m_Particles;
    const size_t old = store.GetCount();
    const long long capped =
        std::min((long long)old + (long long)command.particleCount, (long long)std::max(0, m_InitialModule.GetMaxNumParticles()));
    // The index of the first new particle when there is room; the catch-up below starts from it
    // and so leaves the older ones alone.
    const size_t first = std::min(size_t(std::max(capped, 0LL)), old);
    if (size_t(std::max(capped, 0LL)) > old)
    {
        store.Resize(size_t(capped));
        StartParticles(command.emissionState, velocity, frame, store, first, command.emissionWindow, time, command.rateCount, 0);
    }
    // The store was empty, so the system may have been retired by EndFrameUpdate and has to be
    // started again for its particles to move.
    if (first == 0)
        MakePlaying();
    // With an age of 0.05 and a step of 0.02 the new particles take two steps. The guard on the
    // step size keeps a step of 0 from looping without end.
    if (step > kMinFrameTime)
        while (command.age >= step)
        {
            command.age -= step;
            UpdateStep(store, first, step);
        }
}

// Runs when the jobs are done, so commands can go straight into the receivers' main stores. The
// receivers are looked up anew by kind and index, and a command whose index no longer fits the
// list is passed over.
void ParticleSystem::ProcessSubEmitterQueue()
{
    ParticleSystem* lists[SubModule::kKindCount][SubModule::kPerKind] = {};
    int counts[SubModule::kKindCount] = {};
    for (int kind = 0; kind < SubModule::kKindCount; ++kind)
        counts[kind] = m_SubModule->GetSubEmittersOfKind(kind, lists[kind]);
    for (SubEmissionCommand& command : m_State->subEmitterCommands)
    {
        if (command.kind < 0 || command.kind >= SubModule::kKindCount)
            continue;
        if (command.subEmitterIndex < 0 || command.subEmitterIndex >= counts[command.kind])
            continue;
        ParticleSystem* system = lists[command.kind][command.subEmitterIndex];
        if (system != nullptr && system != this)
            system->EmitFromSubEmitterCommand(command, false);
    }
    m_State->subEmitterCommands.clear();
}

void ParticleSystem::UpdateBounds(const ParticleStore& particles)
{
    ParticleSystemState& state = *m_State;
    const size_t count = particles.GetCount();
    if (count == 0)
    {
        // An empty system gets a box of no size at the origin.
        state.minBounds = state.maxBounds = Vector3f::zero;
        return;
    }
    Vector3f low = particles.position[0];
    Vector3f high = low;
    // The estimate replaces the scan over the particles. Particles set by script make it unusable,
    // as they need not follow the curves it is computed from.
    if (state.analyticBounds && !state.invalidateAnalytic)
        CalculateAnalyticBounds(low, high);
    else
        for (size_t i = 1; i < count; ++i)
        {
            low = Min(low, particles.position[i]);
            high = Max(high, particles.position[i]);
        }
    if (state.stretchedParticles && !(state.analyticBounds && !state.invalidateAnalytic))
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            const float speedSquared = SqrMagnitude(v);
            if (!(speedSquared > 0.00001f))
                continue;
            // A stretched particle is drawn back along its velocity, so the end of its tail must
            // be inside too. The length is the velocity scale times the speed plus the length
            // scale times the size; dividing by the speed makes the second part independent of it.
            const Vector3f tail =
                particles.position[i] - v * (state.stretchVelocityScale + state.stretchLengthScale * particles.size[i] / std::sqrt(speedSquared));
            low = Min(low, tail);
            high = Max(high, tail);
        }
    // The corners allow for the largest size the curves can give: a start size of up to 2 and a
    // size module of up to 1.5 give 0.71 * 2 * 1.5 = 2.13. Sizes set by script are not in the
    // curves, so the margin is at least the largest of those seen.
    float margin = 0.71f * m_InitialModule.GetSizeCurve().GetRange().second;
    if (m_SizeModule->GetEnabled())
        margin *= m_SizeModule->GetCurve().GetRange().second;
    if (m_SizeBySpeedModule->GetEnabled())
        margin *= m_SizeBySpeedModule->GetCurve().GetRange().second;
    margin = std::max(margin, state.maxSize);
    const Vector3f grow(margin, margin, margin);
    state.minBounds = low - grow;
    state.maxBounds = high + grow;
}

// Computes a box from the ranges of the curves without looking at a particle, so it covers the
// whole lifetime and not just this moment. Both corners are set afresh; the shape widens them,
// then gravity, velocity and force are added on top.
void ParticleSystem::CalculateAnalyticBounds(Vector3f& low, Vector3f& high)
{
    const ParticleSystemState& state = *m_State;
    const float L = m_InitialModule.GetLifeTimeCurve().GetRange().second;
    const CurveRange speed = m_InitialModule.GetSpeedCurve().GetRange();
    const float near = speed.first * L;
    const float far = speed.second * L;
    // The path runs along z and includes its start at 0. Speeds from -1 to 3 and a lifetime of 2
    // give a range from -2 to 6.
    low = Vector3f(0.0f, 0.0f, std::min(0.0f, std::min(near, far)));
    high = Vector3f(0.0f, 0.0f, std::max(0.0f, std::max(near, far)));
    if (m_ShapeModule.GetEnabled())
        m_ShapeModule.CalculateAnalyticBounds(low, high, state.emitterScale, near, far);
    // The distance fallen over the longest lifetime. A gravity of -10 and a lifetime of 2 give
    // -20, which lowers the low corner and leaves the high one, because young particles have
    // hardly fallen.
    const Vector3f fall = state.gravity * (0.5f * L * L);
    for (int axis = 0; axis < 3; ++axis)
    {
        if (fall[axis] > 0.0f)
            high[axis] += fall[axis];
        else
            low[axis] += fall[axis];
    }
    Vector3f addLow, addHigh;
    if (m_VelocityModule->GetEnabled())
    {
        m_VelocityModule->CalculateAnalyticBounds(state.localToWorld, L, addLow, addHigh);
        low += addLow;
        high += addHigh;
    }
    if (m_ForceModule->GetEnabled())
    {
        m_ForceModule->CalculateAnalyticBounds(state.localToWorld, L, addLow, addHigh);
        low += addLow;
        high += addHigh;
    }
}

// Ends what PrepareForUpdate began, when no job is working on the system any longer. The queue is
// played back first, then the data of this one update is dropped, and the renderer gets its new
// box.
void ParticleSystem::FinishUpdate()
{
    ParticleSystemState& state = *m_State;
    if (!state.subEmitterCommands.empty())
        ProcessSubEmitterQueue();
    state.subEmittersBirth.clear();
    state.subEmittersCollision.clear();
    state.subEmittersDeath.clear();
    state.subEmitterCommands.clear();
    state.subEmitterCapacity = 0;
    CollisionModule::FreePlanes(state);
    ExternalForcesModule::ReleaseWindZones(state);
    // Appended ahead of the bounds below, so that the main store is complete when they are
    // combined.
    m_Particles.Append(m_ParticlesStaging);
    m_ParticlesStaging.Clear();
    if (ParticleSystemRenderer* renderer = FindParticleSystemRenderer(GetGameObject()))
    {
        const float kLarge = 3.0e38f;
        // The box starts inside out, so the first bounds merged into it replace both corners.
        Vector3f min(kLarge, kLarge, kLarge);
        Vector3f max(-kLarge, -kLarge, -kLarge);
        ParticleSystemRenderer::CalculateCombinedBounds(*this, *renderer, min, max, true);
        renderer->SetLocalAABB(AABB((min + max) * 0.5f, (max - min) * 0.5f));
    }
}

void ParticleSystem::UpdateImmediate(float dt, bool fixedTimeStep, bool analytic)
{
    // Must be set before the preparation, which reads it to decide whether a command queue is
    // needed, and TriggerSubEmitter reads it to play sub-emissions back at once.
    m_State->isJobUpdate = false;
    PrepareForUpdate(dt, fixedTimeStep);
    Update(m_Particles, dt, fixedTimeStep, analytic, 0);
    FinishUpdate();
}

// ---- Scripted particle access ----

void ParticleSystem::Emit(int count)
{
    if (count < 1)
        return;
    MakePlaying();
    ParticleSystemState& state = *m_State;
    // The matrices are borrowed for this call. PrepareForUpdate measures the emitter's velocity
    // from the stored position, so leaving the current one here would shorten the movement seen by
    // the next update.
    const Matrix4x4f savedLocalToWorld = state.localToWorld;
    const Matrix4x4f savedWorldToLocal = state.worldToLocal;
    const Vector3f savedScale = state.emitterScale;
    if (Transform* transform = GetEmitterTransform(*this))
    {
        transform->GetLocalToWorldMatrixNoScale(state.localToWorld);
        Matrix4x4f::InvertAffine(state.localToWorld, state.worldToLocal);
        state.emitterScale = transform->GetLocalScale();
    }
    // A time step of 0 and a rate count of 0 start the particles at the present moment, with no
    // part of a step already lived.
    EmitParticles(m_Particles, state.t, 0.0f, 0, count, 0);
    state.localToWorld = savedLocalToWorld;
    state.worldToLocal = savedWorldToLocal;
    state.emitterScale = savedScale;
}

namespace
{
// Writes one record over a place the store must already have. Values for optional arrays the store
// does not use are left out.
void CopyIn(ParticleStore& store, size_t i, const ParticleSystemParticle& p)
{
    store.position[i] = p.position;
    store.velocity[i] = p.velocity;
    store.animatedVelocity[i] = p.animatedVelocity;
    if (store.UsesAxisOfRotation())
        store.axisOfRotation[i] = p.axisOfRotation;
    store.rotation[i] = p.rotation;
    if (store.UsesRotationalSpeed())
        store.rotationalSpeed[i] = p.angularVelocity;
    store.size[i] = p.size;
    store.color[i] = p.color;
    store.randomSeed[i] = p.randomSeed;
    store.lifetime[i] = p.lifetime;
    store.startLifetime[i] = p.startLifetime;
    for (int a = 0; a < store.GetEmitAccumulatorCount(); ++a)
        store.emitAccumulator[a][i] = p.emitAccumulator[a];
}

// Switches on the optional arrays a script record can carry, so that GetParticles can read the
// axis and the accumulators without asking for each.
void PrepareScriptedStore(ParticleStore& store)
{
    if (!store.UsesAxisOfRotation())
        store.SetUsesAxisOfRotation();
    store.SetEmitAccumulatorCount(ParticleStore::kMaxEmitAccumulators);
}
} // namespace

void ParticleSystem::Emit(const ParticleSystemParticle& record)
{
    ParticleSystemState& state = *m_State;
    // A particle given by script comes from no remembered emission, and an analytic rebuild would
    // lose it.
    state.invalidateAnalytic = true;
    ParticleSystemParticle particle = record;
    particle.lifetime = std::min(particle.lifetime, particle.startLifetime);
    state.maxSize = std::max(state.maxSize, particle.size);
    // Turns away a lifetime of 0 or less, and one that is not a number.
    if (!(particle.lifetime > 0.0f))
        return;
    MakePlaying();
    const size_t index = m_Particles.GetCount();
    m_Particles.Resize(index + 1);
    CopyIn(m_Particles, index, particle);
    if (!state.playing)
        UpdateBounds(m_Particles);
}

// Replaces the whole contents with the records; a count of 0 or less empties the store. Lifetimes
// are cut to the start lifetime, so that no age comes out negative.
void ParticleSystem::SetParticles(const ParticleSystemParticle* records, int count)
{
    ParticleSystemState& state = *m_State;
    state.invalidateAnalytic = true;
    const size_t n = size_t(std::max(count, 0));
    PrepareScriptedStore(m_Particles);
    m_Particles.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        ParticleSystemParticle particle = records[i];
        particle.lifetime = std::min(particle.lifetime, particle.startLifetime);
        state.maxSize = std::max(state.maxSize, particle.size);
        CopyIn(m_Particles, i, particle);
    }
    // The death sub-emitters of the killed particles play back at once (main thread, no job runs).
    const bool jobUpdate = state.isJobUpdate;
    state.isJobUpdate = false;
    InitializeSubEmitters();
    for (size_t i = 0; i < m_Particles.GetCount();)
    {
        // Records with a negative lifetime are removed through KillParticle, so they trigger the
        // death sub-emitters. That is why the slots are built just before this loop and emptied
        // after it.
        if (m_Particles.lifetime[i] < 0.0f)
            KillParticle(m_Particles, i);
        else
            ++i;
    }
    state.subEmittersBirth.clear();
    state.subEmittersCollision.clear();
    state.subEmittersDeath.clear();
    state.isJobUpdate = jobUpdate;
    if (!state.playing)
        UpdateBounds(m_Particles);
}

// Fills as many records as there are particles, at most "count"; records beyond that stay
// untouched.
void ParticleSystem::GetParticles(ParticleSystemParticle* records, int count)
{
    PrepareScriptedStore(m_Particles);
    const size_t n = std::min(size_t(std::max(count, 0)), m_Particles.GetCount());
    for (size_t i = 0; i < n; ++i)
    {
        ParticleSystemParticle& p = records[i];
        p.position = m_Particles.position[i];
        p.velocity = m_Particles.velocity[i];
        p.animatedVelocity = m_Particles.animatedVelocity[i];
        p.axisOfRotation = m_Particles.axisOfRotation[i];
        p.rotation = m_Particles.rotation[i];
        if (m_Particles.UsesRotationalSpeed())
            p.angularVelocity = m_Particles.rotationalSpeed[i];
        p.size = m_Particles.size[i];
        p.color = m_Particles.color[i];
        p.randomSeed = m_Particles.randomSeed[i];
        p.lifetime = m_Particles.lifetime[i];
        p.startLifetime = m_Particles.startLifetime[i];
        p.emitAccumulator[0] = m_Particles.emitAccumulator[0][i];
        p.emitAccumulator[1] = m_Particles.emitAccumulator[1][i];
    }
}

// ---- Frame scheduling ----

bool ParticleSystem::JobsPending()
{
    return gJobsPending;
}

void ParticleSystem::BeginFrameUpdate()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the frame time is 0 and the call below does nothing.
    BeginFrameUpdate(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// Prepares the listed systems one after another, shares out the raycasts and submits a job for
// each system. SyncJobs must follow before their particles are used, since the jobs of group B may
// still be running on return.
void ParticleSystem::BeginFrameUpdate(float dt)
{
    if (!(dt >= kMinFrameTime))
        return;
    gFrameDeltaTime = dt;
    std::vector<ParticleSystem*>& systems = const_cast<std::vector<ParticleSystem*>&>(GetActiveSystems());
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        GameObject* gameObject = system->GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActive())
        {
            // Removal shortens the list, so the index is not advanced.
            system->RemoveFromManager();
            continue;
        }
        system->m_State->isJobUpdate = true;
        system->PrepareForUpdate(dt, false);
        ++i;
    }
    gJobsPending = true;
    // The budgets need the particle counts after preparation, and they must be settled before the
    // groups are opened, because they decide the size of each group.
    AssignRaycastBudgets();
    int raycasting = 0;
    for (ParticleSystem* system : systems)
        if (system->m_RaycastBudget > 0)
            ++raycasting;
    JobScheduler& scheduler = GetJobScheduler();
    gGroupA = scheduler.BeginGroup(raycasting);
    gGroupB = scheduler.BeginGroup(int(systems.size()) - raycasting);
    for (ParticleSystem* system : systems)
    {
        system->m_JobTimeStep = dt;
        const JobScheduler::JobGroupID group = system->m_RaycastBudget >= 1 ? gGroupA : gGroupB;
        // Without a group the job runs here and now.
        if (group < 0 || !scheduler.SubmitJob(group, &UpdateJob, system, nullptr))
            UpdateJob(system);
    }
    // Systems that cast rays are finished before this returns.
    if (gGroupA >= 0)
        scheduler.WaitForGroup(gGroupA);
    gGroupA = -1;
}

// Waits for the remaining jobs and then finishes the systems one by one, which plays back the
// sub-emissions they queued. A second call in the same frame returns at once.
void ParticleSystem::SyncJobs()
{
    if (!gJobsPending)
        return;
    if (gGroupB >= 0)
        GetJobScheduler().WaitForGroup(gGroupB);
    gGroupB = -1;
    gJobsPending = false;
    if (!(gFrameDeltaTime >= kMinFrameTime))
        return;
    // Playing back sub-emissions lists the sub-emitters they start: the list may grow meanwhile.
    const std::vector<ParticleSystem*>& systems = GetActiveSystems();
    for (size_t i = 0; i < systems.size(); ++i)
        systems[i]->FinishUpdate();
}

// Retires systems that are empty and will not emit again. A sub-emitter has its own emission
// stopped, so it leaves the list when it runs empty and returns when a command starts new
// particles in it.
void ParticleSystem::EndFrameUpdate()
{
    SyncJobs();
    std::vector<ParticleSystem*>& systems = const_cast<std::vector<ParticleSystem*>&>(GetActiveSystems());
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        ParticleSystemState& state = *system->m_State;
        if (system->m_Particles.GetCount() == 0 && state.playing && state.stopEmitting)
        {
            state.playing = false;
            system->RemoveFromManager();
            continue;
        }
        ++i;
    }
}

void ParticleSystem::AssignRaycastBudgets()
{
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    AssignRaycastBudgets(quality != nullptr ? quality->GetCurrentLevelSettings().particleRaycastBudget : 0);
}

// Gives each system the number of rays it may cast this frame. Quality 0 gets one per particle
// outside the total; the other qualities share the total.
void ParticleSystem::AssignRaycastBudgets(int total)
{
    const std::vector<ParticleSystem*>& systems = GetActiveSystems();
    int eligible = 0;
    for (ParticleSystem* system : systems)
    {
        const int quality = system->m_CollisionModule->GetQuality();
        if (quality != system->m_LastCollisionQuality)
        {
            // At quality 2 the counter runs 4, 3, 2, 1, 0 and the system takes part at 0, so in
            // one frame out of five. The other qualities take part in each frame.
            system->m_SkipCounterReload = quality == 2 ? 4 : 0;
            system->m_SkipCounter = system->m_SkipCounterReload;
            system->m_LastCollisionQuality = quality;
        }
        system->m_RaycastBudget = 0;
    }
    std::vector<ParticleSystem*> shared;
    for (ParticleSystem* system : systems)
    {
        GameObject* gameObject = system->GetGameObject();
        const CollisionModule& collision = *system->m_CollisionModule;
        if (gameObject == nullptr || !gameObject->IsActive() || !collision.GetEnabled() ||
            collision.GetType() != CollisionModule::kCollisionWorld || system->m_SkipCounter != 0)
            continue;
        const int particles = int(std::min(system->m_Particles.GetCount(), size_t(INT_MAX)));
        if (collision.GetQuality() == 0)
            system->m_RaycastBudget = particles;
        else
        {
            shared.push_back(system);
            ++eligible;
        }
    }
    if (eligible >= 1)
    {
        // First an equal share for each, then the rest to those that can use it. With a total of
        // 100 for systems of 10 and 80 particles the share is 50: they get 10 and 50, and of the
        // 40 left the second takes 30 more.
        const int share = std::max(0, total / eligible);
        for (ParticleSystem* system : shared)
        {
            const int particles = int(std::min(system->m_Particles.GetCount(), size_t(INT_MAX)));
            system->m_RaycastBudget = std::min(share, particles);
            total = std::max(0, total - system->m_RaycastBudget);
        }
        for (ParticleSystem* system : shared)
        {
            const int particles = int(std::min(system->m_Particles.GetCount(), size_t(INT_MAX)));
            const int extra = std::max(0, std::min(particles - system->m_RaycastBudget, total));
            system->m_RaycastBudget += extra;
            total -= extra;
        }
    }
    // Counted down after the budgets are set, so that a counter at 0 has had its turn before it is
    // reloaded.
    for (ParticleSystem* system : systems)
        system->m_SkipCounter = system->m_SkipCounter == 0 ? system->m_SkipCounterReload : system->m_SkipCounter - 1;
}
