#pragma once
// Internal calls of the managed collider kinds and the character controller: BoxCollider (4),
// SphereCollider (4), MeshCollider (6), CapsuleCollider (8), RaycastCollider (4), WheelCollider (23) and
// CharacterController (17), each table in managed declaration order. Receivers resolve through the
// object link and must be of the class (a missing one raises NullReferenceException with an empty
// message, nothing changes). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

// IlvarEngine.WheelHit (72 bytes as a value on amd64: the collider reference at 64). Written field
// by field, the reference through the collector's write barrier.
struct MonoWheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    ScriptingObjectPtr collider;
};

// The fields of an IlvarEngine.ControllerColliderHit object, after the object header.
struct MonoControllerColliderHitFields
{
    ScriptingObjectPtr controller;
    ScriptingObjectPtr collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
    unsigned char push;
};

InternalCallTable GetBoxColliderBindings();
InternalCallTable GetSphereColliderBindings();
InternalCallTable GetMeshColliderBindings();
InternalCallTable GetCapsuleColliderBindings();
InternalCallTable GetRaycastColliderBindings();
InternalCallTable GetWheelColliderBindings();
InternalCallTable GetCharacterControllerBindings();

class CharacterController;
struct ControllerHitRecord;
// The managed ControllerColliderHit a script's "OnControllerColliderHit" receives.
ScriptingObjectPtr CreateManagedControllerColliderHit(CharacterController& controller, const ControllerHitRecord& hit);
