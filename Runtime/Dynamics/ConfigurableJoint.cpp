/*
 * Keeps the joint's settings as plain fields and translates them into the kit's descriptor
 * whenever a kit joint is made or refreshed. FillDescriptor is the one place where that
 * translation happens: Create uses it on a new descriptor, UpdateKitJoint on one saved from the
 * live joint. Drive targets take a shorter way, with one kit call each. Anchor and axis changes go
 * through UpdateFrames, while a change of axis space or of body order discards the kit joint and
 * builds another. Without a live kit joint the setters still store their value, and the next
 * Create picks it up.
 */
#include "Runtime/Dynamics/ConfigurableJoint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <utility>

namespace
{
// Compared with a squared length, so axes shorter than about 0.0032 count as zero.
constexpr float kMinimumAxisSqrLength = 1e-5f;
constexpr UInt32 kVectorNodeMetaFlags = 0x200000;

// Only the angle changes its unit; bounciness, spring and damper pass through as stored.
KitJointLimitSoft AngularLimit(const SoftJointLimit& limit)
{
    return KitJointLimitSoft{JointDegreesToRadians(limit.limit), limit.bounciness, limit.spring, limit.damper};
}

KitJointDrive KitDrive(const JointDrive& drive)
{
    return KitJointDrive{drive.mode, drive.positionSpring, drive.positionDamper, JointKitLimit(drive.maximumForce)};
}

// Mode 0 with no spring or damper, but with the largest force cap, so that a drive switched on
// later is not held back by a cap of zero.
const JointDrive kResetDrive{0, 0.0f, 0.0f, kJointLargestFloat};
} // namespace

ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) { ResetFields(); }

// Shared by the constructor and Reset, so a new joint and a reset one start from the same values.
// It covers only the fields declared in this class; the anchor, axis, connected body and break
// values are left to Joint.
void ConfigurableJoint::ResetFields()
{
    m_XMotion = m_YMotion = m_ZMotion = kKitMotionFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = kKitMotionFree;
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = kResetDrive;
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 5.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf::identity;
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

// Calls Component's Transfer rather than Joint's, because the fields inherited from Joint are
// written here by hand: the connected body, anchor and axis come first, the break values last,
// with this class's own fields between them. The order is the stream's layout, so moving a line
// changes how existing data is read.
template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kJointFieldMetaFlags);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointVectorMetaFlags);
    transfer.Transfer(m_Axis, "m_Axis", kJointVectorMetaFlags);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis", kVectorNodeMetaFlags);
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    transfer.Transfer(m_TargetPosition, "m_TargetPosition", kVectorNodeMetaFlags);
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity", kVectorNodeMetaFlags);
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation", kVectorNodeMetaFlags);
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity", kVectorNodeMetaFlags);
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    // X before YZ in the stream, unlike their declaration.
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // Pads after the two bools so that the break values start on an aligned position.
    transfer.Align();
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

IMPLEMENT_CLASS(ConfigurableJoint)
IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

void ConfigurableJoint::Reset()
{
    Super::Reset();
    ResetFields();
}

void ConfigurableJoint::CalculateWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // Works on copies, since OrthoNormalize changes its arguments and the stored axes must stay as
    // the user set them.
    Vector3f a = m_Axis;
    // An axis of (0.003, 0, 0) has a squared length of 0.000009 and is replaced by X; (0.004, 0,
    // 0) gives 0.000016 and is kept.
    if (SqrMagnitude(a) < kMinimumAxisSqrLength)
        a = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f n = m_SecondaryAxis;
    // The main axis keeps its direction and the secondary one is bent to be perpendicular to it:
    // (1, 0, 0) with (1, 1, 0) gives the normal (0, 1, 0).
    OrthoNormalize(&a, &n);
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // The anchor is in local space even when the axes are configured in world space; the flag
    // below affects only the two directions.
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    if (m_ConfiguredInWorldSpace || transform == nullptr)
    {
        axis = a;
        normal = n;
        return;
    }
    axis = transform->TransformDirection(a);
    normal = transform->TransformDirection(n);
}

