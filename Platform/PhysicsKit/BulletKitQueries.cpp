// Scene queries of the kit over Bullet: rays, sweeps and overlaps. Candidates come from the
// broadphase; each kit shape is then tested on its own, so that per-shape groups and flags hold
// inside compound actors too. Boxes, spheres and capsules take exact ray tests of our own;
// convex and triangle meshes take Bullet's.

#include "Platform/PhysicsKit/BulletKitInternal.h"
#include "Platform/PhysicsKit/KitValidation.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace bulletkit
{
namespace
{
// Only gathers the objects during the broadphase walk. ForEachCandidate filters and tests them
// after aabbTest has returned, so no visitor runs inside the traversal.
struct CollectObjects : btBroadphaseAabbCallback
{
    std::vector<const btCollisionObject*> objects;
    bool process(const btBroadphaseProxy* proxy) override
    {
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// The comparisons are inclusive, so boxes that merely touch count as overlapping, and flat boxes
// with min equal to max still work.
bool BoundsOverlap(const btVector3& minA, const btVector3& maxA, const btVector3& minB, const btVector3& maxB)
{
    return minA.x() <= maxB.x() && maxA.x() >= minB.x() && minA.y() <= maxB.y() && maxA.y() >= minB.y() &&
           minA.z() <= maxB.z() && maxA.z() >= minB.z();
}

// Ray entering a sphere at the origin; t along the unit direction.
bool RaySphere(const btVector3& origin, const btVector3& dir, float radius, float maxT, float& t)
{
    // With a unit direction, |origin + t * dir| = radius becomes t² + 2bt + c = 0. From (0,0,-5)
    // along +Z with radius 1: b = -5, c = 24, disc = 1, so t = 5 - 1 = 4. A direction that is not
    // normalised would give wrong distances.
    const float b = origin.dot(dir);
    const float c = origin.length2() - radius * radius;
    if (c < 0.0f)
        return false;  // starts inside
    const float disc = b * b - c;
    if (disc < 0.0f)
        return false;
    // The smaller root is the entry point. It is negative when the sphere lies behind the origin,
    // which the range test below rejects.
    t = -b - std::sqrt(disc);
    return t >= 0.0f && t <= maxT;
}

// Slab test against a box centred at the origin with half extents: each axis gives an interval of
// t, and the ray hits where all three intervals overlap. From (-5,0,0) along +X with half extents
// of 1, the X slab spans t 4 to 6, so t = 4 and the normal is (-1,0,0).
bool RayBox(const btVector3& origin, const btVector3& dir, const btVector3& half, float maxT, float& t, btVector3& normal)
{
    float tNear = -FLT_MAX, tFar = FLT_MAX;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to a slab has no crossing to compute, and dividing by a near-zero
        // component could give infinity or NaN. Such an axis only decides whether the origin lies
        // between the two faces.
        if (std::fabs(dir[i]) < 1e-12f)
        {
            if (origin[i] < -half[i] || origin[i] > half[i])
                return false;
            continue;
        }
        float t0 = (-half[i] - origin[i]) / dir[i];
        float t1 = (half[i] - origin[i]) / dir[i];
        // Moving in the positive direction, the ray enters through the negative face, hence the
        // normal sign -1; the swap below marks the opposite case.
        float s = -1.0f;
        if (t0 > t1)
        {
            std::swap(t0, t1);
            s = 1.0f;
        }
        // The last slab to be entered is the face that is actually hit, so axis and sign follow
        // the largest t0. On an exact tie at an edge the earlier axis keeps the normal.
        if (t0 > tNear)
        {
            tNear = t0;
            axis = i;
            sign = s;
        }
        tFar = std::min(tFar, t1);
        if (tNear > tFar)
            return false;
    }
    // axis stays -1 when each component of the direction was too small to use. A negative tNear
    // means that the origin is inside the box or that the box lies behind it; a start exactly on
    // the entry face gives 0 and still counts.
    if (axis < 0 || tNear < 0.0f || tNear > maxT)
        return false;  // starts inside, or out of reach
    t = tNear;
    normal.setZero();
    normal[axis] = sign;
    return true;
}

// Capsule along Y from -h/2 to h/2.
bool RayCapsule(const btVector3& origin, const btVector3& dir, float radius, float halfHeight, float maxT, float& t, btVector3& normal)
{
    // How far the origin lies beyond the straight section along Y; zero beside it. Together with
    // the X and Z offset this gives the squared distance to the inner segment, so a start inside
    // the capsule is a miss, as it is for spheres and boxes.
    const float inside = std::max(0.0f, std::fabs(origin.y()) - halfHeight);
    if (origin.x() * origin.x() + origin.z() * origin.z() + inside * inside < radius * radius)
        return false;
    bool hit = false;
    float best = maxT;
    const float a = dir.x() * dir.x() + dir.z() * dir.z();
    // The side is an infinite cylinder solved in X and Z only. A ray almost parallel to Y has no
    // usable side crossing there, and a would be a near-zero divisor, so only the caps are tried.
    if (a > 1e-12f)
    {
        const float b = origin.x() * dir.x() + origin.z() * dir.z();
        const float c = origin.x() * origin.x() + origin.z() * origin.z() - radius * radius;
        const float disc = b * b - a * c;
        if (disc >= 0.0f)
        {
            // dir is unit length in 3D but not in the XZ plane, so the root is divided by a. The
            // result is still a distance along the full ray.
            const float tc = (-b - std::sqrt(disc)) / a;
            const float y = origin.y() + dir.y() * tc;
            // Beyond the straight section the cylinder is not part of the capsule, and the caps
            // decide instead.
            if (tc >= 0.0f && tc <= best && std::fabs(y) <= halfHeight)
            {
                best = tc;
                const btVector3 p = origin + dir * tc;
                normal = btVector3(p.x(), 0.0f, p.z()).normalized();
                hit = true;
            }
        }
    }
    for (float end : {-halfHeight, halfHeight})
    {
        const btVector3 centre(0.0f, end, 0.0f);
        float ts;
        // Passing best as the reach lets a cap replace an earlier hit only when it is no farther
        // away.
        if (RaySphere(origin - centre, dir, radius, best, ts) && ts <= best)
        {
            const btVector3 p = origin + dir * ts;
            // Only the outer half of each end sphere belongs to the surface; the inner half lies
            // within the cylinder. For the end at 2, an entry at y = 1.5 is dropped and one at y =
            // 2.5 is kept.
            if ((end < 0.0f && p.y() <= end) || (end > 0.0f && p.y() >= end))
            {
                best = ts;
                normal = (p - centre).normalized();
                hit = true;
            }
        }
    }
    // t is written on a hit only, so the caller's value survives a miss.
    if (hit)
        t = best;
    return hit;
}

// Keeps the nearest hit that Bullet reports for one shape. shapePose has to be set before the
// test, because a normal delivered in shape space is rotated by it.
struct ClosestRay : btCollisionWorld::RayResultCallback
{
    btVector3 normal{0, 0, 0};
    int triangle = -1;
    btTransform shapePose;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        if (result.m_hitFraction < m_closestHitFraction)
        {
            m_closestHitFraction = result.m_hitFraction;
            m_collisionObject = result.m_collisionObject;
            normal = normalInWorldSpace ? result.m_hitNormalLocal : shapePose.getBasis() * result.m_hitNormalLocal;
            // Results without shape info have no triangle; -1 tells RaycastShape to leave the face
            // data at its defaults.
            triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        }
        return m_closestHitFraction;
    }
};

// The sweep counterpart of ClosestRay: keeps the earliest contact of one cast against one shape,
// with the fraction measured along the motion.
struct ClosestConvex : btCollisionWorld::ConvexResultCallback
{
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    int triangle = -1;
    // A flag of its own, because the base class's hasHit() asks for a fraction below 1 and would
    // miss a contact accepted at the very end of the motion.
    bool hit = false;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override
    {
        if (result.m_hitFraction <= m_closestHitFraction)
        {
            m_closestHitFraction = result.m_hitFraction;
            normal = result.m_hitNormalLocal;
            point = result.m_hitPointLocal;
            triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
            hit = true;
        }
        return m_closestHitFraction;
    }
};

// Deepest contact (most negative distance) between two shapes.
struct DeepestPoint : btManifoldResult
{
    // Stays at FLT_MAX when no contact is reported, which callers read as not overlapping.
    float deepest = FLT_MAX;
    DeepestPoint(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
    // Replaces the base implementation, so contacts are not stored in a manifold; only the
    // smallest distance is kept. Depths of 0.01 and then -0.2 leave -0.2.
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override { deepest = std::min(deepest, float(depth)); }
};

// Clips the ray [0, maxDistance] to the box, so that long rays stay precise; false when it misses.
bool ClipRay(const btVector3& origin, const btVector3& dir, const btVector3& min, const btVector3& max, float maxDistance,
             float& enter, float& leave)
{
    // Starting from 0 and maxDistance keeps the result within the caller's ray: an origin inside
    // the box gives enter = 0. From x = -1000 along +X, with a box from -10 to 10 and a reach of
    // 5000, enter is 990 and leave is 1010.
    enter = 0.0f;
    leave = maxDistance;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(dir[i]) < 1e-12f)
        {
            if (origin[i] < min[i] || origin[i] > max[i])
                return false;
            continue;
        }
        float t0 = (min[i] - origin[i]) / dir[i];
        float t1 = (max[i] - origin[i]) / dir[i];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

// The direction need not be unit length, since callers normalise it, but it must be longer than
// about 1e-6 for that to work. A maxDistance of zero is accepted; NaN and infinity are not.
bool RayArgumentsValid(const KitRay& ray, float maxDistance)
{
    return KitIsFinite(ray.origin) && KitIsFinite(ray.direction) && maxDistance >= 0.0f && std::isfinite(maxDistance) &&
           ToBt(ray.direction).length2() > 1e-12f;
}
} // namespace

// The per-shape filter shared by rays, overlaps and sweeps. Wheel shapes are left out whatever the
// filter says.
bool BulletKit::ShapePasses(const ActorRec& actor, const ShapeRec& shape, const QueryFilter& filter) const
{
    if (&actor == filter.skipActor || shape.desc.type == KitShapeType::Wheel)
        return false;
    if (!(filter.shapesType & (actor.dynamic ? kKitDynamicShapes : kKitStaticShapes)))
        return false;
    // The group test comes before the shift because shifting a 32-bit value by 32 or more is
    // undefined; such groups match no mask. Group 3 passes when bit 8 is set in filter.groups.
    if (shape.desc.group >= 32 || !(filter.groups & (1u << shape.desc.group)))
        return false;
    // The flag matters only when filter.raycast is set, as CastRay does, so it does not by itself
    // hide a shape from other queries.
    return !(filter.raycast && (shape.desc.flags & kKitShapeDisableRaycasting));
}

// Goes from broadphase objects to actors to their shapes, calling visit for each shape that passes
// the filter and whose own world bounds touch the box. That is a bounds test only, so visitors do
// the exact test where they need one. Shapes arrive in broadphase order, not by distance.
template <class Visit>
void BulletKit::ForEachCandidate(const SceneRec& scene, const btVector3& min, const btVector3& max, const QueryFilter& filter, Visit&& visit) const
{
    CollectObjects collect;
    scene.broadphase->aabbTest(min, max, collect);
    for (const btCollisionObject* object : collect.objects)
    {
        const ActorRec* actor = ActorOf(object);
        // Objects that map to no kit actor are ignored. Dropping the skipped actor here saves
        // walking its shapes, though ShapePasses would refuse them too.
        if (!actor || actor == filter.skipActor)
            continue;
        for (KitShape handle : actor->shapes)
        {
            const ShapeRec* shape = m_Shapes.Get(handle);
            if (!shape || !ShapePasses(*actor, *shape, filter))
                continue;
            btVector3 shapeMin, shapeMax;
            // The broadphase box encloses the whole actor, so a large compound can match where
            // this particular shape is far away.
            shape->bt->getAabb(ShapeWorldTransform(*actor, *shape), shapeMin, shapeMax);
            if (!BoundsOverlap(min, max, shapeMin, shapeMax))
                continue;
            // A false answer ends the whole query, not just this actor's shapes.
            if (!visit(*actor, *shape))
                return;
        }
    }
}

// Exact test of one shape against the segment from-to. length must be the distance between the two
// points and greater than zero, since the direction is derived by dividing by it. hit is written
// only on success.
bool BulletKit::RaycastShape(const ActorRec& actor, const ShapeRec& shape, const btVector3& from, const btVector3& to,
                             float startDistance, float length, KitRaycastHit& hit) const
{
    const btTransform pose = ShapeWorldTransform(actor, shape);
    const btVector3 dir = (to - from) / btScalar(length);
    float t = 0.0f;
    btVector3 normal(0, 0, 0);
    int triangle = -1;
    switch (shape.desc.type)
    {
    case KitShapeType::Sphere:
    {
        // A sphere looks the same under any rotation, so moving the origin is enough and the
        // normal is already in world space.
        const btVector3 local = from - pose.getOrigin();
        if (!RaySphere(local, dir, shape.desc.radius, length, t))
            return false;
        normal = (local + dir * t).normalized();
        break;
    }
    case KitShapeType::Box:
    case KitShapeType::Capsule:
    {
        // Boxes and capsules are tested in their own space. The inverse pose keeps lengths, so t
        // needs no conversion back; only the normal is rotated to world space afterwards.
        const btTransform inverse = pose.inverse();
        const btVector3 localFrom = inverse * from;
        const btVector3 localDir = inverse.getBasis() * dir;
        const bool found = shape.desc.type == KitShapeType::Box
                               ? RayBox(localFrom, localDir, ToBt(shape.desc.dimensions), length, t, normal)
                               : RayCapsule(localFrom, localDir, shape.desc.radius, shape.desc.height * 0.5f, length, t, normal);
        if (!found)
            return false;
        normal = pose.getBasis() * normal;
        break;
    }
    default:
    {
        ClosestRay callback;
        callback.shapePose = pose;
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                                        actor.body.get(), shape.bt.get(), pose, callback);
        if (!callback.hasHit())
            return false;
        // Bullet reports a fraction of the segment: 0.25 over a length of 20 is a distance of 5.
        t = callback.m_closestHitFraction * length;
        // A zero normal is passed on as it is, since normalising it would divide by zero.
        normal = callback.normal.length2() > 0.0f ? callback.normal.normalized() : callback.normal;
        triangle = callback.triangle;
        break;
    }
    }
    hit = KitRaycastHit();
    hit.shape = shape.handle;
    // The segment may be a clipped part of the caller's ray. Adding its start restores the
    // distance from the original origin: a clip at 990 and a hit at 4 give 994.
    hit.distance = startDistance + t;
    const btVector3 impact = from + dir * t;
    hit.worldImpact = FromBt(impact);
    hit.worldNormal = FromBt(normal);
    if (triangle >= 0)
    {
        hit.faceID = uint32_t(triangle);
        // The index check covers the last corner of the triangle: triangle 2 reads entries 6 to 8,
        // so at least 9 are needed. Without a matching mesh the face index is kept and u and v
        // stay at their defaults.
        if (const MeshRec* mesh = m_TriangleMeshes.Get(shape.desc.triangleMesh); mesh && size_t(triangle) * 3 + 2 < mesh->triangles.size())
        {
            const btVector3 p = pose.inverse() * impact;
            const btVector3& a = mesh->points[size_t(mesh->triangles[size_t(triangle) * 3])];
            const btVector3 e1 = mesh->points[size_t(mesh->triangles[size_t(triangle) * 3 + 1])] - a;
            const btVector3 e2 = mesh->points[size_t(mesh->triangles[size_t(triangle) * 3 + 2])] - a;
            const btVector3 d = p - a;
            // Barycentric coordinates: solves d = u * e1 + v * e2 by dot products, so the impact
            // is a + u * e1 + v * e2. With e1 = (2,0,0), e2 = (0,4,0) and d = (1,1,0), det is 64,
            // u = 32 / 64 = 0.5 and v = 16 / 64 = 0.25.
            const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), d1 = d.dot(e1), d2 = d.dot(e2);
            const float det = d11 * d22 - d12 * d12;
            // A triangle with practically no area has no unique solution, so u and v are left
            // alone.
            if (std::fabs(det) > 1e-20f)
            {
                hit.u = (d22 * d1 - d12 * d2) / det;
                hit.v = (d11 * d2 - d12 * d1) / det;
            }
        }
    }
    return true;
}

