#pragma once
// What a ray or sweep against colliders answers: where it hit, the surface normal there, the
// triangle and its barycentric coordinates on mesh colliders, the distance along the ray and the
// collider that was hit.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Collider;
struct KitRaycastHit;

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
