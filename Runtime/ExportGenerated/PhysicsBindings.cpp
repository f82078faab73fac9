/*
 * Connects the managed physics classes to the physics manager, rigidbodies, constant forces and
 * colliders, and builds the managed results. Scene queries fetch the manager, turn the direction
 * into a unit vector, run the native query and copy its hits into managed records. Calls on an
 * object resolve the receiver strictly and forward to it, some after a finiteness test or a
 * rotation clean-up. Without a manager, getters give fixed values, setters do nothing and queries
 * find nothing. CreateManagedCollision stands apart from the tables and turns a contact record
 * into a managed Collision. Managed memory is written through structs whose layout is checked at
 * compile time.
 */
#include "Runtime/ExportGenerated/PhysicsBindings.h"

#include "Platform/PhysicsKit/KitValidation.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Collision.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// Hits are written straight into managed memory, so these offsets must equal those of the managed
// struct. Two vectors fill bytes 0 to 23, faceID is at 24, distance fits at 28, uv takes 32 to 39
// and the 8-byte collider reference ends the record at 48.
static_assert(sizeof(MonoRaycastHit) == 48 && offsetof(MonoRaycastHit, faceID) == 24 && offsetof(MonoRaycastHit, uv) == 32 &&
              offsetof(MonoRaycastHit, collider) == 40);
// Two vectors of 12 bytes each, then two 8-byte references: 24 + 16 = 40, the stride of the
// managed contact array.
static_assert(sizeof(MonoContactPoint) == 40 && offsetof(MonoContactPoint, thisCollider) == 24 && offsetof(MonoContactPoint, otherCollider) == 32);
// These offsets count from the end of the managed object's header. The 12-byte velocity is padded
// to 16 so that the references are aligned; the collider lies between the two fields checked here,
// at 24.
static_assert(offsetof(MonoCollisionFields, rigidbody) == 16 && offsetof(MonoCollisionFields, contacts) == 32);

namespace
{
namespace PhysicsBindings
{
// Directions this short (or shorter) give no query at all.
constexpr float kMinDirectionLength = 0.00001f;

// Gives the untyped entry of one function for the tables below. Nothing checks that function
// against the managed declaration, so the parameters must be kept equal by hand.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// The element classes of the result arrays are asked for on each call and not kept here, so no
// class pointer can go stale in this code.
ScriptingClassPtr CommonClass(int slot) { return GetScriptingManager().GetCommonClass(slot); }

// The scene queries need the manager in slot 10; without one every query finds nothing.
PhysicsManager* Manager() { return GetPhysicsManagerPtr(); }

// Writes the unit vector only when it returns true; on false unit is left unset and must not be
// read. The callers therefore test the result before they use it.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    float length = Magnitude(direction);
    // A direction too long for its squared length is scaled down first: it still has a direction.
    if (std::isinf(length))
    {
        // Dividing by the largest component brings the squares back into range. For (3e20, 4e20,
        // 0) the squares overflow a float; scaled by 4e20 it is (0.75, 1, 0) with length 1.25,
        // which gives (0.6, 0.8, 0).
        const float largest = std::max({std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z)});
        // Here a component is itself infinite, so scaling cannot give a usable direction.
        if (!std::isfinite(largest))
            return false;
        const Vector3f scaled = direction / largest;
        unit = scaled / Magnitude(scaled);
        return true;
    }
    // Negated so that a NaN length is refused too. A length of exactly kMinDirectionLength is also
    // refused.
    if (!(length > kMinDirectionLength))
        return false;
    unit = direction / length;
    return true;
}

// A finite rotation a script gives a body is made a unit one, as Transform.rotation does: a product
// or a blend of rotations drifts from unit length, and the kit takes unit rotations only. A
// quaternion too short to have a direction (or not finite) goes on as it is, for the kit to refuse.
Quaternionf UnitRotation(const Quaternionf& q)
{
    // The largest component serves as a scale, which keeps the squares below from overflowing for
    // huge quaternions or vanishing for tiny ones.
    const float largest = std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z), std::fabs(q.w)});
    // std::max can pass over a NaN that is not the first value, so this test alone does not find
    // every one. Such a NaN makes the length below NaN, and the negated test there returns q as
    // well.
    if (!std::isfinite(largest) || !(largest > 0.0f))
        return q;
    const Quaternionf scaled = q / largest;
    // One component of scaled is now 1 or -1, so for finite input this length lies between 1 and 2
    // and can be divided by.
    const float length = Magnitude(scaled);
    // largest * length is the length of q itself. For (0, 0, 0, 2) it is 2 * 1 = 2, so the result
    // is (0, 0, 0, 1); for (0, 0, 0, 0.000001) it is below the limit and q goes back unchanged.
    if (!(largest * length >= kMinDirectionLength))
        return q;
    return scaled / length;
}

// Run before a query can fail, so a miss does not leave the script with a collider from an earlier
// call. The other fields keep their old values on a miss, so scripts should go by the returned
// bool.
void ClearHitCollider(MonoRaycastHit& hit) { StoreManagedReference(&hit.collider, nullptr); }

void StoreHit(const RaycastHit& hit, MonoRaycastHit& managed)
{
    managed.point = hit.point;
    managed.normal = hit.normal;
    // The unsigned index is kept in a signed field; CalculateRaycastTexCoord casts it back, so an
    // index above the int range survives the round trip although a script sees it as negative.
    managed.faceID = int32_t(hit.faceID);
    managed.distance = hit.distance;
    // For a hit, uv holds barycentric coordinates on the face and not texture coordinates. Those
    // are worked out later, on demand, by the RaycastHit call below.
    managed.uv = hit.barycentricCoordinate;
    StoreManagedReference(&managed.collider, GetManagedWrapper(hit.collider));
}

ScriptingArrayPtr ToManagedHits(const RaycastHit* hits, size_t count)
{
    ScriptingArrayPtr array = CreateManagedArray(CommonClass(kCommonRaycastHit), count);
    // An empty result is an array of length 0, not null. Returning here avoids asking for the
    // start of an array that has no elements.
    if (count == 0)
        return array;
    // RaycastHit is a struct on the managed side, so the records lie side by side in the array and
    // are filled in place.
    MonoRaycastHit* elements = static_cast<MonoRaycastHit*>(GetScriptingArrayStart(array, sizeof(MonoRaycastHit)));
    for (size_t i = 0; i < count; ++i)
        StoreHit(hits[i], elements[i]);
    return array;
}

ScriptingArrayPtr ToManagedHits(const std::vector<RaycastHit>& hits) { return ToManagedHits(hits.data(), hits.size()); }
// The answer of queries that cannot run, for want of a manager or of a direction. Scripts can loop
// over it without a null test.
ScriptingArrayPtr EmptyHits() { return CreateManagedArray(CommonClass(kCommonRaycastHit), 0); }

