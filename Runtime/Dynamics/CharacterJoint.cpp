/*
 * Builds a six-degree-of-freedom kit joint from the component's limits and drive and keeps it in
 * step when a field changes. Create fills a whole descriptor, while the limit and drive setters go
 * through UpdateLive, which reads the live joint back, rewrites one part and loads the result.
 * Changes of axis, anchor or swing axis go through the base class's UpdateFrames instead.
 * SetTargetRotation turns its target with the m_DriveFrameRotation that the last
 * CalculateWorldFrame stored.
 */
#include "Runtime/Dynamics/CharacterJoint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <utility>

namespace
{
// Compared with a squared length, so an axis shorter than about 0.0032 counts as zero.
constexpr float kMinimumAxisSqrLength = 1e-5f;

// The limit is the one angle in the record: 40 degrees becomes about 0.698 radians, and the other
// three values pass unchanged.
KitJointLimitSoft ToKit(const SoftJointLimit& limit)
{
    return KitJointLimitSoft{JointDegreesToRadians(limit.limit), limit.bounciness, limit.spring, limit.damper};
}

void LimitAngularMotions(KitD6Desc& d6) { d6.swing1Motion = d6.swing2Motion = d6.twistMotion = kKitMotionLimited; }

// Null without a game object or a transform; the callers then work with an identity pose.
Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}
} // namespace

CharacterJoint::CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint(label, mode), m_TargetRotation(Quaternionf::identity), m_TargetAngularVelocity(0.0f, 0.0f, 0.0f),
      m_DriveFrameRotation(Quaternionf::identity), m_SwingAxis(0.0f, 1.0f, 0.0f)
{
    // Not serialized: a loaded joint starts with the values a reset gives.
    m_RotationDrive = JointDrive{0, 50.0f, 5.0f, 20.0f};
    m_LowTwistLimit.limit = -20.0f;
    m_HighTwistLimit.limit = 70.0f;
    m_Swing1Limit.limit = 40.0f;
}

template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    // The base joint's fields are listed here one by one, since its own Transfer is not called.
    // The drive and the targets are not streamed.
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kJointFieldMetaFlags);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointVectorMetaFlags);
    transfer.Transfer(m_Axis, "m_Axis", kJointVectorMetaFlags);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis", 0x200000);
    transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
    transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
    transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
    transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

IMPLEMENT_CLASS(CharacterJoint)
IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    // Twist has a signed low and high end, while a swing limit is a single opening angle and
    // cannot be negative. A low twist above the high one is let through here and put in order by
    // WriteTwist.
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

void CharacterJoint::Reset()
{
    Super::Reset();
    m_RotationDrive.positionSpring = 50.0f;
    m_RotationDrive.positionDamper = 5.0f;
    m_RotationDrive.maximumForce = 20.0f;
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f, 0.0f};
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{0.0f, 0.0f, 0.0f, 0.0f};
}

void CharacterJoint::CalculateWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f a = m_Axis;
    // An axis with no usable length falls back to X, as it could not be normalised.
    if (SqrMagnitude(a) < kMinimumAxisSqrLength)
        a = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f n = m_SwingAxis;
    // Works on copies, so the serialized axes keep the values the user gave even when they are not
    // perpendicular.
    OrthoNormalize(&a, &n);
    Transform* transform = TransformOf(*this);
    Quaternionf rotation = Quaternionf::identity;
    if (transform != nullptr)
    {
        anchor = transform->TransformPoint(m_Anchor);
        axis = transform->TransformDirection(a);
        normal = transform->TransformDirection(n);
        rotation = transform->GetRotation();
    }
    else
    {
        anchor = m_Anchor;
        axis = a;
        normal = n;
    }
    // The matrix with rows axis, normal, third is the inverse of the frame's rotation.
    const Matrix3x3f rows(axis, normal, Cross(axis, normal));
    Quaternionf inverseFrame;
    MatrixToQuaternion(rows, inverseFrame);
    // Normalised because products of quaternions drift from unit length, and SetTargetRotation
    // uses the conjugate as the inverse, which holds for unit quaternions only.
    m_DriveFrameRotation = NormalizeSafe(inverseFrame * Conjugate(rotation));
}

void CharacterJoint::WriteTwist(KitD6Desc& d6) const
{
    d6.twistLow = ToKit(m_LowTwistLimit);
    d6.twistHigh = ToKit(m_HighTwistLimit);
    // The kit gets the smaller angle as the low end. A low of 30 and a high of -10 go over as -10
    // to 30, and the whole records are swapped, so bounciness, spring and damper stay with their
    // angle. The fields keep their order.
    if (d6.twistLow.value > d6.twistHigh.value)
        std::swap(d6.twistLow, d6.twistHigh);
}

