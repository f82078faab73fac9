/*
 * Collides one system's particles with planes, either given by transforms or found by raycasts
 * into the physics world. Update expects positions already moved by this step: detection fills one
 * record per particle from first on, then ApplyResponses goes back along each move to the contact,
 * mirrors position and velocity, and may trigger sub-emitters or kill. Plane mode needs
 * BuildPlanes to have filled the state's list. World mode casts for every particle or, with
 * quality above 0, for a slice that advances each step, asking the voxel cache about the others.
 * Records are in simulation space, rays and cache queries in world space.
 */
#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Geometry/ParticleCollisionCache.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleStore.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <vector>

// What detection found for one particle of a step.
struct ParticleCollisionRecord
{
    // Together with distance this forms a plane: a point x lies on it when distance + Dot(normal,
    // x) is 0, and in front of it when the sum is positive.
    Vector3f normal;
    // FLT_MAX: no collision.
    float distance;
    // The plane came from a raycast along the particle's exact move of this step: always honoured.
    bool raycastHit;
};

namespace
{
const float kSubEmitterWindow = 0.0001f;
// How far off a world collider a particle is put back.
const float kWorldContactOffset = 0.00001f;

// The flag is set in advance because a later ray hit in DetectWorld fills in only normal and
// distance and leaves raycastHit as it was.
ParticleCollisionRecord NoCollision(bool raycastHit)
{
    return ParticleCollisionRecord{Vector3f::zero, FLT_MAX, raycastHit};
}
} // namespace

CollisionModule::CollisionModule() : ParticleSystemModule(false), m_Cache(new ParticleCollisionCache())
{
}

CollisionModule::~CollisionModule() = default;

// Empty slots are skipped, so the list may be shorter than kMaxPlanes, but slot order is kept;
// DetectPlanes depends on it, since the first matching plane wins.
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
        // worldToLocal may scale the normal, so normal and distance are divided by the same length
        // to keep the plane in place. A normal (0, 2, 0) through (0, 3, 0) gives distance -6,
        // which becomes (0, 1, 0) and -3; the radius test then measures real units.
        const float length = Magnitude(normal);
        plane.normal = length > 0.0f ? normal / length : normal;
        plane.distance = length > 0.0f ? plane.distance / length : plane.distance;
        state.collisionPlanes.push_back(plane);
    }
}

// With the list empty, Update in plane mode returns at once until BuildPlanes runs again.
void CollisionModule::FreePlanes(ParticleSystemState& state)
{
    state.collisionPlanes.clear();
}

void CollisionModule::Update(ParticleSystem& system, ParticleStore& particles, size_t first, float dt)
{
    ParticleSystemState& state = system.GetState();
    const size_t count = particles.GetCount();
    if (first >= count)
        return;
    // Indexed by particle index minus first, here and in every function that receives it.
    std::vector<ParticleCollisionRecord> records;
    bool any = false;
    if (m_Type == kCollisionPlanes)
    {
        if (state.collisionPlanes.empty())
            return;
        records.assign(count - first, NoCollision(false));
        any = DetectPlanes(state, particles, first, records.data());
    }
    else
    {
        // Without physics the world has nothing to collide with.
        PhysXRaycast* raycast = GetPhysXRaycast();
        if (raycast == nullptr)
            return;
        records.assign(count - first, NoCollision(false));
        any = DetectWorld(system.GetReadOnlyState(), state, *raycast, particles, first, dt, records.data());
    }
    if (any)
        ApplyResponses(system, particles, first, dt, records);
}

bool CollisionModule::DetectPlanes(const ParticleSystemState& state, const ParticleStore& particles, size_t first,
                                   ParticleCollisionRecord* records) const
{
    bool any = false;
    for (size_t i = first; i < particles.GetCount(); ++i)
        for (const ParticleCollisionPlane& plane : state.collisionPlanes)
            if (plane.distance + Dot(plane.normal, particles.position[i]) <= m_ParticleRadius)
            {
                records[i - first] = ParticleCollisionRecord{plane.normal, plane.distance, false};
                any = true;
                break;
            }
    return any;
}

