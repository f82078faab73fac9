// The step updates of the simulation modules that change velocities and rotational speeds. Each runs
// inside its system's update over an index range and touches only that system's particles.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleStore.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cmath>

namespace
{
// One stream constant per module keeps their random values apart. The step and analytic forms of
// rotation, velocity and force use the same constant, so a particle gets the same random values in
// both modes.
const UInt32 kRotationRandomConstant = 0x6AED452Eu;
const UInt32 kRotationBySpeedRandomConstant = 0xDEC4AEA1u;
const UInt32 kVelocityRandomConstant = 0xE0FBD834u;
const UInt32 kForceRandomConstant = 0x12460F3Bu;
const UInt32 kClampVelocityRandomConstant = 0x13371337u;

// When this holds, the callers work out one vector for the whole range and skip the streams and
// the curves.
bool AllConstant(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.GetMinMaxState() == kMMCScalar && y.GetMinMaxState() == kMMCScalar && z.GetMinMaxState() == kMMCScalar;
}

// Maps range to [0, 1]: for a range of (0, 4), speed 3 gives 0.75. The ends must differ, which
// RotationBySpeedModule::CheckConsistency ensures by keeping them at least about 0.001 apart. NaN
// becomes 0.
float SpeedParameter(const Vector2f& range, const Vector3f& velocity)
{
    const float scale = 1.0f / (range.y - range.x);
    const float offset = -range.x * scale;
    const float u = offset + scale * Magnitude(velocity);
    return u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
}

// |v| moved toward the limit by dampen when it exceeds it.
float DampTowardLimit(float magnitude, float limit, float dampen)
{
    // With magnitude 10 and limit 4, a dampen of 0.5 gives 7, 1 gives 4 and 0 leaves 10. The step
    // length plays no part, so the slowing depends on how many steps run.
    return limit < magnitude ? magnitude * (1.0f - dampen) + limit * dampen : magnitude;
}
} // namespace

// Tells the caller whether module vectors need converting and fills the matrices for it. False
// means both spaces are the same, and the identity is written so that the outputs are valid either
// way. toModule may be null when only one direction is needed.
bool GetModuleSpaceMatrix(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, bool moduleInWorldSpace,
                          Matrix4x4f& toSimulation, Matrix4x4f* toModule)
{
    const bool systemInWorldSpace = !settings.useLocalSpace;
    if (systemInWorldSpace == moduleInWorldSpace)
    {
        toSimulation.SetIdentity();
        if (toModule != nullptr)
            toModule->SetIdentity();
        return false;
    }
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(state.localToWorld, inverse);
    // A world-space system with a local module needs local-to-world; a local system with a
    // world-space module needs the inverse. toModule always gets the opposite one.
    toSimulation = systemInWorldSpace ? state.localToWorld : inverse;
    if (toModule != nullptr)
        *toModule = systemInWorldSpace ? inverse : state.localToWorld;
    return true;
}

// Adds to the speed already there, so this module and rotation by speed sum to the same total in
// either order.
void RotationModule::Update(ParticleStore& particles, size_t first, size_t end)
{
    if (!particles.UsesRotationalSpeed())
        return;
    // A constant curve gives every particle the same value, so no stream or age is needed.
    if (m_Curve.GetMinMaxState() == kMMCScalar)
    {
        const float value = m_Curve.GetScalar();
        for (size_t i = first; i < end; ++i)
            particles.rotationalSpeed[i] += value;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        Rand random = MakeParticleRandomStream(particles.randomSeed[i], kRotationRandomConstant);
        const float r = random.GetFloat();
        particles.rotationalSpeed[i] += m_Curve.Evaluate(NormalizedAge(particles.startLifetime[i], particles.lifetime[i]), r);
    }
}