void CharacterJoint::WriteDrives(KitD6Desc& d6) const
{
    const KitJointDrive drive{0, m_RotationDrive.positionSpring, m_RotationDrive.positionDamper, JointKitLimit(m_RotationDrive.maximumForce)};
    // Swing, twist and slerp share one drive, since the component has a single set of spring,
    // damper and force.
    d6.swingDrive = d6.twistDrive = d6.slerpDrive = drive;
}

void CharacterJoint::WriteDescriptor(KitD6Desc& d6) const
{
    d6.xMotion = d6.yMotion = d6.zMotion = kKitMotionLocked;
    LimitAngularMotions(d6);
    WriteTwist(d6);
    d6.swing1Limit = ToKit(m_Swing1Limit);
    d6.swing2Limit = ToKit(m_Swing2Limit);
    WriteDrives(d6);
    d6.driveAngularVelocity = ::ToKit(m_TargetAngularVelocity);
    d6.flags = 1;
}

void CharacterJoint::Create()
{
    KitJointDesc desc = StartDescriptor(KitJointType::D6);
    WriteDescriptor(desc.d6);
    SetupDescriptor(desc, 0);
    FinishCreate(desc);
    Transform* transform = TransformOf(*this);
    // Has to come last, because SetTargetRotation does nothing until a kit joint exists. The
    // target starts as the object's present rotation and replaces one stored earlier.
    SetTargetRotation(transform != nullptr ? transform->GetRotation() : Quaternionf::identity);
}

// Puts the angular motions back to limited, as UpdateLive does for its own descriptor.
void CharacterJoint::AdjustUpdatedFrames(KitJointDesc& desc) { LimitAngularMotions(desc.d6); }

void CharacterJoint::SetAxis(const Vector3f& axis)
{
    // Stored before UpdateFrames, since the frame is calculated from this field.
    m_Axis = axis;
    UpdateFrames(KitJointType::D6, kFrameAxes);
}

void CharacterJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(KitJointType::D6, kFrameAnchors);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    UpdateFrames(KitJointType::D6, kFrameAxes);
}

// Lets a setter change one part of a live joint: change receives the descriptor and rewrites the
// fields it is concerned with. Without a live joint nothing happens here, and the value stored by
// the setter waits for Create.
template<class Change>
void CharacterJoint::UpdateLive(Change change)
{
    KitJoint joint = GetLiveKitJoint();
    if (joint.IsNull())
        return;
    PhysicsKit* kit = GetPhysicsSDK();
    KitJointDesc desc;
    desc.type = KitJointType::D6;
    // Starting from the joint's present state keeps the frames and the other settings, which an
    // empty descriptor would overwrite.
    kit->SaveJointToDesc(joint, desc);
    LimitAngularMotions(desc.d6);
    change(desc.d6);
    // A descriptor the kit finds invalid is not loaded: the joint goes on with its old settings,
    // while the field holds the new value.
    if (kit->IsValid(desc))
        kit->LoadJointFromDesc(joint, desc);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = limit;
    // Both twist limits are rewritten though one changed, because which of them is the low end
    // depends on the two together.
    UpdateLive([this](KitD6Desc& d6) { WriteTwist(d6); });
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = limit;
    UpdateLive([this](KitD6Desc& d6) { WriteTwist(d6); });
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = limit;
    UpdateLive([this](KitD6Desc& d6) { d6.swing1Limit = ToKit(m_Swing1Limit); });
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = limit;
    UpdateLive([this](KitD6Desc& d6) { d6.swing2Limit = ToKit(m_Swing2Limit); });
}

void CharacterJoint::SetRotationDrive(const JointDrive& drive)
{
    m_RotationDrive = drive;
    UpdateLive([this](KitD6Desc& d6) { WriteDrives(d6); });
}

void CharacterJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    // Kept in the field as well, so that WriteDescriptor can hand it to a joint made later.
    m_TargetAngularVelocity = velocity;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetD6DriveAngularVelocity(joint, ::ToKit(velocity));
}

void CharacterJoint::SetTargetRotation(const Quaternionf& rotation)
{
    KitJoint joint = GetLiveKitJoint();
    if (joint.IsNull())
        return;
    // A quaternion of almost no length has no direction to normalise and would give huge or nan
    // parts, so it counts as no rotation.
    m_TargetRotation = SqrMagnitude(rotation) < 1e-10f || Magnitude(rotation) < 1e-5f ? Quaternionf::identity : Normalize(rotation);
    const Quaternionf& f = m_DriveFrameRotation;
    // Expresses the inverse of the target in the drive frame. With an identity frame, a target of
    // 90 degrees about Y is sent as -90 degrees about Y; an identity target stays identity
    // whatever the frame.
    GetPhysicsSDK()->SetD6DriveOrientation(joint, ::ToKit(f * Conjugate(m_TargetRotation) * Conjugate(f)));
}
