/*
 * Connects the script properties and calls of the collider classes and the character controller to
 * their native methods. Each table row pairs a managed method name with an entry address; the
 * function behind it gets the receiver's wrapper, resolves it with Self and forwards to the native
 * object. Plain vectors and numbers share the templates, while booleans, structs and object
 * references have functions of their own that convert or copy them. One function at the end works
 * the other way and builds the managed hit object for a script callback.
 */
#include "Runtime/ExportGenerated/ColliderKindBindings.h"

#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>

// Managed code shares this layout, so a moved field must stop the build. Four vectors of 12 bytes
// put force at 48, the slips follow at 52 and 56, and the data ends at 60; the 8-byte reference
// needs alignment to 8, so it starts at 64 and the record takes 72 bytes.
static_assert(sizeof(MonoWheelHit) == 72 && offsetof(MonoWheelHit, force) == 48 && offsetof(MonoWheelHit, sidewaysSlip) == 56 &&
              offsetof(MonoWheelHit, collider) == 64);
// Two 8-byte references come first, so point starts at 16, normal at 28, moveDirection at 40,
// moveLength at 52 and push at 56. CreateManagedControllerColliderHit writes into a live object by
// these offsets.
static_assert(offsetof(MonoControllerColliderHitFields, collider) == 8 && offsetof(MonoControllerColliderHitFields, point) == 16 &&
              offsetof(MonoControllerColliderHitFields, moveLength) == 52 && offsetof(MonoControllerColliderHitFields, push) == 56);

namespace
{
namespace ColliderKindBindings
{
// Every row in this file takes its address through here, so the kind of entry is chosen in one
// place. The const void* result drops the signature: the compiler cannot tell whether a function
// fits the managed name beside it.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// T has to be spelled out, as it cannot be deduced from the wrapper. The functions below resolve
// the receiver before they write an output, so a failed lookup leaves the caller's value as it
// was.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<T>(self);
}

// A Vector3 property of stored value `Get` and setter `Set`.
template<class T, const Vector3f& (T::*Get)() const>
void GetVector(ScriptingObjectPtr self, Vector3f& value)
{
    // The getter returns a reference to a vector, and the assignment copies it into the caller's
    // memory, so a script that edits its copy does not change the object.
    value = (Self<T>(self).*Get)();
}
template<class T, void (T::*Set)(const Vector3f&)>
void SetVector(ScriptingObjectPtr self, const Vector3f& value)
{
    (Self<T>(self).*Set)(value);
}
template<class T, class V, V (T::*Get)() const>
V GetValue(ScriptingObjectPtr self)
{
    return (Self<T>(self).*Get)();
}
// V is named in each table row, and the setter must take exactly that type by value; one that
// takes a const float&, for example, would not match. The value is passed on with no check here.
template<class T, class V, void (T::*Set)(V)>
void SetValue(ScriptingObjectPtr self, V value)
{
    (Self<T>(self).*Set)(value);
}

// A collider stores its centre and sizes before the kit sees them (and makes its shape again from
// them): a value that is not finite from a script is refused here, with one warning naming the
// collider's class, and the old one stays.
template<class T, void (T::*Set)(const Vector3f&)>
void SetFiniteVector(ScriptingObjectPtr self, const Vector3f& value)
{
    // The reference is kept because the name, the instance ID and the setter call all need the
    // object. The name's text is used within one full expression, so it outlives the check even if
    // GetClassName returns a temporary string.
    T& collider = Self<T>(self);
    // The three components stand or fall together: (1, NaN, 2) is refused whole, so x does not
    // become 1 while y keeps its old value.
    if (AcceptFiniteScriptValues(collider.GetClassName().c_str(), {value.x, value.y, value.z}, collider.GetInstanceID()))
        (collider.*Set)(value);
}
// The one-number form of SetFiniteVector. The test is for finiteness, not for range: infinity is
// refused, while 0 or -1 goes on to the setter.
template<class T, void (T::*Set)(float)>
void SetFiniteValue(ScriptingObjectPtr self, float value)
{
    T& collider = Self<T>(self);
    if (AcceptFiniteScriptValues(collider.GetClassName().c_str(), {value}, collider.GetInstanceID()))
        (collider.*Set)(value);
}

// ---- MeshCollider ----

ScriptingObjectPtr Mesh_GetSharedMesh(ScriptingObjectPtr self)
{
    return InstanceIDToManagedWrapper(Self<MeshCollider>(self).GetSharedMesh().GetInstanceID(), false);
}
// A destroyed mesh's wrapper still carries its instance ID: the collider then finds no mesh.
void Mesh_SetSharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    Self<MeshCollider>(self).SetSharedMesh(GetInstanceIDFromManagedObject(mesh));
}
// Booleans cross in the managed types rather than as C++ bool, so they bypass GetValue and
// SetValue: ToManagedBool converts on the way out, IsManagedTrue on the way in.
ManagedBoolResult Mesh_GetConvex(ScriptingObjectPtr self) { return ToManagedBool(Self<MeshCollider>(self).GetConvex()); }
void Mesh_SetConvex(ScriptingObjectPtr self, ManagedBoolArgument value) { Self<MeshCollider>(self).SetConvex(IsManagedTrue(value)); }
ManagedBoolResult Mesh_GetSmooth(ScriptingObjectPtr self) { return ToManagedBool(Self<MeshCollider>(self).GetSmoothSphereCollisions()); }
void Mesh_SetSmooth(ScriptingObjectPtr self, ManagedBoolArgument value) { Self<MeshCollider>(self).SetSmoothSphereCollisions(IsManagedTrue(value)); }