// ---- Physics ----

void Physics_CUSTOM_INTERNAL_get_gravity(Vector3f& value)
{
    PhysicsManager* manager = Manager();
    // Zero gravity is reported when there is no manager, so the out parameter is filled either
    // way.
    value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}

// The manager keeps the gravity it was given: one the kit refuses would still be read back.
void Physics_CUSTOM_INTERNAL_set_gravity(const Vector3f& value)
{
    // No instance ID is given, since this is a global setting. The test comes before the manager
    // is fetched, so a bad value is reported even when there is no manager to take it.
    if (!AcceptFiniteScriptValues("Physics.gravity", {value.x, value.y, value.z}))
        return;
    if (PhysicsManager* manager = Manager())
        manager->SetGravity(value);
}

template<float (PhysicsManager::*Get)() const>
float Physics_Get(float withoutManager)
{
    // The caller passes the value to report when there is no manager, as the suitable one differs
    // between properties.
    PhysicsManager* manager = Manager();
    return manager != nullptr ? (manager->*Get)() : withoutManager;
}

// The kit refuses a value that is not finite with a word about its own parameter call.
template<void (PhysicsManager::*Set)(float)>
void Physics_Set(float value, const char* what)
{
    if (!AcceptFiniteScriptValues(what, {value}))
        return;
    // Without a manager a good value is dropped silently and is not remembered for later.
    if (PhysicsManager* manager = Manager())
        (manager->*Set)(value);
}

// The sleep speeds are kept squared: a speed whose square passes the float range is refused too.
template<void (PhysicsManager::*Set)(float)>
void Physics_SetSquared(float value, const char* what)
{
    // Only finite values are judged here: 1e20 is finite but its square, 1e40, is beyond the float
    // range of about 3.4e38. NaN and infinity fall through to Physics_Set, which refuses them with
    // the usual warning.
    if (std::isfinite(value) && !std::isfinite(value * value))
    {
        // The old speed stays, and the message gives the speed that was refused, since the
        // overflow of its square is not obvious to a script author.
        WarningString(Format("%s: a speed of %g is too large to be kept and is ignored.", what, value).c_str());
        return;
    }
    Physics_Set<Set>(value, what);
}

// The fallback here is 1, while the other float settings below fall back to 0 without a manager.
float Physics_Get_Custom_PropMinPenetrationForPenalty() { return Physics_Get<&PhysicsManager::GetMinPenetrationForPenalty>(1.0f); }
void Physics_Set_Custom_PropMinPenetrationForPenalty(float value) { Physics_Set<&PhysicsManager::SetMinPenetrationForPenalty>(value, "Physics.minPenetrationForPenalty"); }
float Physics_Get_Custom_PropBounceThreshold() { return Physics_Get<&PhysicsManager::GetBounceThreshold>(0.0f); }
void Physics_Set_Custom_PropBounceThreshold(float value) { Physics_Set<&PhysicsManager::SetBounceThreshold>(value, "Physics.bounceThreshold"); }
float Physics_Get_Custom_PropSleepVelocity() { return Physics_Get<&PhysicsManager::GetSleepVelocity>(0.0f); }
// This setter and the angular one go through Physics_SetSquared, as their speeds are kept squared;
// the maximum angular velocity uses the plain Physics_Set.
void Physics_Set_Custom_PropSleepVelocity(float value) { Physics_SetSquared<&PhysicsManager::SetSleepVelocity>(value, "Physics.sleepVelocity"); }
float Physics_Get_Custom_PropSleepAngularVelocity() { return Physics_Get<&PhysicsManager::GetSleepAngularVelocity>(0.0f); }
void Physics_Set_Custom_PropSleepAngularVelocity(float value) { Physics_SetSquared<&PhysicsManager::SetSleepAngularVelocity>(value, "Physics.sleepAngularVelocity"); }
float Physics_Get_Custom_PropMaxAngularVelocity() { return Physics_Get<&PhysicsManager::GetMaxAngularVelocity>(0.0f); }
void Physics_Set_Custom_PropMaxAngularVelocity(float value) { Physics_Set<&PhysicsManager::SetMaxAngularVelocity>(value, "Physics.maxAngularVelocity"); }

int Physics_Get_Custom_PropSolverIterationCount()
{
    PhysicsManager* manager = Manager();
    return manager != nullptr ? manager->GetSolverIterationCount() : 0;
}

void Physics_Set_Custom_PropSolverIterationCount(int value)
{
    // The count is handed on without a range test in this layer.
    if (PhysicsManager* manager = Manager())
        manager->SetSolverIterationCount(value);
}

ManagedBoolResult Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f& origin, const Vector3f& direction, MonoRaycastHit& hitInfo,
                                                         float distance, int layerMask)
{
    // Clearing comes before every early return, so each way of failing leaves the collider null.
    ClearHitCollider(hitInfo);
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // Both reasons for giving up are tested before the ray is built, because unit holds a value
    // only after UnitDirection has returned true.
    if (manager == nullptr || !UnitDirection(direction, unit))
        return 0;
    RaycastHit hit;
    // The direction has unit length, so distance counts in world units: direction (0, 0, 5) with
    // distance 10 reaches 10 units and not 50.
    if (!manager->Raycast(Ray(origin, unit), distance, hit, layerMask))
        return 0;
    // hitInfo is filled only after a hit; until then the native result stays in the local record.
    StoreHit(hit, hitInfo);
    return 1;
}

ManagedBoolResult Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius,
                                                             const Vector3f& direction, MonoRaycastHit& hitInfo, float distance,
                                                             int layerMask)
{
    // Follows the same order as the single raycast: clear, check, cast, store. The two end points
    // and the radius go to the manager as given.
    ClearHitCollider(hitInfo);
    Vector3f unit;
    PhysicsManager* manager = Manager();
    if (manager == nullptr || !UnitDirection(direction, unit))
        return 0;
    RaycastHit hit;
    if (!manager->CapsuleCast(point1, point2, radius, unit, distance, hit, layerMask))
        return 0;
    StoreHit(hit, hitInfo);
    return 1;
}

