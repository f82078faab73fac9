#pragma once
// What a ray or sweep against colliders answers: where it hit, the surface normal there, the
// triangle and its barycentric coordinates on mesh colliders, the distance along the ray and the
// collider that was hit.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Collider;
struct KitRaycastHit;
struct KitSweepHit;

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID = 0;
    float distance = 0.0f;
    Vector2f barycentricCoordinate;
    Collider* collider = nullptr;
};

// The collider comes from the kit shape's user data.
void ConvertKitRaycastHit(const KitRaycastHit& kitHit, RaycastHit& hit);
// distance: the length of the sweep's motion, in metres (the hit's fraction of it becomes the
// hit's distance); sweeps have no barycentric coordinates.
void ConvertKitSweepHit(const KitSweepHit& sweep, float distance, RaycastHit& hit);

// The texture coordinate (set 0 or 1) at a hit, interpolated over the hit triangle's vertices of a
// mesh collider's mesh; set 1 falls back to set 0 when the mesh lacks it. A terrain collider's
// answer comes from the terrain's hook. Any other collider, no collider, no mesh, a face the mesh
// does not have or no texture set: (0, 0).
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point, uint32_t faceID, int texCoordSet);

// The terrain collider's case: true with the coordinate when the collider is one.
typedef bool TerrainRaycastTexCoordFunction(const Collider& collider, const Vector3f& point, Vector2f& texCoord);
void SetTerrainRaycastTexCoordFunction(TerrainRaycastTexCoordFunction* function);
