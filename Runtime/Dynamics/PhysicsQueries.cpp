// The physics manager's ray, sweep and overlap queries of the main scene. Static and dynamic shapes
// both take part; the layer mask is the kit's shape-group mask, since every collider's shape sits in
// the group of its game object's layer. Main thread only.

#include "Runtime/Dynamics/PhysicsManager.h"

#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"

#include <cfloat>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The kit takes finite distances only: an infinite ray reaches as far as a float does.
float RayDistance(float maxDistance) { return maxDistance == kInfinity ? FLT_MAX : maxDistance; }
// A sweep takes its length as a displacement vector, so the limit has to survive being multiplied
// by a direction: infinity times a zero component would give NaN. With direction (0, 0, 1) an
// infinite request becomes the displacement (0, 0, 1000000).
float SweepDistance(float maxDistance) { return maxDistance == kInfinity ? kInfiniteSweepDistance : maxDistance; }

KitRay ToKitRay(const Ray& ray) { return KitRay{ToKit(ray.GetOrigin()), ToKit(ray.GetDirection())}; }
KitCapsule ToKitCapsule(const Vector3f& p0, const Vector3f& p1, float radius) { return KitCapsule{ToKit(p0), ToKit(p1), radius}; }

// The answers of the "All" queries: one list per kind, reused by every call of that kind.
std::vector<RaycastHit>& RaycastAllHits()
{
    // Callers get a reference to this list, so it has to outlive the call. The next ray query
    // overwrites it, while a capsule query leaves it alone because that kind has a list of its
    // own.
    static std::vector<RaycastHit> hits;
    return hits;
}

std::vector<RaycastHit>& CapsuleCastAllHits()
{
    static std::vector<RaycastHit> hits;
    return hits;
}
} // namespace

// Fills hit only when it returns true; on a miss or without an SDK the caller's value stays as it
// was.
bool PhysicsManager::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return false;
    KitRaycastHit kitHit;
    // The cast to unsigned keeps the mask's bit pattern: -1 becomes 0xFFFFFFFF, which selects all
    // 32 layer groups.
    if (!kit->RaycastClosestShape(GetMainScene(), ToKitRay(ray), kKitAllShapes, kitHit, UInt32(layerMask), RayDistance(maxDistance)))
        return false;
    ConvertKitRaycastHit(kitHit, hit);
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, float maxDistance, int layerMask)
{
    std::vector<RaycastHit>& hits = RaycastAllHits();
    // Cleared before the SDK check, so that a call without an SDK answers an empty list and not
    // the hits of the previous query.
    hits.clear();
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return hits;
    std::vector<KitRaycastHit> kitHits;
    kit->RaycastAllShapes(GetMainScene(), ToKitRay(ray), kKitAllShapes, UInt32(layerMask), RayDistance(maxDistance), kitHits);
    hits.resize(kitHits.size());
    for (size_t i = 0; i < kitHits.size(); ++i)
        ConvertKitRaycastHit(kitHits[i], hits[i]);
    return hits;
}

bool PhysicsManager::CapsuleCast(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction, float maxDistance,
                                 RaycastHit& hit, int layerMask)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return false;
    // The finite length is kept in a variable because two steps must agree on it: the displacement
    // handed to the kit and the conversion of the hit. Passing maxDistance to the conversion would
    // bring infinity back in.
    const float distance = SweepDistance(maxDistance);
    KitSweepHit sweep;
    // There is room for one hit and the all-hits flag is left out; a returned count of 0 means
    // that nothing was struck, and hit is then not written.
    if (kit->LinearCapsuleSweep(GetMainScene(), ToKitCapsule(p0, p1, radius), ToKit(direction * distance), kKitSweepStatics | kKitSweepDynamics,
                                UInt32(layerMask), 1, &sweep) == 0)
        return false;
    ConvertKitSweepHit(sweep, distance, hit);
    return true;
}

const std::vector<RaycastHit>& PhysicsManager::CapsuleCastAll(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction,
                                                              float maxDistance, int layerMask)
{
    std::vector<RaycastHit>& hits = CapsuleCastAllHits();
    hits.clear();
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return hits;
    const float distance = SweepDistance(maxDistance);
    KitSweepHit sweeps[kMaxSweepHits];
    // The limit passed here is also the size of the stack array, so the two must change together.
    // Hits beyond it are not reported, and the caller gets no sign that the list was cut short.
    const uint32_t count = kit->LinearCapsuleSweep(GetMainScene(), ToKitCapsule(p0, p1, radius), ToKit(direction * distance),
                                                   kKitSweepStatics | kKitSweepDynamics | kKitSweepAllHits, UInt32(layerMask), kMaxSweepHits, sweeps);
    hits.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        ConvertKitSweepHit(sweeps[i], distance, hits[i]);
    return hits;
}

const std::vector<Collider*>& PhysicsManager::OverlapSphere(const Vector3f& center, float radius, int layerMask)
{
    // This list belongs to the manager, unlike those of the cast queries, but follows the same
    // rule: emptied first, and valid only until the next OverlapSphere.
    m_OverlapResults.clear();
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return m_OverlapResults;
    // The kit answers the shapes whose geometry overlaps, not those whose bounds do.
    std::vector<KitShape> shapes;
    kit->OverlapSphereShapes(GetMainScene(), ToKit(center), radius, kKitAllShapes, UInt32(layerMask), shapes);
    m_OverlapResults.reserve(shapes.size());
    // Shapes without a collider in their user data are skipped, so the shape count reserved above
    // is only an upper bound: three shapes, one of them without a collider, give two entries.
    for (KitShape shape : shapes)
        if (Collider* collider = static_cast<Collider*>(kit->GetUserData(shape)))
            m_OverlapResults.push_back(collider);
    return m_OverlapResults;
}

bool PhysicsManager::CheckSphere(const Vector3f& center, float radius, int layerMask)
{
    PhysicsKit* kit = GetPhysicsSDK();
    // The null test comes first and short-circuits, so no SDK means no overlap. Nothing is written
    // to the overlap list, so an earlier OverlapSphere answer stays valid.
    return kit != nullptr && kit->CheckOverlapSphere(GetMainScene(), ToKit(center), radius, kKitAllShapes, UInt32(layerMask));
}

bool PhysicsManager::CheckCapsule(const Vector3f& p0, const Vector3f& p1, float radius, int layerMask)
{
    PhysicsKit* kit = GetPhysicsSDK();
    return kit != nullptr && kit->CheckOverlapCapsule(GetMainScene(), ToKitCapsule(p0, p1, radius), kKitAllShapes, UInt32(layerMask));
}