// ---- WheelCollider ----

void Wheel_GetSpring(ScriptingObjectPtr self, JointSpring& value) { value = Self<WheelCollider>(self).GetSuspensionSpring(); }
// The struct is passed whole, so a script changes one member by reading the property, editing its
// copy and writing it back. JointSpring and WheelFrictionCurve cross with no mirror struct
// between, so their layouts must match the managed declarations.
void Wheel_SetSpring(ScriptingObjectPtr self, const JointSpring& value) { Self<WheelCollider>(self).SetSuspensionSpring(value); }
void Wheel_GetForward(ScriptingObjectPtr self, WheelFrictionCurve& value) { value = Self<WheelCollider>(self).GetForwardFriction(); }
void Wheel_SetForward(ScriptingObjectPtr self, const WheelFrictionCurve& value) { Self<WheelCollider>(self).SetForwardFriction(value); }
void Wheel_GetSideways(ScriptingObjectPtr self, WheelFrictionCurve& value) { value = Self<WheelCollider>(self).GetSidewaysFriction(); }
void Wheel_SetSideways(ScriptingObjectPtr self, const WheelFrictionCurve& value) { Self<WheelCollider>(self).SetSidewaysFriction(value); }
ManagedBoolResult Wheel_IsGrounded(ScriptingObjectPtr self) { return ToManagedBool(Self<WheelCollider>(self).IsGrounded()); }

// The managed record is written field by field: its collider reference is 8 bytes at offset 64.
ManagedBoolResult Wheel_GetGroundHit(ScriptingObjectPtr self, MonoWheelHit& managed)
{
    WheelHit hit;
    // With no ground hit the result is 0 and the managed record keeps what it held, so the caller
    // must test the result before reading the fields.
    if (!Self<WheelCollider>(self).GetGroundHit(hit))
        return 0;
    managed.point = hit.point;
    managed.normal = hit.normal;
    managed.forwardDir = hit.forwardDir;
    managed.sidewaysDir = hit.sidewaysDir;
    managed.force = hit.force;
    managed.forwardSlip = hit.forwardSlip;
    managed.sidewaysSlip = hit.sidewaysSlip;
    // The collider goes in as its managed wrapper, not as the native pointer. A plain assignment
    // would bypass the write barrier, and the collector could miss the new reference.
    StoreManagedReference(&managed.collider, GetManagedWrapper(hit.collider));
    return 1;
}

// ---- CharacterController ----

ManagedBoolResult Controller_SimpleMove(ScriptingObjectPtr self, const Vector3f& speed) { return ToManagedBool(Self<CharacterController>(self).SimpleMove(speed)); }
// The cast passes the native number on unchanged, so its values must mean the same in managed
// code. The same holds for Controller_GetCollisionFlags.
int Controller_Move(ScriptingObjectPtr self, const Vector3f& motion) { return int(Self<CharacterController>(self).Move(motion)); }
ManagedBoolResult Controller_IsGrounded(ScriptingObjectPtr self) { return ToManagedBool(Self<CharacterController>(self).IsGrounded()); }
void Controller_GetVelocity(ScriptingObjectPtr self, Vector3f& value) { value = Self<CharacterController>(self).GetVelocity(); }
int Controller_GetCollisionFlags(ScriptingObjectPtr self) { return int(Self<CharacterController>(self).GetCollisionFlags()); }
ManagedBoolResult Controller_GetDetectCollisions(ScriptingObjectPtr self) { return ToManagedBool(Self<CharacterController>(self).GetDetectCollisions()); }
void Controller_SetDetectCollisions(ScriptingObjectPtr self, ManagedBoolArgument value) { Self<CharacterController>(self).SetDetectCollisions(IsManagedTrue(value)); }