void RotationBySpeedModule::Update(ParticleStore& particles, size_t first, size_t end)
{
    if (!particles.UsesRotationalSpeed())
        return;
    if (m_Curve.GetMinMaxState() == kMMCScalar)
    {
        const float value = m_Curve.GetScalar();
        for (size_t i = first; i < end; ++i)
            particles.rotationalSpeed[i] += value;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        Rand random = MakeParticleRandomStream(particles.randomSeed[i], kRotationBySpeedRandomConstant);
        const float r = random.GetFloat();
        // The animated velocity counts towards the speed, so the modules that write it must have
        // run earlier in the step to have an effect here.
        const float u = SpeedParameter(m_Range, particles.velocity[i] + particles.animatedVelocity[i]);
        particles.rotationalSpeed[i] += m_Curve.Evaluate(u, r);
    }
}

// Writes to animatedVelocity, not velocity. The value depends only on age and the particle's
// stream, so it does not build up in the velocity that forces and limits change.
void VelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles,
                            size_t first, size_t end)
{
    Matrix4x4f matrix;
    const bool convert = GetModuleSpaceMatrix(settings, state, m_InWorldSpace, matrix);
    if (AllConstant(m_X, m_Y, m_Z))
    {
        // With three constants a single conversion outside the loop serves all particles.
        Vector3f v(m_X.GetScalar(), m_Y.GetScalar(), m_Z.GetScalar());
        if (convert)
            v = matrix.MultiplyVector3(v);
        for (size_t i = first; i < end; ++i)
            particles.animatedVelocity[i] += v;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        // One stream gives three draws in the order x, y, z. UpdateAnalytic draws in the same
        // order; changing one alone would make the two modes disagree for the same particle.
        Rand random = MakeParticleRandomStream(particles.randomSeed[i], kVelocityRandomConstant);
        const float rx = random.GetFloat();
        const float ry = random.GetFloat();
        const float rz = random.GetFloat();
        const float age = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        Vector3f v(m_X.Evaluate(age, rx), m_Y.Evaluate(age, ry), m_Z.Evaluate(age, rz));
        if (convert)
            v = matrix.MultiplyVector3(v);
        particles.animatedVelocity[i] += v;
    }
}

void ForceModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles,
                         size_t first, size_t end, float dt)
{
    Matrix4x4f matrix;
    const bool convert = GetModuleSpaceMatrix(settings, state, m_InWorldSpace, matrix);
    // Randomizing per frame takes the long way even with constant curves, so m_Random moves on by
    // three draws for each particle.
    if (!m_RandomizePerFrame && AllConstant(m_X, m_Y, m_Z))
    {
        Vector3f f(m_X.GetScalar(), m_Y.GetScalar(), m_Z.GetScalar());
        if (convert)
            f = matrix.MultiplyVector3(f);
        const Vector3f step = f * dt;
        // The force acts as an acceleration: -10 over a dt of 0.02 changes the velocity by -0.2.
        // No mass is involved.
        for (size_t i = first; i < end; ++i)
            particles.velocity[i] += step;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        float rx, ry, rz;
        if (m_RandomizePerFrame)
        {
            // The module's own generator gives new values each step, and they depend on the order
            // in which particles are visited. The other branch gives each particle the same three
            // values at every step.
            rx = m_Random.GetFloat();
            ry = m_Random.GetFloat();
            rz = m_Random.GetFloat();
        }
        else
        {
            Rand random = MakeParticleRandomStream(particles.randomSeed[i], kForceRandomConstant);
            rx = random.GetFloat();
            ry = random.GetFloat();
            rz = random.GetFloat();
        }
        const float age = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        Vector3f f(m_X.Evaluate(age, rx), m_Y.Evaluate(age, ry), m_Z.Evaluate(age, rz));
        if (convert)
            f = matrix.MultiplyVector3(f);
        particles.velocity[i] += f * dt;
    }
}

