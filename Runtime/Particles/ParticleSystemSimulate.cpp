// Jumps in time: Simulate with and without restart, prewarm, the analytic mode that rebuilds the
// particles from the remembered emissions, and the culling of systems nobody sees. Also the pass
// that prepares a system's particles for drawing. Main thread, except the analytic rebuild, which
// runs inside the update that asked for it.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Without a time manager the step is 0.02 s, so the phase walk in ComputeSimulationStart still has
// a step to divide by.
float FixedStep()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

double Now()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Takes the upper end of the lifetime curve's range, so no particle started from that curve
// outlives the result.
float LargestStartLifetime(ParticleSystem& system)
{
    return system.GetInitialModule().GetLifeTimeCurve().GetRange().second;
}

// Walks the sub-emitters depth first and returns the longest time from a parent's birth to the end
// of its last descendant, or 0 without sub-emitters. With a base of 2, a sub-emitter lifetime of 3
// and one of 1 below it, the sums are 5 and 6, and 6 is returned.
float MaxSubEmitterLifetime(const ParticleSystem& system, float base, std::vector<const ParticleSystem*>& chain)
{
    const SubModule& module = const_cast<ParticleSystem&>(system).GetSubModule();
    ParticleSystem* systems[SubModule::kKindCount * SubModule::kPerKind];
    const int count = module.GetSubEmitters(systems);
    float best = 0.0f;
    // The chain holds the path from the root to this system, not the systems seen so far. A system
    // that feeds itself through others is skipped and the recursion ends, while one reached by two
    // separate branches is still measured in both.
    chain.push_back(&system);
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem* sub = systems[i];
        if (sub == nullptr || std::find(chain.begin(), chain.end(), sub) != chain.end())
            continue;
        const float b = base + LargestStartLifetime(*sub);
        best = std::max(best, b);
        best = std::max(best, MaxSubEmitterLifetime(*sub, b, chain));
    }
    chain.pop_back();
    return best;
}
} // namespace

// The analytic mode computes a particle from its age alone, so settings that need the result of
// the previous step rule it out: clamping, collision, external forces, rotation by speed,
// per-frame random force. The lifetime must be a scalar or a plain curve, and the curves of
// rotation, velocity and force must fit the segmented form that the modules' closed formulas use.
bool ParticleSystem::CheckSupportsAnalytic() const
{
    ParticleSystem& self = const_cast<ParticleSystem&>(*this);
    const int lifetimeMode = self.m_InitialModule.GetLifeTimeCurve().GetMinMaxState();
    VelocityModule& velocity = *self.m_VelocityModule;
    ForceModule& force = *self.m_ForceModule;
    return m_ReadOnlyState->useLocalSpace && (lifetimeMode == kMMCScalar || lifetimeMode == kMMCCurve) &&
           m_EmissionModule.GetEmissionData().type == EmissionModule::kEmissionTypeTime && !m_ExternalForcesModule->GetEnabled() &&
           !m_ClampVelocityModule->GetEnabled() && !m_RotationBySpeedModule->GetEnabled() && !m_CollisionModule->GetEnabled() &&
           !m_SubModule->GetEnabled() && (!m_RotationModule->GetEnabled() || m_RotationModule->GetCurve().FitsSegmentedCurves()) &&
           (!velocity.GetEnabled() || (velocity.GetXCurve().FitsSegmentedCurves() && velocity.GetYCurve().FitsSegmentedCurves() &&
                                       velocity.GetZCurve().FitsSegmentedCurves())) &&
           (!force.GetEnabled() || (!force.GetRandomizePerFrame() && force.GetXCurve().FitsSegmentedCurves() &&
                                    force.GetYCurve().FitsSegmentedCurves() && force.GetZCurve().FitsSegmentedCurves()));
}

bool ParticleSystem::CanUseAnalytic() const
{
    // A stretched renderer refuses the mode whatever the modules say.
    if (ParticleSystemRenderer* renderer = FindParticleSystemRenderer(GetGameObject()))
        if (renderer->GetRenderMode() == kParticleRenderStretched)
            return false;
    // Settings changed in code since the last read are seen too.
    return m_State->supportsAnalytic && !m_State->invalidateAnalytic && CheckSupportsAnalytic();
}