ManagedBoolResult Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask)
{
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // The order of the operands matters: the manager is tested before it is used, and
    // UnitDirection fills unit before RaycastTest reads it. No hit record is built, so this is the
    // call for a plain yes or no.
    return ToManagedBool(manager != nullptr && UnitDirection(direction, unit) && manager->RaycastTest(Ray(origin, unit), distance, layerMask));
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask)
{
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // A missing manager and a direction too short to use look the same to the script: an array
    // with no hits.
    if (manager == nullptr || !UnitDirection(direction, unit))
        return EmptyHits();
    return ToManagedHits(manager->RaycastAll(Ray(origin, unit), distance, layerMask));
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_OverlapSphere(const Vector3f& position, float radius, int layerMask)
{
    PhysicsManager* manager = Manager();
    // Looked up before the manager is tested, since the empty answer needs the element class as
    // well.
    ScriptingClassPtr colliderClass = CommonClass(kCommonCollider);
    if (manager == nullptr)
        return CreateManagedArray(colliderClass, 0);
    // Bound by reference, so the list may belong to the manager. It is used up here before any
    // further query is made.
    const std::vector<Collider*>& colliders = manager->OverlapSphere(position, radius, layerMask);
    ScriptingArrayPtr array = CreateManagedArray(colliderClass, colliders.size());
    // Elements are references to collider objects and not structs, so each one is stored through
    // SetScriptingArrayObject instead of being written into raw array memory as the hits are.
    for (size_t i = 0; i < colliders.size(); ++i)
        SetScriptingArrayObject(array, i, GetManagedWrapper(colliders[i]));
    return array;
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                             const Vector3f& direction, float distance, int layerMask)
{
    Vector3f unit;
    PhysicsManager* manager = Manager();
    // unit is read only past this point, where it is known to be filled.
    if (manager == nullptr || !UnitDirection(direction, unit))
        return EmptyHits();
    return ToManagedHits(manager->CapsuleCastAll(point1, point2, radius, unit, distance, layerMask));
}

ManagedBoolResult Physics_CUSTOM_INTERNAL_CALL_CheckSphere(const Vector3f& position, float radius, int layerMask)
{
    PhysicsManager* manager = Manager();
    // Without a manager the sphere counts as touching nothing. No direction is involved, so the
    // only early way out is the missing manager.
    return ToManagedBool(manager != nullptr && manager->CheckSphere(position, radius, layerMask));
}

ManagedBoolResult Physics_CUSTOM_INTERNAL_CALL_CheckCapsule(const Vector3f& start, const Vector3f& end, float radius, int layerMask)
{
    PhysicsManager* manager = Manager();
    return ToManagedBool(manager != nullptr && manager->CheckCapsule(start, end, radius, layerMask));
}

float Physics_Get_Custom_PropPenetrationPenaltyForce() { return 0.0f; }
void Physics_Set_Custom_PropPenetrationPenaltyForce(float) {}

void Physics_CUSTOM_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, ManagedBoolArgument ignore)
{
    // Both colliders are resolved before the manager is looked at, so a null one raises its
    // exception even when there is no manager.
    Collider& a = ScriptingObjectToReference<Collider>(collider1);
    Collider& b = ScriptingObjectToReference<Collider>(collider2);
    if (PhysicsManager* manager = Manager())
        manager->IgnoreCollision(a, b, IsManagedTrue(ignore));
}

void Physics_CUSTOM_IgnoreLayerCollision(int layer1, int layer2, ManagedBoolArgument ignore)
{
    // The layer numbers are passed on unchecked; this layer sets no range for them.
    if (PhysicsManager* manager = Manager())
        manager->IgnoreLayerCollision(layer1, layer2, IsManagedTrue(ignore));
}

ManagedBoolResult Physics_CUSTOM_GetIgnoreLayerCollision(int layer1, int layer2)
{
    PhysicsManager* manager = Manager();
    // Without a manager no pair of layers is reported as ignored.
    return ToManagedBool(manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2));
}

// ---- RaycastHit ----

void RaycastHit_CUSTOM_INTERNAL_CALL_CalculateRaycastTexCoord(Vector2f& value, ScriptingObjectPtr collider, const Vector2f& uv,
                                                             const Vector3f& point, int face, int texCoordSet)
{
    // The collider is converted to a pointer and not to a reference as receivers are, so
    // CalculateRaycastTexCoord also has to deal with a missing one. The cast of face undoes the
    // one made in StoreHit.
    value = CalculateRaycastTexCoord(ScriptingObjectToObject<Collider>(collider), uv, point, uint32_t(face), texCoordSet);
}

// ---- Rigidbody ----

Rigidbody& Body(ScriptingObjectPtr self) { return ScriptingObjectToReference<Rigidbody>(self); }

// Vectors and quaternions cross by reference both ways, so their getters fill an out parameter,
// while floats, ints and bools are returned. The velocity setters do no finiteness test in this
// layer; the setters that do one go through AcceptBodyValues.
void Rigidbody_CUSTOM_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f& value) { value = Body(self).GetVelocity(); }
void Rigidbody_CUSTOM_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f& value) { Body(self).SetVelocity(value); }
void Rigidbody_CUSTOM_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f& value) { value = Body(self).GetAngularVelocity(); }
void Rigidbody_CUSTOM_INTERNAL_set_angularVelocity(ScriptingObjectPtr self, const Vector3f& value) { Body(self).SetAngularVelocity(value); }
float Rigidbody_Get_Custom_PropDrag(ScriptingObjectPtr self) { return Body(self).GetDrag(); }
// The body stores mass and drags before the kit sees them, and builds its actor from the stored
// fields when it is made again: a value that is not finite is refused here.
bool AcceptBodyValues(Rigidbody& body, const char* what, std::initializer_list<float> values)
{
    // Adds the body's instance ID, so that the warning points at the object whose value was
    // refused.
    return AcceptFiniteScriptValues(what, values, body.GetInstanceID());
}

