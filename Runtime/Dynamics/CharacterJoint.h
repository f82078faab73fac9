#pragma once
// A ball-and-socket joint for limbs (class 144): a six-degree-of-freedom kit joint with the linear
// motions locked and the angular ones limited, twist about the axis between a low and a high
// limit, swing 1 about the swing axis and swing 2 about the third axis. It stores a rotation
// drive, a target rotation and a target angular velocity and hands them to the kit's drives with
// drive type none, so they do not move the bodies. Limits in degrees. Main thread only.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/JointRecords.h"
#include "Runtime/Math/Quaternion.h"

class CharacterJoint : public Joint
{
    REGISTER_DERIVED_CLASS(CharacterJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    // The swing axis gives the normal; also refreshes the drive frame rotation.
    void CalculateWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void Create() override;
    virtual void SetSwingAxis(const Vector3f& axis);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    const JointDrive& GetRotationDrive() const { return m_RotationDrive; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetRotationDrive(const JointDrive& drive);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    // Only while a kit joint exists: stores the normalised rotation and hands it on.
    void SetTargetRotation(const Quaternionf& rotation);

private:
    void AdjustUpdatedFrames(KitJointDesc& desc) override;
    // The kind's fields into a descriptor (motions, limits, drives, flags).
    void WriteDescriptor(KitD6Desc& d6) const;
    void WriteTwist(KitD6Desc& d6) const;
    void WriteDrives(KitD6Desc& d6) const;
    template<class Change>
    void UpdateLive(Change change);

    Quaternionf m_TargetRotation;
    Vector3f m_TargetAngularVelocity;
    Quaternionf m_DriveFrameRotation;
    Vector3f m_SwingAxis;
    JointDrive m_RotationDrive;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
};

int RegisterClass_CharacterJoint();
