/*
 * Simulates a wheel by mirroring stored settings into a kit wheel shape and passing drive inputs
 * and contact data straight to and from that shape. Stored settings survive without a shape and
 * are read by CreateShape, which needs an attached rigid body; drive inputs are lost with the
 * shape. Lengths are stored unscaled and pass through ScaledY on their way to the kit. Changes
 * that reach the shape end in WakeBody, as a sleeping body would not react to them. Transform
 * changes arrive as a message and reposition the shape before its sizes are updated.
 */
#include "Runtime/Dynamics/WheelCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// How long a changed wheel keeps its body awake, s: twenty steps of 0.02 s.
constexpr float kWheelWakeCounter = 20.0f * 0.02f;
// The physics world's friction-disabled kit material: the tire model supplies the friction.
constexpr UInt16 kFrictionlessMaterial = 2;
// A full turn in radians, used to turn axle speed into revolutions.
constexpr float kTwoPi = 6.2831855f;

// The constructor starts from this curve, Reset and ApplyContextDefaults from the next one. Once
// the stiffness factor is applied their forces agree: 0.02 * 1000000 = 20000 at the extremum and
// 0.01 * 1000000 = 10000 at the asymptote.
const WheelFrictionCurve kConstructionCurve{1.0f, 0.02f, 2.0f, 0.01f, 1000000.0f};
const WheelFrictionCurve kDefaultCurve{1.0f, 20000.0f, 2.0f, 10000.0f, 1.0f};

KitTireFunctionDesc ToKit(const WheelFrictionCurve& c)
{
    // The values are matched by position, so this order must stay that of the kit record's fields.
    return KitTireFunctionDesc{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffnessFactor};
}

KitSpringDesc ToKit(const JointSpring& s) { return KitSpringDesc{s.spring, s.damper, s.targetPosition}; }

// Scales a length by the Y axis alone and drops the sign: 0.1 under a Y scale of -2 gives 0.2. A
// zero result is raised to kMinColliderDimension, and a missing transform counts as scale 1.
float ScaledY(float value, Transform* transform)
{
    const float scale = transform != nullptr ? transform->GetLossyScale().y : 1.0f;
    return std::max(kMinColliderDimension, std::fabs(value * scale));
}
} // namespace

template<class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(extremumSlip, "extremumSlip");
    transfer.Transfer(extremumValue, "extremumValue");
    transfer.Transfer(asymptoteSlip, "asymptoteSlip");
    transfer.Transfer(asymptoteValue, "asymptoteValue");
    transfer.Transfer(stiffnessFactor, "stiffnessFactor");
}

WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_ForwardFriction(kConstructionCurve), m_SidewaysFriction(kConstructionCurve)
{
}

// The wheel writes neither "m_Material" nor "m_IsTrigger": its stream skips the Collider's.
template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(1);
    // The order of these calls is the order of the fields in the stream, so moving one changes the
    // serialized layout.
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled");
    // Brings the stream back to its alignment after the flag, so that whatever follows starts on a
    // boundary.
    transfer.Align();
}

IMPLEMENT_CLASS_WITH_INIT(WheelCollider, &WheelCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

void WheelCollider::InitializeClass()
{
    // Routes the game object's transform message to this class, with the change mask as its
    // integer parameter. TransformChanged receives that mask unchanged.
    GameObject::RegisterMessageHandler(ClassID(WheelCollider), kOnTransformChanged,
                                       &MemberMessageHandler<WheelCollider, &WheelCollider::OnTransformChangedMessage>, kMessageParameterInt);
}

void WheelCollider::OnTransformChangedMessage(MessageData& data) { TransformChanged(data.GetInt()); }

void WheelCollider::Reset()
{
    Super::Reset();
    // These assignments write the fields directly and do not touch a live shape, whereas
    // ApplyContextDefaults goes through the setters.
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = 1.0f;
    m_SuspensionDistance = 0.1f;
    m_SuspensionSpring = JointSpring{1.0f, 0.0f, 0.0f};
    m_Mass = 1.0f;
    m_ForwardFriction = kDefaultCurve;
    m_SidewaysFriction = kDefaultCurve;
}

void WheelCollider::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f center, extents;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
    {
        SetCenter(center);
        // The wheel is taken to stand upright, so its radius is the half height of the bounds. A
        // half height of 0.5 gives a radius of 0.5 and a suspension travel of 0.05.
        SetRadius(extents.y);
        SetSuspensionDistance(0.1f * extents.y);
    }
    else
    {
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
        SetRadius(1.0f);
        SetSuspensionDistance(0.1f);
    }
    SetForwardFriction(kDefaultCurve);
    SetSidewaysFriction(kDefaultCurve);
}

