#pragma once
// Internal calls of the managed physics classes: Physics (27), RaycastHit (1), Rigidbody (62),
// ConstantForce (8) and Collider (12), each table in managed declaration order; and the managed
// Collision that the collision messages hand to scripts. Instances and collider arguments resolve
// through the object link (a missing one raises NullReferenceException with an empty message);
// managed bools arrive and leave as one byte. Main thread.
//
// The managed records below are filled field by field, references through the collector's write
// barrier: their native layouts mirror the runtime's amd64 layouts of the managed types.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

struct ContactRecord;

// IlvarEngine.RaycastHit (48 bytes as a value).
struct MonoRaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    Vector2f uv;
    ScriptingObjectPtr collider;
};

// IlvarEngine.ContactPoint (40 bytes as a value).
struct MonoContactPoint
{
    Vector3f point;
    Vector3f normal;
    ScriptingObjectPtr thisCollider;
    ScriptingObjectPtr otherCollider;
};

// The fields of an IlvarEngine.Collision object, after the object header.
struct MonoCollisionFields
{
    Vector3f relativeVelocity;
    ScriptingObjectPtr rigidbody;
    ScriptingObjectPtr collider;
    ScriptingArrayPtr contacts;
};

InternalCallTable GetPhysicsBindings();
InternalCallTable GetRaycastHitBindings();
InternalCallTable GetRigidbodyBindings();
InternalCallTable GetConstantForceBindings();
InternalCallTable GetColliderBindings();

// A new managed Collision of the record as the receiving side of its delivery sees it (the record's
// second-side flag names the side): what a script handler of a collision message receives.
ScriptingObjectPtr CreateManagedCollision(const ContactRecord& record);
