/*
 * Turns the kit's sweep answers into the engine's hit record and works out texture coordinates at
 * a hit. A hit leads back to its collider through the kit shape's user data, and that collider
 * later picks the terrain or the mesh path for the coordinate.
 */
#include "Runtime/Dynamics/RaycastHit.h"

#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include <vector>

void ConvertKitSweepHit(const KitSweepHit& sweep, float distance, RaycastHit& hit)
{
    PhysicsKit* kit = GetPhysicsSDK();
    hit.collider = kit != nullptr ? static_cast<Collider*>(kit->GetUserData(sweep.hitShape)) : nullptr;
    hit.point = FromKit(sweep.point);
    hit.normal = FromKit(sweep.normal);
    hit.faceID = sweep.faceID;
    hit.distance = sweep.t * distance;
    hit.barycentricCoordinate = Vector2f(0.0f, 0.0f);
}

namespace
{
TerrainRaycastTexCoordFunction* gTerrainTexCoord = nullptr;
}

void SetTerrainRaycastTexCoordFunction(TerrainRaycastTexCoordFunction* function)
{
    gTerrainTexCoord = function;
}

Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point, uint32_t faceID, int texCoordSet)
{
    Vector2f terrainCoord;
    // The hook is asked first, whatever kind of collider was hit; when it answers false, the mesh
    // path below takes over.
    if (collider != nullptr && gTerrainTexCoord != nullptr && gTerrainTexCoord(*collider, point, terrainCoord))
        return terrainCoord;
    const MeshCollider* meshCollider = dynamic_cast<const MeshCollider*>(collider);
    const Mesh* mesh = meshCollider != nullptr ? meshCollider->GetSharedMesh().Deref() : nullptr;
    UInt32 corners[3];
    if (mesh == nullptr || !mesh->GetTriangle(faceID, corners))
        return Vector2f(0.0f, 0.0f);
    std::vector<Vector2f> uv(mesh->GetVertexCount());
    if (!(texCoordSet == 1 && mesh->GetUv(1, uv.data())) && !mesh->GetUv(0, uv.data()))
        return Vector2f(0.0f, 0.0f);
    const float u = barycentric.x;
    const float v = barycentric.y;
    // The three weights add up to 1: u 0.25 and v 0.25 leave 0.5 for the first corner.
    return uv[corners[0]] * (1.0f - (u + v)) + uv[corners[1]] * u + uv[corners[2]] * v;
}