// Notes an emission in place of making its particles. The counts of the records together stay
// within the particle limit: with a limit of 100 and 90 already noted, a count of 30 yields a
// record of 10. A count of 0, or a full list, adds no record.
void ParticleSystem::RecordEmission(float time, float step, int rateCount, int count)
{
    ParticleSystemState& state = *m_State;
    long long total = 0;
    for (const EmissionReplay& record : state.emitReplay)
        total += record.particleCount;
    const long long newTotal = std::min((long long)std::max(0, m_InitialModule.GetMaxNumParticles()), total + std::max(count, 0));
    if (newTotal <= total)
        return;
    EmissionReplay record;
    record.emissionTime = time;
    // UpdateSteps ages the existing records before it calls this, so a new record begins at 0, the
    // end of the step that emitted it.
    record.aging = 0.0f;
    record.emissionOffset = state.emissionState.m_ToEmitAccumulator;
    // The spacing is a fraction of the step; times the step it becomes seconds between two
    // rate-emitted particles.
    record.emissionGap = state.emissionState.m_ParticleSpacing * step;
    record.particleCount = UInt32(newTotal - total);
    record.rateCount = UInt32(std::max(rateCount, 0));
    record.reserved = 0;
    state.emitReplay.push_back(record);
}

// Builds the whole store anew from the records: each one starts its particles again, gives them
// their speed and moves them in one go to where their age puts them. Nothing is kept from the
// previous contents, so whatever did not come from a record is lost here.
void ParticleSystem::UpdateAnalytic(ParticleStore& particles)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    particles.Clear();
    const Matrix4x4f emitMatrix = settings.useLocalSpace ? Matrix4x4f::identity : state.localToWorld;
    const Vector3f g = state.gravity;
    for (size_t r = 0; r < state.emitReplay.size();)
    {
        const EmissionReplay record = state.emitReplay[r];
        const size_t first = particles.GetCount();
        m_InitialModule.StartReplay(particles, settings, state, record);
        if (m_ShapeModule.GetEnabled())
            m_ShapeModule.Start(settings, state, particles, emitMatrix, first);
        const float u = record.emissionTime / settings.lengthInSec;
        for (size_t i = first; i < particles.GetCount(); ++i)
        {
            const size_t k = i - first;
            // The particle's own seed and the same constant as in StartParticles give the same
            // random number, so a particle has one speed in both modes.
            Rand random = MakeParticleRandomStream(particles.randomSeed[i], kInitialSpeedRandomConstant);
            particles.velocity[i] *= m_InitialModule.GetSpeedCurve().Evaluate(u, random.GetFloat());
            // Rate-emitted particles were born spread over the step, the rest at its end. With an
            // aging of 0.1, an offset of 0.5 and a gap of 0.01, the particle with k = 2 has an age
            // of 0.1 + 2.5 * 0.01 = 0.125.
            const float a = k < record.rateCount ? record.aging + (float(k) + record.emissionOffset) * record.emissionGap : record.aging;
            // Constant acceleration in closed form. The position must be moved before the velocity
            // takes up gravity, since the formula needs the starting velocity.
            particles.position[i] += particles.velocity[i] * a + g * (0.5f * a * a);
            particles.velocity[i] += g * a;
        }
        if (particles.GetCount() == first)
        {
            // A record that gave no particle is dropped by putting the last one in its place. The
            // index stays where it is, because the record moved here has not been replayed yet.
            state.emitReplay[r] = state.emitReplay.back();
            state.emitReplay.pop_back();
            continue;
        }
        ++r;
    }
    if (m_RotationModule->GetEnabled())
        m_RotationModule->UpdateAnalytic(particles);
    if (m_VelocityModule->GetEnabled())
        m_VelocityModule->UpdateAnalytic(settings, state, particles);
    if (m_ForceModule->GetEnabled())
        m_ForceModule->UpdateAnalytic(settings, state, particles);
}

float ParticleSystem::GetMaxSubEmitterLifetime(float baseLifetime) const
{
    std::vector<const ParticleSystem*> chain;
    return MaxSubEmitterLifetime(*this, baseLifetime, chain);
}

