/*
 * Finds the nearest collider hit for each segment of a batch. One box around all segments fetches
 * the candidate shapes, whose grown bounds are stored once and then used to reject segments and
 * shapes cheaply before the exact kit raycast. Working arrays are local to the call; the mutex
 * member is the only state the callers share here.
 */
#include "Runtime/Dynamics/PhysXRaycast.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"

#include <memory>

namespace
{
// The most candidate shapes one batch tests; shapes the broad query reports beyond them are not.
constexpr uint32_t kMaxCandidates = 256;
// Growth of the boxes, in metres, so that segments along a face still meet its box.
constexpr float kBoundsSlack = 1e-5f;
// Shorter segments are no move at all.
constexpr float kMinSegmentLength = 1e-6f;

std::unique_ptr<PhysXRaycast>& Instance()
{
    static std::unique_ptr<PhysXRaycast> instance;
    return instance;
}

// The corners may come in any order: x = 5 and x = 2 span 2 to 5 before the slack is added.
AABB BoxAround(const Vector3f& a, const Vector3f& b, float slack)
{
    MinMaxAABB box;
    box.Encapsulate(a);
    box.Encapsulate(b);
    AABB result(box);
    result.Expand(slack);
    return result;
}
} // namespace

// The pointer is swapped without a lock, so creation and destruction must not overlap with callers
// that use the instance.
void CreatePhysXRaycast() { Instance() = std::make_unique<PhysXRaycast>(); }
void DestroyPhysXRaycast() { Instance().reset(); }
PhysXRaycast* GetPhysXRaycast() { return Instance().get(); }

int PhysXRaycast::Raycast(const std::vector<BatchedRaycast>& segments, std::vector<BatchedRaycastResult>& hits, int layerMask, bool staticOnly)
{
    hits.clear();
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || segments.empty())
        return 0;

    // The box covers the space between segments too: one near x = 0 and another near x = 100 give
    // a box about 100 wide, which uses up candidates faster than a compact batch.
    MinMaxAABB all;
    for (const BatchedRaycast& segment : segments)
    {
        all.Encapsulate(segment.from);
        all.Encapsulate(segment.to);
    }
    const KitBounds bounds{ToKit(all.GetMin() - Vector3f(kBoundsSlack, kBoundsSlack, kBoundsSlack)),
                           ToKit(all.GetMax() + Vector3f(kBoundsSlack, kBoundsSlack, kBoundsSlack))};

    // Per call, so that concurrent callers share nothing.
    std::vector<KitShape> shapes(kMaxCandidates);
    std::vector<AABB> boxes(kMaxCandidates);
    const KitScene scene = GetMainScene();
    const uint32_t candidates =
        kit->OverlapAABBShapes(scene, bounds, staticOnly ? kKitStaticShapes : kKitAllShapes, UInt32(layerMask), kMaxCandidates, shapes.data());
    if (candidates == 0)
        return 0;
    // Both arrays are indexed by this count, so it must stay within kMaxCandidates.
    for (uint32_t c = 0; c < candidates; ++c)
    {
        const KitBounds shapeBounds = kit->GetWorldBounds(shapes[c]);
        boxes[c] = BoxAround(FromKit(shapeBounds.min), FromKit(shapeBounds.max), kBoundsSlack);
    }

    for (const BatchedRaycast& segment : segments)
    {
        // No slack is needed here because the candidate boxes have already been grown. The loop
        // stops at the first box met, since it only asks whether the segment is worth a raycast.
        const AABB segmentBox = BoxAround(segment.from, segment.to, 0.0f);
        bool near = false;
        for (uint32_t c = 0; c < candidates && !near; ++c)
            near = IntersectAABBAABB(segmentBox, boxes[c]);
        if (!near)
            continue;
        const Vector3f delta = segment.to - segment.from;
        const float length = Magnitude(delta);
        // Must come before the division below, which needs a length above zero.
        if (length <= kMinSegmentLength)
            continue;
        const Vector3f direction = delta / length;
        const AABB rayBox = BoxAround(segment.from, segment.from + direction * length, kBoundsSlack);
        const KitRay ray{ToKit(segment.from), ToKit(direction)};

        bool found = false;
        float nearest = 0.0f;
        BatchedRaycastResult best{segment.index, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
        for (uint32_t c = 0; c < candidates; ++c)
        {
            if (!IntersectAABBAABB(rayBox, boxes[c]))
                continue;
            KitRaycastHit hit;
            // Held for one shape's raycast at a time, so other threads can get in between
            // candidates.
            m_Mutex.Lock();
            const bool hitShape = kit->Raycast(shapes[c], ray, length, hit);
            m_Mutex.Unlock();
            if (!hitShape)
                continue;
            const Vector3f point = FromKit(hit.worldImpact);
            // Squared distances order hits as real ones do: a hit 3 m away stores 9, and one 2 m
            // away then replaces it with 4. On a tie the earlier candidate stays.
            const float sqrDistance = SqrMagnitude(point - segment.from);
            if (!found || sqrDistance < nearest)
            {
                found = true;
                nearest = sqrDistance;
                best.point = point;
                best.normal = FromKit(hit.worldNormal);
            }
        }
        // A segment without a hit adds no entry, so results are matched to segments by index, not
        // by position in the list.
        if (found)
            hits.push_back(best);
    }
    return int(hits.size());
}
