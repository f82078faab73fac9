#pragma once
// A queued contact record as the side it is being delivered to sees it: the other body and its
// first collider, the other body's velocity minus the receiver's, and every contact point with the
// normal and the two colliders turned to the receiver. The collision messages carry the record
// itself; the record's second-side flag names the receiving side (clear: body A's, set: body B's).

#include "Runtime/Math/Vector3.h"

#include <vector>

class Collider;
class Rigidbody;
struct ContactRecord;

struct ContactPoint
{
    Vector3f point;
    Vector3f normal;
    Collider* thisCollider;
    Collider* otherCollider;
};

struct Collision
{
    Vector3f relativeVelocity;
    Rigidbody* rigidbody;  // null when the other side is static
    Collider* collider;
    std::vector<ContactPoint> contacts;
};

void GetCollisionOfReceiver(const ContactRecord& record, Collision& collision);
