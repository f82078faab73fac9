/*
 * Turns one contact record into the view of whichever side receives it, so that a single record
 * can serve both bodies.
 */
#include "Runtime/Dynamics/Collision.h"

#include "Runtime/Dynamics/PhysicsManager.h"

void GetCollisionOfReceiver(const ContactRecord& record, Collision& collision)
{
    const bool secondSide = record.secondSide != 0;
    collision.rigidbody = secondSide ? record.bodyA : record.bodyB;
    collision.collider = secondSide ? record.colliderA : record.colliderB;
    // The record keeps A's velocity minus B's.
    collision.relativeVelocity = secondSide ? record.relativeVelocity : -record.relativeVelocity;
    // Every entry is overwritten below, so a reused Collision keeps no old contacts.
    collision.contacts.resize(record.points.size());
    for (size_t i = 0; i < record.points.size(); ++i)
    {
        const ContactPointRecord& point = record.points[i];
        ContactPoint& contact = collision.contacts[i];
        contact.point = point.point;
        // A stored normal of (0, 1, 0) reaches body B as (0, -1, 0).
        contact.normal = secondSide ? -point.normal : point.normal;
        contact.thisCollider = secondSide ? point.colliderB : point.colliderA;
        contact.otherCollider = secondSide ? point.colliderA : point.colliderB;
    }
}