void Rigidbody_Set_Custom_PropDrag(ScriptingObjectPtr self, float value)
{
    // The receiver comes first: a destroyed body raises its exception whatever the value is.
    Rigidbody& body = Body(self);
    if (AcceptBodyValues(body, "Rigidbody.drag", {value}))
        body.SetDrag(value);
}
float Rigidbody_Get_Custom_PropAngularDrag(ScriptingObjectPtr self) { return Body(self).GetAngularDrag(); }
void Rigidbody_Set_Custom_PropAngularDrag(ScriptingObjectPtr self, float value)
{
    // Same order as for the drag: resolve, test, store. A refused value leaves the old one in the
    // body.
    Rigidbody& body = Body(self);
    if (AcceptBodyValues(body, "Rigidbody.angularDrag", {value}))
        body.SetAngularDrag(value);
}
float Rigidbody_Get_Custom_PropMass(ScriptingObjectPtr self) { return Body(self).GetMass(); }
void Rigidbody_Set_Custom_PropMass(ScriptingObjectPtr self, float value)
{
    Rigidbody& body = Body(self);
    // This has to precede the comparison with kKitMaxMass. NaN is not greater than anything and
    // would slip past it, and infinity would be reported as too heavy instead of not finite.
    if (!AcceptBodyValues(body, "Rigidbody.mass", {value}))
        return;
    // Above the masses the kit takes the setter says so itself (the kit's refusal would name its
    // mass distribution, not the mass); below them the kit refuses with its own error.
    if (value > kKitMaxMass)
    {
        // Reported as an error on the body and not as a warning, and the old mass stays in force.
        // A mass of exactly kKitMaxMass is still accepted.
        ErrorStringObject(Format("Rigidbody.mass: a mass of %g is above %g, the most whose contacts with static colliders "
                                 "hold (a heavier body falls through them); the mass is ignored.", value, kKitMaxMass).c_str(),
                          body.GetInstanceID());
        return;
    }
    body.SetMass(value);
}
void Rigidbody_CUSTOM_INTERNAL_CALL_SetDensity(ScriptingObjectPtr self, float density) { Body(self).SetDensity(density); }
ManagedBoolResult Rigidbody_Get_Custom_PropUseGravity(ScriptingObjectPtr self) { return ToManagedBool(Body(self).GetUseGravity()); }
void Rigidbody_Set_Custom_PropUseGravity(ScriptingObjectPtr self, ManagedBoolArgument value) { Body(self).SetUseGravity(IsManagedTrue(value)); }
ManagedBoolResult Rigidbody_Get_Custom_PropIsKinematic(ScriptingObjectPtr self) { return ToManagedBool(Body(self).GetIsKinematic()); }
void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, ManagedBoolArgument value) { Body(self).SetIsKinematic(IsManagedTrue(value)); }
ManagedBoolResult Rigidbody_Get_Custom_PropFreezeRotation(ScriptingObjectPtr self) { return ToManagedBool(Body(self).GetFreezeRotation()); }
void Rigidbody_Set_Custom_PropFreezeRotation(ScriptingObjectPtr self, ManagedBoolArgument value) { Body(self).SetFreezeRotation(IsManagedTrue(value)); }
int Rigidbody_Get_Custom_PropConstraints(ScriptingObjectPtr self) { return Body(self).GetConstraints(); }
void Rigidbody_Set_Custom_PropConstraints(ScriptingObjectPtr self, int value) { Body(self).SetConstraints(value); }
int Rigidbody_Get_Custom_PropCollisionDetectionMode(ScriptingObjectPtr self) { return Body(self).GetCollisionDetectionMode(); }
void Rigidbody_Set_Custom_PropCollisionDetectionMode(ScriptingObjectPtr self, int value) { Body(self).SetCollisionDetectionMode(value); }
// The force and torque calls hand the mode on as a plain int; its meaning and its valid range are
// left to the body.
void Rigidbody_CUSTOM_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f& force, int mode) { Body(self).AddForce(force, mode); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector3f& force, int mode) { Body(self).AddRelativeForce(force, mode); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddTorque(ScriptingObjectPtr self, const Vector3f& torque, int mode) { Body(self).AddTorque(torque, mode); }
void Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeTorque(ScriptingObjectPtr self, const Vector3f& torque, int mode) { Body(self).AddRelativeTorque(torque, mode); }

void Rigidbody_CUSTOM_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f& force, const Vector3f& position, int mode)
{
    Body(self).AddForceAtPosition(force, position, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f& position, float radius,
                                                     float upwardsModifier, int mode)
{
    // Force, radius and the upwards modifier are forwarded as they come, with no test in this
    // layer.
    Body(self).AddExplosionForce(force, position, radius, upwardsModifier, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f& position, Vector3f& value)
{
    // Gives the out parameter a defined value in case the body leaves it unwritten.
    value = Vector3f(0.0f, 0.0f, 0.0f);
    // The native call also reports a squared distance. The managed signature has no place for it,
    // so it is dropped.
    float sqrDistance;
    Body(self).ClosestPointOnBounds(position, value, sqrDistance);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector3f& point, Vector3f& value)
{
    value = Body(self).GetRelativePointVelocity(point);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f& point, Vector3f& value)
{
    value = Body(self).GetPointVelocity(point);
}

void Rigidbody_CUSTOM_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector3f& value) { value = Body(self).GetCenterOfMass(); }
// These three end the automatic mass distribution: a refused value leaves it as it was.
void Rigidbody_CUSTOM_INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector3f& value)
{
    Rigidbody& body = Body(self);
    // The three components are judged together, so a vector with one bad value changes nothing and
    // the body never gets half of a new centre.
    if (AcceptBodyValues(body, "Rigidbody.centerOfMass", {value.x, value.y, value.z}))
        body.SetCenterOfMass(value);
}
void Rigidbody_CUSTOM_INTERNAL_get_worldCenterOfMass(ScriptingObjectPtr self, Vector3f& value) { value = Body(self).GetWorldCenterOfMass(); }
void Rigidbody_CUSTOM_INTERNAL_get_inertiaTensorRotation(ScriptingObjectPtr self, Quaternionf& value) { value = Body(self).GetInertiaTensorRotation(); }
void Rigidbody_CUSTOM_INTERNAL_set_inertiaTensorRotation(ScriptingObjectPtr self, const Quaternionf& value)
{
    Rigidbody& body = Body(self);
    // All four components must be finite, or the old rotation stays.
    if (AcceptBodyValues(body, "Rigidbody.inertiaTensorRotation", {value.x, value.y, value.z, value.w}))
        body.SetInertiaTensorRotation(value);
}
void Rigidbody_CUSTOM_INTERNAL_get_inertiaTensor(ScriptingObjectPtr self, Vector3f& value) { value = Body(self).GetInertiaTensor(); }
void Rigidbody_CUSTOM_INTERNAL_set_inertiaTensor(ScriptingObjectPtr self, const Vector3f& value)
{
    Rigidbody& body = Body(self);
    // A refused tensor must not reach the setter at all, since the mere call would end the
    // automatic distribution.
    if (AcceptBodyValues(body, "Rigidbody.inertiaTensor", {value.x, value.y, value.z}))
        body.SetInertiaTensor(value);
}
ManagedBoolResult Rigidbody_Get_Custom_PropDetectCollisions(ScriptingObjectPtr self) { return ToManagedBool(Body(self).GetDetectCollisions()); }
void Rigidbody_Set_Custom_PropDetectCollisions(ScriptingObjectPtr self, ManagedBoolArgument value) { Body(self).SetDetectCollisions(IsManagedTrue(value)); }
ManagedBoolResult Rigidbody_Get_Custom_PropUseConeFriction(ScriptingObjectPtr self) { return ToManagedBool(Body(self).GetUseConeFriction()); }
void Rigidbody_Set_Custom_PropUseConeFriction(ScriptingObjectPtr self, ManagedBoolArgument value) { Body(self).SetUseConeFriction(IsManagedTrue(value)); }
void Rigidbody_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f& value) { value = Body(self).GetPosition(); }
void Rigidbody_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f& value) { Body(self).SetPosition(value); }
void Rigidbody_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf& value) { value = Body(self).GetRotation(); }
// This setter and MoveRotation below both pass through UnitRotation, so a rotation that has
// drifted to (0, 0, 0, 1.01) arrives as (0, 0, 0, 1). A new call that hands a body a script's
// rotation should do the same.
void Rigidbody_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf& value) { Body(self).SetRotation(UnitRotation(value)); }
void Rigidbody_CUSTOM_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f& position) { Body(self).MovePosition(position); }
void Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf& rotation) { Body(self).MoveRotation(UnitRotation(rotation)); }
int Rigidbody_Get_Custom_PropInterpolation(ScriptingObjectPtr self) { return Body(self).GetInterpolation(); }
void Rigidbody_Set_Custom_PropInterpolation(ScriptingObjectPtr self, int value) { Body(self).SetInterpolation(value); }
void Rigidbody_CUSTOM_INTERNAL_CALL_Sleep(ScriptingObjectPtr self) { Body(self).Sleep(); }
ManagedBoolResult Rigidbody_CUSTOM_INTERNAL_CALL_IsSleeping(ScriptingObjectPtr self) { return ToManagedBool(Body(self).IsSleeping()); }
void Rigidbody_CUSTOM_INTERNAL_CALL_WakeUp(ScriptingObjectPtr self) { Body(self).WakeUp(); }
int Rigidbody_Get_Custom_PropSolverIterationCount(ScriptingObjectPtr self) { return Body(self).GetSolverIterationCount(); }
void Rigidbody_Set_Custom_PropSolverIterationCount(ScriptingObjectPtr self, int value) { Body(self).SetSolverIterationCount(value); }
float Rigidbody_Get_Custom_PropSleepVelocity(ScriptingObjectPtr self) { return Body(self).GetSleepVelocity(); }
// The kit keeps its threshold for a speed that is not finite without a word: said here.
void Rigidbody_Set_Custom_PropSleepVelocity(ScriptingObjectPtr self, float value)
{
    Rigidbody& body = Body(self);
    // Only finiteness is judged for a body's sleep speeds; the test for an overflowing square
    // belongs to the global settings in Physics_SetSquared.
    if (AcceptBodyValues(body, "Rigidbody.sleepVelocity", {value}))
        body.SetSleepVelocity(value);
}
float Rigidbody_Get_Custom_PropSleepAngularVelocity(ScriptingObjectPtr self) { return Body(self).GetSleepAngularVelocity(); }
void Rigidbody_Set_Custom_PropSleepAngularVelocity(ScriptingObjectPtr self, float value)
{
    Rigidbody& body = Body(self);
    // Refused in the same way as the linear sleep speed, with the property's own name in the
    // warning.
    if (AcceptBodyValues(body, "Rigidbody.sleepAngularVelocity", {value}))
        body.SetSleepAngularVelocity(value);
}
float Rigidbody_Get_Custom_PropMaxAngularVelocity(ScriptingObjectPtr self) { return Body(self).GetMaxAngularVelocity(); }
void Rigidbody_Set_Custom_PropMaxAngularVelocity(ScriptingObjectPtr self, float value) { Body(self).SetMaxAngularVelocity(value); }

