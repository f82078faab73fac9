#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleStore.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Transform/Transform.h"

#include <cfloat>
#include <vector>

namespace
{
const float kSubEmitterWindow = 0.0001f;

struct CollisionRecord
{
    Vector3f normal;
    float distance;
};
} // namespace

void CollisionModule::BuildPlanes(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state) const
{
    state.collisionPlanes.clear();
    for (int i = 0; i < kMaxPlanes; ++i)
    {
        Transform* transform = m_Planes[i];
        if (transform == nullptr)
            continue;
        Vector3f normal = transform->GetRotation() * Vector3f(0.0f, 1.0f, 0.0f);
        Vector3f point = transform->GetPosition();
        if (settings.useLocalSpace)
        {
            normal = state.worldToLocal.MultiplyVector3(normal);
            point = state.worldToLocal.MultiplyPoint3(point);
        }
        ParticleCollisionPlane plane;
        plane.distance = -Dot(normal, point);
        const float length = Magnitude(normal);
        plane.normal = length > 0.0f ? normal / length : normal;
        plane.distance = length > 0.0f ? plane.distance / length : plane.distance;
        state.collisionPlanes.push_back(plane);
    }
}

void CollisionModule::FreePlanes(ParticleSystemState& state)
{
    state.collisionPlanes.clear();
}

void CollisionModule::Update(ParticleSystem& system, ParticleStore& particles, size_t first, float dt)
{
    ParticleSystemState& state = system.GetState();
    // World collision needs the physics raycasts, which are not wired to particles yet.
    if (m_Type != kCollisionPlanes || state.collisionPlanes.empty())
        return;
    const size_t count = particles.GetCount();
    if (first >= count)
        return;
    std::vector<CollisionRecord> records(count - first, CollisionRecord{Vector3f::zero, FLT_MAX});
    bool any = false;
    for (size_t i = first; i < count; ++i)
        for (const ParticleCollisionPlane& plane : state.collisionPlanes)
            if (plane.distance + Dot(plane.normal, particles.position[i]) <= m_ParticleRadius)
            {
                records[i - first] = CollisionRecord{plane.normal, plane.distance};
                any = true;
                break;
            }
    if (!any)
        return;

    const float kd = 1.0f - m_Dampen;
    const float kb = 1.0f - m_Bounce;
    const float offset = m_ParticleRadius;
    const float minKillSpeedSqr = m_MinKillSpeed * m_MinKillSpeed;
    const int collisionEmitters = int(state.subEmittersCollision.size());
    for (size_t i = first; i < particles.GetCount();)
    {
        const CollisionRecord record = records[i - first];
        if (record.distance == FLT_MAX)
        {
            ++i;
            continue;
        }
        const Vector3f& n = record.normal;
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const Vector3f s = v * dt;
        const Vector3f p = particles.position[i];
        const float g = record.distance + Dot(n, p);
        const float k = Dot(n, s);
        if (g > offset || k == 0.0f)
        {
            ++i;
            continue;
        }
        const float lambda = -(g - offset) / k;
        const Vector3f hit = p + s * lambda;
        const Vector3f d = p - hit;
        const Vector3f r = (d - n * (2.0f * Dot(d, n))) * kd;
        particles.position[i] = hit + r - n * (kb * Dot(n, r));
        const Vector3f w = (v - n * (2.0f * Dot(v, n))) * kd;
        const Vector3f reflected = w - n * (kb * Dot(n, w));
        particles.velocity[i] = reflected - particles.animatedVelocity[i];
        for (int j = 0; j < collisionEmitters; ++j)
        {
            ParticleSystemEmissionState emission;
            system.TriggerSubEmitter(SubModule::kKindCollision, j, particles, i, 0.0f, kSubEmitterWindow, 1.0f, emission);
        }
        particles.lifetime[i] -= particles.startLifetime[i] * m_EnergyLossOnCollision;
        if (particles.lifetime[i] < 0.0f || SqrMagnitude(reflected) < minKillSpeedSqr)
        {
            // The last particle and its record move into this slot, which is examined again.
            const size_t last = particles.GetCount() - 1;
            records[i - first] = records[last - first];
            system.KillParticle(particles, i);
            continue;
        }
        ++i;
    }
}