// Writes only the settings held in this class's fields and no frames, bodies or break values.
// UpdateKitJoint relies on that when it fills a descriptor saved from a live joint.
void ConfigurableJoint::FillDescriptor(KitD6Desc& d6) const
{
    d6.xMotion = m_XMotion;
    d6.yMotion = m_YMotion;
    d6.zMotion = m_ZMotion;
    // The joint's X axis is the twist axis; turning about Y and Z becomes the first and second
    // swing. The limits and drives below follow the same mapping.
    d6.twistMotion = m_AngularXMotion;
    d6.swing1Motion = m_AngularYMotion;
    d6.swing2Motion = m_AngularZMotion;
    // A distance, so it bypasses AngularLimit and its conversion from degrees.
    d6.linearLimit = KitJointLimitSoft{m_LinearLimit.limit, m_LinearLimit.bounciness, m_LinearLimit.spring, m_LinearLimit.damper};
    d6.swing1Limit = AngularLimit(m_AngularYLimit);
    d6.swing2Limit = AngularLimit(m_AngularZLimit);
    d6.twistLow = AngularLimit(m_LowAngularXLimit);
    d6.twistHigh = AngularLimit(m_HighAngularXLimit);
    // The kit gets the smaller angle as the low limit. With low 30 and high -20 the whole records
    // change places, so each angle keeps its own bounciness, spring and damper; the stored fields
    // stay as they were.
    if (d6.twistLow.value > d6.twistHigh.value)
        std::swap(d6.twistLow, d6.twistHigh);
    d6.xDrive = KitDrive(m_XDrive);
    d6.yDrive = KitDrive(m_YDrive);
    d6.zDrive = KitDrive(m_ZDrive);
    // One drive serves both swing axes.
    d6.swingDrive = KitDrive(m_AngularYZDrive);
    d6.twistDrive = KitDrive(m_AngularXDrive);
    d6.slerpDrive = KitDrive(m_SlerpDrive);
    d6.drivePosition = ToKit(m_TargetPosition);
    d6.driveOrientation = ToKit(m_TargetRotation);
    d6.driveLinearVelocity = ToKit(m_TargetVelocity);
    d6.driveAngularVelocity = ToKit(m_TargetAngularVelocity);
    d6.projectionMode = m_ProjectionMode;
    d6.projectionDistance = JointKitLimit(m_ProjectionDistance);
    d6.projectionAngle = JointDegreesToRadians(m_ProjectionAngle);
    // Any nonzero mode sets the same single bit.
    d6.flags = m_RotationDriveMode != 0 ? 1u : 0u;
}

void ConfigurableJoint::Create()
{
    KitJointDesc desc = StartDescriptor(KitJointType::D6);
    FillDescriptor(desc.d6);
    SetupDescriptor(desc, OwnFrameSlot());
    // A broken joint cannot be loaded: it goes, and a new one is made from the same descriptor.
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull() && GetPhysicsSDK()->GetJointState(joint) == kKitJointBroken)
        Cleanup();
    FinishCreate(desc);
}

// Saves the live joint's descriptor first and overwrites only what FillDescriptor knows, so the
// frames and bodies stay as they are. If the result is not valid, the kit joint keeps its earlier
// settings although the fields already hold the new ones.
void ConfigurableJoint::UpdateKitJoint()
{
    KitJoint joint = GetLiveKitJoint();
    if (joint.IsNull())
        return;
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit->GetJointState(joint) == kKitJointBroken)
        return;
    KitJointDesc desc;
    desc.type = KitJointType::D6;
    kit->SaveJointToDesc(joint, desc);
    FillDescriptor(desc.d6);
    if (kit->IsValid(desc))
        kit->LoadJointFromDesc(joint, desc);
}

// The field is stored before UpdateFrames is called, because CalculateWorldFrame reads the axes
// from the fields and not from an argument.
void ConfigurableJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(KitJointType::D6, kFrameAxes);
}

void ConfigurableJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(KitJointType::D6, kFrameAnchors);
}

// Affects only the normal of the frame, which is refreshed together with the axis.
void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    UpdateFrames(KitJointType::D6, kFrameAxes);
}

// This and the three target setters below send just their own value to the kit, which avoids
// saving and reloading the whole descriptor for targets that may change often.
void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = position;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetD6DrivePosition(joint, ToKit(position));
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = rotation;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetD6DriveOrientation(joint, ToKit(rotation));
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = velocity;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetD6DriveLinearVelocity(joint, ToKit(velocity));
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = velocity;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetD6DriveAngularVelocity(joint, ToKit(velocity));
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool worldSpace)
{
    m_ConfiguredInWorldSpace = worldSpace;
    // New frames are needed: the old ones were computed in the other space.
    Cleanup();
    if (IsActive())
        Create();
}

void ConfigurableJoint::SetSwapBodies(bool swap)
{
    m_SwapBodies = swap;
    // OwnFrameSlot now gives the other slot, so the frames of the existing joint no longer match.
    // The flag has to be stored before Create, which asks for that slot.
    Cleanup();
    if (IsActive())
        Create();
}