// A too-short direction answers before the instance is even looked at.
ManagedBoolResult Rigidbody_CUSTOM_INTERNAL_CALL_SweepTest(ScriptingObjectPtr self, const Vector3f& direction, MonoRaycastHit& hitInfo, float distance)
{
    // Comes first, so that the collider is null on both ways of returning 0.
    ClearHitCollider(hitInfo);
    Vector3f unit;
    if (!UnitDirection(direction, unit))
        return 0;
    RaycastHit hit;
    // The receiver is resolved only here. This differs from most calls on a body, which raise for
    // a missing one before they look at their arguments.
    if (!Body(self).SweepTest(unit, distance, hit))
        return 0;
    StoreHit(hit, hitInfo);
    return 1;
}

ScriptingArrayPtr Rigidbody_CUSTOM_INTERNAL_CALL_SweepTestAll(ScriptingObjectPtr self, const Vector3f& direction, float distance)
{
    Vector3f unit;
    // As in SweepTest, the direction is judged first: a destroyed body with a direction too short
    // to use gives an empty array and no exception.
    if (!UnitDirection(direction, unit))
        return EmptyHits();
    return ToManagedHits(Body(self).SweepTestAll(unit, distance));
}

// ---- ConstantForce ----

template<Vector3f ConstantForce::*Field>
void ConstantForce_Get(ScriptingObjectPtr self, Vector3f& value)
{
    // Field is a pointer to a data member, so the vector is read directly from the component with
    // no accessor in between.
    value = ScriptingObjectToReference<ConstantForce>(self).*Field;
}

// One template stores any of the four vectors. Since it writes the member directly, no other code
// of the component runs on a change, and the new value is simply there for the next reader.
template<Vector3f ConstantForce::*Field>
void ConstantForce_Set(ScriptingObjectPtr self, const Vector3f& value)
{
    // Applied at every fixed step: a vector that is not finite would be refused by the kit at each.
    ConstantForce& constantForce = ScriptingObjectToReference<ConstantForce>(self);
    // The warning names only the class, because the template does not know which of the four
    // vectors it serves. On a refusal the old vector stays whole.
    if (AcceptFiniteScriptValues("ConstantForce", {value.x, value.y, value.z}, constantForce.GetInstanceID()))
        constantForce.*Field = value;
}

// ---- Collider ----

Collider& Shape(ScriptingObjectPtr self) { return ScriptingObjectToReference<Collider>(self); }

ManagedBoolResult Collider_Get_Custom_PropEnabled(ScriptingObjectPtr self) { return ToManagedBool(Shape(self).GetEnabled()); }
void Collider_Set_Custom_PropEnabled(ScriptingObjectPtr self, ManagedBoolArgument value) { Shape(self).SetEnabled(IsManagedTrue(value)); }
ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self) { return GetManagedWrapper(Shape(self).GetAttachedRigidbody()); }
ManagedBoolResult Collider_Get_Custom_PropIsTrigger(ScriptingObjectPtr self) { return ToManagedBool(Shape(self).GetIsTrigger()); }
void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, ManagedBoolArgument value) { Shape(self).SetIsTrigger(IsManagedTrue(value)); }

// The first read gives the collider a copy of its own, which it then uses.
ScriptingObjectPtr Collider_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    Collider& collider = Shape(self);
    // The reference is resolved to the material now in use, which may be one that other colliders
    // use too.
    PhysicMaterial* shared = collider.GetMaterial().Deref();
    PhysicMaterial* own = PhysicMaterial::InstanceForCollider(shared, &collider);
    // The collider is touched only when a new copy was made. On later reads the collider's
    // material is already its own, the two pointers are equal and the material is not set again.
    if (own != shared)
        collider.SetMaterial(PPtr<PhysicMaterial>(own));
    return GetManagedWrapper(own);
}