namespace
{
// Runs the ray over every candidate shape; visit(hit) answers false to stop.
template <class Visit>
bool CastRay(const BulletKit& kit, const SceneRec& scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance, Visit&& visit)
{
    const btVector3 origin = ToBt(ray.origin);
    const btVector3 dir = ToBt(ray.direction).normalized();
    btVector3 worldMin, worldMax;
    // The ray is cut to the bounds of everything in the broadphase, so a very long reach neither
    // widens the candidate search nor costs precision in the shape tests.
    scene.broadphase->getBroadphaseAabb(worldMin, worldMax);
    float enter, leave;
    if (!ClipRay(origin, dir, worldMin - btVector3(1, 1, 1), worldMax + btVector3(1, 1, 1), maxDistance, enter, leave))
        return false;
    const btVector3 from = origin + dir * enter;
    // A reach of zero, or a ray that grazes a corner, would leave no length; the minimum keeps the
    // division in RaycastShape valid.
    const float length = std::max(leave - enter, 1e-6f);
    const btVector3 to = from + dir * length;
    // The ray may run in a negative direction on any axis, so the box is built per component from
    // both ends.
    btVector3 min = from, max = from;
    min.setMin(to);
    max.setMax(to);
    QueryFilter filter;
    filter.shapesType = shapesType;
    filter.groups = groups;
    filter.raycast = true;
    bool any = false;
    kit.ForEachCandidate(scene, min, max, filter, [&](const ActorRec& actor, const ShapeRec& shape) {
        KitRaycastHit hit;
        if (!kit.RaycastShape(actor, shape, from, to, enter, length, hit))
            return true;
        // Set before visit is called, so a visitor that stops at the first hit still makes the
        // cast return true.
        any = true;
        return visit(hit);
    });
    return any;
}
} // namespace