// Finds the latest start from which the particles that can still live at time t are all simulated,
// sets the clock and the emission fraction for it, and returns the span to run in "length". With t
// = 10.01, a fixed step of 0.02, and a lifetime and cycle of 5, the start is 5.0 and the length
// 5.01: 250 steps, with 0.01 left over.
bool ParticleSystem::ComputeSimulationStart(float t, float& length)
{
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    ParticleSystemState& state = *m_State;
    const double f = FixedStep();
    const double D = settings.lengthInSec;
    const float L = LargestStartLifetime(*this);
    // The last particle is born at the end of the cycle at the latest, so past cycle plus lifetime
    // there is nothing to simulate and the caller clears the system.
    if (!settings.looping && double(L) + D < double(t))
        return false;
    double W = L;
    // A dead parent may have left descendants that are still alive, so the window has to reach
    // back to its birth.
    if (m_SubModule->GetEnabled())
        W = std::max(W, double(GetMaxSubEmitterLifetime(L)));
    const double r = f > 0.0 ? std::fmod(double(t), f) : 0.0;
    const double wide = W + r;
    double start = double(t) - W - r;
    double span;
    double sign = 1.0;
    if (!settings.prewarm)
    {
        // Without prewarm the system did not exist before 0, so neither the start nor the length
        // may reach further back.
        length = float(std::min(double(t), wide));
        start = std::max(0.0, start);
        span = start;
    }
    else
    {
        length = float(wide);
        sign = start < 0.0 ? -1.0 : 1.0;
        span = std::fabs(start);
        // Whole cycles at once: adding D one by one would take forever for a large start.
        if (start < 0.0)
            start += D * std::ceil(-start / D);
    }
    state.t = float(std::fmod(start, D));
    // The walk counts on a scratch state and emits nothing; what is kept from it is the fraction
    // of a particle not yet emitted.
    ParticleSystemEmissionState scratch;
    if (f > 0.0 && span > 0.0001)
    {
        // Only the phase within the cycle matters to the emission state: a long span skips whole
        // cycles first, or, when one cycle is longer than the walk, walks only its last steps.
        const double kMaxSteps = 100000.0;
        double s = start;
        // The small amount taken off keeps rounding from adding a step: a span of 5.00005 at 0.02
        // gives 250 steps, not 251.
        double steps = std::ceil((span - 0.0001) / f);
        if (steps > kMaxSteps)
        {
            const double ahead = (steps - kMaxSteps) * f;
            // With 250000 steps of 0.02 and a cycle of 5, 150000 steps are too many. They last
            // 3000 s, exactly 600 cycles, and skipping those leaves the phase unchanged and 100000
            // steps to walk.
            s += D > 0.0 && ahead >= D ? std::floor(ahead / D) * D : ahead;
            steps = std::min(2.0 * kMaxSteps, std::ceil((start + span - s - 0.0001) / f));
        }
        const long long n = steps > 0.0 ? (long long)steps : 0;
        for (long long k = 0; k < n; ++k, s += f)
        {
            int rateCount = 0;
            m_EmissionModule.ComputeEmissionCount(scratch, rateCount, float(std::fmod(s, D)), float(std::fmod(s + f, D)), float(f),
                                                  float(D), Vector3f::zero);
        }
    }
    float c = scratch.m_ToEmitAccumulator;
    // For a start before 0 the fraction is mirrored: 0.3 becomes 0.7.
    if (sign < 0.0)
        c = 1.0f - c;
    state.emissionState.m_ToEmitAccumulator = c + 0.0001f;
    return true;
}