// The names must match the managed declarations exactly, as the string is what ties a call to its
// function. Vector and struct properties use INTERNAL_get_ and INTERNAL_set_ names and pass the
// value by reference; numbers, booleans and object references use get_ and set_ and pass it
// directly.
const InternalCall kBoxColliderBindings[] = {
    {"IlvarEngine.BoxCollider::INTERNAL_get_center", Entry<&GetVector<BoxCollider, &BoxCollider::GetCenter>>()},
    {"IlvarEngine.BoxCollider::INTERNAL_set_center", Entry<&SetFiniteVector<BoxCollider, &BoxCollider::SetCenter>>()},
    {"IlvarEngine.BoxCollider::INTERNAL_get_size", Entry<&GetVector<BoxCollider, &BoxCollider::GetSize>>()},
    {"IlvarEngine.BoxCollider::INTERNAL_set_size", Entry<&SetFiniteVector<BoxCollider, &BoxCollider::SetSize>>()},
};

const InternalCall kSphereColliderBindings[] = {
    {"IlvarEngine.SphereCollider::INTERNAL_get_center", Entry<&GetVector<SphereCollider, &SphereCollider::GetCenter>>()},
    {"IlvarEngine.SphereCollider::INTERNAL_set_center", Entry<&SetFiniteVector<SphereCollider, &SphereCollider::SetCenter>>()},
    {"IlvarEngine.SphereCollider::get_radius", Entry<&GetValue<SphereCollider, float, &SphereCollider::GetRadius>>()},
    {"IlvarEngine.SphereCollider::set_radius", Entry<&SetFiniteValue<SphereCollider, &SphereCollider::SetRadius>>()},
};

const InternalCall kMeshColliderBindings[] = {
    {"IlvarEngine.MeshCollider::get_sharedMesh", Entry<&Mesh_GetSharedMesh>()},
    {"IlvarEngine.MeshCollider::set_sharedMesh", Entry<&Mesh_SetSharedMesh>()},
    {"IlvarEngine.MeshCollider::get_convex", Entry<&Mesh_GetConvex>()},
    {"IlvarEngine.MeshCollider::set_convex", Entry<&Mesh_SetConvex>()},
    {"IlvarEngine.MeshCollider::get_smoothSphereCollisions", Entry<&Mesh_GetSmooth>()},
    {"IlvarEngine.MeshCollider::set_smoothSphereCollisions", Entry<&Mesh_SetSmooth>()},
};

// direction is an int, which cannot be NaN or infinite, so it uses the plain SetValue, while
// centre, radius and height take the checked setters.
const InternalCall kCapsuleColliderBindings[] = {
    {"IlvarEngine.CapsuleCollider::INTERNAL_get_center", Entry<&GetVector<CapsuleCollider, &CapsuleCollider::GetCenter>>()},
    {"IlvarEngine.CapsuleCollider::INTERNAL_set_center", Entry<&SetFiniteVector<CapsuleCollider, &CapsuleCollider::SetCenter>>()},
    {"IlvarEngine.CapsuleCollider::get_radius", Entry<&GetValue<CapsuleCollider, float, &CapsuleCollider::GetRadius>>()},
    {"IlvarEngine.CapsuleCollider::set_radius", Entry<&SetFiniteValue<CapsuleCollider, &CapsuleCollider::SetRadius>>()},
    {"IlvarEngine.CapsuleCollider::get_height", Entry<&GetValue<CapsuleCollider, float, &CapsuleCollider::GetHeight>>()},
    {"IlvarEngine.CapsuleCollider::set_height", Entry<&SetFiniteValue<CapsuleCollider, &CapsuleCollider::SetHeight>>()},
    {"IlvarEngine.CapsuleCollider::get_direction", Entry<&GetValue<CapsuleCollider, int, &CapsuleCollider::GetDirection>>()},
    {"IlvarEngine.CapsuleCollider::set_direction", Entry<&SetValue<CapsuleCollider, int, &CapsuleCollider::SetDirection>>()},
};

const InternalCall kRaycastColliderBindings[] = {
    {"IlvarEngine.RaycastCollider::INTERNAL_get_center", Entry<&GetVector<RaycastCollider, &RaycastCollider::GetCenter>>()},
    {"IlvarEngine.RaycastCollider::INTERNAL_set_center", Entry<&SetFiniteVector<RaycastCollider, &RaycastCollider::SetCenter>>()},
    {"IlvarEngine.RaycastCollider::get_length", Entry<&GetValue<RaycastCollider, float, &RaycastCollider::GetLength>>()},
    {"IlvarEngine.RaycastCollider::set_length", Entry<&SetFiniteValue<RaycastCollider, &RaycastCollider::SetLength>>()},
};