// Nearest hit on shapes that really collide: triggers and shapes or actors with collision disabled
// are passed over. Distances count from the point from, and the caller supplies the matching
// length. hit is left unchanged when nothing is found.
bool BulletKit::ClosestSolidHit(const SceneRec& scene, const btVector3& from, const btVector3& to, float length, uint32_t groups,
                                const ActorRec* skip, KitRaycastHit& hit) const
{
    btVector3 min = from, max = from;
    min.setMin(to);
    max.setMax(to);
    QueryFilter filter;
    filter.groups = groups;
    filter.skipActor = skip;
    KitRaycastHit best;
    best.distance = FLT_MAX;
    ForEachCandidate(scene, min, max, filter, [&](const ActorRec& actor, const ShapeRec& shape) {
        if ((shape.desc.flags & (kKitShapeTrigger | kKitShapeDisableCollision)) || (actor.actorFlags & kKitActorDisableCollision))
            return true;
        KitRaycastHit candidate;
        if (RaycastShape(actor, shape, from, to, 0.0f, length, candidate) && candidate.distance < best.distance)
            best = candidate;
        return true;
    });
    // RaycastShape fills in the shape handle on success, so a null handle means that no candidate
    // was hit.
    if (best.shape.IsNull())
        return false;
    hit = best;
    return true;
}