// Limits the sum of both velocities but changes only particles.velocity: the animated part is
// taken off again at the end. With 8 + 2 along x, limit 5 and dampen 1, the sum becomes 5 and the
// stored velocity 3.
void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles,
                                 size_t first, size_t end)
{
    const float dampen = m_Dampen;
    if (!m_SeparateAxis)
    {
        for (size_t i = first; i < end; ++i)
        {
            const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            const float speed = Magnitude(v);
            // Below this speed the direction is unreliable, so the sum is set to zero.
            const Vector3f direction = speed > 1e-5f ? v / speed : Vector3f::zero;
            float limit = m_Magnitude.GetScalar();
            // The constant read above already serves the scalar state; other states replace it
            // with the curve's value at the particle's age.
            if (m_Magnitude.GetMinMaxState() != kMMCScalar)
            {
                Rand random = MakeParticleRandomStream(particles.randomSeed[i], kClampVelocityRandomConstant);
                const float r = random.GetFloat();
                limit = m_Magnitude.Evaluate(NormalizedAge(particles.startLifetime[i], particles.lifetime[i]), r);
            }
            particles.velocity[i] = direction * DampTowardLimit(speed, limit, dampen) - particles.animatedVelocity[i];
        }
        return;
    }
    Matrix4x4f toSimulation, toModule;
    // Only separate limits depend on the axes, so only this branch converts. The sum goes to
    // module space, is limited there and returns before the animated part is taken off.
    const bool convert = GetModuleSpaceMatrix(settings, state, m_InWorldSpace, toSimulation, &toModule);
    for (size_t i = first; i < end; ++i)
    {
        Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        if (convert)
            v = toModule.MultiplyVector3(v);
        Rand random = MakeParticleRandomStream(particles.randomSeed[i], kClampVelocityRandomConstant);
        const float rx = random.GetFloat();
        const float ry = random.GetFloat();
        const float rz = random.GetFloat();
        const float age = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        const float limits[3] = {m_X.Evaluate(age, rx), m_Y.Evaluate(age, ry), m_Z.Evaluate(age, rz)};
        // The damping works on sizes without sign, and copysign puts the direction back: -6 with
        // limit 2 and dampen 0.5 becomes 4, then -4.
        for (int c = 0; c < 3; ++c)
            v[c] = std::copysign(DampTowardLimit(std::fabs(v[c]), limits[c], dampen), v[c]);
        if (convert)
            v = toSimulation.MultiplyVector3(v);
        particles.velocity[i] = v - particles.animatedVelocity[i];
    }
}

// Copies the active zones into plain records on the state. Update reads only these records and not
// the zone objects, so it sees the wind as it was at the last collection.
void ExternalForcesModule::CollectWindZones(ParticleSystemState& state, float time)
{
    // Starting empty keeps zones from an earlier collection from being counted again.
    state.windZones.clear();
    for (WindZone* zone : WindZone::GetActiveZones())
    {
        GameObject* gameObject = zone->GetGameObject();
        Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
        // A zone without a game object or transform has no place or direction and is left out.
        if (transform == nullptr)
            continue;
        Matrix4x4f matrix;
        transform->GetLocalToWorldMatrix(matrix);
        ParticleWindZone record;
        record.position = transform->GetPosition();
        // The matrix's third column is the object's local z axis in world space, which is the way
        // the wind blows.
        record.direction = Vector3f(matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2));
        record.mode = float(zone->GetMode());
        record.radius = zone->GetRadius();
        const float theta = time * 3.1415927f * zone->GetWindPulseFrequency();
        // Three cosines of different pace make an uneven pulse around the main strength. At time 0
        // each is 1, so main 2 and pulse magnitude 0.5 give 2 * (1 + 0.4995) = 2.999, the peak.
        record.strength = zone->GetWindMain() *
                          (1.0f + zone->GetWindPulseMagnitude() * 0.333f *
                                      (std::cos(theta) + std::cos(0.05f * theta) + std::cos(0.375f * theta)));
        state.windZones.push_back(record);
    }
}

void ExternalForcesModule::ReleaseWindZones(ParticleSystemState& state)
{
    state.windZones.clear();
}

