/*
 * Maps the hinge's limits, spring and motor onto a revolute kit joint. Create hands over all of
 * them at once, while the setters store a value and then change just that part of a live joint.
 * Angles are kept in degrees and converted to radians on the way to the kit, and back again when
 * the angle or velocity is read. Without a live joint a setter only stores, and Create applies the
 * value later.
 */
#include "Runtime/Dynamics/HingeJoint.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <utility>

namespace
{
// Separate bits, so they can be combined and changed one by one.
enum : uint32_t
{
    kHingeLimitEnabled = 1,
    kHingeMotorEnabled = 2,
    kHingeSpringEnabled = 4,
};

// The kit's pair, the smaller angle low: the whole triples are exchanged when min > max.
void ToKitLimits(const JointLimits& limits, KitJointLimitSoft& low, KitJointLimitSoft& high)
{
    // Limits of min 45 and max -45 arrive with -45 as the low angle, still paired with maxBounce.
    low = KitJointLimitSoft{JointDegreesToRadians(limits.min), limits.minBounce, 0.0f, 0.0f};
    high = KitJointLimitSoft{JointDegreesToRadians(limits.max), limits.maxBounce, 0.0f, 0.0f};
    // The hardness values have no place in the kit's soft limit over Bullet; they are 0 in
    // practice (never serialized, not settable by scripts).
    if (low.value > high.value)
        std::swap(low, high);
}
} // namespace

// Each switch precedes its record and is padded, so the record starts aligned. The order is the
// stream's layout and differs from the order of declaration.
template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kJointFieldMetaFlags);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointVectorMetaFlags);
    transfer.Transfer(m_Axis, "m_Axis", kJointVectorMetaFlags);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

IMPLEMENT_CLASS(HingeJoint)
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

void HingeJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(KitJointType::Revolute, kFrameAxes);
}

void HingeJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(KitJointType::Revolute, kFrameAnchors);
}

void HingeJoint::Create()
{
    KitJointDesc desc = StartDescriptor(KitJointType::Revolute);
    KitRevoluteDesc& r = desc.revolute;
    r.motorVelocity = JointDegreesToRadians(m_Motor.targetVelocity);
    r.motorForce = JointKitLimit(m_Motor.force);
    r.motorFreeSpin = m_Motor.freeSpin != 0;
    ToKitLimits(m_Limits, r.low, r.high);
    r.spring = m_Spring.spring;
    r.damper = m_Spring.damper;
    r.springTarget = JointDegreesToRadians(m_Spring.targetPosition);
    // With motor and limits on and the spring off, this gives 2 + 1 = 3.
    r.flags = (m_UseMotor ? kHingeMotorEnabled : 0u) | (m_UseLimits ? kHingeLimitEnabled : 0u) | (m_UseSpring ? kHingeSpringEnabled : 0u);
    SetupDescriptor(desc, 0);
    FinishCreate(desc);
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = motor;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetRevoluteMotor(joint, JointDegreesToRadians(m_Motor.targetVelocity), JointKitLimit(m_Motor.force), m_Motor.freeSpin != 0);
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = spring;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetRevoluteSpring(joint, m_Spring.spring, m_Spring.damper, JointDegreesToRadians(m_Spring.targetPosition));
}

// The stored limits keep the order they were given in, so GetLimits returns what was set; only the
// kit's copies are exchanged.
void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = limits;
    KitJoint joint = GetLiveKitJoint();
    if (joint.IsNull())
        return;
    KitJointLimitSoft low, high;
    ToKitLimits(m_Limits, low, high);
    GetPhysicsSDK()->SetRevoluteLimits(joint, low, high);
    // Assigns the motor to itself, which changes nothing; the call matters for what it sends to
    // the kit.
    SetMotor(m_Motor);
}

// Reads the live flags, changes one bit and writes them back, so the other two survive. From 5
// (limits and spring), turning the motor on gives 7, and turning the limits off gives 4.
void HingeJoint::SetFlag(uint32_t bit, bool on)
{
    KitJoint joint = GetLiveKitJoint();
    if (joint.IsNull())
        return;
    PhysicsKit* kit = GetPhysicsSDK();
    const uint32_t flags = kit->GetRevoluteFlags(joint);
    kit->SetRevoluteFlags(joint, on ? (flags | bit) : (flags & ~bit));
}

// The field is stored whether or not a kit joint exists, because Create builds its flags from the
// fields.
void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    SetFlag(kHingeMotorEnabled, use);
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    SetFlag(kHingeLimitEnabled, use);
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    SetFlag(kHingeSpringEnabled, use);
}

// A result of 0 can also be a real angle, so it does not tell whether the joint exists.
float HingeJoint::GetAngle()
{
    KitJoint joint = GetLiveKitJoint();
    return joint.IsNull() ? 0.0f : JointRadiansToDegrees(GetPhysicsSDK()->GetRevoluteAngle(joint));
}

float HingeJoint::GetVelocity()
{
    KitJoint joint = GetLiveKitJoint();
    return joint.IsNull() ? 0.0f : JointRadiansToDegrees(GetPhysicsSDK()->GetRevoluteVelocity(joint));
}