bool BulletKit::RaycastClosestShape(KitScene handle, const KitRay& ray, uint32_t shapesType, KitRaycastHit& hit, uint32_t groups, float maxDistance) const
{
    SceneRec* scene = Scene(handle, "raycastClosestShape");
    if (!scene || !RayArgumentsValid(ray, maxDistance))
        return false;
    KitRaycastHit best;
    best.distance = FLT_MAX;
    // Candidates come in no order of distance, so the visitor has to see them all before the
    // nearest is known.
    CastRay(*this, *scene, ray, shapesType, groups, maxDistance, [&](const KitRaycastHit& h) {
        if (h.distance < best.distance)
            best = h;
        return true;
    });
    if (best.shape.IsNull())
        return false;
    hit = best;
    return true;
}

bool BulletKit::RaycastAnyShape(KitScene handle, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance) const
{
    SceneRec* scene = Scene(handle, "raycastAnyShape");
    if (!scene || !RayArgumentsValid(ray, maxDistance))
        return false;
    // Answering false ends the search at the first shape hit; the result says only that something
    // was hit, not that it was the nearest.
    return CastRay(*this, *scene, ray, shapesType, groups, maxDistance, [](const KitRaycastHit&) { return false; });
}

uint32_t BulletKit::RaycastAllShapes(KitScene handle, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance,
                                     std::vector<KitRaycastHit>& hits) const
{
    SceneRec* scene = Scene(handle, "raycastAllShapes");
    // Cleared before the arguments are checked, so a refused call does not leave old hits behind.
    // New hits are in visiting order, not sorted by distance.
    hits.clear();
    if (!scene || !RayArgumentsValid(ray, maxDistance))
        return 0;
    CastRay(*this, *scene, ray, shapesType, groups, maxDistance, [&](const KitRaycastHit& h) {
        hits.push_back(h);
        return true;
    });
    return uint32_t(hits.size());
}