void WheelCollider::CompleteLoad(int mode)
{
    if (!GetShape().IsNull())
    {
        // When the shape already exists, the stored center, radius, suspension and mass are sent
        // to it again through their setters. Without a shape there is nothing to update, and
        // CreateShape reads the same fields later.
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionDistance(m_SuspensionDistance);
        SetSuspensionSpring(m_SuspensionSpring);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
        SetMass(m_Mass);
    }
    Super::CompleteLoad(mode);
    // The Collider's load completion hands the shape its material again: a wheel keeps none.
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !GetShape().IsNull())
        kit->SetMaterial(GetShape(), kFrictionlessMaterial);
}

float WheelCollider::GetScaledRadius() const { return ScaledY(m_Radius, GetTransformPtr()); }
float WheelCollider::GetScaledSuspensionDistance() const { return ScaledY(m_SuspensionDistance, GetTransformPtr()); }

void WheelCollider::CreateShape(Rigidbody* ignoreRigidbody)
{
    // The old shape goes before the body is looked for, so a wheel that has lost its rigid body
    // ends up with no shape at all.
    if (!GetShape().IsNull())
        Cleanup();
    KitShapeDesc desc;
    desc.type = KitShapeType::Wheel;
    desc.radius = GetScaledRadius();
    KitWheelDesc& wheel = desc.wheel;
    wheel.suspensionTravel = GetScaledSuspensionDistance();
    wheel.suspension = ToKit(m_SuspensionSpring);
    wheel.longitudinal = ToKit(m_ForwardFriction);
    wheel.lateral = ToKit(m_SidewaysFriction);
    // The kit takes the inverse mass: a mass of 20 gives 0.05. The lower bound keeps a zero or
    // negative mass from dividing by zero or turning the inverse negative.
    wheel.inverseWheelMass = 1.0f / std::max(kMinColliderDimension, m_Mass);
    wheel.wheelFlags = kKitWheelInputLateralSlipVelocity | kKitWheelInputLongitudinalSlipVelocity;
    desc.materialIndex = kFrictionlessMaterial;
    // A wheel is never a trigger, so a flag left in the base class is cleared before the shape is
    // made.
    m_IsTrigger = false;
    // Without a body the error is logged and no shape is created. The stored settings remain, and
    // a later CreateShape can still succeed.
    if (FindAttachedRigidbody(ignoreRigidbody) == nullptr)
    {
        ErrorStringObject("WheelCollider requires an attached Rigidbody to function.", GetInstanceID());
        return;
    }
    FinalizeCreate(desc, false, ignoreRigidbody);
}

// Keeps the body awake for 0.4 s after a change, so that the simulation gets to act on it. Does
// nothing without a kit or a shape, or when the shape's actor is not dynamic.
void WheelCollider::WakeBody()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || GetShape().IsNull())
        return;
    const KitActor actor = kit->GetActor(GetShape());
    if (kit->IsDynamic(actor))
        kit->WakeUp(actor, kWheelWakeCounter);
}

// Both lengths depend on the Y scale, so they are sent together. The stored values stay as they
// are, which keeps repeated scale changes from adding up.
void WheelCollider::ScaleChanged()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || GetShape().IsNull())
        return;
    kit->SetRadius(GetShape(), GetScaledRadius());
    kit->SetSuspensionTravel(GetShape(), GetScaledSuspensionDistance());
    WakeBody();
}

bool WheelCollider::ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose)
{
    return ComputeLocalPoseWithCenter(own, body, m_Center, pose);
}

void WheelCollider::SetStaticPose() { SetStaticPoseWithCenter(m_Center); }

// No re-parenting check and no mass update: a wheel adds no mass to its body.
void WheelCollider::TransformChanged(int mask)
{
    PhysicsKit* kit = GetPhysicsSDK();
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || transform == nullptr || GetShape().IsNull())
        return;
    // On a body the shape is posed relative to that body's transform, and an uncomputed pose
    // leaves the former one in place. With no body it is posed as a static shape.
    if (Rigidbody* body = GetAttachedRigidbody())
    {
        ColliderPose pose;
        if (Transform* bodyTransform = body->GetTransformPtr(); bodyTransform != nullptr && ComputeLocalPose(*transform, *bodyTransform, pose))
            kit->SetLocalPose(GetShape(), ToKitPose(pose.position, pose.rotation));
    }
    else
        SetStaticPose();
    // Sizes are sent again only when the mask reports a scale change; a mere move or turn leaves
    // them alone.
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
    WakeBody();
}

// ---- Stored settings ----

void WheelCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // The center is part of the pose, not of the shape's size, so the mask asks for a new position
    // and rotation but leaves out the scale.
    if (!GetShape().IsNull())
        TransformChanged(kPositionChanged | kRotationChanged);
}