bool CollisionModule::DetectWorld(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state, PhysXRaycast& raycast,
                                  const ParticleStore& particles, size_t first, float dt, ParticleCollisionRecord* records)
{
    const size_t count = particles.GetCount();
    const bool useCache = m_Quality > 0;
    // A voxel size not above 0 (or NaN) would make reversed rays and divide by zero in the voxel
    // cell: such a cached system neither casts nor looks up.
    if (useCache && !(m_VoxelSize > 0.0f))
        return false;
    const float cachedRayLength = 4.0f * m_VoxelSize;
    const bool local = settings.useLocalSpace;
    const int budget = std::max(state.rayBudget, 0);

    size_t sliceStart = first;
    size_t sliceEnd = count;
    if (useCache)
    {
        const size_t next = size_t(std::max(state.nextParticleToTrace, 0));
        // A start index left over from an earlier step may lie outside the current range, because
        // particles die; the walk then begins again at first. Without the cache the slice stays
        // the whole range, whatever the budget.
        sliceStart = next >= first && next < count ? next : first;
        sliceEnd = std::min(count, sliceStart + size_t(budget));
    }

    std::vector<BatchedRaycast> rays;
    rays.reserve(sliceEnd - sliceStart);
    for (size_t i = sliceStart; i < sliceEnd; ++i)
    {
        const Vector3f position = particles.position[i];
        // The position is already the end of this step's move, so the start is found by
        // subtracting the move.
        const Vector3f from = position - (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
        Vector3f to = position;
        if (useCache)
        {
            const Vector3f move = position - from;
            const float length = Magnitude(move);
            // A cached ray keeps the direction but is stretched to four voxels, so it can find
            // surfaces the particle reaches only in later steps. A particle at rest gets a ray of
            // zero length, which avoids dividing by zero.
            to = length > 0.0f ? from + move * (cachedRayLength / length) : from;
        }
        records[i - first] = NoCollision(!useCache);
        if (local)
            rays.push_back(BatchedRaycast{int(i), state.localToWorld.MultiplyPoint3(from), state.localToWorld.MultiplyPoint3(to)});
        else
            rays.push_back(BatchedRaycast{int(i), from, to});
    }

    bool any = false;
    if (!rays.empty())
    {
        std::vector<BatchedRaycastResult> hits;
        raycast.Raycast(rays, hits, int(m_CollidesWith.m_Bits), useCache);
        for (const BatchedRaycastResult& hit : hits)
        {
            // A ray's index is its particle's.
            const size_t i = size_t(hit.index);
            if (i < sliceStart || i >= sliceEnd)
                continue;
            Vector3f point = hit.point;
            Vector3f normal = hit.normal;
            if (local)
            {
                point = state.worldToLocal.MultiplyPoint3(point);
                normal = state.worldToLocal.MultiplyVector3(normal);
            }
            ParticleCollisionRecord& record = records[i - first];
            record.normal = normal;
            record.distance = -Dot(normal, point);
            any = true;
            if (useCache)
            {
                const BatchedRaycast& ray = rays[i - sliceStart];
                // Stored under the world-space ray, matching lookUp, which converts start and move
                // to world space before it asks.
                m_Cache->InsertPlane(ray.from, ray.to - ray.from, Plane(record.normal, record.distance), m_VoxelSize);
            }
        }
    }

    // The slice walks on by the budget, whatever was cast; the budget shrinks by the rays cast.
    const long long nextStart = (long long)sliceStart + budget;
    // With 100 particles, a start of 90 and a budget of 30, ten rays are cast, the next start
    // becomes 120 and the budget 20. As 120 is past the end, the next slice begins at first. The
    // sum is taken in long long so that it cannot overflow int.
    state.nextParticleToTrace = int(std::min(nextStart, (long long)INT_MAX));
    // Uncached casting can use more rays than the budget holds, hence the floor at 0.
    state.rayBudget = std::max(0, budget - int(rays.size()));
    if (!useCache)
        return any;

    // The particles outside the slice take what the cache knows of their voxel and direction.
    auto lookUp = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
        {
            const Vector3f position = particles.position[i];
            Vector3f start = position - (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
            Vector3f move = position - start;
            if (local)
            {
                start = state.localToWorld.MultiplyPoint3(start);
                move = state.localToWorld.MultiplyVector3(move);
            }
            Plane plane;
            if (m_Cache->FindPlane(start, move, plane, m_VoxelSize))
            {
                records[i - first] = ParticleCollisionRecord{plane.normal, plane.distance, false};
                any = true;
            }
        }
    };
    // With no budget left the slice is empty, and these two calls cover every particle.
    lookUp(first, sliceStart);
    lookUp(sliceEnd, count);
    return any;
}

void CollisionModule::ApplyResponses(ParticleSystem& system, ParticleStore& particles, size_t first, float dt,
                                     std::vector<ParticleCollisionRecord>& records) const
{
    ParticleSystemState& state = system.GetState();
    const bool world = m_Type != kCollisionPlanes;
    const float kd = 1.0f - m_Dampen;
    const float kb = 1.0f - m_Bounce;
    const float minKillSpeedSqr = m_MinKillSpeed * m_MinKillSpeed;
    const int collisionEmitters = int(state.subEmittersCollision.size());
    for (size_t i = first; i < particles.GetCount();)
    {
        // A copy, because the kill branch below overwrites this slot, and n refers into the
        // record.
        const ParticleCollisionRecord record = records[i - first];
        if (record.distance == FLT_MAX)
        {
            ++i;
            continue;
        }
        const Vector3f& n = record.normal;
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const Vector3f s = v * dt;
        const Vector3f p = particles.position[i];
        // Movement along the normal in this step: negative when the particle heads into the
        // plane's front.
        const float k = Dot(n, s);
        Vector3f hit;
        if (world)
        {
            // A cached plane counts only when this step crosses it toward its front; a raycast hit
            // along the exact move always does. A move along the plane has no crossing point.
            if ((!record.raycastHit && k >= 0.0f) || k == 0.0f)
            {
                ++i;
                continue;
            }
            const Vector3f p0 = p - s;
            // Fraction of the step at which the path crosses the plane. Starting 1 above it and
            // moving by -4 gives -(1) / -4 = 0.25. A cached plane with a fraction outside 0 to 1
            // is not crossed in this step.
            const float lambda = -(record.distance + Dot(n, p0)) / k;
            if (!record.raycastHit && !(lambda >= 0.0f && lambda <= 1.0f))
            {
                ++i;
                continue;
            }
            hit = p0 + s * lambda + n * kWorldContactOffset;
        }
        else
        {
            const float g = record.distance + Dot(n, p);
            if (g > m_ParticleRadius || k == 0.0f)
            {
                ++i;
                continue;
            }
            // Measured from the end of the move, to the point where the centre is one radius from
            // the plane. With radius 0.5, g 0.1 and k -0.8 the fraction is -0.5, so the particle
            // goes back half its move.
            const float lambda = -(g - m_ParticleRadius) / k;
            hit = p + s * lambda;
        }
        const Vector3f d = p - hit;
        // The part of the move beyond the contact is mirrored, scaled by 1 - dampen, and its
        // normal component multiplied by bounce. The velocity below gets the same treatment: (3,
        // -4, 0) on an upward plane with dampen 0.2 and bounce 0.5 becomes (2.4, 3.2, 0), then
        // (2.4, 1.6, 0).
        const Vector3f r = (d - n * (2.0f * Dot(d, n))) * kd;
        particles.position[i] = hit + r - n * (kb * Dot(n, r));
        const Vector3f w = (v - n * (2.0f * Dot(v, n))) * kd;
        const Vector3f reflected = w - n * (kb * Dot(n, w));
        // The animated part is taken out again, so that the sum of both velocities equals the
        // reflected one.
        particles.velocity[i] = reflected - particles.animatedVelocity[i];
        for (int j = 0; j < collisionEmitters; ++j)
        {
            // Triggered before the kill test, while index i still names this particle, so one that
            // dies from the collision still emits.
            ParticleSystemEmissionState emission;
            system.TriggerSubEmitter(SubModule::kKindCollision, j, particles, i, 0.0f, kSubEmitterWindow, 1.0f, emission);
        }
        // The loss is a share of the start lifetime, not of what remains: 0.2 of a 5 second
        // particle costs 1 second per collision.
        particles.lifetime[i] -= particles.startLifetime[i] * m_EnergyLossOnCollision;
        if (particles.lifetime[i] < 0.0f || SqrMagnitude(reflected) < minKillSpeedSqr)
        {
            // The last particle and its record move into this slot, which is examined again.
            const size_t last = particles.GetCount() - 1;
            // Must come before KillParticle, which lowers the count that last is taken from;
            // otherwise the moved particle would be paired with the dead one's record.
            records[i - first] = records[last - first];
            system.KillParticle(particles, i);
            continue;
        }
        ++i;
    }
}
