// The world particle collider: one closest-hit ray per moving particle over this frame's move,
// against the physics world's colliders of the chosen layers.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(bounceFactor, "m_BounceFactor");
    transfer.Transfer(collisionEnergyLoss, "m_CollisionEnergyLoss");
    // The layer bits travel in a ParticleLayerMask. Filling it first and copying it back
    // afterwards lets one body serve both directions: a write stores the current bits, a read
    // brings the stored ones into the field.
    ParticleLayerMask mask;
    mask.m_Bits = collidesWith;
    transfer.Transfer(mask, "m_CollidesWith");
    collidesWith = mask.m_Bits;
    transfer.Transfer(sendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(minKillVelocity, "m_MinKillVelocity");
}

IMPLEMENT_CLASS(WorldParticleCollider)
IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

void WorldParticleCollider::Reset()
{
    Super::Reset();
    minKillVelocity = 0.0f;
    bounceFactor = 0.5f;
    collisionEnergyLoss = 0.0f;
    collidesWith = 0xFFFFFFFFu;
    sendCollisionMessage = false;
}

// False tells the caller that a collision handler destroyed this component or the emitter;
// particles and info are not touched after that point. The other ways out answer true, also when
// there is no physics manager to ask.
bool WorldParticleCollider::Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime, SInt32 emitterInstanceID)
{
    PhysicsManager* physics = GetPhysicsManagerPtr();
    GameObject* gameObject = GetGameObject();
    if (physics == nullptr || gameObject == nullptr)
        return true;
    // Copies: a collision handler may destroy this component.
    const SInt32 self = GetInstanceID();
    // Squared once here so that the loop compares squared speeds without a root. At 0 no particle
    // counts as too slow, since a squared speed is never below 0.
    const float killSpeedSquared = minKillVelocity * minKillVelocity;
    const float bounce = bounceFactor;
    const float energyLoss = collisionEnergyLoss;
    const int layers = int(collidesWith);
    const bool sendMessages = sendCollisionMessage;
    const bool worldSpace = info.useWorldSpace;
    Transform* transform = gameObject->QueryComponent<Transform>();
    Matrix4x4f toWorld = Matrix4x4f::identity, toLocal = Matrix4x4f::identity;
    if (!worldSpace && transform != nullptr)
    {
        transform->GetLocalToWorldMatrixNoScale(toWorld);
        transform->GetWorldToLocalMatrixNoScale(toLocal);
    }

    size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        Vector3f position = p.position;
        Vector3f velocity = p.velocity;
        if (!worldSpace)
        {
            position = toWorld.MultiplyPoint3(position);
            velocity = toWorld.MultiplyVector3(velocity);
        }
        const Vector3f move = velocity * deltaTime;
        const float distance = Magnitude(move);
        // Negated so that a NaN distance is passed over too; it also keeps the division by
        // distance below away from zero.
        if (!(distance >= 0.00001f))
        {
            ++i;
            continue;
        }
        const float size = p.size;
        RaycastHit hit;
        // The ray starts one move behind the stored position and reaches half a size past it. At
        // speed 10, a deltaTime of 0.02 and size 0.1 the move is 0.2 long and the ray 0.25.
        if (!physics->Raycast(Ray(position - move, move / distance), distance + size * 0.5f, hit, layers))
        {
            ++i;
            continue;
        }
        // Bounce scales the whole velocity before it is mirrored at the surface. With bounce 0.5
        // and normal (0, 1, 0), velocity (3, -4, 0) becomes (1.5, -2, 0) and then (1.5, 2, 0).
        const Vector3f reflected = velocity * bounce;
        Vector3f newVelocity = reflected - hit.normal * (2.0f * Dot(hit.normal, reflected));
        Vector3f newPosition = hit.point + hit.normal * (0.51f * size);
        if (!worldSpace)
        {
            newPosition = toLocal.MultiplyPoint3(newPosition);
            newVelocity = toLocal.MultiplyVector3(newVelocity);
        }
        // Stored before any message goes out: afterwards p may refer to memory that a handler's
        // change to the array has released.
        p.position = newPosition;
        p.velocity = newVelocity;

        if (sendMessages && hit.collider != nullptr && hit.collider->GetGameObject() != nullptr)
        {
            GameObject* other = hit.collider->GetGameObject();
            // Taken before the first message, as hit.collider may dangle once a handler has run.
            const SInt32 colliderID = hit.collider->GetInstanceID();
            MessageData toSelf;
            toSelf.SetObject(other, ClassID(GameObject));
            SendMessage(kOnParticleCollision, toSelf);
            if (Object::IDToPointer(self) == nullptr || Object::IDToPointer(emitterInstanceID) == nullptr)
                return false;
            // The handler may have destroyed the other object or its collider.
            if (Collider* stillThere = dynamic_cast<Collider*>(Object::IDToPointer(colliderID)))
            {
                MessageData toOther;
                toOther.SetObject(GetGameObject(), ClassID(GameObject));
                stillThere->SendMessage(kOnParticleCollision, toOther);
                if (Object::IDToPointer(self) == nullptr || Object::IDToPointer(emitterInstanceID) == nullptr)
                    return false;
            }
            // The handlers may have emitted, cleared or refilled the array: read the slot again.
            if (i >= particles.size())
                return true;
        }

        Particle& q = particles[i];
        q.energy -= energyLoss;
        // Negated so that a NaN energy kills too. Only a particle that hit something gets this
        // far, so a slow one that touches nothing lives on.
        if (!(q.energy > 0.0f) || SqrMagnitude(q.velocity) < killSpeedSquared)
        {
            // The last particle fills the gap and i stays, so that one is examined next. The order
            // of the array is not kept.
            q = particles[particles.size() - 1];
            particles.resize(particles.size() - 1);
            continue;
        }
        info.Encapsulate(q.position);
        ++i;
    }
    return true;
}