void WheelCollider::SetRadius(float radius)
{
    // As the other colliders' sizes: a radius the kit refuses is not kept. The wheel's other
    // values are left at the kit's defaults here, so that only the radius is judged.
    const float kept = m_Radius;
    m_Radius = radius;
    KitShapeDesc sized;
    sized.type = KitShapeType::Wheel;
    sized.radius = GetScaledRadius();
    // On refusal the function returns before the kit is touched, so the field and the live shape
    // still agree on the old radius.
    if (!IsUsableShapeSize(sized, "WheelCollider.radius"))
    {
        m_Radius = kept;
        return;
    }
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !GetShape().IsNull())
    {
        kit->SetRadius(GetShape(), GetScaledRadius());
        WakeBody();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !GetShape().IsNull())
    {
        // The field holds the unscaled distance; the kit gets it scaled, as in CreateShape.
        kit->SetSuspensionTravel(GetShape(), GetScaledSuspensionDistance());
        WakeBody();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !GetShape().IsNull())
    {
        kit->SetSuspension(GetShape(), ToKit(spring));
        WakeBody();
    }
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // An equal curve returns early, so assigning the same friction repeatedly neither calls the
    // kit nor wakes a resting body.
    if (curve == m_ForwardFriction)
        return;
    m_ForwardFriction = curve;
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !GetShape().IsNull())
    {
        kit->SetLongitudinalTireForceFunction(GetShape(), ToKit(curve));
        WakeBody();
    }
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (curve == m_SidewaysFriction)
        return;
    m_SidewaysFriction = curve;
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !GetShape().IsNull())
    {
        kit->SetLateralTireForceFunction(GetShape(), ToKit(curve));
        WakeBody();
    }
}

// A new mass of 0 is stored as 1e-5, which sends an inverse of about 100000. Setting the mass it
// already has skips the store but still sends the inverse and wakes the body.
void WheelCollider::SetMass(float mass)
{
    if (mass != m_Mass)
        m_Mass = std::max(kMinColliderDimension, mass);
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !GetShape().IsNull())
    {
        kit->SetInverseWheelMass(GetShape(), 1.0f / m_Mass);
        WakeBody();
    }
}

// ---- Drive inputs, in the kit shape only ----

namespace
{
// Joins the two conditions of the drive inputs: the kit is returned only when the given shape
// exists too. Callers therefore test one pointer before using both.
PhysicsKit* KitWith(KitShape shape)
{
    PhysicsKit* kit = GetPhysicsSDK();
    return kit != nullptr && !shape.IsNull() ? kit : nullptr;
}
} // namespace

float WheelCollider::GetMotorTorque() const
{
    PhysicsKit* kit = KitWith(GetShape());
    return kit != nullptr ? kit->GetMotorTorque(GetShape()) : 0.0f;
}

void WheelCollider::SetMotorTorque(float torque)
{
    if (PhysicsKit* kit = KitWith(GetShape()))
    {
        kit->SetMotorTorque(GetShape(), torque);
        WakeBody();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    PhysicsKit* kit = KitWith(GetShape());
    return kit != nullptr ? kit->GetBrakeTorque(GetShape()) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (PhysicsKit* kit = KitWith(GetShape()))
    {
        kit->SetBrakeTorque(GetShape(), torque);
        WakeBody();
    }
}

float WheelCollider::GetSteerAngle() const
{
    PhysicsKit* kit = KitWith(GetShape());
    // The kit works in radians: pi / 2 * 0.5 / pi * 360 gives 90 degrees. SetSteerAngle applies
    // the inverse, 90 / 360 * 2 * pi, or about 1.571.
    return kit != nullptr ? kit->GetSteerAngle(GetShape()) * 0.5f / kPI * 360.0f : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (PhysicsKit* kit = KitWith(GetShape()))
    {
        kit->SetSteerAngle(GetShape(), degrees / 360.0f * 2.0f * kPI);
        WakeBody();
    }
}

bool WheelCollider::IsGrounded() const
{
    PhysicsKit* kit = KitWith(GetShape());
    KitWheelContactData contact;
    // The contact record is required by the call but unused here; the returned shape alone tells
    // whether the wheel touches something.
    return kit != nullptr && !kit->GetContact(GetShape(), contact).IsNull();
}

float WheelCollider::GetRpm() const
{
    PhysicsKit* kit = KitWith(GetShape());
    // Axle speed is in radians per second: 2 * pi is one turn per second, so the result is 60. A
    // negative speed gives negative revolutions.
    return kit != nullptr ? kit->GetAxleSpeed(GetShape()) / kTwoPi * 60.0f : 0.0f;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    PhysicsKit* kit = KitWith(GetShape());
    if (kit == nullptr)
        return false;
    KitWheelContactData contact;
    const KitShape other = kit->GetContact(GetShape(), contact);
    // Both early returns come before the first write to hit, so a caller's record is either filled
    // completely or not changed.
    if (other.IsNull())
        return false;
    hit.point = FromKit(contact.contactPoint);
    hit.normal = FromKit(contact.contactNormal);
    hit.forwardDir = FromKit(contact.longitudinalDirection);
    hit.sidewaysDir = FromKit(contact.lateralDirection);
    hit.force = contact.contactForce;
    hit.forwardSlip = contact.longitudinalSlip;
    hit.sidewaysSlip = contact.lateralSlip;
    // The cast is unchecked: it relies on the other shape's user data being its Collider. A null
    // there gives a hit without a collider.
    hit.collider = static_cast<Collider*>(kit->GetUserData(other));
    return true;
}