// Tests a single shape directly, without ShapePasses, so neither groups nor the raycast flag
// apply. The shape's actor must still exist.
bool BulletKit::Raycast(KitShape handle, const KitRay& ray, float maxDistance, KitRaycastHit& hit) const
{
    ShapeRec* shape = Shape(handle, "raycast");
    ActorRec* actor = shape ? m_Actors.Get(shape->actor) : nullptr;
    if (!actor || !RayArgumentsValid(ray, maxDistance))
        return false;
    const btVector3 origin = ToBt(ray.origin);
    const btVector3 dir = ToBt(ray.direction).normalized();
    btVector3 min, max;
    shape->bt->getAabb(ShapeWorldTransform(*actor, *shape), min, max);
    float enter, leave;
    // The margin of 1 makes a ray from far away start short of the shape instead of on its
    // surface, where rounding could make it count as starting inside and so miss.
    if (!ClipRay(origin, dir, min - btVector3(1, 1, 1), max + btVector3(1, 1, 1), maxDistance, enter, leave))
        return false;
    const btVector3 from = origin + dir * enter;
    const float length = std::max(leave - enter, 1e-6f);
    return RaycastShape(*actor, *shape, from, from + dir * length, enter, length, hit);
}

// Runs Bullet's closest-point algorithm on one pair of shapes and returns the deepest contact
// distance: negative for penetration, FLT_MAX when there is no algorithm or no contact. The actor
// must belong to a live scene, whose dispatcher is used without a null check.
float BulletKit::MinimumSeparation(const btCollisionShape* queryShape, const btTransform& queryPose, const ActorRec& actor,
                                   const ShapeRec& shape) const
{
    SceneRec* scene = m_Scenes.Get(actor.scene);
    btCollisionObject queryObject;
    // setCollisionShape takes a non-const pointer; the temporary object exists only to carry the
    // shape and pose for this call.
    queryObject.setCollisionShape(const_cast<btCollisionShape*>(queryShape));
    queryObject.setWorldTransform(queryPose);
    const btTransform shapePose = ShapeWorldTransform(actor, shape);
    btCollisionObjectWrapper a(nullptr, queryShape, &queryObject, queryPose, -1, -1);
    btCollisionObjectWrapper b(nullptr, shape.bt.get(), actor.body.get(), shapePose, -1, -1);
    btCollisionAlgorithm* algorithm = scene->dispatcher->findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algorithm)
        return FLT_MAX;
    DeepestPoint result(&a, &b);
    // A threshold of zero asks for contact, not for the gap between separate shapes, so compare
    // the result with zero and do not use it as a general distance.
    result.m_closestPointDistanceThreshold = 0.0f;
    algorithm->processCollision(&a, &b, scene->world->getDispatchInfo(), &result);
    // The dispatcher allocates the algorithm from its own memory, so it is destroyed explicitly
    // and then handed back, in that order. An early return between findAlgorithm and here would
    // leak it.
    algorithm->~btCollisionAlgorithm();
    scene->dispatcher->freeCollisionAlgorithm(algorithm);
    return result.deepest;
}