// Needs CollectWindZones to have filled state.windZones. Each zone adds its own push, so
// overlapping zones sum.
void ExternalForcesModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles,
                                  size_t first, size_t end, float dt) const
{
    Matrix4x4f matrix;
    // The records are in world space; this matrix brings them into the space the particles are
    // simulated in.
    if (settings.useLocalSpace)
        Matrix4x4f::InvertAffine(state.localToWorld, matrix);
    else
        matrix.SetIdentity();
    for (const ParticleWindZone& zone : state.windZones)
    {
        const Vector3f p = matrix.MultiplyPoint3(zone.position);
        const float s = zone.strength * m_Multiplier;
        if (zone.mode == float(WindZone::kDirectional))
        {
            // A directional zone pushes everything alike, so its position and radius are not used.
            const Vector3f step = matrix.MultiplyVector3(zone.direction) * (s * dt);
            for (size_t i = first; i < end; ++i)
                particles.velocity[i] += step;
        }
        else if (zone.mode == float(WindZone::kSpherical))
        {
            const float radius = zone.radius;
            // The point of the system's bounds closest to the zone's centre decides whether the
            // sphere reaches any particle. With the centre at x = 10, the bounds ending at 4 and
            // radius 5, the gap of 6 skips the loop. The bounds must be in the same space as p.
            const Vector3f nearest = Min(Max(p, state.minBounds), state.maxBounds);
            // A radius of 0 also ends here, which keeps it out of the division further down.
            if (!(SqrMagnitude(p - nearest) < radius * radius))
                continue;
            for (size_t i = first; i < end; ++i)
            {
                // v points from the particle to the centre, so a positive strength draws particles
                // inward.
                const Vector3f v = p - particles.position[i];
                const float distance = Magnitude(v);
                const Vector3f u = distance > 1e-5f ? v / distance : Vector3f::zero;
                float f = distance / radius;
                f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
                // The push fades with the square of the distance: full at the centre, 0.75 at half
                // the radius, and 0 from the radius on.
                particles.velocity[i] += u * (s * (1.0f - f * f) * dt);
            }
        }
    }
}

// ---- Analytic forms (a system rebuilt from its emissions) ----

void RotationModule::UpdateAnalytic(ParticleStore& particles)
{
    // Built once before the loop and shared by all particles; false asks for the single integral,
    // and true in ForceModule for the double one.
    const MinMaxCurveIntegral integral(m_Curve, false);
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        const float r = MakeParticleRandomStream(particles.randomSeed[i], kRotationRandomConstant).GetFloat();
        const float age = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        // The integral runs over normalized age, so the lifetime turns it into seconds. A constant
        // 90 at age 0.5 integrates to 45, and a lifetime of 4 gives 180, the same as 90 for 2
        // seconds.
        particles.rotation[i] += particles.startLifetime[i] * integral.Evaluate(age, r);
    }
}

// Replaces the sum of many steps by a closed form: the position gains the whole path so far, and
// animatedVelocity gains only the curve's present value.
void VelocityModule::UpdateAnalytic(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles)
{
    Matrix4x4f matrix;
    const bool convert = GetModuleSpaceMatrix(settings, state, m_InWorldSpace, matrix);
    const MinMaxCurveIntegral x(m_X, false), y(m_Y, false), z(m_Z, false);
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        Rand random = MakeParticleRandomStream(particles.randomSeed[i], kVelocityRandomConstant);
        const float rx = random.GetFloat();
        const float ry = random.GetFloat();
        const float rz = random.GetFloat();
        const float age = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        const float lifetime = particles.startLifetime[i];
        Vector3f moved(x.Evaluate(age, rx), y.Evaluate(age, ry), z.Evaluate(age, rz));
        // A constant 3 at age 0.5 integrates to 1.5; a lifetime of 2 makes it 3, which is one
        // second at speed 3.
        moved *= lifetime;
        Vector3f v(m_X.Evaluate(age, rx), m_Y.Evaluate(age, ry), m_Z.Evaluate(age, rz));
        if (convert)
        {
            moved = matrix.MultiplyVector3(moved);
            v = matrix.MultiplyVector3(v);
        }
        particles.position[i] += moved;
        particles.animatedVelocity[i] += v;
    }
}