// Ten get and set pairs plus three rows that only read: isGrounded, GetGroundHit and rpm. Centre,
// radius, suspension distance and mass take the checked setters; the torques and the steer angle
// go through SetValue.
const InternalCall kWheelColliderBindings[] = {
    {"IlvarEngine.WheelCollider::INTERNAL_get_center", Entry<&GetVector<WheelCollider, &WheelCollider::GetCenter>>()},
    {"IlvarEngine.WheelCollider::INTERNAL_set_center", Entry<&SetFiniteVector<WheelCollider, &WheelCollider::SetCenter>>()},
    {"IlvarEngine.WheelCollider::get_radius", Entry<&GetValue<WheelCollider, float, &WheelCollider::GetRadius>>()},
    {"IlvarEngine.WheelCollider::set_radius", Entry<&SetFiniteValue<WheelCollider, &WheelCollider::SetRadius>>()},
    {"IlvarEngine.WheelCollider::get_suspensionDistance", Entry<&GetValue<WheelCollider, float, &WheelCollider::GetSuspensionDistance>>()},
    {"IlvarEngine.WheelCollider::set_suspensionDistance", Entry<&SetFiniteValue<WheelCollider, &WheelCollider::SetSuspensionDistance>>()},
    {"IlvarEngine.WheelCollider::INTERNAL_get_suspensionSpring", Entry<&Wheel_GetSpring>()},
    {"IlvarEngine.WheelCollider::INTERNAL_set_suspensionSpring", Entry<&Wheel_SetSpring>()},
    {"IlvarEngine.WheelCollider::get_mass", Entry<&GetValue<WheelCollider, float, &WheelCollider::GetMass>>()},
    {"IlvarEngine.WheelCollider::set_mass", Entry<&SetFiniteValue<WheelCollider, &WheelCollider::SetMass>>()},
    {"IlvarEngine.WheelCollider::INTERNAL_get_forwardFriction", Entry<&Wheel_GetForward>()},
    {"IlvarEngine.WheelCollider::INTERNAL_set_forwardFriction", Entry<&Wheel_SetForward>()},
    {"IlvarEngine.WheelCollider::INTERNAL_get_sidewaysFriction", Entry<&Wheel_GetSideways>()},
    {"IlvarEngine.WheelCollider::INTERNAL_set_sidewaysFriction", Entry<&Wheel_SetSideways>()},
    {"IlvarEngine.WheelCollider::get_motorTorque", Entry<&GetValue<WheelCollider, float, &WheelCollider::GetMotorTorque>>()},
    {"IlvarEngine.WheelCollider::set_motorTorque", Entry<&SetValue<WheelCollider, float, &WheelCollider::SetMotorTorque>>()},
    {"IlvarEngine.WheelCollider::get_brakeTorque", Entry<&GetValue<WheelCollider, float, &WheelCollider::GetBrakeTorque>>()},
    {"IlvarEngine.WheelCollider::set_brakeTorque", Entry<&SetValue<WheelCollider, float, &WheelCollider::SetBrakeTorque>>()},
    {"IlvarEngine.WheelCollider::get_steerAngle", Entry<&GetValue<WheelCollider, float, &WheelCollider::GetSteerAngle>>()},
    {"IlvarEngine.WheelCollider::set_steerAngle", Entry<&SetValue<WheelCollider, float, &WheelCollider::SetSteerAngle>>()},
    {"IlvarEngine.WheelCollider::get_isGrounded", Entry<&Wheel_IsGrounded>()},
    {"IlvarEngine.WheelCollider::GetGroundHit", Entry<&Wheel_GetGroundHit>()},
    {"IlvarEngine.WheelCollider::get_rpm", Entry<&GetValue<WheelCollider, float, &WheelCollider::GetRpm>>()},
};