bool BulletKit::OverlapSphere(KitShape handle, const KitVec3& center, float radius) const
{
    ShapeRec* shape = Shape(handle, "checkOverlapSphere");
    ActorRec* actor = shape ? m_Actors.Get(shape->actor) : nullptr;
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (!actor || !KitIsFinite(center) || !(radius >= 0.0f))
        return false;
    // A radius of zero is allowed and acts as a point test; the tiny minimum gives Bullet a sphere
    // with some size.
    btSphereShape sphere(std::max(radius, 1e-6f));
    return MinimumSeparation(&sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), *actor, *shape) <= 0.0f;
}

// Bounds pick the candidates, then MinimumSeparation confirms each one; touching at distance 0
// counts as overlap. Handles are appended, so callers clear the vector first, and shapes may be
// null when only the count matters. With stopAtFirst the count is at most 1.
uint32_t BulletKit::OverlapShapes(const SceneRec& scene, const btCollisionShape& query, const btTransform& pose, const QueryFilter& filter,
                                  std::vector<KitShape>* shapes, bool stopAtFirst) const
{
    btVector3 min, max;
    query.getAabb(pose, min, max);
    uint32_t count = 0;
    ForEachCandidate(scene, min, max, filter, [&](const ActorRec& actor, const ShapeRec& shape) {
        if (MinimumSeparation(&query, pose, actor, shape) > 0.0f)
            return true;
        ++count;
        if (shapes)
            shapes->push_back(shape.handle);
        return !stopAtFirst;
    });
    return count;
}

namespace
{
// Turns two end points into the centred pose of a Bullet capsule, which lies along Y, and outputs
// the distance between the cap centres. Points (0,0,0) and (4,0,0) give height 4, origin (2,0,0)
// and a rotation of Y onto X.
btTransform CapsulePose(const KitCapsule& capsule, float& height)
{
    const btVector3 p0 = ToBt(capsule.p0), p1 = ToBt(capsule.p1);
    const btVector3 axis = p1 - p0;
    height = float(axis.length());
    btQuaternion rotation = btQuaternion::getIdentity();
    // End points that coincide have no axis to align with; the identity rotation is kept and the
    // capsule becomes a sphere.
    if (height > 1e-6f)
    {
        // Both vectors are locals because shortestArcQuatNormalize2 normalises its arguments in
        // place.
        btVector3 up(0, 1, 0);
        btVector3 along = axis / btScalar(height);
        rotation = shortestArcQuatNormalize2(up, along);
    }
    return btTransform(rotation, (p0 + p1) * 0.5f);
}

bool CapsuleValid(const KitCapsule& capsule)
{
    return KitIsFinite(capsule.p0) && KitIsFinite(capsule.p1) && capsule.radius > 0.0f && std::isfinite(capsule.radius);
}

// Extents are half sizes and may be zero, giving a flat box. The rotation is checked along with
// the centre as a pose.
bool BoxValid(const KitOrientedBox& box)
{
    return KitIsFinite(box.center) && KitIsFinite(box.extents) && box.extents.x >= 0.0f && box.extents.y >= 0.0f &&
           box.extents.z >= 0.0f && KitIsValidPose(KitPose{box.rotation, box.center});
}

QueryFilter OverlapFilterOf(uint32_t shapesType, uint32_t groups)
{
    QueryFilter filter;
    filter.shapesType = shapesType;
    filter.groups = groups;
    return filter;
}
} // namespace

uint32_t BulletKit::OverlapSphereShapes(KitScene handle, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups,
                                        std::vector<KitShape>& shapes) const
{
    SceneRec* scene = Scene(handle, "overlapSphereShapes");
    shapes.clear();
    if (!scene || !KitIsFinite(center) || !(radius >= 0.0f) || !std::isfinite(radius))
        return 0;
    btSphereShape sphere(std::max(radius, 1e-6f));
    return OverlapShapes(*scene, sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), OverlapFilterOf(shapesType, groups), &shapes, false);
}

uint32_t BulletKit::OverlapCapsuleShapes(KitScene handle, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups,
                                         std::vector<KitShape>& shapes) const
{
    SceneRec* scene = Scene(handle, "overlapCapsuleShapes");
    shapes.clear();
    if (!scene || !CapsuleValid(capsule))
        return 0;
    float height;
    // CapsulePose fills in height, so it has to run before the shape is built.
    const btTransform pose = CapsulePose(capsule, height);
    btCapsuleShape shape(capsule.radius, height);
    return OverlapShapes(*scene, shape, pose, OverlapFilterOf(shapesType, groups), &shapes, false);
}