void ForceModule::UpdateAnalytic(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles)
{
    Matrix4x4f matrix;
    const bool convert = GetModuleSpaceMatrix(settings, state, m_InWorldSpace, matrix);
    const MinMaxCurveIntegral x(m_X, false), y(m_Y, false), z(m_Z, false);
    const MinMaxCurveIntegral xx(m_X, true), yy(m_Y, true), zz(m_Z, true);
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        Rand random = MakeParticleRandomStream(particles.randomSeed[i], kForceRandomConstant);
        const float rx = random.GetFloat();
        const float ry = random.GetFloat();
        const float rz = random.GetFloat();
        const float t = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        const float L = particles.startLifetime[i];
        Vector3f dv = Vector3f(x.Evaluate(t, rx), y.Evaluate(t, ry), z.Evaluate(t, rz)) * L;
        // Integrating twice over normalized age brings in the lifetime twice. A constant 2 with t
        // = 0.5 and L = 4 gives dv = 1 * 4 = 4 and dp = 0.25 * 16 = 4, matching half of 2 times 2
        // seconds squared.
        Vector3f dp = Vector3f(xx.Evaluate(t, rx), yy.Evaluate(t, ry), zz.Evaluate(t, rz)) * (L * L);
        if (convert)
        {
            dv = matrix.MultiplyVector3(dv);
            dp = matrix.MultiplyVector3(dp);
        }
        // Velocity and position are both advanced here, whereas the step form changes only the
        // velocity.
        particles.velocity[i] += dv;
        particles.position[i] += dp;
    }
}

namespace
{
// The axis-aligned box around a box's eight corners moved by the matrix's rotation.
void RotateBox(const Matrix4x4f& matrix, Vector3f& low, Vector3f& high)
{
    // After a turn any corner can be the extreme one, so all eight are tried: a square from -1 to
    // 1 turned by 45 degrees reaches about 1.414.
    Vector3f newLow, newHigh;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of corner choose high or low for x, y and z, so 0 to 7 visits every
        // combination once.
        const Vector3f p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        const Vector3f q = matrix.MultiplyVector3(p);
        // The first corner sets both results, so their initial content never counts.
        newLow = corner == 0 ? q : Min(newLow, q);
        newHigh = corner == 0 ? q : Max(newHigh, q);
    }
    // Written only after the loop, because every corner is built from the old low and high.
    low = newLow;
    high = newHigh;
}
} // namespace

// Gives the range of offsets that UpdateAnalytic can add, in the system's local space. The
// extremes of the curve's integral are scaled by L: a range of -0.5 to 2 with L = 3 gives -1.5 to
// 6.
void VelocityModule::CalculateAnalyticBounds(const Matrix4x4f& localToWorld, float L, Vector3f& low, Vector3f& high)
{
    MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const CurveRange range = curves[axis]->GetIntegralRange();
        low[axis] = range.first * L;
        high[axis] = range.second * L;
    }
    // Curves in local space are already in the wanted frame; only world-space ones have to be
    // turned, and the new box can be larger than the exact range.
    if (m_InWorldSpace)
    {
        Matrix4x4f worldToLocal;
        Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
        RotateBox(worldToLocal, low, high);
    }
}

// Follows the velocity version with the double integral, so L enters squared, as in
// UpdateAnalytic: a range of 0 to 0.5 with L = 4 gives 0 to 8.
void ForceModule::CalculateAnalyticBounds(const Matrix4x4f& localToWorld, float L, Vector3f& low, Vector3f& high)
{
    MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const CurveRange range = curves[axis]->GetDoubleIntegralRange();
        low[axis] = range.first * L * L;
        high[axis] = range.second * L * L;
    }
    if (m_InWorldSpace)
    {
        Matrix4x4f worldToLocal;
        Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
        RotateBox(worldToLocal, low, high);
    }
}