// Six get and set pairs, the two move calls, and three properties with no setter: isGrounded,
// velocity and collisionFlags. The setters hand the script's value to the controller without a
// check in this layer.
const InternalCall kCharacterControllerBindings[] = {
    {"IlvarEngine.CharacterController::INTERNAL_CALL_SimpleMove", Entry<&Controller_SimpleMove>()},
    {"IlvarEngine.CharacterController::INTERNAL_CALL_Move", Entry<&Controller_Move>()},
    {"IlvarEngine.CharacterController::get_isGrounded", Entry<&Controller_IsGrounded>()},
    {"IlvarEngine.CharacterController::INTERNAL_get_velocity", Entry<&Controller_GetVelocity>()},
    {"IlvarEngine.CharacterController::get_collisionFlags", Entry<&Controller_GetCollisionFlags>()},
    {"IlvarEngine.CharacterController::get_radius", Entry<&GetValue<CharacterController, float, &CharacterController::GetRadius>>()},
    {"IlvarEngine.CharacterController::set_radius", Entry<&SetValue<CharacterController, float, &CharacterController::SetRadius>>()},
    {"IlvarEngine.CharacterController::get_height", Entry<&GetValue<CharacterController, float, &CharacterController::GetHeight>>()},
    {"IlvarEngine.CharacterController::set_height", Entry<&SetValue<CharacterController, float, &CharacterController::SetHeight>>()},
    {"IlvarEngine.CharacterController::INTERNAL_get_center", Entry<&GetVector<CharacterController, &CharacterController::GetCenter>>()},
    {"IlvarEngine.CharacterController::INTERNAL_set_center", Entry<&SetVector<CharacterController, &CharacterController::SetCenter>>()},
    {"IlvarEngine.CharacterController::get_slopeLimit", Entry<&GetValue<CharacterController, float, &CharacterController::GetSlopeLimit>>()},
    {"IlvarEngine.CharacterController::set_slopeLimit", Entry<&SetValue<CharacterController, float, &CharacterController::SetSlopeLimit>>()},
    {"IlvarEngine.CharacterController::get_stepOffset", Entry<&GetValue<CharacterController, float, &CharacterController::GetStepOffset>>()},
    {"IlvarEngine.CharacterController::set_stepOffset", Entry<&SetValue<CharacterController, float, &CharacterController::SetStepOffset>>()},
    {"IlvarEngine.CharacterController::get_detectCollisions", Entry<&Controller_GetDetectCollisions>()},
    {"IlvarEngine.CharacterController::set_detectCollisions", Entry<&Controller_SetDetectCollisions>()},
};
} // namespace ColliderKindBindings
} // namespace

// The array is passed with no count beside it, so a new row needs no change here. The rows call
// Entry, an ordinary function, and may be filled during start-up, so static initialisers elsewhere
// must not rely on them.
InternalCallTable GetBoxColliderBindings() { return InternalCallTable(ColliderKindBindings::kBoxColliderBindings); }
InternalCallTable GetSphereColliderBindings() { return InternalCallTable(ColliderKindBindings::kSphereColliderBindings); }
InternalCallTable GetMeshColliderBindings() { return InternalCallTable(ColliderKindBindings::kMeshColliderBindings); }
InternalCallTable GetCapsuleColliderBindings() { return InternalCallTable(ColliderKindBindings::kCapsuleColliderBindings); }
InternalCallTable GetRaycastColliderBindings() { return InternalCallTable(ColliderKindBindings::kRaycastColliderBindings); }
InternalCallTable GetWheelColliderBindings() { return InternalCallTable(ColliderKindBindings::kWheelColliderBindings); }
InternalCallTable GetCharacterControllerBindings() { return InternalCallTable(ColliderKindBindings::kCharacterControllerBindings); }

ScriptingObjectPtr CreateManagedControllerColliderHit(CharacterController& controller, const ControllerHitRecord& hit)
{
    ScriptingObjectPtr managed = CreateManagedObject(GetScriptingManager().GetCommonClass(kCommonControllerColliderHit));
    // This must come before the fields are located: from a null object the address below would be
    // just the header size. The caller has to allow for a null result.
    if (managed == nullptr)
        return nullptr;
    // The managed pointer points at the object header, so the fields start after it. The sum is
    // done on a char* to count in bytes; point, for example, lies at the header size plus 16.
    MonoControllerColliderHitFields& fields =
        *reinterpret_cast<MonoControllerColliderHitFields*>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize);
    // Both references are stored as managed wrappers and through the write barrier; the vectors
    // and numbers after them hold no references, so plain assignment is enough.
    StoreManagedReference(&fields.controller, GetManagedWrapper(&controller));
    StoreManagedReference(&fields.collider, GetManagedWrapper(hit.collider));
    fields.point = hit.point;
    fields.normal = hit.normal;
    fields.moveDirection = hit.moveDirection;
    fields.moveLength = hit.moveLength;
    // push is not taken from the hit record: each new object starts with 0, which is false.
    fields.push = 0;
    return managed;
}