uint32_t BulletKit::OverlapOBBShapes(KitScene handle, const KitOrientedBox& box, uint32_t shapesType, uint32_t groups,
                                     std::vector<KitShape>& shapes) const
{
    SceneRec* scene = Scene(handle, "overlapOBBShapes");
    shapes.clear();
    if (!scene || !BoxValid(box))
        return 0;
    btBoxShape shape(ToBt(box.extents));
    // Bullet gives shapes a collision margin by default; setting it to zero keeps it out of the
    // overlap test.
    shape.setMargin(0.0f);
    return OverlapShapes(*scene, shape, btTransform(ToBt(box.rotation), ToBt(box.center)), OverlapFilterOf(shapesType, groups), &shapes, false);
}

// Reports shapes whose world bounds touch the given box, without the exact test the other overlap
// queries make, so a rotated shape can be listed although only its bounds reach in. shapes must
// have room for maxShapes handles.
uint32_t BulletKit::OverlapAABBShapes(KitScene handle, const KitBounds& bounds, uint32_t shapesType, uint32_t groups, uint32_t maxShapes,
                                      KitShape* shapes) const
{
    SceneRec* scene = Scene(handle, "overlapAABBShapes");
    if (!scene || !KitIsFinite(bounds.min) || !KitIsFinite(bounds.max))
        return 0;
    uint32_t count = 0;
    ForEachCandidate(*scene, ToBt(bounds.min), ToBt(bounds.max), OverlapFilterOf(shapesType, groups), [&](const ActorRec&, const ShapeRec& shape) {
        // Checked before writing, so the array is not overrun and a maxShapes of 0 writes nothing;
        // the search ends once the array is full.
        if (count >= maxShapes)
            return false;
        shapes[count++] = shape.handle;
        return true;
    });
    return count;
}

bool BulletKit::CheckOverlapSphere(KitScene handle, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups) const
{
    SceneRec* scene = Scene(handle, "checkOverlapSphere");
    if (!scene || !KitIsFinite(center) || !(radius >= 0.0f) || !std::isfinite(radius))
        return false;
    btSphereShape sphere(std::max(radius, 1e-6f));
    // No list is needed for a yes or no answer, so the query ends at the first confirmed overlap.
    return OverlapShapes(*scene, sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), OverlapFilterOf(shapesType, groups), nullptr, true) > 0;
}

bool BulletKit::CheckOverlapCapsule(KitScene handle, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups) const
{
    SceneRec* scene = Scene(handle, "checkOverlapCapsule");
    if (!scene || !CapsuleValid(capsule))
        return false;
    float height;
    const btTransform pose = CapsulePose(capsule, height);
    btCapsuleShape shape(capsule.radius, height);
    return OverlapShapes(*scene, shape, pose, OverlapFilterOf(shapesType, groups), nullptr, true) > 0;
}

// ---- Sweeps ----

uint32_t BulletKit::SweepConvex(const SceneRec& scene, const btConvexShape& cast, const btTransform& from, const btVector3& motion, uint32_t flags,
                                uint32_t groups, const ActorRec* skip, KitShape swept, std::vector<KitSweepHit>& out) const
{
    btTransform to = from;
    to.setOrigin(from.getOrigin() + motion);
    btVector3 min0, max0, min1, max1;
    // The cast moves without turning, so the union of its bounds at both ends covers the whole
    // path.
    cast.getAabb(from, min0, max0);
    cast.getAabb(to, min1, max1);
    min0.setMin(min1);
    max0.setMax(max1);
    QueryFilter filter;
    // The same flags word carries the shape types and the sweep options; the mask picks out the
    // types.
    filter.shapesType = flags & kKitAllShapes;
    filter.groups = groups;
    filter.skipActor = skip;
    // out may already hold hits from other shapes of the same actor, so only those added by this
    // call are counted.
    const size_t before = out.size();
    ForEachCandidate(scene, min0, max0, filter, [&](const ActorRec& actor, const ShapeRec& shape) {
        if (shape.desc.flags & kKitShapeTrigger)
            return true;
        // A fresh callback for each candidate gives one earliest hit per shape, and a near shape
        // does not hide the ones behind it.
        ClosestConvex callback;
        btCollisionWorld::objectQuerySingle(&cast, from, to, actor.body.get(), shape.bt.get(), ShapeWorldTransform(actor, shape), callback, 0.0f);
        if (!callback.hit)
            return true;
        KitSweepHit hit;
        hit.hitShape = shape.handle;
        hit.sweptShape = swept;
        // A fraction of the motion, not a distance: 0.3 of a motion 10 long is 3 units.
        hit.t = float(callback.m_closestHitFraction);
        hit.point = FromBt(callback.point);
        hit.normal = FromBt(callback.normal.length2() > 0.0f ? callback.normal.normalized() : callback.normal);
        // Shapes without triangles report 0, the same value as the first triangle of a mesh.
        hit.faceID = callback.triangle >= 0 ? uint32_t(callback.triangle) : 0;
        out.push_back(hit);
        return true;
    });
    return uint32_t(out.size() - before);
}

