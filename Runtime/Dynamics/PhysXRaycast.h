#pragma once
// The batched segment raycast that particle collision runs from its worker jobs: for each segment
// (a particle's move from its previous to its new position, world space) the nearest hit against
// the main scene's colliders of a layer mask. One broad box query for the whole batch picks at most
// 256 candidate shapes; each segment then tests only the candidates whose bounds its own box meets.
//
// Threads: any thread, several at once, while the main scene is not being stepped (the frame loop
// joins the particle jobs before the fixed steps). The broad query and bounds reads take no lock;
// the per-shape raycasts are serialised by one lightweight mutex. Nothing is shared between calls.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Threads/SemaphoreMutex.h"

#include <vector>

struct BatchedRaycast
{
    int index;  // the caller's number for the segment, given back with its hit
    Vector3f from;
    Vector3f to;
};

struct BatchedRaycastResult
{
    int index;  // the segment's index
    Vector3f point;
    Vector3f normal;
};

class PhysXRaycast
{
public:
    virtual ~PhysXRaycast() = default;

    // Empties hits, then appends the nearest hit of every segment that hits something, in segment
    // order; answers the number of hits. Segments of length 1e-6 m or less never hit. staticOnly:
    // only colliders without a rigid body take part.
    virtual int Raycast(const std::vector<BatchedRaycast>& segments, std::vector<BatchedRaycastResult>& hits, int layerMask, bool staticOnly);

    // The lock around the per-shape raycasts.
    SemaphoreMutex& GetMutex() { return m_Mutex; }

private:
    SemaphoreMutex m_Mutex;
};

// Made when physics starts and destroyed when it is cleaned up; null outside that span.
void CreatePhysXRaycast();
void DestroyPhysXRaycast();
PhysXRaycast* GetPhysXRaycast();
