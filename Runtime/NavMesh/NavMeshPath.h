#pragma once
// The engine's records of navigation answers: a polygon path with its end points, and a hit.

#include "Runtime/Math/Vector3.h"
#include "Runtime/NavMesh/Tiles/NavMeshTypes.h"

#include <cstddef>
#include <vector>

enum NavMeshPathStatus
{
    kPathComplete = 0,
    kPathPartial = 1,
    kPathInvalid = 2,
};

struct NavMeshPath
{
    SInt32 stamp = 0;            // change stamp of the tile mesh the path was made on
    SInt32 status = kPathInvalid;
    // polygons[0 .. polygonCount): sized by whoever fills it (a mesh's path holds as many
    // polygons as the mesh has).
    std::vector<dtNavPolyRef> polygons;
    SInt32 polygonCount = 0;
    Vector3f sourcePosition = Vector3f(0, 0, 0);
    Vector3f targetPosition = Vector3f(0, 0, 0);
};

// Shared with the managed struct: 36 bytes.
struct NavMeshHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    SInt32 mask; // the flags word of the polygon concerned
    SInt32 hit;
};
static_assert(sizeof(NavMeshHit) == 36, "NavMeshHit is 36 bytes");
static_assert(offsetof(NavMeshHit, normal) == 12 && offsetof(NavMeshHit, distance) == 24 && offsetof(NavMeshHit, mask) == 28 &&
                  offsetof(NavMeshHit, hit) == 32,
              "NavMeshHit fields");