namespace
{
// Sorts the hits by t and copies as many as fit. With 3 found and room for 8, the result is 3 with
// kKitSweepAllHits and otherwise just the earliest; maxHits 0 copies nothing. The stable sort
// keeps hits at equal t in the order they were found.
uint32_t CopyHits(std::vector<KitSweepHit>& found, uint32_t flags, uint32_t maxHits, KitSweepHit* hits)
{
    std::stable_sort(found.begin(), found.end(), [](const KitSweepHit& a, const KitSweepHit& b) { return a.t < b.t; });
    uint32_t count = std::min<uint32_t>(uint32_t(found.size()), (flags & kKitSweepAllHits) ? maxHits : std::min(maxHits, 1u));
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}
} // namespace

uint32_t BulletKit::LinearCapsuleSweep(KitScene handle, const KitCapsule& capsule, const KitVec3& motion, uint32_t flags, uint32_t groups,
                                       uint32_t maxHits, KitSweepHit* hits) const
{
    SceneRec* scene = Scene(handle, "linearCapsuleSweep");
    if (!scene || !CapsuleValid(capsule) || !KitIsFinite(motion))
        return 0;
    float height;
    const btTransform pose = CapsulePose(capsule, height);
    btCapsuleShape shape(capsule.radius, height);
    std::vector<KitSweepHit> found;
    SweepConvex(*scene, shape, pose, ToBt(motion), flags, groups, nullptr, KitShape{}, found);
    return CopyHits(found, flags, maxHits, hits);
}

uint32_t BulletKit::LinearSphereSweep(KitScene handle, const KitVec3& center, float radius, const KitVec3& motion, uint32_t flags, uint32_t groups,
                                      uint32_t maxHits, KitSweepHit* hits) const
{
    SceneRec* scene = Scene(handle, "linearSphereSweep");
    if (!scene || !KitIsFinite(center) || !(radius > 0.0f) || !KitIsFinite(motion))
        return 0;
    btSphereShape shape(radius);
    std::vector<KitSweepHit> found;
    SweepConvex(*scene, shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), ToBt(motion), flags, groups, nullptr, KitShape{}, found);
    return CopyHits(found, flags, maxHits, hits);
}

uint32_t BulletKit::LinearBoxSweep(KitScene handle, const KitOrientedBox& box, const KitVec3& motion, uint32_t flags, uint32_t groups,
                                   uint32_t maxHits, KitSweepHit* hits) const
{
    SceneRec* scene = Scene(handle, "linearOBBSweep");
    if (!scene || !BoxValid(box) || !KitIsFinite(motion))
        return 0;
    btBoxShape shape(ToBt(box.extents));
    std::vector<KitSweepHit> found;
    SweepConvex(*scene, shape, btTransform(ToBt(box.rotation), ToBt(box.center)), ToBt(motion), flags, groups, nullptr, KitShape{}, found);
    return CopyHits(found, flags, maxHits, hits);
}

// Sweeps each convex shape of the actor separately and merges the hits before sorting, so the
// first result is the earliest for the actor as a whole. One obstacle can appear several times,
// once for each swept shape that meets it.
uint32_t BulletKit::LinearSweep(KitActor handle, const KitVec3& motion, uint32_t flags, uint32_t maxHits, KitSweepHit* hits) const
{
    ActorRec* actor = Actor(handle, "linearSweep");
    SceneRec* scene = actor ? m_Scenes.Get(actor->scene) : nullptr;
    if (!scene || !KitIsFinite(motion))
        return 0;
    std::vector<KitSweepHit> found;
    for (KitShape shapeHandle : actor->shapes)
    {
        const ShapeRec* shape = m_Shapes.Get(shapeHandle);
        // The isConvex check is what makes the cast to btConvexShape below valid; triangle meshes
        // and triggers are not swept.
        if (!shape || !shape->bt->isConvex() || (shape->desc.flags & kKitShapeTrigger))
            continue;
        // The actor is passed as the one to skip, so its own shapes do not block it; the full mask
        // admits all 32 groups.
        SweepConvex(*scene, *static_cast<const btConvexShape*>(shape->bt.get()), ShapeWorldTransform(*actor, *shape), ToBt(motion), flags,
                    0xFFFFFFFFu, actor, shape->handle, found);
    }
    return CopyHits(found, flags, maxHits, hits);
}

} // namespace bulletkit