// Without a restart the system runs on from its present state by t. With one it is seeded again,
// cleared, and simulated over only the last stretch before t. Both ways leave it paused and
// unlisted, so a caller that wants it to run must call Play afterwards.
void ParticleSystem::Simulate(float t, bool restart)
{
    ParticleSystemState& state = *m_State;
    if (!restart)
    {
        // Update takes no steps unless the system is playing, so the flag is raised for the length
        // of this call.
        state.playing = true;
        UpdateImmediate(t, true, false);
        state.playing = false;
        state.stopped = false;
        RemoveFromManager();
        return;
    }
    m_InitialModule.SeedRandom(*m_ReadOnlyState);
    m_ShapeModule.ResetSeed(*m_ReadOnlyState);
    state.stopped = true;
    state.stopEmitting = true;
    Clear(true);
    Play(false);
    if (state.delayT > 0.0f)
    {
        // The start delay uses up the time first. With a delay of 2, a t of 3 leaves 1 to
        // simulate, while a t of 1 leaves a delay of 1 and nothing to simulate.
        const float d = state.delayT;
        state.delayT = std::max(0.0f, d - t);
        t = std::max(0.0f, t - d);
    }
    float length = 0.0f;
    if (!ComputeSimulationStart(t, length))
    {
        state.stopped = true;
        state.stopEmitting = true;
        Clear(true);
        return;
    }
    UpdateImmediate(length, true, CanUseAnalytic());
    state.playing = false;
    state.stopped = false;
    RemoveFromManager();
}

void ParticleSystem::AutoPrewarm()
{
    // A time of 0 is enough: with prewarm the start lies one window before 0, so the full window
    // is simulated. Simulate leaves the system paused.
    if (m_ReadOnlyState->prewarm && m_ReadOnlyState->looping)
        Simulate(0.0f, true);
}

// Drops the particles and notes the time, from which BecameVisible works out how long the system
// was out of sight.
void ParticleSystem::Cull()
{
    if (!IsWorldRunning())
        return;
    m_State->culled = true;
    Clear(false);
    m_State->cullTime = Now();
    RemoveFromManager();
}

void ParticleSystem::BecameInvisible()
{
    // Only a system that can be rebuilt analytically is culled, since its particles are thrown
    // away and must be recomputed on return.
    if (!m_State->culled && CanUseAnalytic())
        Cull();
}

void ParticleSystem::BecameVisible()
{
    ParticleSystemState& state = *m_State;
    if (!state.culled)
        return;
    state.culled = false;
    if (state.playing && IsWorldRunning() && CanUseAnalytic())
    {
        // The age of the system had it never been culled: at 2 s into its cycle after 3 loops of 5
        // s, and hidden for 4 s, it is 2 + 15 + 4 = 21.
        const double elapsed = double(state.t) + double(state.numLoops) * double(m_ReadOnlyState->lengthInSec) + (Now() - state.cullTime);
        Simulate(float(elapsed), true);
        // Simulate has paused the system and taken it off the list, so it must be played again.
        Play(true);
    }
}

// Works on the range from "first" up to but not including "end", cut to the particles held and the
// room in the output. The store is only read: colour and size are copied out and the modules
// change the copies, so their effect does not build up from one frame to the next.
void ParticleSystem::ApplyRenderTimeModules(const ParticleStore& particles, ParticleSystemRenderData& output, size_t first, size_t end)
{
    end = std::min(end, std::min(particles.GetCount(), output.capacity));
    if (first >= end)
        return;
    std::copy(particles.color.begin() + std::ptrdiff_t(first), particles.color.begin() + std::ptrdiff_t(end), output.color + first);
    std::copy(particles.size.begin() + std::ptrdiff_t(first), particles.size.begin() + std::ptrdiff_t(end), output.size + first);
    if (m_ColorModule->GetEnabled())
        m_ColorModule->Update(particles, output.color, first, end);
    if (m_ColorBySpeedModule->GetEnabled())
        m_ColorBySpeedModule->Update(particles, output.color, first, end);
    if (m_SizeModule->GetEnabled())
        m_SizeModule->Update(particles, output.size, first, end);
    if (m_SizeBySpeedModule->GetEnabled())
        m_SizeBySpeedModule->Update(particles, output.size, first, end);
    if (output.sheetIndex == nullptr)
        return;
    // The index starts at 0, which is what remains when the UV module is off.
    std::fill(output.sheetIndex + first, output.sheetIndex + end, 0.0f);
    if (m_UVModule->GetEnabled())
        m_UVModule->Update(particles, output.sheetIndex, first, end);
}