// A destroyed material's instance ID is kept too: the shape then uses kit material 0.
void Collider_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // Setting never makes a copy: the collider refers to the very material it was given. Both the
    // material and the sharedMaterial setters lead here; the two properties differ only in how
    // they are read.
    Shape(self).SetMaterial(PPtr<PhysicMaterial>::FromInstanceID(GetInstanceIDFromManagedObject(material)));
}

// Unlike the material getter this makes no copy, so a change made through the result reaches every
// collider that uses the same material.
ScriptingObjectPtr Collider_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self) { return GetManagedWrapper(Shape(self).GetMaterial().Deref()); }

void Collider_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f& position, Vector3f& value)
{
    // As for the rigidbody, the result starts at zero and the squared distance is thrown away.
    value = Vector3f(0.0f, 0.0f, 0.0f);
    float sqrDistance;
    Shape(self).ClosestPointOnBounds(position, value, sqrDistance);
}

void Collider_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB& value) { value = Shape(self).GetBounds(); }

ManagedBoolResult Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr collider, const Ray& ray, MonoRaycastHit& hitInfo, float distance)
{
    // Cleared before the receiver is resolved, so the old collider is gone even when the call ends
    // in an exception.
    ClearHitCollider(hitInfo);
    RaycastHit hit;
    // The ray is used as the script gave it, with no pass through UnitDirection, and the manager
    // is not involved: only this one collider is tested.
    if (!Shape(collider).Raycast(ray, distance, hit))
        return 0;
    StoreHit(hit, hitInfo);
    // Must follow StoreHit, which has just written the wrapper of the collider in the native hit.
    // Replacing it makes hitInfo.collider the same managed object the script made the call on.
    StoreManagedReference(&hitInfo.collider, collider);
    return 1;
}

