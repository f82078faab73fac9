#include "Runtime/Dynamics/RaycastHit.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"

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

Vector2f CalculateRaycastTexCoord(const Collider*, const Vector2f&, const Vector3f&, uint32_t, int)
{
    return Vector2f(0.0f, 0.0f);
}