// The names are matched as text against the managed declarations. Bindings with an INTERNAL_
// prefix take or return structs by reference, so a changed managed signature may need both a new
// name and a new function here.
const InternalCall kPhysicsBindings[] = {
    {"IlvarEngine.Physics::INTERNAL_get_gravity", Entry<&Physics_CUSTOM_INTERNAL_get_gravity>()},
    {"IlvarEngine.Physics::INTERNAL_set_gravity", Entry<&Physics_CUSTOM_INTERNAL_set_gravity>()},
    {"IlvarEngine.Physics::get_minPenetrationForPenalty", Entry<&Physics_Get_Custom_PropMinPenetrationForPenalty>()},
    {"IlvarEngine.Physics::set_minPenetrationForPenalty", Entry<&Physics_Set_Custom_PropMinPenetrationForPenalty>()},
    {"IlvarEngine.Physics::get_bounceThreshold", Entry<&Physics_Get_Custom_PropBounceThreshold>()},
    {"IlvarEngine.Physics::set_bounceThreshold", Entry<&Physics_Set_Custom_PropBounceThreshold>()},
    {"IlvarEngine.Physics::get_sleepVelocity", Entry<&Physics_Get_Custom_PropSleepVelocity>()},
    {"IlvarEngine.Physics::set_sleepVelocity", Entry<&Physics_Set_Custom_PropSleepVelocity>()},
    {"IlvarEngine.Physics::get_sleepAngularVelocity", Entry<&Physics_Get_Custom_PropSleepAngularVelocity>()},
    {"IlvarEngine.Physics::set_sleepAngularVelocity", Entry<&Physics_Set_Custom_PropSleepAngularVelocity>()},
    {"IlvarEngine.Physics::get_maxAngularVelocity", Entry<&Physics_Get_Custom_PropMaxAngularVelocity>()},
    {"IlvarEngine.Physics::set_maxAngularVelocity", Entry<&Physics_Set_Custom_PropMaxAngularVelocity>()},
    {"IlvarEngine.Physics::get_solverIterationCount", Entry<&Physics_Get_Custom_PropSolverIterationCount>()},
    {"IlvarEngine.Physics::set_solverIterationCount", Entry<&Physics_Set_Custom_PropSolverIterationCount>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_Internal_Raycast", Entry<&Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast", Entry<&Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", Entry<&Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_RaycastAll", Entry<&Physics_CUSTOM_INTERNAL_CALL_RaycastAll>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_OverlapSphere", Entry<&Physics_CUSTOM_INTERNAL_CALL_OverlapSphere>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_CapsuleCastAll", Entry<&Physics_CUSTOM_INTERNAL_CALL_CapsuleCastAll>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_CheckSphere", Entry<&Physics_CUSTOM_INTERNAL_CALL_CheckSphere>()},
    {"IlvarEngine.Physics::INTERNAL_CALL_CheckCapsule", Entry<&Physics_CUSTOM_INTERNAL_CALL_CheckCapsule>()},
    {"IlvarEngine.Physics::get_penetrationPenaltyForce", Entry<&Physics_Get_Custom_PropPenetrationPenaltyForce>()},
    {"IlvarEngine.Physics::set_penetrationPenaltyForce", Entry<&Physics_Set_Custom_PropPenetrationPenaltyForce>()},
    {"IlvarEngine.Physics::IgnoreCollision", Entry<&Physics_CUSTOM_IgnoreCollision>()},
    {"IlvarEngine.Physics::IgnoreLayerCollision", Entry<&Physics_CUSTOM_IgnoreLayerCollision>()},
    {"IlvarEngine.Physics::GetIgnoreLayerCollision", Entry<&Physics_CUSTOM_GetIgnoreLayerCollision>()},
};

// A table with a single row: the other members of a hit are plain fields that StoreHit fills, so
// only the texture coordinate needs a native call.
const InternalCall kRaycastHitBindings[] = {
    {"IlvarEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord", Entry<&RaycastHit_CUSTOM_INTERNAL_CALL_CalculateRaycastTexCoord>()},
};

// Getter and setter rows stand in pairs, and many share a signature, so a row that points at the
// neighbouring property would compile and go unnoticed. The world centre of mass has a getter
// only, because it follows from other values.
const InternalCall kRigidbodyBindings[] = {
    {"IlvarEngine.Rigidbody::INTERNAL_get_velocity", Entry<&Rigidbody_CUSTOM_INTERNAL_get_velocity>()},
    {"IlvarEngine.Rigidbody::INTERNAL_set_velocity", Entry<&Rigidbody_CUSTOM_INTERNAL_set_velocity>()},
    {"IlvarEngine.Rigidbody::INTERNAL_get_angularVelocity", Entry<&Rigidbody_CUSTOM_INTERNAL_get_angularVelocity>()},
    {"IlvarEngine.Rigidbody::INTERNAL_set_angularVelocity", Entry<&Rigidbody_CUSTOM_INTERNAL_set_angularVelocity>()},
    {"IlvarEngine.Rigidbody::get_drag", Entry<&Rigidbody_Get_Custom_PropDrag>()},
    {"IlvarEngine.Rigidbody::set_drag", Entry<&Rigidbody_Set_Custom_PropDrag>()},
    {"IlvarEngine.Rigidbody::get_angularDrag", Entry<&Rigidbody_Get_Custom_PropAngularDrag>()},
    {"IlvarEngine.Rigidbody::set_angularDrag", Entry<&Rigidbody_Set_Custom_PropAngularDrag>()},
    {"IlvarEngine.Rigidbody::get_mass", Entry<&Rigidbody_Get_Custom_PropMass>()},
    {"IlvarEngine.Rigidbody::set_mass", Entry<&Rigidbody_Set_Custom_PropMass>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_SetDensity", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_SetDensity>()},
    {"IlvarEngine.Rigidbody::get_useGravity", Entry<&Rigidbody_Get_Custom_PropUseGravity>()},
    {"IlvarEngine.Rigidbody::set_useGravity", Entry<&Rigidbody_Set_Custom_PropUseGravity>()},
    {"IlvarEngine.Rigidbody::get_isKinematic", Entry<&Rigidbody_Get_Custom_PropIsKinematic>()},
    {"IlvarEngine.Rigidbody::set_isKinematic", Entry<&Rigidbody_Set_Custom_PropIsKinematic>()},
    {"IlvarEngine.Rigidbody::get_freezeRotation", Entry<&Rigidbody_Get_Custom_PropFreezeRotation>()},
    {"IlvarEngine.Rigidbody::set_freezeRotation", Entry<&Rigidbody_Set_Custom_PropFreezeRotation>()},
    {"IlvarEngine.Rigidbody::get_constraints", Entry<&Rigidbody_Get_Custom_PropConstraints>()},
    {"IlvarEngine.Rigidbody::set_constraints", Entry<&Rigidbody_Set_Custom_PropConstraints>()},
    {"IlvarEngine.Rigidbody::get_collisionDetectionMode", Entry<&Rigidbody_Get_Custom_PropCollisionDetectionMode>()},
    {"IlvarEngine.Rigidbody::set_collisionDetectionMode", Entry<&Rigidbody_Set_Custom_PropCollisionDetectionMode>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_AddForce", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_AddForce>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeForce>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_AddTorque", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_AddTorque>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeTorque>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_AddForceAtPosition>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_AddExplosionForce>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_GetRelativePointVelocity>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_GetPointVelocity>()},
    {"IlvarEngine.Rigidbody::INTERNAL_get_centerOfMass", Entry<&Rigidbody_CUSTOM_INTERNAL_get_centerOfMass>()},
    {"IlvarEngine.Rigidbody::INTERNAL_set_centerOfMass", Entry<&Rigidbody_CUSTOM_INTERNAL_set_centerOfMass>()},
    {"IlvarEngine.Rigidbody::INTERNAL_get_worldCenterOfMass", Entry<&Rigidbody_CUSTOM_INTERNAL_get_worldCenterOfMass>()},
    {"IlvarEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation", Entry<&Rigidbody_CUSTOM_INTERNAL_get_inertiaTensorRotation>()},
    {"IlvarEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation", Entry<&Rigidbody_CUSTOM_INTERNAL_set_inertiaTensorRotation>()},
    {"IlvarEngine.Rigidbody::INTERNAL_get_inertiaTensor", Entry<&Rigidbody_CUSTOM_INTERNAL_get_inertiaTensor>()},
    {"IlvarEngine.Rigidbody::INTERNAL_set_inertiaTensor", Entry<&Rigidbody_CUSTOM_INTERNAL_set_inertiaTensor>()},
    {"IlvarEngine.Rigidbody::get_detectCollisions", Entry<&Rigidbody_Get_Custom_PropDetectCollisions>()},
    {"IlvarEngine.Rigidbody::set_detectCollisions", Entry<&Rigidbody_Set_Custom_PropDetectCollisions>()},
    {"IlvarEngine.Rigidbody::get_useConeFriction", Entry<&Rigidbody_Get_Custom_PropUseConeFriction>()},
    {"IlvarEngine.Rigidbody::set_useConeFriction", Entry<&Rigidbody_Set_Custom_PropUseConeFriction>()},
    {"IlvarEngine.Rigidbody::INTERNAL_get_position", Entry<&Rigidbody_CUSTOM_INTERNAL_get_position>()},
    {"IlvarEngine.Rigidbody::INTERNAL_set_position", Entry<&Rigidbody_CUSTOM_INTERNAL_set_position>()},
    {"IlvarEngine.Rigidbody::INTERNAL_get_rotation", Entry<&Rigidbody_CUSTOM_INTERNAL_get_rotation>()},
    {"IlvarEngine.Rigidbody::INTERNAL_set_rotation", Entry<&Rigidbody_CUSTOM_INTERNAL_set_rotation>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_MovePosition", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_MovePosition>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_MoveRotation", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation>()},
    {"IlvarEngine.Rigidbody::get_interpolation", Entry<&Rigidbody_Get_Custom_PropInterpolation>()},
    {"IlvarEngine.Rigidbody::set_interpolation", Entry<&Rigidbody_Set_Custom_PropInterpolation>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_Sleep", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_Sleep>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_IsSleeping", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_IsSleeping>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_WakeUp", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_WakeUp>()},
    {"IlvarEngine.Rigidbody::get_solverIterationCount", Entry<&Rigidbody_Get_Custom_PropSolverIterationCount>()},
    {"IlvarEngine.Rigidbody::set_solverIterationCount", Entry<&Rigidbody_Set_Custom_PropSolverIterationCount>()},
    {"IlvarEngine.Rigidbody::get_sleepVelocity", Entry<&Rigidbody_Get_Custom_PropSleepVelocity>()},
    {"IlvarEngine.Rigidbody::set_sleepVelocity", Entry<&Rigidbody_Set_Custom_PropSleepVelocity>()},
    {"IlvarEngine.Rigidbody::get_sleepAngularVelocity", Entry<&Rigidbody_Get_Custom_PropSleepAngularVelocity>()},
    {"IlvarEngine.Rigidbody::set_sleepAngularVelocity", Entry<&Rigidbody_Set_Custom_PropSleepAngularVelocity>()},
    {"IlvarEngine.Rigidbody::get_maxAngularVelocity", Entry<&Rigidbody_Get_Custom_PropMaxAngularVelocity>()},
    {"IlvarEngine.Rigidbody::set_maxAngularVelocity", Entry<&Rigidbody_Set_Custom_PropMaxAngularVelocity>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_SweepTest", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_SweepTest>()},
    {"IlvarEngine.Rigidbody::INTERNAL_CALL_SweepTestAll", Entry<&Rigidbody_CUSTOM_INTERNAL_CALL_SweepTestAll>()},
};

// The member pointers choose the vector, so the get row and the set row of a property must name
// the same member.
const InternalCall kConstantForceBindings[] = {
    {"IlvarEngine.ConstantForce::INTERNAL_get_force", Entry<&ConstantForce_Get<&ConstantForce::m_Force>>()},
    {"IlvarEngine.ConstantForce::INTERNAL_set_force", Entry<&ConstantForce_Set<&ConstantForce::m_Force>>()},
    {"IlvarEngine.ConstantForce::INTERNAL_get_relativeForce", Entry<&ConstantForce_Get<&ConstantForce::m_RelativeForce>>()},
    {"IlvarEngine.ConstantForce::INTERNAL_set_relativeForce", Entry<&ConstantForce_Set<&ConstantForce::m_RelativeForce>>()},
    {"IlvarEngine.ConstantForce::INTERNAL_get_torque", Entry<&ConstantForce_Get<&ConstantForce::m_Torque>>()},
    {"IlvarEngine.ConstantForce::INTERNAL_set_torque", Entry<&ConstantForce_Set<&ConstantForce::m_Torque>>()},
    {"IlvarEngine.ConstantForce::INTERNAL_get_relativeTorque", Entry<&ConstantForce_Get<&ConstantForce::m_RelativeTorque>>()},
    {"IlvarEngine.ConstantForce::INTERNAL_set_relativeTorque", Entry<&ConstantForce_Set<&ConstantForce::m_RelativeTorque>>()},
};

// set_material and set_sharedMaterial share one function on purpose, while their getters differ:
// the first may give the collider its own copy, the second does not.
const InternalCall kColliderBindings[] = {
    {"IlvarEngine.Collider::get_enabled", Entry<&Collider_Get_Custom_PropEnabled>()},
    {"IlvarEngine.Collider::set_enabled", Entry<&Collider_Set_Custom_PropEnabled>()},
    {"IlvarEngine.Collider::get_attachedRigidbody", Entry<&Collider_Get_Custom_PropAttachedRigidbody>()},
    {"IlvarEngine.Collider::get_isTrigger", Entry<&Collider_Get_Custom_PropIsTrigger>()},
    {"IlvarEngine.Collider::set_isTrigger", Entry<&Collider_Set_Custom_PropIsTrigger>()},
    {"IlvarEngine.Collider::get_material", Entry<&Collider_Get_Custom_PropMaterial>()},
    {"IlvarEngine.Collider::set_material", Entry<&Collider_Set_Custom_PropMaterial>()},
    {"IlvarEngine.Collider::get_sharedMaterial", Entry<&Collider_Get_Custom_PropSharedMaterial>()},
    {"IlvarEngine.Collider::set_sharedMaterial", Entry<&Collider_Set_Custom_PropMaterial>()},
    {"IlvarEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds", Entry<&Collider_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds>()},
    {"IlvarEngine.Collider::INTERNAL_get_bounds", Entry<&Collider_CUSTOM_INTERNAL_get_bounds>()},
    {"IlvarEngine.Collider::INTERNAL_CALL_Internal_Raycast", Entry<&Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast>()},
};
} // namespace PhysicsBindings
} // namespace

// The arrays have static lifetime, and their length is taken from the array type, so a row added
// above needs no count changed here.
InternalCallTable GetPhysicsBindings() { return InternalCallTable(PhysicsBindings::kPhysicsBindings); }
InternalCallTable GetRaycastHitBindings() { return InternalCallTable(PhysicsBindings::kRaycastHitBindings); }
InternalCallTable GetRigidbodyBindings() { return InternalCallTable(PhysicsBindings::kRigidbodyBindings); }
InternalCallTable GetConstantForceBindings() { return InternalCallTable(PhysicsBindings::kConstantForceBindings); }
InternalCallTable GetColliderBindings() { return InternalCallTable(PhysicsBindings::kColliderBindings); }

// Builds the managed Collision for one contact record, seen from the receiver's side. It first
// gathers the native data, then creates the object, and then fills its fields and its contact
// array. Returns null when the object cannot be created.
ScriptingObjectPtr CreateManagedCollision(const ContactRecord& record)
{
    Collision collision;
    // The native collision is completed before any managed object exists, so the steps below only
    // copy.
    GetCollisionOfReceiver(record, collision);
    ScriptingObjectPtr managed = CreateManagedObject(GetScriptingManager().GetCommonClass(kCommonCollision));
    // Tested before the fields are addressed, as the address below is worked out from this
    // pointer.
    if (managed == nullptr)
        return nullptr;
    // A managed object starts with a header, and the struct describes only what follows it. The
    // rigidbody at offset 16 therefore lies at kManagedObjectHeaderSize + 16 from the start of the
    // object.
    MonoCollisionFields& fields = *reinterpret_cast<MonoCollisionFields*>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize);
    fields.relativeVelocity = collision.relativeVelocity;
    StoreManagedReference(&fields.rigidbody, GetManagedWrapper(collision.rigidbody));
    StoreManagedReference(&fields.collider, GetManagedWrapper(collision.collider));
    // The array is made even for a collision with no contacts, so a script finds an array of
    // length 0 and not null.
    ScriptingArrayPtr contacts = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonContactPoint), collision.contacts.size());
    // With no contacts there are no elements to write, so the start of the empty array is not
    // asked for.
    if (!collision.contacts.empty())
    {
        // Contact points are structs on the managed side, so they are written in place; the size
        // passed is the stride that the assertion at the top pins to 40 bytes.
        MonoContactPoint* elements = static_cast<MonoContactPoint*>(GetScriptingArrayStart(contacts, sizeof(MonoContactPoint)));
        for (size_t i = 0; i < collision.contacts.size(); ++i)
        {
            const ContactPoint& contact = collision.contacts[i];
            elements[i].point = contact.point;
            elements[i].normal = contact.normal;
            // Plain vectors are assigned directly, but the collider references go through
            // StoreManagedReference, as references do wherever this code writes into managed
            // memory itself.
            StoreManagedReference(&elements[i].thisCollider, GetManagedWrapper(contact.thisCollider));
            StoreManagedReference(&elements[i].otherCollider, GetManagedWrapper(contact.otherCollider));
        }
    }
    // Linked once it is filled, so the collision never refers to a half-written array. The cast is
    // needed because the array is stored as an ordinary object reference.
    StoreManagedReference(&fields.contacts, reinterpret_cast<ScriptingObjectPtr>(contacts));
    return managed;
}
